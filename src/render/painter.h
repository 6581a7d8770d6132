#pragma once
// Draws prepared pages: every object where the layout put it, with its text broken into
// the lines the layout measured. Units are screen pixels at 96 per inch; the caller's
// cairo context maps them onto the output (points for PDF and SVG, pixels for PNG).

#include "render/fonts.h"
#include "report/text/drawtext.h"

#include <cairo.h>

#include <QPointF>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

namespace tw {
class TfrxComponent;
class TfrxCustomMemoView;
class TfrxCustomLineView;
class TfrxPictureCache;
class TfrxPictureView;
class TfrxReportPage;
class TfrxShapeView;
class TfrxCheckBoxView;
class TfrxView;
class TfrxFrame;
} // namespace tw

namespace tw::render {

// A page's paper in pixels (its size in millimetres at fr01cm pixels to the millimetre).
struct PaperSize {
    double width = 0, height = 0;
};
PaperSize paperSizeOf(const TfrxReportPage &page);
// Where the printable area begins on the paper: the left and top margins, in pixels. The
// objects of a prepared page are placed from there.
QPointF printableOrigin(const TfrxReportPage &page);

class PagePainter {
public:
    using Warn = std::function<void(const QString &)>;
    // Pictures are taken from the prepared report's cache when given.
    PagePainter(FontFaces &fonts, const TfrxPictureCache *pictures, Warn warn);

    // Paints the page (white paper, then every object) on the context, whose user space
    // is in pixels with the paper's top left corner at the origin.
    void paint(cairo_t *cr, TfrxReportPage &page);

private:
    void paintObject(cairo_t *cr, TfrxComponent *obj, double dx, double dy);
    void paintMemo(cairo_t *cr, TfrxCustomMemoView &memo, double x, double y);
    void paintMemoText(cairo_t *cr, TfrxCustomMemoView &memo, double x, double y);
    void paintLine(cairo_t *cr, TfrxCustomLineView &line, double x, double y);
    void paintShape(cairo_t *cr, TfrxShapeView &shape, double x, double y);
    void paintPicture(cairo_t *cr, TfrxPictureView &picture, double x, double y);
    void paintCheckBox(cairo_t *cr, TfrxCheckBoxView &box, double x, double y);
    void fillBox(cairo_t *cr, const TfrxView &view, int color, double x, double y);
    void shadow(cairo_t *cr, const TfrxView &view, double x, double y);
    void frame(cairo_t *cr, const TfrxFrame &frame, double x, double y, double w, double h);

    // Memo frames are held back and drawn together, in their order, once something is to
    // be drawn where one of them lies or the page ends: the texts between them then share
    // one text object and one colour in a vector output. Boxes are in device space.
    struct Box {
        double x1, y1, x2, y2;
        bool meets(const Box &o) const { return x1 < o.x2 && o.x1 < x2 && y1 < o.y2 && o.y1 < y2; }
    };
    struct HeldFrame {
        const TfrxFrame *frame;
        double x, y, w, h;
        Box ink;
    };
    void holdFrame(cairo_t *cr, const TfrxFrame &frame, double x, double y, double w, double h);
    // Draws the held frames when the box meets one of them (always, without a box).
    void drawHeldFrames(cairo_t *cr, const Box *before = nullptr);
    static bool plainFrame(const HeldFrame &held);
    void strokeGrid(cairo_t *cr, size_t from, size_t to);
    // A box of the user space of `m` in device space, padded by m_devicePad.
    Box deviceBox(const cairo_matrix_t &m, double x1, double y1, double x2, double y2) const;

    FontFaces &m_fonts;
    const TfrxPictureCache *m_pictures;
    Warn m_warn;
    TfrxDrawText m_layout;
    QStringList m_warnedClasses;
    cairo_matrix_t m_pageMatrix{};
    std::vector<HeldFrame> m_held;
    Box m_heldBounds{};
    double m_devicePad = 1;
    // One memo's glyphs, in runs of one face and size: kept between memos.
    struct GlyphRun {
        const FontFaces::Face *face;
        double em;
        int color;
        size_t glyphs, clusters, bytes; // where the run starts in the pools
        int style;
        double x1, x2, baseline; // for underline and strike-out
    };
    std::vector<GlyphRun> m_runs;
    std::vector<cairo_glyph_t> m_glyphs;
    std::vector<cairo_text_cluster_t> m_clusters;
    std::string m_utf8;
};

// Colours: red in the low byte; negative values are the platform's system colours.
void setColor(cairo_t *cr, int color);
// A line's dash pattern for a frame style (TfrxFrameStyle) at a width.
void setLineStyle(cairo_t *cr, int frameStyle, double width);
// Strokes the current path. Under a plain uniform scale the pen is given in device units
// and the scale left out of the stroke, so a vector output writes no matrix around it.
void strokePath(cairo_t *cr);

} // namespace tw::render
