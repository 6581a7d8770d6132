#include "render/documents.h"

#include "base/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

namespace tw::render {

namespace {

Error fileError(const QString &file, const QString &why) { return Error(file + QStringLiteral(": ") + why); }

// The XML declaration at the start of the file, if any, to go before each inner document
// so that it is read in the file's own encoding.
QByteArray declarationOf(const QByteArray &bytes)
{
    qsizetype start = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    if (bytes.mid(start, 5) != "<?xml")
        return QByteArray();
    const qsizetype end = bytes.indexOf("?>", start);
    return end < 0 ? QByteArray() : bytes.mid(start, end + 2 - start);
}

// The first element's name, after the declaration, comments and white space.
QString rootName(const QByteArray &bytes)
{
    QXmlStreamReader xml(bytes.left(4096));
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement)
            return xml.name().toString();
    }
    return QString();
}

// The attributes of a document element's start tag.
QVector<QPair<QString, QString>> tagAttributes(const QByteArray &declaration, const QByteArray &tag, bool *ok)
{
    QXmlStreamReader xml(declaration + tag + "</document>");
    QVector<QPair<QString, QString>> result;
    *ok = false;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement) {
            for (const QXmlStreamAttribute &a : xml.attributes())
                result.append({a.name().toString(), a.value().toString()});
            *ok = true;
            break;
        }
    }
    return result;
}

} // namespace

QByteArray SourceDocument::bytes() const
{
    if (!wholeFile)
        return prepared;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw fileError(file, f.errorString());
    return f.readAll();
}

QString SourceDocument::title() const
{
    QStringList values;
    for (const auto &a : attributes)
        if (!a.second.trimmed().isEmpty())
            values.append(a.second.trimmed());
    const QString name = QFileInfo(file).fileName();
    if (values.isEmpty())
        return number > 1 ? QStringLiteral("%1 (%2)").arg(name).arg(number) : name;
    return values.join(QLatin1Char(' '));
}

QStringList expandInputs(const QStringList &inputs)
{
    QStringList files;
    for (const QString &input : inputs) {
        const QFileInfo info(input);
        if (info.isDir()) {
            QDir dir(input);
            if (!dir.isReadable())
                throw fileError(input, QStringLiteral("the directory cannot be read"));
            const QStringList names = dir.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
            if (names.isEmpty())
                throw fileError(input, QStringLiteral("the directory holds no package files (*.xml)"));
            for (const QString &n : names)
                files.append(dir.filePath(n));
        } else if (info.exists()) {
            files.append(input);
        } else {
            throw fileError(input, QStringLiteral("no such file or directory"));
        }
    }
    return files;
}

QVector<SourceDocument> readDocuments(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw fileError(file, f.errorString());
    // The root element decides; only a package is read whole here.
    QByteArray bytes = f.read(4096);
    const QString root = rootName(bytes);
    QVector<SourceDocument> docs;
    if (root.compare(QLatin1String("preparedreport"), Qt::CaseInsensitive) == 0) {
        SourceDocument d;
        d.file = file;
        d.wholeFile = true;
        docs.append(d);
        return docs;
    }
    bytes += f.readAll();
    if (f.error() != QFileDevice::NoError)
        throw fileError(file, f.errorString());
    if (root != QLatin1String("xml"))
        throw fileError(file, root.isEmpty() ? QStringLiteral("not an XML file")
                                             : QStringLiteral("neither a package nor a prepared report (root element <%1>)").arg(root));

    // A package as the export writes it: each document element holds one prepared report.
    // Attribute values never hold a raw "<", so the tags are found by their text.
    const QByteArray declaration = declarationOf(bytes);
    qsizetype at = 0;
    for (;;) {
        qsizetype open = bytes.indexOf("<document", at);
        while (open >= 0 && open + 9 < bytes.size() && !QChar::isSpace(uchar(bytes[open + 9])) && bytes[open + 9] != '>')
            open = bytes.indexOf("<document", open + 9);
        if (open < 0)
            break;
        const qsizetype tagEnd = bytes.indexOf('>', open);
        const qsizetype close = tagEnd < 0 ? -1 : bytes.indexOf("</document>", tagEnd);
        SourceDocument d;
        d.file = file;
        d.number = int(docs.size()) + 1;
        if (close < 0)
            throw fileError(file, QStringLiteral("document %1 is cut short (no </document>)").arg(d.number));
        bool ok = false;
        d.attributes = tagAttributes(declaration, bytes.mid(open, tagEnd + 1 - open), &ok);
        if (!ok)
            throw fileError(file, QStringLiteral("document %1 has a malformed start tag").arg(d.number));
        const QByteArray inner = bytes.mid(tagEnd + 1, close - tagEnd - 1).trimmed();
        if (inner.isEmpty())
            throw fileError(file, QStringLiteral("document %1 holds no prepared report").arg(d.number));
        d.prepared = declaration.isEmpty() ? inner : declaration + inner;
        docs.append(d);
        at = close + 11;
    }
    if (docs.isEmpty())
        throw fileError(file, QStringLiteral("the package holds no documents"));
    return docs;
}

} // namespace tw::render
