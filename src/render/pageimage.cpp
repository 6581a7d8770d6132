/*
 * Loads a prepared report into a page store and hands out its pages one at a time for drawing and
 * for text extraction. The constructor registers the object-model classes, uses the given report
 * or makes its own, and reads the document through loadWhole. When the bytes split into more than
 * kChunkPages page elements, the bytes stay held, either mapped or copied. loadChunk then rebuilds
 * a smaller document holding one chunk of pages whenever page() asks for a page outside the loaded
 * chunk. Otherwise everything is loaded at once and the bytes are dropped. Load warnings are
 * passed on once per distinct text, prefixed with where().
 */
#include "render/pageimage.h"

#include "base/error.h"
#include "report/model/component.h"
#include "report/model/memo.h"
#include "report/model/objectmodel.h"
#include "report/model/pages.h"
#include "report/model/report.h"
#include "report/prepared/previewpages.h"

#include <QBuffer>
#include <QFile>

#include <cmath>

namespace tw::render {

namespace {

// Walks a component and its children depth first, adding a box for each visible memo. An invisible
// component hides its whole subtree, because the return comes before the children are visited. dx
// and dy are the printable origin, added to absolute positions so that boxes are measured from the
// paper's top left.
void collectTexts(TfrxComponent *obj, double dx, double dy, QVector<TextBox> &out)
{
    if (!obj->Visible())
        return;
    if (auto *memo = dynamic_cast<TfrxCustomMemoView *>(obj))
        out.append({dx + memo->AbsLeft(), dy + memo->AbsTop(), memo->Width(), memo->Height(), memo->Text()});
    for (TfrxComponent *child : obj->Objects())
        collectTexts(child, dx, dy, out);
}


} // namespace

// Attribute values hold no raw "<" or ">", so tags are found by their characters.
std::vector<std::pair<qsizetype, qsizetype>> pageRanges(const QByteArray &data)
{
    std::vector<std::pair<qsizetype, qsizetype>> ranges;
    static const QByteArray open("<previewpages>"), close("</previewpages>");
    const qsizetype start = data.indexOf(open);
    if (start < 0)
        return ranges;
    qsizetype at = start + open.size();
    const qsizetype n = data.size();
    // Each child must start with '<' exactly where the previous one ended. Any text or whitespace
    // between elements stops the loop, the closing check below then fails, and the result is
    // empty, so the document is loaded whole.
    while (at < n && data[at] == '<' && data.mid(at, close.size()) != close) {
        qsizetype nameEnd = at + 1;
        // The element's name ends at a space, '>' or '/', so "<page/>" gives the name "page".
        while (nameEnd < n && data[nameEnd] != ' ' && data[nameEnd] != '>' && data[nameEnd] != '/')
            ++nameEnd;
        const qsizetype tagEnd = data.indexOf('>', nameEnd);
        if (tagEnd < 0)
            return {};
        qsizetype end = tagEnd + 1;
        // A tag ending in "/>" closes itself at its '>'. Otherwise the range runs to the end tag
        // of the same name. Example: in "<previewpages><a x="1"/><b>..</b></previewpages>", the
        // ranges are (14, 24) and (24, 33).
        if (data[tagEnd - 1] != '/') {
            const QByteArray endTag = "</" + data.mid(at + 1, nameEnd - at - 1) + '>';
            const qsizetype found = data.indexOf(endTag, tagEnd);
            if (found < 0)
                return {};
            end = found + endTag.size();
        }
        ranges.emplace_back(at, end);
        at = end;
    }
    // Running off the end or meeting a stray byte before the closing tag discards every range
    // found.
    if (data.mid(at, close.size()) != close)
        return {};
    return ranges;
}

void ensureClassesRegistered()
{
    // A function-local static is initialised exactly once, even with concurrent callers, so
    // frxRegisterClasses runs once per process.
    static const bool done = [] {
        frxRegisterClasses();
        return true;
    }();
    (void)done;
}

ImageSurface drawPageImage(PagePainter &painter, TfrxReportPage &page, double scale)
{
    const PaperSize paper = paperSizeOf(page);
    // The paper is in page pixels and rounded up. Example: width 793.7 at scale 2 gives 1587.4, so
    // the image is 1588 pixels wide.
    const int w = int(std::ceil(paper.width * scale)), h = int(std::ceil(paper.height * scale));
    ImageSurface image(cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h));
    // cairo reports a failed allocation through the surface's status rather than a null pointer,
    // so the status is checked before any drawing.
    if (cairo_surface_status(image.get()) != CAIRO_STATUS_SUCCESS)
        throw Error(QStringLiteral("an image of %1 x %2 pixels: %3")
                        .arg(w)
                        .arg(h)
                        .arg(QString::fromUtf8(cairo_status_to_string(cairo_surface_status(image.get())))));
    cairo_t *cr = cairo_create(image.get());
    // The last row and column reach past the paper's edge: white too.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    // The scale is set after the white paint, so the painter works in page pixels while
    // cairo_paint has already covered every pixel.
    cairo_scale(cr, scale, scale);
    painter.paint(cr, page);
    cairo_destroy(cr);
    // Flushing finishes pending drawing, so the caller can read the pixel data directly.
    cairo_surface_flush(image.get());
    return image;
}

