#pragma once
// Prepared reports made from small templates, drawn, and read back: words with their boxes
// from a PDF, pixels from a PNG.
#include "report/bandengine/enginetestutil.h"

#include "render/documents.h"
#include "render/pageimage.h"
#include "render/renderer.h"
#include "report/model/memo.h"
#include "report/model/pages.h"
#include "support/testsupport.h"

#include <cairo.h>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>

namespace tw::test {

constexpr double kPt = 0.75; // points to a pixel

// A report page of A4 with the given margins (mm) holding the bands.
inline QString renderPage(const QString &name, const QString &bands, double margin = 10)
{
    return QStringLiteral("<TfrxReportPage Name=\"%1\" PaperWidth=\"210\" PaperHeight=\"297\" PaperSize=\"9\" "
                          "LeftMargin=\"%3\" RightMargin=\"%3\" TopMargin=\"%3\" BottomMargin=\"%3\">%2</TfrxReportPage>")
        .arg(name, bands)
        .arg(margin);
}

inline QString renderReport(const QString &pages)
{
    return QStringLiteral("<TfrxReport Version=\"4.14\" ScriptLanguage=\"RavidiReduva\"><Datasets/>"
                          "<TfrxDataPage Name=\"Data\" Height=\"1000\" Width=\"1000\"/>%1</TfrxReport>")
        .arg(pages);
}

inline QString title(const QString &children, double height = 400)
{
    return QStringLiteral("<TfrxReportTitle Name=\"Title%1\" Left=\"0\" Top=\"0\" Width=\"718\" Height=\"%2\">%3</TfrxReportTitle>")
        .arg(qHash(children) % 100000)
        .arg(height)
        .arg(children);
}

// Prepares the template and saves its prepared report as `path`; `setup` may change the
// loaded design first. Empty on success, else the reason.
inline QString prepareTo(const QString &path, const QString &xml, const std::function<void(TfrxReport &)> &setup = {})
{
    EngineHost host;
    try {
        host.load(xml);
    } catch (const Error &e) {
        return QStringLiteral("load: ") + e.message();
    }
    if (setup)
        setup(*host.report);
    const QString failed = host.prepare();
    if (!failed.isEmpty())
        return QStringLiteral("prepare: ") + failed;
    writeBytes(path, host.prepared());
    return QString();
}

struct PdfWord {
    int page = 0; // from 1
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0; // points
    QString text;
    double cx() const { return (xMin + xMax) / 2; }
};

// The words of a PDF with their boxes, as the PDF's text layer gives them.
inline QList<PdfWord> pdfWords(const QString &pdf, QString *error)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        *error = QStringLiteral("pdftotext failed: ") + QString::fromUtf8(p.readAllStandardError()) + p.errorString();
        return {};
    }
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression token(QStringLiteral(
        "<page [^>]*>|<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    QList<PdfWord> words;
    int page = 0;
    for (auto it = token.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(0).startsWith(QLatin1String("<page"))) {
            ++page;
            continue;
        }
        // The listing is HTML: its entities back to characters.
        QString text = m.captured(5);
        text.replace(QLatin1String("&quot;"), QLatin1String("\"")).replace(QLatin1String("&apos;"), QLatin1String("'"));
        text.replace(QLatin1String("&lt;"), QLatin1String("<")).replace(QLatin1String("&gt;"), QLatin1String(">"));
        text.replace(QLatin1String("&amp;"), QLatin1String("&"));
        words.append({page, m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                      m.captured(4).toDouble(), text});
    }
    return words;
}

// Every memo of every page of the inputs (drawn unrotated, in the order the renderer
// draws them into one PDF) has its words, in reading order, inside its box on its page of
// the PDF. The failures, one line each; empty when all is well. `*memos` counts the memos
// checked.
inline QStringList memosOutOfTheirBoxes(const QStringList &inputs, const QList<PdfWord> &words, int *memos)
{
    QStringList failures;
    *memos = 0;
    int pdfPage = 0;
    render::FontFaces fonts;
    for (const QString &file : render::expandInputs(inputs)) {
        for (const render::SourceDocument &doc : render::readDocuments(file)) {
            render::PreparedDocument prepared(doc, fonts);
            for (int i = 0; i < prepared.pageCount(); ++i) {
                ++pdfPage;
                TfrxReportPage *page = prepared.page(i);
                if (!page)
                    continue;
                const QPointF origin = render::printableOrigin(*page);
                const double mx = origin.x(), my = origin.y();
                for (TfrxComponent *c : page->AllObjects()) {
                    auto *m = dynamic_cast<TfrxCustomMemoView *>(c);
                    if (!m || !m->Visible() || m->Rotation() != 0)
                        continue;
                    const QStringList expected = m->Text().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
                    if (expected.isEmpty())
                        continue;
                    ++*memos;
                    const double x1 = (mx + m->AbsLeft()) * kPt - 0.5, y1 = (my + m->AbsTop()) * kPt - 0.5;
                    const double x2 = x1 + m->Width() * kPt + 1, y2 = y1 + m->Height() * kPt + 1;
                    QList<PdfWord> inside;
                    for (const PdfWord &w : words)
                        if (w.page == pdfPage && w.xMin >= x1 && w.xMax <= x2 && w.yMin >= y1 && w.yMax <= y2)
                            inside.append(w);
                    std::sort(inside.begin(), inside.end(), [](const PdfWord &a, const PdfWord &b) {
                        return std::abs(a.yMin - b.yMin) > 1 ? a.yMin < b.yMin : a.xMin < b.xMin;
                    });
                    // The memo's words appear in this order among the words in its box.
                    qsizetype at = 0;
                    for (const PdfWord &w : inside)
                        if (at < expected.size() && w.text == expected[at])
                            ++at;
                    if (at < expected.size())
                        failures << QStringLiteral("%1 page %2 memo %3: \"%4\" not in its box (found up to word %5)")
                                        .arg(file)
                                        .arg(pdfPage)
                                        .arg(m->Name(), expected.join(QLatin1Char(' ')))
                                        .arg(at);
                }
            }
        }
    }
    return failures;
}

// The pixels of a PNG, read with the same library that drew it.
class Pixels {
public:
    explicit Pixels(const QString &png)
        : m_surface(cairo_image_surface_create_from_png(QFile::encodeName(png).constData()))
    {
        cairo_surface_flush(m_surface);
    }
    ~Pixels() { cairo_surface_destroy(m_surface); }
    Pixels(const Pixels &) = delete;
    Pixels &operator=(const Pixels &) = delete;
    bool ok() const { return cairo_surface_status(m_surface) == CAIRO_STATUS_SUCCESS; }
    int width() const { return cairo_image_surface_get_width(m_surface); }
    int height() const { return cairo_image_surface_get_height(m_surface); }
    // 0xRRGGBB; black outside the image.
    quint32 rgb(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= width() || y >= height())
            return 0;
        const uchar *row = cairo_image_surface_get_data(m_surface) + qsizetype(cairo_image_surface_get_stride(m_surface)) * y;
        return reinterpret_cast<const quint32 *>(row)[x] & 0xFFFFFF;
    }
    // Dark: every channel below the middle.
    bool dark(int x, int y) const
    {
        const quint32 c = rgb(x, y);
        return ((c >> 16) & 0xFF) < 128 && ((c >> 8) & 0xFF) < 128 && (c & 0xFF) < 128;
    }
    bool white(int x, int y) const { return rgb(x, y) == 0xFFFFFF; }

private:
    cairo_surface_t *m_surface;
};

} // namespace tw::test
