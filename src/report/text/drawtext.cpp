/*
 * Lays out the text of a report object. SetFont, SetOptions, SetGaps and SetRect only store
 * settings, so they must come before SetText, which reads them. SetText joins the source lines
 * into one text with CRLF after each and passes each line to wrapLine. wrapLine removes the tags
 * (parseLine), stores cumulative character widths in m_widths (measure) and cuts the line into
 * wrapped lines that remember where they start and end in the joined text. The style state runs on
 * from one source line to the next, so a tag opened on one line still applies on the next. The
 * height, fit and split queries read only the wrapped lines and the joined text.
 */
#include "report/text/drawtext.h"

#include "report/model/colors.h"
#include "report/model/font.h"

#include <algorithm>
#include <cmath>

namespace tw {

namespace {

// Rounding of the layout: halves to even, as the measuring code always did.
int roundInt(double v)
{
    // nearbyint follows the current rounding mode; under the default mode 2.5 gives 2 and 3.5
    // gives 4.
    return int(std::nearbyint(v));
}

// The lookup is exact, so only upper-case letters match; hyphenPosition upper-cases each word
// before testing it.
const QString russianConsonants = QStringLiteral("БВГДЖЗЙКЛМНПРСТФХЦЧШЩЬЪ");
const QString russianVowels = QStringLiteral("АЕЁИОУЫЭЮЯ");

bool isConsonant(QChar c)
{
    return russianConsonants.contains(c);
}

bool isVowel(QChar c)
{
    return russianVowels.contains(c);
}

bool hasVowel(QStringView s)
{
    // Any vowel anywhere in the part counts.
    return std::any_of(s.begin(), s.end(), isVowel);
}

// Whether an upper-cased word may be hyphenated after its character p.
bool breakAfter(const QString &w, qsizetype p)
{
    const qsizetype n = w.size();
    // Each part must keep at least two characters. In a five-letter word, p=1 leaves parts of 2
    // and 3 and passes, while p=3 leaves 1 character after the break and fails.
    if (p + 1 < 2 || n - p - 1 < 2)
        return false;
    // Both parts must hold a vowel, so a run of consonants alone is never split off.
    if (!hasVowel(QStringView(w).left(p + 1)) || !hasVowel(QStringView(w).mid(p + 1)))
        return false;
    const QChar c = w[p];
    const QChar next = w[p + 1];
    // After a consonant the break is allowed only before another consonant that is not Ь or Ъ. For
    // example, КОШКА breaks at p=2 as КОШ-КА.
    if (isConsonant(c))
        return !isVowel(next) && next != QChar(u'Ь') && next != QChar(u'Ъ');
    if (isVowel(c)) {
        // Й stays with the vowel before it.
        if (next == QChar(u'Й'))
            return false;
        // Before a doubled consonant and a vowel the break goes between the two consonants.
        if (p + 3 < n && isConsonant(w[p + 1]) && w[p + 1] == w[p + 2] && isVowel(w[p + 3]))
            return false;
        // In ВАННА, p=1 is refused by the doubled-consonant rule. p=2 (Н followed by Н) then
        // passes as a consonant break, giving ВАН-НА.
        return true;
    }
    // Nothing breaks after Ь, Ъ or any character outside both lists.
    return false;
}

bool startsWithTag(const QString &s, qsizetype pos, QLatin1String tag)
{
    // mid stops at the end of the string, so a tag that would run past the end compares a shorter
    // text and fails. The match is case-insensitive, so <B> acts like <b>.
    return QStringView(s).mid(pos, tag.size()).compare(tag, Qt::CaseInsensitive) == 0;
}

// "#RRGGBB" digits as a colour with red in the low byte.
bool parseHexColor(QStringView digits, int &color)
{
    // More than six digits are refused. Fewer are read as the number they spell, with the missing
    // digits taken as leading zeros.
    if (digits.isEmpty() || digits.size() > 6)
        return false;
    bool ok = false;
    const uint v = digits.toUInt(&ok, 16);
    if (!ok)
        return false;
    // Swaps the outer bytes. "#FF8000" gives v=0xFF8000, which becomes 0x0080FF.
    color = int(((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16));
    return true;
}

// Text turned a quarter either way runs along the rectangle's height.
bool rotatedAcross(int rotation)
{
    // The rotation is already reduced to 0..359 by SetOptions. A rotation of 45 keeps width and
    // height as they are, while 135 swaps them.
    return (rotation >= 90 && rotation < 180) || (rotation >= 270 && rotation < 360);
}

QString hexColor(int color)
{
    // The inverse of parseHexColor: 0x0080FF becomes "#FF8000", padded to six upper-case digits.
    const uint rgb = (uint(color) & 0xFF) << 16 | (uint(color) & 0xFF00) | ((uint(color) >> 16) & 0xFF);
    return QStringLiteral("#%1").arg(rgb, 6, 16, QLatin1Char('0')).toUpper();
}

} // namespace

std::recursive_mutex &frxDrawTextLock()
{
    // A function-local static is built once, even when several threads call this first at the same
    // time.
    static std::recursive_mutex lock;
    return lock;
}

// A source line with its tags taken out: the characters, where each one stands in the
// source and the style it is drawn in.
struct TfrxDrawText::ParsedLine {
    // The three members run in parallel: plain[k] came from source[k] in the source line and is
    // drawn in styles[k].
    QString plain;
    std::vector<qsizetype> source;
    std::vector<TfrxHTMLStyle> styles;
};

TfrxDrawText::TfrxDrawText()
{
    // A line's widths go here; measuring grows it to the longest line met. Kept small: a
    // layout is made for every report and every painter.
    m_widths.resize(256);
}

void TfrxDrawText::SetFont(const TFont &font)
{
    m_fontName = font.Name();
    m_fontSize = font.Size();
    m_fontStyle = font.Style();
    m_fontCharset = font.Charset();
    m_fontColor = font.Color();
}

void TfrxDrawText::SetOptions(bool wordWrap, bool htmlTags, bool rtl, bool wordBreak, bool clipped, bool wysiwyg,
                              int rotation)
{
    m_wordWrap = wordWrap;
    m_htmlTags = htmlTags;
    m_rtl = rtl;
    m_wordBreak = wordBreak;
    m_clipped = clipped;
    m_wysiwyg = wysiwyg;
    // Reduces any angle to 0..359; for example, -90 gives (-90 + 360) % 360 = 270.
    m_rotation = ((rotation % 360) + 360) % 360;
}

void TfrxDrawText::SetGaps(double paragraphGap, double charSpacing, double lineSpacing)
{
    m_paragraphGap = paragraphGap;
    m_charSpacing = charSpacing;
    m_lineSpacing = lineSpacing;
}

void TfrxDrawText::SetRect(const QRectF &rect)
{
    m_rect = rect;
}

double TfrxDrawText::rectWidth() const
{
    return rotatedAcross(m_rotation) ? m_rect.height() : m_rect.width();
}

double TfrxDrawText::rectHeight() const
{
    return rotatedAcross(m_rotation) ? m_rect.width() : m_rect.height();
}

TextFontSpec TfrxDrawText::fontFor(const TfrxHTMLStyle &style) const
{
    // Only the style bits vary with the tag state. Sub and sup are scaled later by measure, and
    // colour does not enter the measurement.
    return TextFontSpec{m_fontName, measuringEm(m_fontSize), style.style, m_fontCharset};
}

void TfrxDrawText::parseLine(const QString &line, ParsedLine &out, TfrxHTMLStyle &state) const
{
    static const struct {
        QLatin1String tag;
        int style;     // style bit the tag changes, 0 for none
        bool set;
        int flag;      // 1 sub, 2 sup, 3 nowrap
    } simpleTags[] = {
        {QLatin1String("<b>"), fsBold, true, 0},           {QLatin1String("</b>"), fsBold, false, 0},
        {QLatin1String("<i>"), fsItalic, true, 0},         {QLatin1String("</i>"), fsItalic, false, 0},
        {QLatin1String("<u>"), fsUnderline, true, 0},      {QLatin1String("</u>"), fsUnderline, false, 0},
        {QLatin1String("<strike>"), fsStrikeOut, true, 0}, {QLatin1String("</strike>"), fsStrikeOut, false, 0},
        {QLatin1String("<sub>"), 0, true, 1},              {QLatin1String("</sub>"), 0, false, 1},
        {QLatin1String("<sup>"), 0, true, 2},              {QLatin1String("</sup>"), 0, false, 2},
        {QLatin1String("<nowrap>"), 0, true, 3},           {QLatin1String("</nowrap>"), 0, false, 3},
    };
    const QLatin1String fontOpen("<font color=");
    const QLatin1String fontClose("</font>");

    out.plain.clear();
    out.source.clear();
    out.styles.clear();
    const qsizetype n = line.size();
    out.plain.reserve(n);
    out.source.reserve(size_t(n));
    out.styles.reserve(size_t(n));
    qsizetype i = 0;
    while (i < n) {
        // A '<' that starts no known tag is not consumed here and falls through to the plain-text
        // step.
        if (m_htmlTags && line[i] == QLatin1Char('<')) {
            qsizetype taken = 0;
            for (const auto &t : simpleTags) {
                if (!startsWithTag(line, i, t.tag))
                    continue;
                // Tags set or clear a bit rather than nest: in "<b><b>x</b>y" the y is no longer
                // bold.
                if (t.style)
                    state.style = t.set ? (state.style | t.style) : (state.style & ~t.style);
                else if (t.flag == 1)
                    state.sub = t.set;
                else if (t.flag == 2)
                    state.sup = t.set;
                else
                    state.nowrap = t.set;
                taken = t.tag.size();
                break;
            }
            // </font> restores the font's colour, not the colour from before the matching <font>.
            if (!taken && startsWithTag(line, i, fontClose)) {
                state.color = m_fontColor;
                taken = fontClose.size();
            }
            if (!taken && startsWithTag(line, i, fontOpen)) {
                qsizetype v = i + fontOpen.size();
                while (v < n && line[v] == QLatin1Char(' '))
                    ++v;
                // Without a closing '>' the tag is not consumed and is kept as plain text.
                const qsizetype close = line.indexOf(QLatin1Char('>'), v);
                if (close >= 0) {
                    const QStringView value = QStringView(line).mid(v, close - v);
                    int color = 0;
                    // A quoted value is read as "#" plus hex digits; anything else is looked up as
                    // a standard colour named with a "cl" prefix. A value that is neither still
                    // consumes the tag but leaves the colour as it was.
                    if (value.size() >= 3 && value.startsWith(QLatin1String("\"#")) && value.endsWith(QLatin1Char('"'))) {
                        if (parseHexColor(value.mid(2, value.size() - 3), color))
                            state.color = color;
                    } else if (frxStandardColor(QLatin1String("cl") + value.toString(), color)) {
                        state.color = color;
                    }
                    taken = close + 1 - i;
                }
            }
            if (taken) {
                i += taken;
                continue;
            }
        }
        // Plain text up to the next tag, in one style.
        qsizetype end = m_htmlTags ? line.indexOf(QLatin1Char('<'), i + 1) : -1;
        if (end < 0)
            end = n;
        out.plain.append(QStringView(line).mid(i, end - i));
        for (qsizetype k = i; k < end; ++k)
            out.source.push_back(k);
        // Each character gets its own copy of the current state.
        out.styles.insert(out.styles.end(), size_t(end - i), state);
        i = end;
    }
}

void TfrxDrawText::measure(const ParsedLine &line)
{
    TextMeasurer &measurer = m_measurer ? *m_measurer : defaultTextMeasurer();
    const qsizetype n = line.plain.size();
    if (qsizetype(m_widths.size()) < n)
        m_widths.resize(size_t(n));
    // Character spacing is added to every character's advance, in the same integer units as the
    // widths.
    const int spacing = roundInt(Scale * m_charSpacing);
    int *w = m_widths.data();
    int total = 0;
    qsizetype start = 0;
    // Underline, strike-out and colour do not change widths, so only the face (bold, italic) and
    // the small size split a measuring run.
    while (start < n) {
        // One measurement per stretch of text in the same face and size.
        const TfrxHTMLStyle &s = line.styles[size_t(start)];
        const bool small = s.sub || s.sup;
        const int face = s.style & (fsBold | fsItalic);
        qsizetype end = start + 1;
        while (end < n) {
            const TfrxHTMLStyle &e = line.styles[size_t(end)];
            if ((e.style & (fsBold | fsItalic)) != face || (e.sub || e.sup) != small)
                break;
            ++end;
        }
        // The measurer writes cumulative widths from the run's start into w from index start. The
        // loop below turns them into widths from the start of the line.
        measurer.cumulativeWidths(fontFor(s), QStringView(line.plain).mid(start, end - start), w + start);
        int previous = 0;
        for (qsizetype k = start; k < end; ++k) {
            // With run widths 10, 22, 30 the advances are 10, 12, 8. In a sub or sup run they
            // become 7, 8 and 5 (10/1.5 = 6.67 rounds to 7).
            int advance = w[k] - previous;
            previous = w[k];
            if (small)
                advance = roundInt(advance / 1.5);
            total += advance;
            // A surrogate pair gets the spacing once, after its low half. A high surrogate that
            // ends the run gets it at once.
            if (!line.plain[k].isHighSurrogate() || k + 1 >= end)
                total += spacing;
            w[k] = total;
        }
        start = end;
    }
}

// Rebuilds the per-character styles from a wrapped line's runs and measures the line again,
// returning the width up to and including each character. A run that reaches past the text is
// clamped.
std::vector<int> TfrxDrawText::LineOffsets(const TfrxWrappedLine &line)
{
    ParsedLine p;
    p.plain = line.text;
    p.styles.assign(size_t(line.text.size()), line.startStyle);
    for (const TfrxHTMLRun &run : line.runs)
        for (int k = run.start; k < run.start + run.length && k < line.text.size(); ++k)
            p.styles[size_t(k)] = run.style;
    measure(p);
    // Copied out because the next measure overwrites m_widths.
    return std::vector<int>(m_widths.begin(), m_widths.begin() + line.text.size());
}

int TfrxDrawText::hyphenWidth(const TfrxHTMLStyle &style)
{
    TextMeasurer &measurer = m_measurer ? *m_measurer : defaultTextMeasurer();
    int width = 0;
    static const QString hyphen = QStringLiteral("-");
    // Measuring one character writes a single cumulative width, its advance.
    measurer.cumulativeWidths(fontFor(style), hyphen, &width);
    if (style.sub || style.sup)
        width = roundInt(width / 1.5);
    return width + roundInt(Scale * m_charSpacing);
}

// Where the word starting at wordStart is hyphenated (its first part's last character), on
// a line whose characters start after the cumulative width base and may take width: the
// largest break whose part and hyphen together fit, so the hyphen never sticks out; -1
// for none.
int TfrxDrawText::hyphenPosition(const ParsedLine &line, qsizetype wordStart, qsizetype notFitting, int base,
                                 int width)
{
    const QString &plain = line.plain;
    const qsizetype n = plain.size();
    // notFitting is the index of the first character that does not fit; a word with no fitting
    // character gets no break.
    if (wordStart >= n || notFitting <= wordStart)
        return -1;
    static const QString wordEnds = QStringLiteral(" .,-;");
    qsizetype end = notFitting;
    // The word is taken up to its real end, past notFitting, so breakAfter sees the whole second
    // part.
    while (end < n && !wordEnds.contains(plain[end]))
        ++end;
    const QString word = plain.mid(wordStart, end - wordStart).toUpper();
    // Words of three characters or fewer are never hyphenated.
    if (word.size() <= 3)
        return -1;
    const int *w = m_widths.data();
    // The scan runs backwards from the last fitting character, so the first break found is the
    // longest one.
    for (qsizetype p = std::min(word.size(), notFitting - wordStart) - 1; p >= 0; --p) {
        const qsizetype at = wordStart + p;
        // The width from the line's start through the break character, plus the hyphen. With base
        // 100, w[at]=280, a hyphen of 15 and width 200, the total is 195, which fits.
        if (breakAfter(word, p) && w[at] - base + hyphenWidth(line.styles[size_t(at)]) <= width)
            return int(at);
    }
    return -1;
}

void TfrxDrawText::wrapLine(const QString &line, qsizetype sourceOffset, TfrxHTMLStyle &state, bool continued)
{
    // Kept from before parsing, so the first wrapped line starts in the style in force before this
    // source line.
    const TfrxHTMLStyle lineStart = state;
    ParsedLine p;
    parseLine(line, p, state);
    if (p.plain.isEmpty()) {
        // An empty line is one space high and wide.
        p.plain = QStringLiteral(" ");
        // The filler space maps to the end of the source line, so its source range is empty.
        p.source = {line.size()};
        p.styles = {state};
    }
    measure(p);
    const int *w = m_widths.data();
    const qsizetype n = p.plain.size();
    const qsizetype sourceLineEnd = sourceOffset + line.size();
    // Characters past the end map to the end of the source line in the joined text.
    auto sourceAt = [&](qsizetype k) { return k < n ? sourceOffset + p.source[size_t(k)] : sourceLineEnd; };

    // The index of this source line's first wrapped line, which is marked lfFirst below.
    const size_t first = m_lines.size();
    auto emit = [&](qsizetype from, qsizetype to, bool hyphenated, qsizetype srcStart, qsizetype srcEnd,
                    const TfrxHTMLStyle &startStyle) {
        TfrxWrappedLine l;
        l.text = p.plain.mid(from, to - from);
        // The difference of two cumulative widths gives the width of the characters from..to-1.
        l.width = w[to - 1] - (from > 0 ? w[from - 1] : 0);
        l.hyphenated = hyphenated;
        l.sourceStart = srcStart;
        l.sourceEnd = srcEnd;
        l.startStyle = startStyle;
        for (qsizetype k = from; k < to; ++k) {
            const TfrxHTMLStyle &s = p.styles[size_t(k)];
            // Neighbouring characters with equal styles share a run; a run's start counts from the
            // wrapped line's first character.
            if (l.runs.empty() || !(l.runs.back().style == s))
                l.runs.push_back(TfrxHTMLRun{int(k - from), 0, s});
            ++l.runs.back().length;
        }
        // The hyphen is added to the text and its width, and it extends the last run.
        if (hyphenated) {
            l.text.append(QLatin1Char('-'));
            l.width += hyphenWidth(p.styles[size_t(to - 1)]);
            ++l.runs.back().length;
        }
        m_lines.push_back(std::move(l));
    };

    const int fullWidth = roundInt(Scale * rectWidth());
    // Only the first wrapped line of a paragraph loses the paragraph gap. With firstParaBreak the
    // first source line is treated as a continuation, so it gets no gap and no lfFirst.
    const int firstWidth = fullWidth - (continued ? 0 : roundInt(Scale * m_paragraphGap));
    // The line stays whole when wrapping is off, when it has a single character, or when its full
    // width is strictly less than the first line's room.
    if (!m_wordWrap || n <= 1 || w[n - 1] < firstWidth) {
        emit(0, n, false, sourceOffset, sourceLineEnd, lineStart);
    } else {
        qsizetype from = 0;
        qsizetype srcFrom = sourceOffset;
        TfrxHTMLStyle fromStyle = lineStart;
        int base = 0;
        int width = firstWidth;
        qsizetype lastSpace = -1;
        qsizetype i = 0;
        while (i < n) {
            // Spaces inside <nowrap> are not break points.
            if (p.plain[i] == QLatin1Char(' ') && !p.styles[size_t(i)].nowrap)
                lastSpace = i;
            if (w[i] - base <= width) {
                ++i;
                continue;
            }
            // Character i does not fit: the line ends before it.
            qsizetype cut;  // end of the line's characters
            qsizetype next; // first character of the next line
            qsizetype srcEnd = 0, srcNext = 0;
            TfrxHTMLStyle nextStyle;
            bool hyphenated = false;
            int h = -1;
            // A break at a space drops the space: the line ends before it and the next line starts
            // after it, in both the text and the source.
            if (lastSpace > from) {
                cut = lastSpace;
                next = lastSpace + 1;
                srcEnd = sourceAt(lastSpace);
                srcNext = srcEnd + 1;
                nextStyle = p.styles[size_t(lastSpace)];
                if (m_wordBreak)
                    h = hyphenPosition(p, lastSpace + 1, i, base, width);
            } else {
                // With no space to break at, the line ends before the character that does not fit.
                // If even the first character does not fit, it is taken alone so the loop always
                // moves on.
                cut = next = i > from ? i : i + 1;
                if (m_wordBreak)
                    h = hyphenPosition(p, from, i, base, width);
            }
            // A hyphen break replaces the cut and ends the line after character h.
            if (h >= 0) {
                cut = next = h + 1;
                hyphenated = true;
            }
            // Without a dropped space, the next line starts exactly where this one ends in the
            // source.
            if (hyphenated || lastSpace <= from) {
                srcEnd = srcNext = sourceAt(next);
                nextStyle = next < n ? p.styles[size_t(next)] : state;
            }
            emit(from, cut, hyphenated, srcFrom, srcEnd, fromStyle);
            from = i = next;
            srcFrom = srcNext;
            fromStyle = nextStyle;
            // base is the cumulative width just before the next line's first character, so w[i] -
            // base measures from the line's start.
            base = w[next - 1];
            width = fullWidth;
            lastSpace = -1;
        }
        // A space break at the very end leaves no characters, so the last line's source range is
        // stretched to the line's end instead.
        if (from < n)
            emit(from, n, false, srcFrom, sourceLineEnd, fromStyle);
        else
            m_lines.back().sourceEnd = sourceLineEnd; // the break ate a trailing space
    }
    // lfFirst and lfLast mark paragraph ends; CalcWidth adds the gap on lfFirst lines and
    // GetOutBoundsText reads lfFirst.
    if (!continued)
        m_lines[first].flags |= lfFirst;
    m_lines.back().flags |= lfLast;
}

void TfrxDrawText::SetText(const QStringList &lines, bool firstParaBreak)
{
    m_text.clear();
    m_lines.clear();
    TfrxHTMLStyle state;
    state.style = m_fontStyle;
    state.color = m_fontColor;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const qsizetype offset = m_text.size();
        m_text += lines[i];
        // Each source line is followed by CRLF, so wrapped lines' source offsets point into
        // m_text, including these two characters.
        m_text += QLatin1String("\r\n");
        wrapLine(lines[i], offset, state, i == 0 && firstParaBreak);
    }
}

double TfrxDrawText::LineHeight() const
{
    // For a size of 10, 10 * 600 / 72 = 83.33 rounds to 83 units, which are divided by Scale
    // before the line spacing is added.
    return roundInt(m_fontSize * 600.0 / 72) / Scale + m_lineSpacing;
}

double TfrxDrawText::CalcHeight() const
{
    if (m_lines.empty())
        return 0;
    // A negative spacing is added back once. With a line height of 12, spacing -2 and 3 lines, the
    // result is 36 + 2 = 38.
    return LineHeight() * double(m_lines.size()) + (m_lineSpacing < 0 ? -m_lineSpacing : 0);
}

double TfrxDrawText::CalcWidth() const
{
    const int gap = roundInt(Scale * m_paragraphGap);
    int widest = 0;
    for (const TfrxWrappedLine &l : m_lines)
        widest = std::max(widest, l.width + ((l.flags & lfFirst) ? gap : 0));
    return widest / Scale;
}

int TfrxDrawText::FittingLines() const
{
    const int count = int(m_lines.size());
    const double lh = LineHeight();
    // A height of zero or less counts every line as fitting.
    if (lh <= 0)
        return count;
    // One unit of tolerance: a height of 49 with a line height of 12.5 fits trunc(50 / 12.5) = 4
    // lines.
    const double fit = std::trunc((rectHeight() + 1) / lh);
    // Written this way so that a NaN result also counts as no line fitting.
    if (!(fit > 0))
        return 0;
    return fit >= count ? count : int(fit);
}

double TfrxDrawText::UnusedSpace() const
{
    const int fit = FittingLines();
    if (fit == 0)
        return 0;
    const double rest = rectHeight() + 1 - fit * LineHeight();
    // A remainder of exactly zero is reported as 0.0001; 0 is returned only when no line fits.
    return rest == 0 ? 0.0001 : rest;
}

QString TfrxDrawText::GetInBoundsText() const
{
    const int fit = FittingLines();
    // Cuts the joined text at the source end of the last fitting line.
    return fit == 0 ? QString() : m_text.left(m_lines[size_t(fit - 1)].sourceEnd);
}

QString TfrxDrawText::GetOutBoundsText(bool &paragraphBreak) const
{
    const size_t fit = size_t(FittingLines());
    paragraphBreak = false;
    if (fit >= m_lines.size())
        return QString();
    const TfrxWrappedLine &next = m_lines[fit];
    // Set when the first line left out does not start a paragraph, that is, when the cut falls
    // inside one.
    paragraphBreak = !(next.flags & lfFirst);
    QString prefix;
    if (m_htmlTags) {
        // The rest starts in the style in force at the cut, not the font's own.
        const TfrxHTMLStyle &s = next.startStyle;
        static const std::pair<int, const char *> styleTags[] = {
            {fsBold, "b"}, {fsItalic, "i"}, {fsUnderline, "u"}, {fsStrikeOut, "strike"}};
        for (const auto &[bit, tag] : styleTags)
            if ((s.style & bit) != (m_fontStyle & bit))
                prefix += QString::fromLatin1((s.style & bit) ? "<%1>" : "</%1>").arg(QLatin1String(tag));
        if (s.color != m_fontColor)
            prefix += QStringLiteral("<font color=\"%1\">").arg(hexColor(s.color));
        if (s.sub)
            prefix += QLatin1String("<sub>");
        if (s.sup)
            prefix += QLatin1String("<sup>");
        if (s.nowrap)
            prefix += QLatin1String("<nowrap>");
    }
    // The rest is taken from the joined text at the next line's source start, including the
    // remaining CRLFs.
    return prefix + m_text.mid(next.sourceStart);
}

QStringList TfrxDrawText::WrappedTexts() const
{
    QStringList texts;
    for (const TfrxWrappedLine &l : m_lines)
        texts.append(l.text);
    return texts;
}

} // namespace tw
