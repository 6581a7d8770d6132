// Memo drawing: fill, shadow, the text in the lines the layout made, the frame.

#include "render/painter.h"

#include "report/bandengine/memolayout.h"
#include "report/model/font.h"
#include "report/model/memo.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tw::render {

namespace {

// Underline and strike-out of a run, as lines of a width that follows the size.
void decorate(cairo_t *cr, int style, double x1, double x2, double baseline, double em)
{
    const double width = std::max(0.5, em / 16);
    cairo_set_line_width(cr, width);
    if (style & fsUnderline) {
        cairo_move_to(cr, x1, baseline + em * 0.11);
        cairo_line_to(cr, x2, baseline + em * 0.11);
    }
    if (style & fsStrikeOut) {
        cairo_move_to(cr, x1, baseline - em * 0.28);
        cairo_line_to(cr, x2, baseline - em * 0.28);
    }
    strokePath(cr);
}

// The character's UTF-8 bytes appended; their count. A lone surrogate is the replacement
// character: cairo refuses text that is not UTF-8.
int appendUtf8(std::string &out, char32_t cp)
{
    if ((cp >= 0xD800 && cp < 0xE000) || cp > 0x10FFFF)
        cp = 0xFFFD;
    if (cp < 0x80) {
        out += char(cp);
        return 1;
    }
    if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
        return 3;
    }
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
    return 4;
}

} // namespace

void PagePainter::paintMemo(cairo_t *cr, TfrxCustomMemoView &memo, double x, double y)
{
    const bool highlighted = memo.Highlight()->Active();
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    const TfrxFrame &f = *memo.Frame();
    if (f.DropShadow() && f.ShadowWidth() > 0) {
        const double s = f.ShadowWidth();
        const Box box = deviceBox(m, x, y, x + memo.Width() + s, y + memo.Height() + s);
        drawHeldFrames(cr, &box);
        shadow(cr, memo, x, y);
    }
    const int fill = highlighted ? memo.Highlight()->Color() : memo.Color();
    if (fill != clNone && fill != clTransparent && memo.BrushStyle() != TBrushStyle::bsClear) {
        const Box box = deviceBox(m, x, y, x + memo.Width(), y + memo.Height());
        drawHeldFrames(cr, &box);
        fillBox(cr, memo, fill, x, y);
    }
    paintMemoText(cr, memo, x, y);
    holdFrame(cr, f, x, y, memo.Width(), memo.Height());
}