PreparedDocument::PreparedDocument(const SourceDocument &doc, FontFaces &fonts, PagePainter::Warn warn,
                                   TfrxReport *report)
    : m_where(doc.number > 1 || doc.attributes.size() ? QStringLiteral("%1: document %2").arg(doc.file).arg(doc.number)
                                                      : doc.file)
    , m_warn(warn ? std::move(warn) : [](const QString &) {})
{
    ensureClassesRegistered();
    if (!report) {
        m_ownReport = std::make_unique<TfrxReport>();
        report = m_ownReport.get();
    }
    m_report = report;
    m_report->EngineOptions()->NewSilentMode = simSilent;
    // Chunked loading needs LoadFromStream and PictureCache from this concrete store, so any other
    // kind of store is an Error.
    m_pages = dynamic_cast<TfrxPreviewPages *>(m_report->PreviewPages());
    if (!m_pages)
        throw Error(m_where + QStringLiteral(": no prepared pages store"));
    loadWhole(doc);
    // The lambda captures this. PreparedDocument can be neither copied nor assigned, so the
    // pointer stays valid for as long as the painter it owns.
    m_painter = std::make_unique<PagePainter>(fonts, &m_pages->PictureCache(),
                                              [this](const QString &w) { m_warn(m_where + QStringLiteral(": ") + w); });
}

PreparedDocument::~PreparedDocument() = default;

void PreparedDocument::loadWhole(const SourceDocument &doc)
{
    if (doc.wholeFile) {
        // A file is mapped rather than read: its pages are taken a chunk at a time.
        m_file = std::make_unique<QFile>(doc.file);
        if (!m_file->open(QIODevice::ReadOnly))
            throw Error(m_where + QStringLiteral(": ") + m_file->errorString());
        const qint64 size = m_file->size();
        // Mapping zero bytes is not attempted. An empty file, or one that cannot be mapped, is
        // read with readAll instead.
        uchar *map = size > 0 ? m_file->map(0, size) : nullptr;
        // fromRawData does not copy, so m_data points into the mapping and m_file must stay open
        // for as long as m_data is used.
        m_data = map ? QByteArray::fromRawData(reinterpret_cast<const char *>(map), qsizetype(size)) : m_file->readAll();
    } else {
        m_data = doc.prepared;
    }
    m_pageRanges = pageRanges(m_data);
    // Only documents with more than kChunkPages pages are chunked. Example: 201 pages load chunk
    // 0, while 200 pages are loaded whole.
    if (m_pageRanges.size() > size_t(kChunkPages)) {
        loadChunk(0);
        return;
    }
    // A short document (or one laid out otherwise) is read whole.
    m_pageRanges.clear();
    load(m_data);
    // m_data is emptied before m_file is reset, because it may point into the mapping that the
    // reset releases.
    m_data = QByteArray();
    m_file.reset();
}

