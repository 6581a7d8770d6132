// Makes a long prepared report for the render benchmark: the first document of a package
// (or a prepared report) with its pages repeated until it has N pages.
// usage: bigreport INPUT PAGES OUTPUT.fp3
#include "render/documents.h"
#include "render/pageimage.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>

#include <cstdio>

namespace {

int fail(const QString &why)
{
    std::fprintf(stderr, "bigreport: %s\n", why.toLocal8Bit().constData());
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return fail(QStringLiteral("usage: bigreport INPUT PAGES OUTPUT.fp3"));
    const int pages = args[2].toInt();
    if (pages < 1)
        return fail(QStringLiteral("PAGES must be at least 1"));
    QByteArray bytes;
    try {
        bytes = tw::render::readDocuments(args[1]).value(0).bytes();
    } catch (const std::exception &) {
        return fail(args[1] + QStringLiteral(": cannot be read"));
    }
    // The pages as they are, then copies of them in turn; each keeps its element name (the
    // index of its source page), and every page gets its logical number.
    const auto ranges = tw::render::pageRanges(bytes);
    if (ranges.empty())
        return fail(args[1] + QStringLiteral(": no prepared pages"));
    QList<QByteArray> elements;
    for (const auto &[from, to] : ranges)
        elements.append(bytes.mid(from, to - from));
    const qsizetype from = ranges.front().first, close = ranges.back().second;
    QByteArray out = bytes.left(from);
    for (int i = 0; i < pages; ++i)
        out += elements[i % elements.size()];
    QByteArray rest = bytes.mid(close);
    const qsizetype lo = rest.indexOf("<logicalpagenumbers>"), le = rest.indexOf("</logicalpagenumbers>");
    if (lo >= 0 && le > lo) {
        QByteArray numbers = "<logicalpagenumbers>";
        for (int i = 1; i <= pages; ++i)
            numbers += "<page n=\"" + QByteArray::number(i) + "\"/>";
        rest = rest.left(lo) + numbers + rest.mid(le);
    }
    out += rest;
    QFile f(args[3]);
    if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size())
        return fail(args[3] + QStringLiteral(": ") + f.errorString());
    return 0;
}
