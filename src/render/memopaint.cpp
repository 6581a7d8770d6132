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
    cairo_stroke(cr);
}

} // namespace

void PagePainter::paintMemo(cairo_t *cr, TfrxCustomMemoView &memo, double x, double y)
{
    const bool highlighted = memo.Highlight()->Active();
    shadow(cr, memo, x, y);
    fillBox(cr, memo, highlighted ? memo.Highlight()->Color() : memo.Color(), x, y);
    paintMemoText(cr, memo, x, y);
    frame(cr, *memo.Frame(), x, y, memo.Width(), memo.Height());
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
    if (clip) {
        cairo_save(cr);
        cairo_rectangle(cr, x, y, memo.Width(), memo.Height());
        cairo_clip(cr);
    }

    const double lineHeight = m_layout.LineHeight();
    const double textHeight = m_layout.CalcHeight();
    double top = 0;
    if (memo.VAlign() == TfrxVAlign::vaBottom)
        top = boxH - textHeight;
    else if (memo.VAlign() == TfrxVAlign::vaCenter)
        top = (boxH - textHeight) / 2;

    cairo_save(cr);
    // Text runs along the box's width; a rotated box turns about its centre, anticlockwise.
    cairo_translate(cr, rect.center().x(), rect.center().y());
    cairo_rotate(cr, -rotation * M_PI / 180);
    cairo_translate(cr, -boxW / 2, -boxH / 2);

    const double scale = TfrxDrawText::Scale;
    const double paragraphGap = memo.ParagraphGap();
    std::vector<cairo_glyph_t> glyphs;
    std::vector<cairo_text_cluster_t> clusters;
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

        const double baseEm = m_layout.FontSpec(TfrxHTMLStyle{font.Style()}).pixelHeight / scale;
        const FontFaces::Face &baseFace = m_fonts.face(m_layout.FontSpec(TfrxHTMLStyle{font.Style()}));
        const double baseline = lineTop + baseFace.ascent * baseEm;
        auto xOf = [&](qsizetype k) {
            double extra = 0;
            if (perSpace > 0)
                for (qsizetype j = firstInk; j < k; ++j)
                    if (line.text[j] == QLatin1Char(' '))
                        extra += perSpace;
            return left + (k > 0 ? offsets[size_t(k - 1)] / scale : 0) + extra;
        };

        std::vector<TfrxHTMLRun> runs = line.runs;
        if (runs.empty())
            runs.push_back(TfrxHTMLRun{0, int(line.text.size()), TfrxHTMLStyle{font.Style(), font.Color()}});
        for (const TfrxHTMLRun &run : runs) {
            const TextFontSpec spec = m_layout.FontSpec(run.style);
            const FontFaces::Face &face = m_fonts.face(spec);
            const bool small = run.style.sub || run.style.sup;
            const double em = spec.pixelHeight / scale / (small ? 1.5 : 1);
            double runBaseline = baseline;
            if (run.style.sub)
                runBaseline += baseEm * 0.15;
            else if (run.style.sup)
                runBaseline -= baseEm * 0.35;
            glyphs.clear();
            clusters.clear();
            QByteArray utf8;
            const qsizetype end = std::min<qsizetype>(line.text.size(), run.start + run.length);
            for (qsizetype k = run.start; k < end; ++k) {
                char32_t cp = line.text[k].unicode();
                const qsizetype first = k;
                if (QChar::isHighSurrogate(cp) && k + 1 < end && line.text[k + 1].isLowSurrogate()) {
                    cp = QChar::surrogateToUcs4(char16_t(cp), line.text[k + 1].unicode());
                    ++k;
                }
                const QByteArray bytes = QString::fromUcs4(&cp, 1).toUtf8();
                utf8 += bytes;
                glyphs.push_back(cairo_glyph_t{m_fonts.glyph(face, cp), xOf(first), runBaseline});
                clusters.push_back(cairo_text_cluster_t{int(bytes.size()), 1});
            }
            setColor(cr, run.style.color);
            if (face.cairo && !glyphs.empty()) {
                cairo_set_font_face(cr, face.cairo);
                cairo_set_font_size(cr, em);
                cairo_show_text_glyphs(cr, utf8.constData(), int(utf8.size()), glyphs.data(), int(glyphs.size()),
                                       clusters.data(), int(clusters.size()), cairo_text_cluster_flags_t(0));
            }
            if (run.style.style & (fsUnderline | fsStrikeOut))
                decorate(cr, run.style.style, xOf(run.start), xOf(end), runBaseline, em);
        }
    }

    if (memo.Underlines() && lineHeight > 0) {
        // Ruled lines under every line the box can hold, in the frame's colour.
        setColor(cr, memo.Frame()->Color());
        cairo_set_line_width(cr, 1);
        for (double rule = top + lineHeight; rule <= boxH + 0.5; rule += lineHeight) {
            cairo_move_to(cr, 0, rule);
            cairo_line_to(cr, boxW, rule);
        }
        cairo_stroke(cr);
    }
    cairo_restore(cr);
    if (clip)
        cairo_restore(cr);
}

} // namespace tw::render