void PagePainter::paintMemoText(cairo_t *cr, TfrxCustomMemoView &memo, double x, double y)
{
    if (memo.Lines().isEmpty())
        return;
    const TFont &font = memo.Highlight()->Active() ? *memo.Highlight()->Font() : *memo.Font();
    layOutMemo(m_layout, memo);
    // The text area as the layout measured it, moved to where the memo is drawn.
    const QRectF rect = memoTextRect(memo).translated(x - memo.Left(), y - memo.Top());
    // The text's box: its width along the lines, its height across them.
    const double boxW = m_layout.rectWidth(), boxH = m_layout.rectHeight();
    const std::vector<TfrxWrappedLine> &lines = m_layout.Lines();
    if (lines.empty())
        return;
    // Clipped to the box only where the text reaches past it: a clip for every memo would
    // double what a page costs to draw.
    const int rotation = ((memo.Rotation() % 360) + 360) % 360;
    bool clip = false;
    if (memo.Clipped()) {
        const double slack = 0.5;
        int widest = 0;
        for (const TfrxWrappedLine &l : lines)
            widest = std::max(widest, l.width);
        clip = rotation % 90 != 0 || m_layout.CalcHeight() > boxH + slack
               || widest / TfrxDrawText::Scale + memo.ParagraphGap() > boxW + slack;
    }

    const double lineHeight = m_layout.LineHeight();
    const double textHeight = m_layout.CalcHeight();
    double top = 0;
    if (memo.VAlign() == TfrxVAlign::vaBottom)
        top = boxH - textHeight;
    else if (memo.VAlign() == TfrxVAlign::vaCenter)
        top = (boxH - textHeight) / 2;

    // Text runs along the box's width; a rotated box turns about its centre, anticlockwise.
    cairo_matrix_t textMatrix;
    cairo_get_matrix(cr, &textMatrix);
    cairo_matrix_translate(&textMatrix, rect.center().x(), rect.center().y());
    cairo_matrix_rotate(&textMatrix, -rotation * M_PI / 180);
    cairo_matrix_translate(&textMatrix, -boxW / 2, -boxH / 2);

    const double scale = TfrxDrawText::Scale;
    const double paragraphGap = memo.ParagraphGap();
    const TextFontSpec baseSpec = m_layout.FontSpec(TfrxHTMLStyle{font.Style()});
    const double baseEm = baseSpec.pixelHeight / scale;
    const FontFaces::Face &baseFace = m_fonts.face(baseSpec);
    m_runs.clear();
    m_glyphs.clear();
    m_clusters.clear();
    m_utf8.clear();
    // The ink's extent in the text's own space, for the held frames.
    double inkX1 = INFINITY, inkY1 = INFINITY, inkX2 = -INFINITY, inkY2 = -INFINITY;
    for (size_t i = 0; i < lines.size(); ++i) {
        const TfrxWrappedLine &line = lines[i];
        const double lineTop = top + double(i) * lineHeight;
        if (memo.Clipped() && (lineTop > boxH + lineHeight || lineTop + lineHeight < -lineHeight))
            continue;
        const std::vector<int> offsets = m_layout.LineOffsets(line);
        const double width = line.width / scale;
        const double gap = (line.flags & lfFirst) ? paragraphGap : 0;
        double left = gap;
        double perSpace = 0;
        switch (memo.HAlign()) {
        case TfrxHAlign::haRight:
            left = boxW - width;
            break;
        case TfrxHAlign::haCenter:
            left = (boxW - width) / 2;
            break;
        case TfrxHAlign::haBlock:
            // Spread over the spaces, except on a paragraph's last line.
            if (!(line.flags & lfLast)) {
                const qsizetype spaces = line.text.trimmed().count(QLatin1Char(' '));
                if (spaces > 0 && boxW - gap - width > 0)
                    perSpace = (boxW - gap - width) / double(spaces);
            }
            break;
        default:
            break;
        }
        // Leading spaces of a justified line get no share, as they do not stretch.
        qsizetype firstInk = 0;
        while (firstInk < line.text.size() && line.text[firstInk] == QLatin1Char(' '))
            ++firstInk;
        const double baseline = lineTop + baseFace.ascent * baseEm;
        // Where the layout put the start of unit k: the measured offsets, and a justified
        // line's share of every stretching space before it.
        qsizetype extraTo = firstInk;
        double extra = 0;
        auto xOf = [&](qsizetype k) {
            if (perSpace > 0) {
                for (; extraTo < k; ++extraTo)
                    if (line.text[extraTo] == QLatin1Char(' '))
                        extra += perSpace;
            }
            return left + (k > 0 ? offsets[size_t(k - 1)] / scale : 0) + extra;
        };

        const qsizetype lineEnd = line.text.size();
        const qsizetype runCount = line.runs.empty() ? 1 : qsizetype(line.runs.size());
        for (qsizetype r = 0; r < runCount; ++r) {
            const TfrxHTMLRun run = line.runs.empty()
                                        ? TfrxHTMLRun{0, int(lineEnd), TfrxHTMLStyle{font.Style(), font.Color()}}
                                        : line.runs[size_t(r)];
            const TextFontSpec spec = m_layout.FontSpec(run.style);
            const FontFaces::Face &face = m_fonts.face(spec);
            const bool small = run.style.sub || run.style.sup;
            const double em = spec.pixelHeight / scale / (small ? 1.5 : 1);
            double runBaseline = baseline;
            if (run.style.sub)
                runBaseline += baseEm * 0.15;
            else if (run.style.sup)
                runBaseline -= baseEm * 0.35;
            const qsizetype end = std::min<qsizetype>(lineEnd, run.start + run.length);
            if (run.start >= end)
                continue;
            GlyphRun out{&face, em, run.style.color, m_glyphs.size(), m_clusters.size(), m_utf8.size(),
                         run.style.style, xOf(run.start), 0, runBaseline};
            // A glyph goes where the one before it ends by the font's own advance when that
            // is within half a measuring unit (1/1200 inch) of where the layout put it, no
            // further than the layout's own rounding of one advance: a vector output then
            // writes no position adjustment for it. Otherwise, and for the run's last glyph,
            // it goes exactly where the layout put it, so a line keeps its measured width.
            const double tolerance = 0.5 / scale;
            double natural = NAN;
            for (qsizetype k = run.start; k < end; ++k) {
                char32_t cp = line.text[k].unicode();
                const qsizetype first = k;
                if (QChar::isHighSurrogate(cp) && k + 1 < end && line.text[k + 1].isLowSurrogate()) {
                    cp = QChar::surrogateToUcs4(char16_t(cp), line.text[k + 1].unicode());
                    ++k;
                }
                const int bytes = appendUtf8(m_utf8, cp);
                const FontFaces::Glyph g = m_fonts.glyphInfo(face, cp);
                const double measured = xOf(first);
                double gx = measured;
                if (k + 1 < end && std::abs(natural - measured) <= tolerance)
                    gx = natural;
                natural = gx + g.advance * em;
                m_glyphs.push_back(cairo_glyph_t{g.index, gx, runBaseline});
                m_clusters.push_back(cairo_text_cluster_t{bytes, 1});
                if (g.inkRight > g.inkLeft) {
                    inkX1 = std::min(inkX1, gx + g.inkLeft * em);
                    inkX2 = std::max(inkX2, gx + g.inkRight * em);
                    inkY1 = std::min(inkY1, runBaseline - g.inkTop * em);
                    inkY2 = std::max(inkY2, runBaseline - g.inkBottom * em);
                }
            }
            out.x2 = xOf(end);
            if (run.style.style & (fsUnderline | fsStrikeOut)) {
                const double reach = std::max(0.5, em / 16);
                inkX1 = std::min(inkX1, out.x1 - reach);
                inkX2 = std::max(inkX2, out.x2 + reach);
                inkY1 = std::min(inkY1, runBaseline - em * 0.28 - reach);
                inkY2 = std::max(inkY2, runBaseline + em * 0.11 + reach);
            }
            m_runs.push_back(out);
        }
    }
    const bool underlines = memo.Underlines() && lineHeight > 0;
    if (underlines) {
        inkX1 = std::min(inkX1, 0.0);
        inkX2 = std::max(inkX2, boxW);
        inkY1 = std::min(inkY1, top);
        inkY2 = std::max(inkY2, boxH + 1);
    }
    if (m_runs.empty() && !underlines)
        return;
    if (inkX1 > inkX2)
        inkX1 = inkX2 = inkY1 = inkY2 = 0; // blank: no ink
    // Where the memo clips, nothing reaches past its box.
    Box ink = deviceBox(textMatrix, inkX1, inkY1, inkX2, inkY2);
    if (clip) {
        cairo_matrix_t page;
        cairo_get_matrix(cr, &page);
        const Box box = deviceBox(page, x, y, x + memo.Width(), y + memo.Height());
        ink = Box{std::max(ink.x1, box.x1), std::max(ink.y1, box.y1), std::min(ink.x2, box.x2), std::min(ink.y2, box.y2)};
    }
    drawHeldFrames(cr, &ink);

    if (clip) {
        cairo_save(cr);
        cairo_rectangle(cr, x, y, memo.Width(), memo.Height());
        cairo_clip(cr);
    }
    cairo_save(cr);
    cairo_set_matrix(cr, &textMatrix);
    for (const GlyphRun &run : m_runs) {
        const size_t glyphEnd = &run == &m_runs.back() ? m_glyphs.size() : (&run + 1)->glyphs;
        const size_t clusterEnd = &run == &m_runs.back() ? m_clusters.size() : (&run + 1)->clusters;
        const size_t byteEnd = &run == &m_runs.back() ? m_utf8.size() : (&run + 1)->bytes;
        setColor(cr, run.color);
        if (run.face->cairo) {
            cairo_set_font_face(cr, run.face->cairo);
            cairo_set_font_size(cr, run.em);
            cairo_show_text_glyphs(cr, m_utf8.data() + run.bytes, int(byteEnd - run.bytes), m_glyphs.data() + run.glyphs,
                                   int(glyphEnd - run.glyphs), m_clusters.data() + run.clusters,
                                   int(clusterEnd - run.clusters), cairo_text_cluster_flags_t(0));
        }
        if (run.style & (fsUnderline | fsStrikeOut))
            decorate(cr, run.style, run.x1, run.x2, run.baseline, run.em);
    }

    if (underlines) {
        // Ruled lines under every line the box can hold, in the frame's colour.
        setColor(cr, memo.Frame()->Color());
        cairo_set_line_width(cr, 1);
        for (double rule = top + lineHeight; rule <= boxH + 0.5; rule += lineHeight) {
            cairo_move_to(cr, 0, rule);
            cairo_line_to(cr, boxW, rule);
        }
        strokePath(cr);
    }
    cairo_restore(cr);
    if (clip)
        cairo_restore(cr);
}

} // namespace tw::render
