/*
 * Renders the selected pages of the input documents through cairo, either into one PDF or into one
 * PNG or SVG file per page. Pages are painted in pixels under a 72/96 scale, so vector outputs are
 * measured in points, while PNG pages are rasterised at the requested dpi. Every output is written
 * through a StreamFile and committed only after all pages were drawn, so an Error thrown before
 * the end commits none of them. Documents are numbered across all inputs, and the document and
 * page filters are applied during iteration.
 */
#include "render/renderer.h"

#include "base/error.h"
#include "base/savefile.h"
#include "render/documents.h"
#include "render/pageimage.h"
#include "render/painter.h"
#include "report/model/pages.h"
#include "report/model/report.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>

#include <QFileInfo>

#include <memory>
#include <vector>

namespace tw::render {

namespace {

// 72 points per inch over 96 pixels per inch: a page 794 pixels wide becomes 595.5 points.
constexpr double kPointsPerPixel = 72.0 / 96.0;

// A file written through cairo's stream callbacks, whole: nothing of it is left unless it
// is committed.
struct StreamFile {
    WholeFile file;

    explicit StreamFile(const QString &path)
    {
        // A failure to open throws immediately, with the file's own reason.
        if (!file.open(path))
            fail();
    }
    // Cairo's write callback, whose closure is the StreamFile; a failed write returns WRITE_ERROR,
    // which cairo keeps as the surface's status.
    static cairo_status_t write(void *closure, const unsigned char *data, unsigned int length)
    {
        auto *f = static_cast<StreamFile *>(closure);
        return f->file.write(reinterpret_cast<const char *>(data), length) ? CAIRO_STATUS_SUCCESS
                                                                            : CAIRO_STATUS_WRITE_ERROR;
    }
    [[noreturn]] void fail(const QString &reason = QString()) const
    {
        // The file's own failure reason takes precedence over the one passed in.
        const QString why = file.failure().reason.isEmpty() ? reason : file.failure().reason;
        throw Error(QStringLiteral("%1: cannot be written: %2").arg(file.target(), why));
    }
    // Closed; Error with the reason when anything failed (`status`: cairo's own, when the
    // file itself did not fail).
    void close(cairo_status_t status = CAIRO_STATUS_SUCCESS)
    {
        // The file's own failure is checked first, and cairo's status only after it.
        if (!file.finish(false))
            fail();
        if (status != CAIRO_STATUS_SUCCESS)
            fail(QString::fromUtf8(cairo_status_to_string(status)));
    }
    void commit()
    {
        // A failed commit throws with the file's reason.
        if (!file.commit())
            fail();
    }
};

// One deleter serves both surfaces and contexts, picked by overload.
struct CairoDeleter {
    void operator()(cairo_surface_t *s) const { cairo_surface_destroy(s); }
    void operator()(cairo_t *c) const { cairo_destroy(c); }
};

// Turns any cairo error status into an Error that names the target.
void checkSurface(cairo_surface_t *s, const QString &target)
{
    const cairo_status_t status = cairo_surface_status(s);
    if (status != CAIRO_STATUS_SUCCESS)
        throw Error(QStringLiteral("%1: cannot be written: %2").arg(target, QString::fromUtf8(cairo_status_to_string(status))));
}

} // namespace

// The kind comes from the extension, compared case-insensitively, so "Out.PDF" is a PDF; an
// unknown or missing extension gives nullopt.
std::optional<OutputKind> outputKindOf(const QString &path)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("pdf"))
        return OutputKind::Pdf;
    if (ext == QLatin1String("png"))
        return OutputKind::Png;
    if (ext == QLatin1String("svg"))
        return OutputKind::Svg;
    return std::nullopt;
}

QString pageFileName(const QString &output, int page)
{
    const QFileInfo info(output);
    const QString suffix = info.suffix();
    // Cuts the suffix and its dot off the path as given, keeping any directory part: "out.png"
    // with page 3 gives "out-3.png", and "out" gives "out-3".
    const QString base = output.left(output.size() - suffix.size() - (suffix.isEmpty() ? 0 : 1));
    return base + QLatin1Char('-') + QString::number(page) + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
}

