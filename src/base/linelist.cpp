/*
 * Reads a file's bytes, decodes them while noting the encoding found, and splits the text into
 * lines. Saving joins the lines with CR LF and encodes them in that same encoding. The two
 * saveWholeFile functions turn a false from writeWholeFile into an EInOutError; the byte form does
 * this by handing out the whole buffer as a single part.
 */
#include "base/linelist.h"

#include "base/error.h"
#include "base/savefile.h"

#include <QFile>
#include <QFileInfo>

namespace tw {

void LineList::loadFromFile(const QString &path)
{
    QFile file(path);
    // Opening a directory succeeds on Linux; reading it must not look like an empty file.
    if (QFileInfo(path).isDir())
        throw EInOutError(QStringLiteral("Cannot open file \"%1\". Is a directory").arg(path));
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EInOutError(QStringLiteral("Cannot read file \"%1\". %2").arg(path, file.errorString()));

    // The lines and the encoding change only after the file has been read whole, so any earlier
    // throw leaves both as they were.
    TextEncoding found = TextEncoding::Utf8;
    const QString text = codepage::decode(bytes, &found);
    setText(text);
    m_encoding = found;
}

void LineList::saveToFile(const QString &path) const
{
    saveWholeFile(path, codepage::encode(text(), m_encoding));
}

void saveWholeFile(const QString &path, const QByteArray &bytes)
{
    bool given = false;
    saveWholeFile(path, [&](QByteArray &part) {
        if (given)
            return false;
        part = bytes;
        given = true;
        return true;
    });
}

void saveWholeFile(const QString &path, const std::function<bool(QByteArray &part)> &next)
{
    WholeFileFailure failure;
    // Always waits for the disk before the rename; failure.created picks "write" over "create" for
    // the message.
    if (!writeWholeFile(path, next, true, &failure))
        throw EInOutError(QStringLiteral("Cannot %1 file \"%2\". %3")
                              .arg(failure.created ? QStringLiteral("write") : QStringLiteral("create"), path,
                                   failure.reason));
}

void LineList::setText(const QString &text)
{
    m_lines.clear();
    qsizetype start = 0;
    const qsizetype n = text.size();
    // "a\r\nb\rc\n" gives "a", "b" and "c": CR LF counts as one break, and text after the last
    // break is added only when there is some.
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        m_lines.append(text.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < n)
        m_lines.append(text.mid(start));
}

QString LineList::text() const
{
    QString out;
    qsizetype size = 0;
    // Two extra characters per line make room for CR LF, so the string is allocated only once.
    for (const QString &l : m_lines)
        size += l.size() + 2;
    out.reserve(size);
    for (const QString &l : m_lines) {
        out += l;
        out += QLatin1String("\r\n");
    }
    return out;
}

} // namespace tw