void PreparedDocument::load(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    try {
        m_pages->LoadFromStream(&buffer);
    } catch (const Error &e) {
        throw Error(m_where + QStringLiteral(": ") + e.message());
    }
    // m_warned keeps every message already passed on, so reloading chunks never repeats a warning
    // for this document.
    for (const QString &e : m_pages->Errors())
        if (!m_warned.contains(e)) {
            m_warned.append(e);
            m_warn(m_where + QStringLiteral(": ") + e);
        }
}

// The chunk's pages with everything else of the document around them: what comes before
// the first page and after the last.
void PreparedDocument::loadChunk(int chunk)
{
    if (chunk == m_chunk)
        return;
    // Example: with 450 pages, chunk 2 covers pages 400 to 449, because last is min(450, 600).
    const size_t first = size_t(chunk) * kChunkPages;
    const size_t last = std::min(m_pageRanges.size(), first + kChunkPages);
    // The rebuilt document is everything before the first page, then this chunk's pages, then
    // everything after the last page. It reads as a whole document holding only these pages.
    const qsizetype pagesStart = m_pageRanges.front().first, pagesEnd = m_pageRanges.back().second;
    QByteArray bytes = m_data.left(pagesStart);
    bytes += m_data.mid(m_pageRanges[first].first, m_pageRanges[last - 1].second - m_pageRanges[first].first);
    bytes += m_data.mid(pagesEnd);
    // m_chunk is cleared first, so that if load throws, a later call loads the chunk again instead
    // of trusting a half-loaded store.
    m_chunk = -1;
    load(bytes);
    m_chunk = chunk;
}

int PreparedDocument::pageCount() const
{
    return m_pageRanges.empty() ? m_pages->Count() : int(m_pageRanges.size());
}

TfrxReportPage *PreparedDocument::page(int index)
{
    TfrxPage *p = nullptr;
    try {
        if (m_pageRanges.empty()) {
            p = m_pages->GetPage(index);
        } else if (index >= 0 && size_t(index) < m_pageRanges.size()) {
            // Example: index 450 loads chunk 2 and takes local page 50. In chunked mode, an index
            // out of range loads nothing and gives nullptr.
            loadChunk(index / kChunkPages);
            p = m_pages->GetPage(index % kChunkPages);
        }
    } catch (const Error &e) {
        throw Error(m_where + QStringLiteral(": page %1: ").arg(index + 1) + e.message());
    }
    // A page that is not a report page casts to nullptr, which reportPage turns into an Error.
    return dynamic_cast<TfrxReportPage *>(p);
}

TfrxReportPage *PreparedDocument::reportPage(int index)
{
    if (index < 0 || index >= pageCount())
        throw Error(m_where + QStringLiteral(": there is no page %1").arg(index + 1));
    TfrxReportPage *p = page(index);
    if (!p)
        throw Error(m_where + QStringLiteral(": page %1 is not a report page and is not drawn").arg(index + 1));
    return p;
}

PaperSize PreparedDocument::paperSize(int index)
{
    const PaperSize paper = paperSizeOf(*reportPage(index));
    // The test is written negated, so NaN sizes fail as well. The upper bound keeps drawPageImage
    // from asking cairo for an image of unbounded size.
    if (!(paper.width > 0 && paper.height > 0 && paper.width < 1e6 && paper.height < 1e6))
        throw Error(m_where + QStringLiteral(": page %1 has no usable paper size").arg(index + 1));
    return paper;
}

ImageSurface PreparedDocument::drawPage(int index, double scale)
{
    // The result is discarded: the call only makes a bad paper size throw before an image is
    // allocated.
    paperSize(index); // checked before the image is made
    return drawPageImage(*m_painter, *reportPage(index), scale);
}

QVector<TextBox> PreparedDocument::pageTexts(int index)
{
    TfrxReportPage *p = reportPage(index);
    QVector<TextBox> out;
    const QPointF origin = printableOrigin(*p);
    for (TfrxComponent *obj : p->Objects())
        collectTexts(obj, origin.x(), origin.y(), out);
    return out;
}

} // namespace tw::render