RenderResult renderDocuments(const QStringList &inputs, const RenderOptions &options,
                             const std::function<void(const QString &)> &warn)
{
    const std::optional<OutputKind> kind = outputKindOf(options.output);
    if (!kind)
        throw Error(QStringLiteral("%1: the output must end in .pdf, .png or .svg").arg(options.output));
    ensureClassesRegistered();
    const QStringList files = expandInputs(inputs);

    RenderResult result;
    FontFaces fonts;
    TfrxReport report; // holds each document's pages in turn

    std::unique_ptr<StreamFile> pdfFile;
    std::unique_ptr<cairo_surface_t, CairoDeleter> pdf;
    if (*kind == OutputKind::Pdf) {
        pdfFile = std::make_unique<StreamFile>(options.output);
        // The PDF is created before any page is drawn; the size given here is replaced by set_size
        // before each page.
        pdf.reset(cairo_pdf_surface_create_for_stream(&StreamFile::write, pdfFile.get(), 595, 842));
        checkSurface(pdf.get(), options.output);
        cairo_pdf_surface_set_metadata(pdf.get(), CAIRO_PDF_METADATA_CREATOR, "Tarnwell");
    }
    std::vector<std::unique_ptr<StreamFile>> pageFiles;

    int documentIndex = 0;
    for (const QString &file : files) {
        for (const SourceDocument &doc : readDocuments(file)) {
            ++documentIndex;
            // Document numbers run from 1 across all files; when one is chosen, the others are
            // still read and counted but not prepared.
            if (options.document > 0 && documentIndex != options.document)
                continue;
            PreparedDocument prepared(doc, fonts, warn, &report);
            ++result.documents;
            PagePainter &painter = prepared.painter();
            // Only the first drawn page of each document gets an outline entry, titled with the
            // document's title and linking to that page's number in the PDF.
            bool outlined = false;
            const int count = prepared.pageCount();
            for (int i = 0; i < count; ++i) {
                // Page numbers start at 1, and firstPage and lastPage are both inclusive.
                if (i + 1 < options.firstPage || i + 1 > options.lastPage)
                    continue;
                TfrxReportPage *reportPage = prepared.page(i);
                if (!reportPage) {
                    warn(prepared.where() + QStringLiteral(": page %1 is not a report page and is not drawn").arg(i + 1));
                    continue;
                }
                const PaperSize paper = prepared.paperSize(i);
                // result.pages counts drawn pages over all documents and numbers both PDF pages
                // and per-page file names: after three drawn pages, the next document's first page
                // becomes out-4.png.
                ++result.pages;
                switch (*kind) {
                case OutputKind::Pdf: {
                    // Set before anything is drawn on this page, so the new size applies to it.
                    cairo_pdf_surface_set_size(pdf.get(), paper.width * kPointsPerPixel, paper.height * kPointsPerPixel);
                    if (!outlined) {
                        const QByteArray title = doc.title().toUtf8();
                        const QByteArray link = "page=" + QByteArray::number(result.pages);
                        cairo_pdf_surface_add_outline(pdf.get(), CAIRO_PDF_OUTLINE_ROOT, title.constData(), link.constData(),
                                                      cairo_pdf_outline_flags_t(0));
                        outlined = true;
                    }
                    std::unique_ptr<cairo_t, CairoDeleter> cr(cairo_create(pdf.get()));
                    // The painter works in pixels; this scale maps them onto points.
                    cairo_scale(cr.get(), kPointsPerPixel, kPointsPerPixel);
                    painter.paint(cr.get(), *reportPage);
                    cairo_show_page(cr.get());
                    checkSurface(pdf.get(), options.output);
                    break;
                }
                case OutputKind::Png: {
                    ImageSurface image;
                    try {
                        // Drawing errors are rethrown with the page file's name, so the message
                        // names the file that would have been written.
                        image = drawPageImage(painter, *reportPage, options.dpi / 96.0);
                    } catch (const Error &e) {
                        throw Error(pageFileName(options.output, result.pages) + QStringLiteral(": cannot be written: ") + e.message());
                    }
                    auto out = std::make_unique<StreamFile>(pageFileName(options.output, result.pages));
                    // The PNG encoder's status goes to close, which reports a failure of the file
                    // first and cairo's status otherwise.
                    out->close(cairo_surface_write_to_png_stream(image.get(), &StreamFile::write, out.get()));
                    // Closed page files are kept uncommitted until every page has succeeded.
                    pageFiles.push_back(std::move(out));
                    break;
                }
                case OutputKind::Svg: {
                    auto out = std::make_unique<StreamFile>(pageFileName(options.output, result.pages));
                    std::unique_ptr<cairo_surface_t, CairoDeleter> svg(cairo_svg_surface_create_for_stream(
                        &StreamFile::write, out.get(), paper.width * kPointsPerPixel, paper.height * kPointsPerPixel));
                    checkSurface(svg.get(), out->file.target());
                    std::unique_ptr<cairo_t, CairoDeleter> cr(cairo_create(svg.get()));
                    // An SVG has no paper of its own: the page is white.
                    cairo_set_source_rgb(cr.get(), 1, 1, 1);
                    cairo_paint(cr.get());
                    cairo_scale(cr.get(), kPointsPerPixel, kPointsPerPixel);
                    painter.paint(cr.get(), *reportPage);
                    // The context is destroyed and the surface finished before the status check
                    // and close, so all SVG output has passed through the stream by then.
                    cr.reset();
                    cairo_surface_finish(svg.get());
                    checkSurface(svg.get(), out->file.target());
                    out->close();
                    pageFiles.push_back(std::move(out));
                    break;
                }
                }
            }
        }
    }
    // Fails when the chosen document number is beyond those found, reporting how many the inputs
    // hold.
    if (options.document > 0 && result.documents == 0)
        throw Error(QStringLiteral("there is no document %1: the inputs hold %2").arg(options.document).arg(documentIndex));
    // Also covers a page range that lies outside every document.
    if (result.pages == 0)
        throw Error(QStringLiteral("nothing to draw: the inputs hold no page in the range asked for"));

    // The PDF is finished only after all pages, flushing the rest of the document through the
    // stream; it is then closed and committed before any per-page file.
    if (pdf) {
        cairo_surface_finish(pdf.get());
        checkSurface(pdf.get(), options.output);
        pdf.reset();
        pdfFile->close();
        pdfFile->commit();
        result.files.append(options.output);
    }
    // Page files are committed last, in page order, and their names are returned.
    for (auto &f : pageFiles) {
        f->commit();
        result.files.append(f->file.target());
    }
    return result;
}

} // namespace tw::render
