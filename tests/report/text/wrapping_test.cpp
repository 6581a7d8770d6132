// Where memo text wraps with real fonts: the widths a font is measured at, the room a
// framed memo leaves, and hyphenated lines that keep their hyphen inside that room.

#include "report/text/drawtext.h"
#include "report/text/textmeasure.h"
#include "report/model/bands.h"
#include "report/model/font.h"
#include "report/model/memo.h"
#include "report/model/pages.h"
#include "report/model/report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

using namespace tw;

namespace {

std::string joined(const QStringList &lines)
{
    return lines.join(QLatin1Char('|')).toStdString();
}

// Arial of Font.Height -11: 8 pt, measured at an em of 66 pixels of 600 dpi.
TFont arial8()
{
    TFont f;
    f.SetName(QStringLiteral("Arial"));
    f.SetHeight(-11);
    f.SetCharset(204);
    return f;
}

int widthOf(const QString &text, const TFont &font)
{
    TfrxDrawText layout;
    layout.SetFont(font);
    layout.SetOptions(false, false, false, false, true, true, 0);
    layout.SetRect(QRectF(0, 0, 10000, 100));
    layout.SetText({text});
    return layout.Lines().front().width;
}

} // namespace

TEST(WrapMeasure, WholePointSizesAreMeasuredAtTheirEmCutToWholePixels)
{
    EXPECT_EQ(arial8().Size(), 8);
    EXPECT_EQ(measuringEm(8), 66); // 66.67
    EXPECT_EQ(measuringEm(9), 75);
    EXPECT_EQ(measuringEm(10), 83); // 83.33
    EXPECT_EQ(measuringEm(14), 116); // 116.67

    // Each glyph's advance is a whole pixel at 600 dpi: at em 66 a digit is 37 (36.70),
    // "." 18 (18.34) and "A" 44 (44.02), so the code is 468 where its design width is 466.
    EXPECT_EQ(widthOf(QStringLiteral("A16.30.007.004"), arial8()), 44 + 10 * 37 + 3 * 18);
    int widths[3] = {};
    defaultTextMeasurer().cumulativeWidths(TextFontSpec{QStringLiteral("Arial"), 66, 0, 204}, u"1.A", widths);
    EXPECT_EQ(widths[0], 37);
    EXPECT_EQ(widths[1], 37 + 18);
    EXPECT_EQ(widths[2], 37 + 18 + 44);
    // Line heights still round the size's 600-dpi height.
    TfrxDrawText layout;
    layout.SetFont(arial8());
    layout.SetGaps(0, 0, 0);
    EXPECT_DOUBLE_EQ(layout.LineHeight(), 67 / 6.25);
}

namespace {

class ReportMemo : public ::testing::Test {
protected:
    void SetUp() override
    {
        page = new TfrxReportPage(&report);
        band = new TfrxMasterData(page);
        memo = new TfrxMemoView(band);
        memo->SetFont(arial8());
        memo->SetWordBreak(true);
        memo->Frame()->SetTyp(ftAllSides);
        memo->Frame()->SetWidth(1);
        memo->SetHeight(15);
    }
    // The lines the memo's text wraps into at a width with a horizontal gap.
    std::string wrap(double width, double gapX, const char *text)
    {
        memo->SetWidth(width);
        memo->SetGapX(gapX);
        memo->SetText(QString::fromUtf8(text));
        memo->CalcHeight();
        return joined(report.DrawText()->WrappedTexts());
    }

    TfrxReport report;
    TfrxReportPage *page = nullptr;
    TfrxMasterData *band = nullptr;
    TfrxMemoView *memo = nullptr;
};

} // namespace

// Memos of a report of 8 pt Arial with Russian word breaks, framed with 1 px lines, and
// the lines the reference output holds for them. The room is the width less both gaps and
// half a pixel of frame; 600-dpi widths against it in the comments.
TEST_F(ReportMemo, WrapsWhereTheReferenceWrapped)
{
    struct Fact {
        double width;
        double gapX;
        const char *text;
        const char *reference;
        const char *departure; // what this model gives where it differs, else nullptr
    } facts[] = {
        // 468 in 468
        {79.37, 2, "A16.30.007.004", "A16.30.007.004", nullptr},
        // 1374 in 1375: kept whole although its design width at 8 pt is wider than the room
        {230.55, 5, "Трабекулоэктомия (синустрабекулоэктомия)", "Трабекулоэктомия (синустрабекулоэктомия)",
         nullptr},
        // 1112 in 1116
        {188.98, 5, "Басманов Владимир Владимирович", "Басманов Владимир Владимирович", nullptr},
        // 1113 in 1116. The fonts here make this name 0.32 px narrower, and the one above
        // 0.83 px wider, than the reference's: 1 unit apart where the reference had 10.
        {188.98, 5, "Емельяненкова Елена Анатольевна", "Емельяненкова Елена|Анатольевна",
         "Емельяненкова Елена Анатольевна"},
        // "...пузы-" is 1365 in 1375, narrower than the text kept whole above in the same
        // room, so no measurement that keeps that one whole refuses this one.
        {230.55, 5, "Трансуретральная резекция мочевого пузыря", "Трансуретральная резекция мочевого пу-|зыря",
         "Трансуретральная резекция мочевого пузы-|ря"},
        // Rooms of 1340 and 1352: the part before the hyphen would fit ("...мочевыводя"
        // 1331, "...перегоро" 1340), the part with it would not (1353, 1362).
        {224.9, 5, "Установка катетера в верхние мочевыводящие пути",
         "Установка катетера в верхние мочевыво-|дящие пути", nullptr},
        {226.77, 5, "Подслизистая коррекция носовой перегородки", "Подслизистая коррекция носовой перего-|родки",
         nullptr},
    };
    for (const Fact &f : facts) {
        const std::string lines = wrap(f.width, f.gapX, f.text);
        EXPECT_EQ(lines, f.departure ? f.departure : f.reference) << f.text << " at " << f.width;
        if (f.departure) {
            EXPECT_NE(lines, f.reference) << f.text << ": now as the reference; drop the departure";
        }
    }
}

