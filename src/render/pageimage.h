#pragma once
// One document loaded for drawing page by page, as a viewer needs it: a page into an image
// at any scale, and the texts of a page with their boxes.

#include "render/documents.h"
#include "render/painter.h"

#include <cairo.h>

#include <QFile>
#include <QString>
#include <QStringList>
#include <QVector>
#include <memory>
#include <utility>
#include <vector>

namespace tw {
class TfrxReport;
class TfrxPreviewPages;
} // namespace tw

namespace tw::render {

// Classes of the object model registered once per process, before any report is read.
void ensureClassesRegistered();

struct CairoSurfaceDeleter {
    void operator()(cairo_surface_t *s) const { cairo_surface_destroy(s); }
};
using ImageSurface = std::unique_ptr<cairo_surface_t, CairoSurfaceDeleter>;

// A page drawn into a new RGB24 image, `scale` image pixels to a page pixel (96 per inch):
// ceil(width x scale) by ceil(height x scale), white where nothing is drawn.
ImageSurface drawPageImage(PagePainter &painter, TfrxReportPage &page, double scale);

// The byte ranges of the page elements of a prepared report's text: the children of its
// `previewpages` element, in order. Empty when the text is not laid out so.
std::vector<std::pair<qsizetype, qsizetype>> pageRanges(const QByteArray &data);

// A memo's box on its page (page pixels, paper's top left at the origin) and its text.
struct TextBox {
    double x = 0, y = 0, width = 0, height = 0;
    QString text;
};

class PreparedDocument {
public:
    // The document's prepared pages read. Error naming the document when they cannot be;
    // problems met while reading (unknown classes, bad values) go to `warn`, as do the
    // objects the painter cannot draw later.
    // A report given is used to hold the pages instead of one of the document's own: making
    // a report costs more than drawing a page, so a run over many documents keeps one.
    PreparedDocument(const SourceDocument &doc, FontFaces &fonts, PagePainter::Warn warn = {},
                     TfrxReport *report = nullptr);
    ~PreparedDocument();
    PreparedDocument(const PreparedDocument &) = delete;
    PreparedDocument &operator=(const PreparedDocument &) = delete;

    // "FILE" or "FILE: document N", for messages.
    const QString &where() const { return m_where; }
    int pageCount() const;
    // Page `index` (from 0). Error with the page's number when it cannot be rebuilt;
    // nullptr when it is not a report page. Valid until the next call.
    TfrxReportPage *page(int index);
    // The page's paper in page pixels; Error when it has no usable size.
    PaperSize paperSize(int index);
    // Page `index` drawn as drawPageImage does; Error as page() and paperSize().
    ImageSurface drawPage(int index, double scale);
    // The visible memos of the page in drawing order.
    QVector<TextBox> pageTexts(int index);
    PagePainter &painter() { return *m_painter; }

    // Pages held at once for a long document: its pages are read in chunks of this many.
    static constexpr int kChunkPages = 200;

private:
    TfrxReportPage *reportPage(int index);
    void loadWhole(const SourceDocument &doc);
    void load(const QByteArray &bytes);
    void loadChunk(int chunk);

    QString m_where;
    PagePainter::Warn m_warn;
    std::unique_ptr<TfrxReport> m_ownReport;
    TfrxReport *m_report = nullptr;
    TfrxPreviewPages *m_pages = nullptr;
    std::unique_ptr<PagePainter> m_painter;
    QStringList m_warned;

    // A long document: its bytes (a file mapped, or the package's bytes), the byte range
    // of each page element, and the chunk of pages loaded now.
    std::unique_ptr<QFile> m_file;
    QByteArray m_data;
    std::vector<std::pair<qsizetype, qsizetype>> m_pageRanges;
    int m_chunk = -1;
};

} // namespace tw::render
