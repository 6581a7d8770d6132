/*
 * Draws one prepared report page onto a cairo context whose user space is in page pixels. paint
 * walks the page's objects depth first through paintObject, which chooses a drawing routine by the
 * object's type. Frames passed to holdFrame are not stroked at once; they are kept in m_held with
 * their device-space ink boxes. drawHeldFrames strokes them before any line, shape, picture or
 * check box and at the page's end, so those land on top. Runs of alike solid frames go through
 * strokeGrid, which strokes each shared edge once. Strokes go through strokePath, and colours are
 * read by setColor as 0xBBGGRR, with negative values meaning system colours.
 */
#include "render/painter.h"

#include "report/model/component.h"
#include "report/model/frame.h"
#include "report/model/memo.h"
#include "report/model/pages.h"
#include "report/model/picture.h"
#include "report/model/views.h"
#include "report/model/viewsextra.h"

#include <algorithm>
#include <cmath>

namespace tw::render {

namespace {

// The few system colours reports use, by their index (the value without its top bit).
int systemColor(int color)
{
    // Only the low byte selects the system colour. The results are in the byte order that setColor
    // reads.
    switch (color & 0xFF) {
    case 5:  // window
    case 14: // highlighted text
        return 0xFFFFFF;
    case 15: // button face
    case 4:  // menu
        return 0xF0F0F0;
    case 16: // button shadow
    case 17: // grey text
        return 0xA0A0A0;
    case 13: // highlight
        return 0xD77800;
    default: // window text, button text, window frame and the rest
        return 0;
    }
}

// Hatch lines of a brush style over a box, in the view's colour.
void hatch(cairo_t *cr, TBrushStyle style, double x, double y, double w, double h)
{
    // Lines are spaced 8 page pixels apart and start half a step in. The clip keeps the diagonals
    // inside the box, and cairo_restore removes that clip again.
    const double step = 8;
    cairo_save(cr);
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    cairo_set_line_width(cr, 1);
    const bool horizontal = style == TBrushStyle::bsHorizontal || style == TBrushStyle::bsCross;
    const bool vertical = style == TBrushStyle::bsVertical || style == TBrushStyle::bsCross;
    const bool forward = style == TBrushStyle::bsFDiagonal || style == TBrushStyle::bsDiagCross;
    const bool backward = style == TBrushStyle::bsBDiagonal || style == TBrushStyle::bsDiagCross;
    if (horizontal)
        for (double t = y + step / 2; t < y + h; t += step) {
            cairo_move_to(cr, x, t);
            cairo_line_to(cr, x + w, t);
        }
    if (vertical)
        for (double t = x + step / 2; t < x + w; t += step) {
            cairo_move_to(cr, t, y);
            cairo_line_to(cr, t, y + h);
        }
    if (forward)
        for (double t = -h; t < w; t += step) {
            cairo_move_to(cr, x + t, y + h);
            cairo_line_to(cr, x + t + h, y);
        }
    if (backward)
        for (double t = -h; t < w; t += step) {
            cairo_move_to(cr, x + t, y);
            cairo_line_to(cr, x + t + h, y + h);
        }
    strokePath(cr);
    cairo_restore(cr);
}

// An arrow head at (x, y) pointing away from (fromX, fromY).
void arrow(cairo_t *cr, double fromX, double fromY, double x, double y, double length, double width, bool solid)
{
    // The head's base sits `length` back along the line, and its two corners sit `width` to each
    // side of it. Example: from (0,0) to (10,0) with length 4 and width 2, the points are (6,2),
    // (10,0) and (6,-2). A zero-length line draws nothing.
    const double dx = x - fromX, dy = y - fromY;
    const double d = std::hypot(dx, dy);
    if (d <= 0 || length <= 0)
        return;
    const double ux = dx / d, uy = dy / d;
    const double bx = x - ux * length, by = y - uy * length;
    const double px = -uy * width, py = ux * width;
    cairo_move_to(cr, bx + px, by + py);
    cairo_line_to(cr, x, y);
    cairo_line_to(cr, bx - px, by - py);
    if (solid) {
        cairo_close_path(cr);
        cairo_fill(cr);
    } else {
        strokePath(cr);
    }
}

} // namespace

PaperSize paperSizeOf(const TfrxReportPage &page)
{
    return {page.PaperWidth() * fr01cm, page.PaperHeight() * fr01cm};
}

QPointF printableOrigin(const TfrxReportPage &page)
{
    return {page.LeftMargin() * fr01cm, page.TopMargin() * fr01cm};
}

void setColor(cairo_t *cr, int color)
{
    // Red is the low byte and blue the third byte.
    const int rgb = color < 0 ? systemColor(color) : color;
    cairo_set_source_rgb(cr, (rgb & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, ((rgb >> 16) & 0xFF) / 255.0);
}

void setLineStyle(cairo_t *cr, int frameStyle, double width)
{
    // Widths below 0.5 are raised to 0.5. Dash lengths are multiples of the width, so the pattern
    // grows with the line: a dashed line of width 2 draws 12 on and 4 off. Styles with no case
    // here, such as solid, double and square, get no dash. The cap is set to butt; callers that
    // want square ends set it afterwards.
    const double w = std::max(width, 0.5);
    cairo_set_line_width(cr, w);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    switch (TfrxFrameStyle(frameStyle)) {
    case TfrxFrameStyle::fsDash: {
        const double d[] = {6 * w, 2 * w};
        cairo_set_dash(cr, d, 2, 0);
        break;
    }
    case TfrxFrameStyle::fsDot:
    case TfrxFrameStyle::fsAltDot: {
        const double d[] = {w, w};
        cairo_set_dash(cr, d, 2, 0);
        break;
    }
    case TfrxFrameStyle::fsDashDot: {
        const double d[] = {6 * w, 2 * w, w, 2 * w};
        cairo_set_dash(cr, d, 4, 0);
        break;
    }
    case TfrxFrameStyle::fsDashDotDot: {
        const double d[] = {6 * w, 2 * w, w, 2 * w, w, 2 * w};
        cairo_set_dash(cr, d, 6, 0);
        break;
    }
    default:
        cairo_set_dash(cr, nullptr, 0, 0);
    }
}

PagePainter::PagePainter(FontFaces &fonts, const TfrxPictureCache *pictures, Warn warn)
    : m_fonts(fonts), m_pictures(pictures), m_warn(std::move(warn))
{
}

void strokePath(cairo_t *cr)
{
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    const int dashes = cairo_get_dash_count(cr);
    // The plain stroke is kept under rotation, skew, unequal or non-positive scale, a scale of
    // exactly 1, or more than 8 dashes, which the local arrays cannot hold.
    if (m.xy != 0 || m.yx != 0 || m.xx != m.yy || m.xx <= 0 || m.xx == 1 || dashes > 8) {
        cairo_stroke(cr);
        return;
    }
    // The path is already fixed in device space; only the pen follows the matrix.
    const double s = m.xx, width = cairo_get_line_width(cr);
    double dash[8], scaled[8], offset = 0;
    cairo_get_dash(cr, dash, &offset);
    for (int i = 0; i < dashes; ++i)
        scaled[i] = dash[i] * s;
    // Example: at scale 2, width 1 with dashes {6, 2} is stroked as width 2 with dashes {12, 4}
    // under the identity matrix. The matrix, width and dashes are then restored, so the caller's
    // state is unchanged.
    cairo_identity_matrix(cr);
    cairo_set_line_width(cr, width * s);
    if (dashes > 0)
        cairo_set_dash(cr, scaled, dashes, offset * s);
    cairo_stroke(cr);
    cairo_set_matrix(cr, &m);
    cairo_set_line_width(cr, width);
    if (dashes > 0)
        cairo_set_dash(cr, dash, dashes, offset);
}

PagePainter::Box PagePainter::deviceBox(const cairo_matrix_t &m, double x1, double y1, double x2, double y2) const
{
    const double pad = m_devicePad;
    // All four corners are transformed and their extremes taken, so the box also bounds rotated
    // frames. It is then widened by m_devicePad on every side.
    const double xs[] = {x1, x2, x1, x2}, ys[] = {y1, y1, y2, y2};
    Box b{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (int i = 0; i < 4; ++i) {
        double x = xs[i], y = ys[i];
        cairo_matrix_transform_point(&m, &x, &y);
        b.x1 = std::min(b.x1, x);
        b.y1 = std::min(b.y1, y);
        b.x2 = std::max(b.x2, x);
        b.y2 = std::max(b.y2, y);
    }
    return {b.x1 - pad, b.y1 - pad, b.x2 + pad, b.y2 + pad};
}

void PagePainter::holdFrame(cairo_t *cr, const TfrxFrame &f, double x, double y, double w, double h)
{
    // A Typ of 0 has no sides and is never held.
    if (f.Typ() == 0)
        return;
    // A line reaches half its width out of the box, a square cap as far along it, a double
    // line a width and a half.
    double pad = 0;
    for (const TfrxFrameLine *l : {&f.LeftLine(), &f.TopLine(), &f.RightLine(), &f.BottomLine()})
        if (l->Width() > 0)
            pad = std::max(pad, std::max(l->Width(), 0.5) * (l->Style() == TfrxFrameStyle::fsDouble ? 1.5 : 0.5));
    if (pad <= 0)
        return;
    // The matrix current at this call is saved; drawHeldFrames restores it before stroking.
    cairo_get_matrix(cr, &m_pageMatrix);
    const Box ink = deviceBox(m_pageMatrix, std::min(x, x + w) - pad, std::min(y, y + h) - pad,
                              std::max(x, x + w) + pad, std::max(y, y + h) + pad);
    // m_heldBounds is the union of the held ink boxes and starts again with the first frame held.
    if (m_held.empty()) {
        m_heldBounds = ink;
    } else {
        m_heldBounds.x1 = std::min(m_heldBounds.x1, ink.x1);
        m_heldBounds.y1 = std::min(m_heldBounds.y1, ink.y1);
        m_heldBounds.x2 = std::max(m_heldBounds.x2, ink.x2);
        m_heldBounds.y2 = std::max(m_heldBounds.y2, ink.y2);
    }
    m_held.push_back(HeldFrame{&f, x, y, w, h, ink});
}

void PagePainter::drawHeldFrames(cairo_t *cr, const Box *before)
{
    if (m_held.empty())
        return;
    // With `before`, the frames are stroked only when at least one of them overlaps that box. The
    // union is tested first as a quick rejection. When nothing overlaps, the frames stay held.
    // Without `before`, they are always stroked.
    if (before) {
        if (!before->meets(m_heldBounds))
            return;
        bool meets = false;
        for (const HeldFrame &held : m_held)
            if ((meets = before->meets(held.ink)))
                break;
        if (!meets)
            return;
    }
    cairo_save(cr);
    cairo_set_matrix(cr, &m_pageMatrix);
    // Runs of plain frames alike are drawn as one stroke of the grid they make.
    for (size_t i = 0; i < m_held.size();) {
        const HeldFrame &held = m_held[i];
        if (!plainFrame(held)) {
            frame(cr, *held.frame, held.x, held.y, held.w, held.h);
            ++i;
            continue;
        }
        size_t j = i + 1;
        // A run grows only while the next frame is plain with the same line values as the run's
        // first. Any other frame ends the run, so the drawing order of the held frames is kept.
        while (j < m_held.size() && plainFrame(m_held[j]) && m_held[j].frame->LeftLine().sameValues(held.frame->LeftLine()))
            ++j;
        strokeGrid(cr, i, j);
        i = j;
    }
    cairo_restore(cr);
    m_held.clear();
}

// Four alike solid sides around a box that is not flat.
bool PagePainter::plainFrame(const HeldFrame &held)
{
    const TfrxFrame &f = *held.frame;
    const TfrxFrameLine &l = f.LeftLine();
    // A flat box, with zero width or height, is left to frame(), which strokes its sides one by
    // one.
    return f.Typ() == ftAllSides && l.Width() > 0 && l.Style() == TfrxFrameStyle::fsSolid && l.sameValues(f.TopLine())
           && l.sameValues(f.RightLine()) && l.sameValues(f.BottomLine()) && held.w != 0 && held.h != 0;
}

// A box stroked with mitred corners covers what its four sides stroked with square ends
// cover, and sides on one line that meet or overlap cover what one line over them does:
// a table's frames are its rows' and columns' lines, each written once.
void PagePainter::strokeGrid(cairo_t *cr, size_t from, size_t to)
{
    struct Segment {
        double at, from, to;
    };
    // Each box gives two horizontal and two vertical segments, each stored as the line's position
    // (at) and its extent along that line.
    std::vector<Segment> across, down;
    across.reserve(2 * (to - from));
    down.reserve(2 * (to - from));
    for (size_t i = from; i < to; ++i) {
        const HeldFrame &h = m_held[i];
        const double x1 = std::min(h.x, h.x + h.w), x2 = std::max(h.x, h.x + h.w);
        const double y1 = std::min(h.y, h.y + h.h), y2 = std::max(h.y, h.y + h.h);
        across.push_back({y1, x1, x2});
        across.push_back({y2, x1, x2});
        down.push_back({x1, y1, y2});
        down.push_back({x2, y1, y2});
    }
    const double eps = 1e-6;
    // After sorting by position and start, a segment on the same line as the previous kept one
    // (within eps) that starts at or before its end is absorbed. Example: boxes spanning x 0–50
    // and 50–100, each from y 10 to 30, give one top line from 0 to 100. Their shared edge at x=50
    // appears twice and is kept once.
    auto merged = [eps](std::vector<Segment> &segments) {
        std::sort(segments.begin(), segments.end(), [](const Segment &a, const Segment &b) {
            return a.at != b.at ? a.at < b.at : a.from < b.from;
        });
        size_t out = 0;
        for (const Segment &s : segments) {
            if (out > 0) {
                Segment &last = segments[out - 1];
                if (std::abs(s.at - last.at) <= eps && s.from <= last.to + eps) {
                    last.to = std::max(last.to, s.to);
                    continue;
                }
            }
            segments[out++] = s;
        }
        segments.resize(out);
    };
    merged(across);
    merged(down);
    // Every frame in the run has the same line values, so the first frame's left line sets the pen
    // for all.
    const TfrxFrameLine &l = m_held[from].frame->LeftLine();
    setColor(cr, l.Color());
    setLineStyle(cr, int(TfrxFrameStyle::fsSolid), l.Width());
    // Square caps extend each segment by half the width, filling the corners as the mitred
    // rectangle in frame() does.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
    for (const Segment &s : across) {
        cairo_move_to(cr, s.from, s.at);
        cairo_line_to(cr, s.to, s.at);
    }
    for (const Segment &s : down) {
        cairo_move_to(cr, s.at, s.from);
        cairo_line_to(cr, s.at, s.to);
    }
    strokePath(cr);
}

void PagePainter::paint(cairo_t *cr, TfrxReportPage &page)
{
    const PaperSize paper = paperSizeOf(page);
    m_held.clear();
    // Boxes a pixel apart on a raster, whose edges are antialiased and glyphs hinted,
    // share no pixel; on a vector output they only have to stay apart.
    m_devicePad = cairo_surface_get_type(cairo_get_target(cr)) == CAIRO_SURFACE_TYPE_IMAGE ? 1.0 : 0.25;
    cairo_save(cr);
    // The paper itself is the output's background (white), not drawn here.
    // Objects sit in the printable area: the paper less its margins.
    const QPointF origin = printableOrigin(page);
    const double dx = origin.x(), dy = origin.y();
    if (page.Color() != clNone && page.Color() != clTransparent) {
        setColor(cr, page.Color());
        // The page colour fills only the printable area. Example: a paper 800 wide with margins of
        // 40 each side gives a fill 720 wide.
        cairo_rectangle(cr, dx, dy, paper.width - dx - page.RightMargin() * fr01cm,
                        paper.height - dy - page.BottomMargin() * fr01cm);
        cairo_fill(cr);
    }
    for (TfrxComponent *obj : page.Objects())
        paintObject(cr, obj, dx, dy);
    drawHeldFrames(cr);
    cairo_restore(cr);
}

void PagePainter::paintObject(cairo_t *cr, TfrxComponent *obj, double dx, double dy)
{
    if (!obj->Visible())
        return;
    // AbsLeft and AbsTop are already absolute, so children are recursed with the same dx and dy.
    // Children are drawn after their parent, even when the parent itself is not drawn.
    const double x = dx + obj->AbsLeft(), y = dy + obj->AbsTop();
    // Whatever else a page holds is drawn over the memo frames before it.
    if (auto *memo = dynamic_cast<TfrxCustomMemoView *>(obj)) {
        paintMemo(cr, *memo, x, y);
    } else if (auto *line = dynamic_cast<TfrxCustomLineView *>(obj)) {
        drawHeldFrames(cr);
        paintLine(cr, *line, x, y);
    } else if (auto *shape = dynamic_cast<TfrxShapeView *>(obj)) {
        drawHeldFrames(cr);
        paintShape(cr, *shape, x, y);
    } else if (auto *picture = dynamic_cast<TfrxPictureView *>(obj)) {
        drawHeldFrames(cr);
        paintPicture(cr, *picture, x, y);
    } else if (auto *box = dynamic_cast<TfrxCheckBoxView *>(obj)) {
        drawHeldFrames(cr);
        paintCheckBox(cr, *box, x, y);
    } else if (dynamic_cast<TfrxView *>(obj) && !dynamic_cast<TfrxSubreport *>(obj)
               && !dynamic_cast<TfrxDMPCommand *>(obj)) {
        // A view this program cannot draw: said once per object, never silently dropped.
        m_warn(QStringLiteral("not drawn: %1 \"%2\" (a kind of object the renderer does not know)")
                   .arg(obj->classInfo() ? obj->classInfo()->name : QStringLiteral("?"), obj->Name()));
    }
    for (TfrxComponent *child : obj->Objects())
        paintObject(cr, child, dx, dy);
}

void PagePainter::fillBox(cairo_t *cr, const TfrxView &view, int color, double x, double y)
{
    // Transparent colours and a clear brush draw nothing. A solid brush fills the box, and any
    // other style is drawn as hatching.
    if (color == clNone || color == clTransparent || view.BrushStyle() == TBrushStyle::bsClear)
        return;
    setColor(cr, color);
    if (view.BrushStyle() == TBrushStyle::bsSolid) {
        cairo_rectangle(cr, x, y, view.Width(), view.Height());
        cairo_fill(cr);
    } else {
        hatch(cr, view.BrushStyle(), x, y, view.Width(), view.Height());
    }
}

void PagePainter::shadow(cairo_t *cr, const TfrxView &view, double x, double y)
{
    const TfrxFrame &f = *view.Frame();
    if (!f.DropShadow() || f.ShadowWidth() <= 0)
        return;
    const double s = f.ShadowWidth(), w = view.Width(), h = view.Height();
    setColor(cr, f.ShadowColor());
    // The shadow is offset down and right by s. Example: with w=100, h=50 and s=4, it covers x
    // 100–104 for y 4–54, and x 4–100 for y 50–54.
    cairo_rectangle(cr, x + w, y + s, s, h);
    cairo_rectangle(cr, x + s, y + h, w - s, s);
    cairo_fill(cr);
}

void PagePainter::frame(cairo_t *cr, const TfrxFrame &f, double x, double y, double w, double h)
{
    struct Side {
        int bit;
        const TfrxFrameLine &line;
        double x1, y1, x2, y2;
        double nx, ny; // towards the inside, for the second line of a double frame
    };
    const Side sides[] = {
        {ftLeft, f.LeftLine(), x, y, x, y + h, 1, 0},
        {ftTop, f.TopLine(), x, y, x + w, y, 0, 1},
        {ftRight, f.RightLine(), x + w, y, x + w, y + h, -1, 0},
        {ftBottom, f.BottomLine(), x, y + h, x + w, y + h, 0, -1},
    };
    // The usual frame, four alike solid sides, is one closed path: one stroke instead of four.
    const TfrxFrameLine &l = f.LeftLine();
    // The single rectangle is stroked with mitred joins, so its corners close without caps.
    if (f.Typ() == ftAllSides && l.Width() > 0 && l.Style() == TfrxFrameStyle::fsSolid && l.sameValues(f.TopLine())
        && l.sameValues(f.RightLine()) && l.sameValues(f.BottomLine())) {
        setColor(cr, l.Color());
        setLineStyle(cr, int(TfrxFrameStyle::fsSolid), l.Width());
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
        cairo_rectangle(cr, x, y, w, h);
        strokePath(cr);
        return;
    }
    for (const Side &s : sides) {
        // Sides whose bit is not set in Typ are not drawn.
        if (!(f.Typ() & s.bit))
            continue;
        const double lw = s.line.Width();
        if (lw <= 0)
            continue;
        cairo_save(cr);
        setColor(cr, s.line.Color());
        if (s.line.Style() == TfrxFrameStyle::fsDouble) {
            // Two lines of the width with a gap of the width, the outer one on the edge.
            setLineStyle(cr, int(TfrxFrameStyle::fsSolid), lw);
            // For a double line, the pair is offset along the side's inward normal by the line
            // width, one line to each side of the edge.
            cairo_move_to(cr, s.x1 - s.nx * lw, s.y1 - s.ny * lw);
            cairo_line_to(cr, s.x2 - s.nx * lw, s.y2 - s.ny * lw);
            cairo_move_to(cr, s.x1 + s.nx * lw, s.y1 + s.ny * lw);
            cairo_line_to(cr, s.x2 + s.nx * lw, s.y2 + s.ny * lw);
        } else {
            setLineStyle(cr, int(s.line.Style()), lw);
            // Square ends: the corners close.
            if (s.line.Style() == TfrxFrameStyle::fsSolid || s.line.Style() == TfrxFrameStyle::fsSquare)
                cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
            cairo_move_to(cr, s.x1, s.y1);
            cairo_line_to(cr, s.x2, s.y2);
        }
        strokePath(cr);
        cairo_restore(cr);
    }
}

void PagePainter::paintLine(cairo_t *cr, TfrxCustomLineView &line, double x, double y)
{
    const TfrxFrame &f = *line.Frame();
    const double w = line.Width(), h = line.Height();
    // A line runs along its width or its height; a diagonal one from corner to corner.
    double x2 = x + w, y2 = y + h;
    // A line that is not diagonal keeps only its longer extent, and ties go horizontal. Example:
    // w=100 and h=3 draw from (x, y) to (x+100, y).
    if (!line.Diagonal()) {
        if (std::abs(w) >= std::abs(h))
            y2 = y;
        else
            x2 = x;
    }
    cairo_save(cr);
    setColor(cr, f.Color());
    setLineStyle(cr, int(f.Style()), f.Width());
    cairo_move_to(cr, x, y);
    cairo_line_to(cr, x2, y2);
    strokePath(cr);
    // The dash is cleared so that arrow heads are drawn solid.
    cairo_set_dash(cr, nullptr, 0, 0);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    if (line.ArrowEnd())
        arrow(cr, x, y, x2, y2, line.ArrowLength(), line.ArrowWidth(), line.ArrowSolid());
    if (line.ArrowStart())
        arrow(cr, x2, y2, x, y, line.ArrowLength(), line.ArrowWidth(), line.ArrowSolid());
    cairo_restore(cr);
}

void PagePainter::paintShape(cairo_t *cr, TfrxShapeView &shape, double x, double y)
{
    const double w = shape.Width(), h = shape.Height();
    cairo_save(cr);
    // Clearing the path keeps any leftover path out of both the fill and the stroke.
    cairo_new_path(cr);
    switch (shape.Shape()) {
    case TfrxShapeKind::skRectangle:
        cairo_rectangle(cr, x, y, w, h);
        break;
    case TfrxShapeKind::skRoundRectangle: {
        // The curve defaults to 2 when it is zero or less. Example: w=100, h=40 and curve 2 give a
        // corner radius of 40 / 4 = 10.
        const int curve = shape.Curve() > 0 ? shape.Curve() : 2;
        const double r = std::min({std::abs(w), std::abs(h)}) / (2.0 * curve);
        cairo_new_sub_path(cr);
        cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
        cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
        cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
        cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
        cairo_close_path(cr);
        break;
    }
    case TfrxShapeKind::skEllipse:
        if (w > 0 && h > 0) {
            cairo_save(cr);
            // A unit circle is scaled into the box. The restore comes before the stroke, so the
            // path keeps the ellipse but the pen is not stretched. A zero or negative size adds no
            // path.
            cairo_translate(cr, x + w / 2, y + h / 2);
            cairo_scale(cr, w / 2, h / 2);
            cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
            cairo_restore(cr);
        }
        break;
    case TfrxShapeKind::skTriangle:
        cairo_move_to(cr, x + w / 2, y);
        cairo_line_to(cr, x + w, y + h);
        cairo_line_to(cr, x, y + h);
        cairo_close_path(cr);
        break;
    case TfrxShapeKind::skDiamond:
        cairo_move_to(cr, x + w / 2, y);
        cairo_line_to(cr, x + w, y + h / 2);
        cairo_line_to(cr, x + w / 2, y + h);
        cairo_line_to(cr, x, y + h / 2);
        cairo_close_path(cr);
        break;
    case TfrxShapeKind::skDiagonal1:
        cairo_move_to(cr, x, y + h);
        cairo_line_to(cr, x + w, y);
        break;
    case TfrxShapeKind::skDiagonal2:
        cairo_move_to(cr, x, y);
        cairo_line_to(cr, x + w, y + h);
        break;
    }
    // The two diagonals are open lines and are never filled. The fill uses cairo_fill_preserve, so
    // the same path is then stroked with the frame's pen.
    const bool closed = shape.Shape() != TfrxShapeKind::skDiagonal1 && shape.Shape() != TfrxShapeKind::skDiagonal2;
    const int fill = shape.Color();
    if (closed && fill != clNone && fill != clTransparent && shape.BrushStyle() != TBrushStyle::bsClear) {
        setColor(cr, fill);
        cairo_fill_preserve(cr);
    }
    const TfrxFrame &f = *shape.Frame();
    setColor(cr, f.Color());
    setLineStyle(cr, int(f.Style()), f.Width());
    strokePath(cr);
    cairo_restore(cr);
}

void PagePainter::paintCheckBox(cairo_t *cr, TfrxCheckBoxView &box, double x, double y)
{
    fillBox(cr, box, box.Color(), x, y);
    // Any Checked text other than "False", in any case, counts as checked.
    const bool checked = box.keptValue(QStringLiteral("Checked")).compare(QLatin1String("False"), Qt::CaseInsensitive) != 0;
    QString style = checked ? box.keptValue(QStringLiteral("CheckStyle")) : box.keptValue(QStringLiteral("UncheckStyle"));
    if (style.isEmpty())
        style = checked ? QStringLiteral("csCross") : QStringLiteral("usEmpty");
    // Dropping the two-letter prefix turns "csCross" into "cross". "empty", and any name with no
    // branch below, draws no mark.
    const QString mark = style.mid(2).toLower(); // cross, check, linecross, plus, minus, empty
    bool colorOk = false;
    // A CheckColor that is not a number draws the mark in black.
    const int checkColor = box.keptValue(QStringLiteral("CheckColor")).toInt(&colorOk);
    const double w = box.Width(), h = box.Height();
    const double side = std::min(w, h);
    // The mark sits in a square centred in the box. Example: a 30 by 20 box gives a side of 20, an
    // offset of 5 across, and an inset of 4.
    const double bx = x + (w - side) / 2, by = y + (h - side) / 2;
    const double in = side * 0.2;
    cairo_save(cr);
    setColor(cr, colorOk ? checkColor : 0);
    cairo_set_line_width(cr, std::max(1.0, side / 10));
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    const double l = bx + in, t = by + in, r = bx + side - in, b = by + side - in;
    if (mark == QLatin1String("cross") || mark == QLatin1String("linecross")) {
        cairo_move_to(cr, l, t);
        cairo_line_to(cr, r, b);
        cairo_move_to(cr, r, t);
        cairo_line_to(cr, l, b);
    } else if (mark == QLatin1String("check")) {
        cairo_move_to(cr, l, by + side * 0.55);
        cairo_line_to(cr, bx + side * 0.42, b);
        cairo_line_to(cr, r, t);
    } else if (mark == QLatin1String("plus")) {
        cairo_move_to(cr, (l + r) / 2, t);
        cairo_line_to(cr, (l + r) / 2, b);
        cairo_move_to(cr, l, (t + b) / 2);
        cairo_line_to(cr, r, (t + b) / 2);
    } else if (mark == QLatin1String("minus")) {
        cairo_move_to(cr, l, (t + b) / 2);
        cairo_line_to(cr, r, (t + b) / 2);
    }
    strokePath(cr);
    // "linecross" adds a 1-pixel square outline, inset by half a pixel so it lies inside the
    // square.
    if (mark == QLatin1String("linecross")) {
        cairo_set_line_width(cr, 1);
        cairo_rectangle(cr, bx + 0.5, by + 0.5, side - 1, side - 1);
        strokePath(cr);
    }
    cairo_restore(cr);
    // The check box's frame is stroked directly, on top of the mark, and is not held.
    frame(cr, *box.Frame(), x, y, w, h);
}

} // namespace tw::render