TEST_F(ReportMemo, KeepsATextWholeFromTheWidthItsGlyphsAndFrameNeed)
{
    // "A16.30.007.004" is 468 units: 74.88 px of text, 4 of gaps and half a pixel of frame.
    EXPECT_EQ(wrap(79.30, 2, "A16.30.007.004"), "A16.30.007.004");
    EXPECT_EQ(wrap(79.29, 2, "A16.30.007.004"), "A16.30.007.00|4");
    // A wider frame costs (width - 1) / 2 on the left and half its width on the right.
    memo->Frame()->SetWidth(3);
    EXPECT_EQ(wrap(81.30, 2, "A16.30.007.004"), "A16.30.007.004");
    EXPECT_EQ(wrap(81.29, 2, "A16.30.007.004"), "A16.30.007.00|4");
    // Unframed, only the gaps.
    memo->Frame()->SetTyp(0);
    EXPECT_EQ(wrap(78.80, 2, "A16.30.007.004"), "A16.30.007.004");
    EXPECT_EQ(wrap(78.79, 2, "A16.30.007.004"), "A16.30.007.00|4");
}

// Phrases of medical and everyday Russian words, wrapped with word breaks at many widths:
// no line of more than one character, hyphen included, is wider than its room.
TEST(WrapMeasure, NoHyphenatedLineIsWiderThanItsRoom)
{
    static const char *const words[] = {
        "установка", "катетера", "в", "верхние", "мочевыводящие", "пути", "трансуретральная", "резекция",
        "мочевого", "пузыря", "подслизистая", "коррекция", "носовой", "перегородки", "трабекулоэктомия",
        "синустрабекулоэктомия", "эндоскопическая", "холецистэктомия", "лапароскопическая", "аппендэктомия",
        "консультация", "врача-специалиста", "первичная", "повторная", "ультразвуковое", "исследование",
        "щитовидной", "железы", "электрокардиография", "рентгенография", "органов", "грудной", "клетки",
        "класса", "война", "подъезд", "встреча", "и", "с", "на", "по", "для", "отделение", "хирургии",
        "Ёмкость", "ЛЕЧЕНИЕ", "Анатольевна", "Владимирович", "Емельяненкова", "(повторно)", "д.м.н.",
    };
    constexpr int wordCount = int(sizeof words / sizeof *words);
    uint32_t seed = 20240611;
    auto next = [&seed](int n) {
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % uint32_t(n));
    };

    TfrxDrawText layout;
    layout.SetOptions(true, false, false, true, true, true, 0);
    layout.SetGaps(0, 0, 2);
    int hyphenated = 0;
    int phrases = 0;
    int tooWide = 0;
    std::string firstTooWide;
    for (int size : {8, 10}) {
        for (int style : {0, int(fsBold)}) {
            TFont font = arial8();
            font.SetSize(size);
            font.SetStyle(style);
            layout.SetFont(font);
            for (int k = 0; k < 100; ++k, ++phrases) {
                QString phrase;
                for (int n = 2 + next(6); n > 0; --n) {
                    if (!phrase.isEmpty())
                        phrase += QLatin1Char(' ');
                    phrase += QString::fromUtf8(words[next(wordCount)]);
                }
                for (double room : {35.0, 52.5, 75.37, 110.0, 178.98, 220.55}) {
                    layout.SetRect(QRectF(0, 0, room, 1000));
                    layout.SetText({phrase});
                    const int limit = int(std::nearbyint(room * TfrxDrawText::Scale));
                    for (const TfrxWrappedLine &line : layout.Lines()) {
                        hyphenated += line.hyphenated;
                        if (line.text.size() > 1 && line.width > limit && tooWide++ == 0)
                            firstTooWide = line.text.toStdString() + " of " + phrase.toStdString() + " in "
                                         + std::to_string(room);
                    }
                }
            }
        }
    }
    EXPECT_EQ(tooWide, 0) << "first: " << firstTooWide;
    EXPECT_EQ(phrases, 400);
    EXPECT_GT(hyphenated, 500); // the rule was exercised, not just the spaces
}
