/*
 * Checks the memo text helpers and a memo's GetData step without a full report run. findBracket,
 * expandBrackets and splitBracketFormat are called directly on strings, and formatValue and
 * roundTripCharset on single values. The MemoData fixture builds a report, page, master band and
 * memo by hand. Its shown() helper calls BeforePrint, GetData and AfterPrint in that order and
 * returns the text read between GetData and AfterPrint, because AfterPrint puts the design text
 * back. A one-row RowDataSet supplies field values, display texts and blobs from hash maps that
 * each test fills.
 */
#include "base/datetime.h"
#include "base/formatsettings.h"
#include "report/data/datasets.h"
#include "report/bandengine/memotext.h"
#include "report/model/bands.h"
#include "report/model/memo.h"
#include "report/model/pages.h"
#include "report/model/report.h"
#include "support/testsupport.h"

#include <QHash>
#include <gtest/gtest.h>

using namespace tw;
using tw::test::SettingsScope;

namespace {

// Converting to std::string lets EXPECT_EQ compare against UTF-8 literals and print readable text
// on failure.
std::string u8(const QString &s)
{
    return s.toStdString();
}

// A dataset of one row whose values and display texts the test sets.
class RowDataSet : public TfrxDataSet {
public:
    using TfrxDataSet::TfrxDataSet;
    // A field missing from the map reads as a null Variant.
    QHash<QString, Variant> values;
    // A field missing from the map shows as an empty string.
    QHash<QString, QString> texts;
    // A key's presence alone makes the field a blob, even when its stored string is null.
    QHash<QString, QString> blobs;
    Variant GetValue(const QString &field) override { return values.value(field, Variant::null()); }
    QString GetDisplayText(const QString &field) override { return texts.value(field); }
    bool IsBlobField(const QString &field) override { return blobs.contains(field); }
    void AssignBlobTo(const QString &field, Object *target) override
    {
        // Only memo targets and non-null blobs take the text, so a null blob leaves the target's
        // text as it was.
        if (auto *memo = dynamic_cast<TfrxCustomMemoView *>(target); memo && !blobs.value(field).isNull())
            memo->SetText(blobs.value(field));
    }
};

} // namespace

// ---------------------------------------------------------------------------------------
// Finding and expanding brackets

TEST(MemoText, FindBracketHonoursNestingQuotesAndCustomDelimiters)
{
    struct Case {
        const char *text;
        qsizetype pos;
        const char *open, *close;
        bool found;
        const char *expression;
        // end is the index of the last character of the closing delimiter, or of the text's last
        // character when the bracket never closes. For "<%a%>b" that is 4, the '>' of "%>".
        qsizetype end;
    } cases[] = {
        {"[a[b]c]x", 0, "[", "]", true, "a[b]c", 6},
        {"['a]']x", 0, "[", "]", true, "'a]'", 5},
        {"[\"a]\"]", 0, "[", "]", true, "\"a]\"", 5},
        {"[\"it's\"]", 0, "[", "]", true, "\"it's\"", 7},
        {"x[a]", 0, "[", "]", false, "", 0},
        {"x[a]", 1, "[", "]", true, "a", 3},
        {"[abc\r\n", 0, "[", "]", true, "abc\r\n", 5}, // no close: the rest of the text
        {"<%a%>b", 0, "<%", "%>", true, "a", 4},
        {"<%a<%b%>%>", 0, "<%", "%>", true, "a<%b%>", 9},
        {"%>\r\n", 0, "<%", "%>", false, "", 0},
        {"[]", 0, "[", "]", true, "", 1},
        {"[a]", 3, "[", "]", false, "", 3},
    };
    for (const Case &c : cases) {
        QString expression;
        // end starts at -1 and is only checked when a bracket is found.
        qsizetype end = -1;
        const bool found = findBracket(QString::fromUtf8(c.text), c.pos, QString::fromUtf8(c.open),
                                       QString::fromUtf8(c.close), expression, end);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(found, c.found);
        if (c.found) {
            EXPECT_EQ(u8(expression), c.expression);
            EXPECT_EQ(end, c.end);
        }
    }
}

TEST(MemoText, ExpandReplacesEachBracketOnceAndNeverRescansResults)
{
    QStringList seen;
    const auto eval = [&seen](const QString &e) {
        seen << e;
        // "x" evaluates to "[y]", which must come through unchanged, showing that results are not
        // searched again for brackets.
        return e == QLatin1String("x") ? QStringLiteral("[y]") : e.toUpper();
    };
    EXPECT_EQ(u8(expandBrackets(QStringLiteral("A[x]B[b]C\r\n"), "[", "]", eval)), "A[y]BBC\r\n");
    // The evaluator runs once per bracket, in text order.
    EXPECT_EQ(seen, (QStringList{"x", "b"}));

    // Nothing to do without an open delimiter.
    seen.clear();
    // A stray close delimiter with no opener is copied as is and the evaluator never runs.
    EXPECT_EQ(u8(expandBrackets(QStringLiteral("plain ]text"), "[", "]", eval)), "plain ]text");
    EXPECT_TRUE(seen.isEmpty());

    // An unclosed bracket swallows the rest, line break included.
    EXPECT_EQ(u8(expandBrackets(QStringLiteral("Sum: [abc\r\n"), "[", "]", eval)), "Sum: ABC\r\n");
}

TEST(MemoText, MultiCharacterDelimitersLeaveTheTextAfterTheLastBracketAlone)
{
    QStringList seen;
    const auto eval = [&seen](const QString &e) {
        seen << e;
        return QStringLiteral("<%1>").arg(e);
    };
    // The "tail" after the last "}}" is copied unchanged.
    EXPECT_EQ(u8(expandBrackets(QStringLiteral("{{a}} and {{b}}tail\r\n"), "{{", "}}", eval)), "<a> and <b>tail\r\n");
    EXPECT_EQ(seen, (QStringList{"a", "b"}));
}

// ---------------------------------------------------------------------------------------
// One-off formats

TEST(MemoText, OneOffFormatsFollowTheKindLetter)
{
    struct Case {
        const char *text;
        bool hasFormat;
        const char *expression;
        TfrxFormatKind kind;
        const char *formatStr;
        const char *decimal;
    } cases[] = {
        {"<x> #n%2,2f", true, "<x>", TfrxFormatKind::fkNumeric, "%2.2f", ","},
        {"<x> #N%2-2f", true, "<x>", TfrxFormatKind::fkNumeric, "%2.2f", "-"},
        {"akt_date.\"aktdata\" #D dd.mm.yyyy", true, "akt_date.\"aktdata\"", TfrxFormatKind::fkDateTime, " dd.mm.yyyy", ""},
        {"<t> #thh:nn", true, "<t>", TfrxFormatKind::fkDateTime, "hh:nn", ""},
        {"<b> #bНет,Да", true, "<b>", TfrxFormatKind::fkBoolean, "Нет,Да", ""},
        {"<s> #Xabc", true, "<s>", TfrxFormatKind::fkText, "abc", ""},
        {"IIF(<a>, ' #n', 'b')", false, "IIF(<a>, ' #n', 'b')", TfrxFormatKind::fkText, "", ""},
        {"<x>#n%2,2f", false, "<x>#n%2,2f", TfrxFormatKind::fkText, "", ""},
    };
    // A one-off format needs a blank before '#' and must lie outside quotes. The letter after '#'
    // picks the kind (n or N numeric, D or t date-time, b boolean, X text). For numbers, the
    // character in place of the point becomes the decimal separator: "%2,2f" gives "%2.2f" with
    // ",". Everything after the D letter is kept, so its format starts with a blank.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        QString expression;
        TfrxFormat format;
        EXPECT_EQ(splitBracketFormat(QString::fromUtf8(c.text), expression, format), c.hasFormat);
        // Without a format the expression is the whole text, unchanged.
        EXPECT_EQ(u8(expression), c.expression);
        if (!c.hasFormat)
            continue;
        EXPECT_EQ(format.Kind(), c.kind);
        EXPECT_EQ(u8(format.FormatStr()), c.formatStr);
        EXPECT_EQ(u8(format.DecimalSeparator()), c.decimal);
    }
}

// ---------------------------------------------------------------------------------------
// Display formats

TEST(MemoText, FormatValueByKind)
{
    struct Case {
        const char *name;
        bool russian;
        TfrxFormatKind kind;
        const char *formatStr, *decimal, *thousand;
        Variant value;
        const char *expected;
    } cases[] = {
        {"bool true", false, TfrxFormatKind::fkBoolean, "Нет,Да", "", "", Variant(true), "Да"},
        {"bool false", false, TfrxFormatKind::fkBoolean, "Нет,Да", "", "", Variant(false), "Нет"},
        {"bool null", false, TfrxFormatKind::fkBoolean, "Нет,Да", "", "", Variant::null(), ""},
        {"printf float", false, TfrxFormatKind::fkNumeric, "%2.2f", ",", "", Variant(3.5), "3,50"},
        {"pattern", false, TfrxFormatKind::fkNumeric, "#,##0.00", ",", " ", Variant(1234.5), "1 234,50"},
        {"pattern, separators swapped", true, TfrxFormatKind::fkNumeric, "#,##0.00", ".", ",", Variant(1234.5),
         "1,234.50"},
        {"same separators", false, TfrxFormatKind::fkNumeric, "%2.2n", ".", ",", Variant(1234.5), "1,234.50"},
        {"integer", false, TfrxFormatKind::fkNumeric, "%d", "", "", Variant(41.6), "42"},
        {"integer of text", false, TfrxFormatKind::fkNumeric, "%d", "", "", Variant("7"), "7"},
        {"number text", false, TfrxFormatKind::fkNumeric, "%2.2f", "", "", Variant("3.5"), "3.50"},
        {"not a number", false, TfrxFormatKind::fkNumeric, "%2.2f", ",", "", Variant("abc"), "abc"},
        {"bad pattern", false, TfrxFormatKind::fkNumeric, "%s %s", "", "", Variant(2), "2"},
        {"date", false, TfrxFormatKind::fkDateTime, "dd.mm.yyyy", "", "", Variant(encodeDate(2020, 2, 1)), "01.02.2020"},
        {"date with blank", false, TfrxFormatKind::fkDateTime, " dd.mm.yyyy", "", "", Variant(encodeDate(2021, 12, 31)),
         " 31.12.2021"},
        {"date not a date", false, TfrxFormatKind::fkDateTime, "dd.mm.yyyy", "", "", Variant("soon"), "soon"},
        {"text", false, TfrxFormatKind::fkText, "", "", "", Variant(3.5), "3.5"},
        {"text russian", true, TfrxFormatKind::fkText, "", "", "", Variant(3.5), "3,5"},
        {"text null", false, TfrxFormatKind::fkText, "", "", "", Variant::null(), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The settings are chosen per case because several results depend on the locale's
        // separators.
        SettingsScope scope(c.russian ? FormatSettings::russian() : FormatSettings::usEnglish());
        TfrxFormat format;
        format.SetKind(c.kind);
        format.SetFormatStr(QString::fromUtf8(c.formatStr));
        format.SetDecimalSeparator(QString::fromUtf8(c.decimal));
        format.SetThousandSeparator(QString::fromUtf8(c.thousand));
        QString got = formatValue(c.value, format);
        // The Russian grouping character may be a no-break space.
        got.replace(QChar(0xA0), QLatin1Char(' '));
        EXPECT_EQ(u8(got), c.expected);
    }
}

TEST(MemoText, CharsetRoundTripKeepsWhatTheCodePageHolds)
{
    // The text has five Cyrillic letters, so a code page without them turns those five into "?"
    // and keeps the ASCII.
    const QString text = QStringLiteral("Итого: <x>");
    EXPECT_EQ(u8(roundTripCharset(text, 204)), u8(text)); // Russian
    EXPECT_EQ(u8(roundTripCharset(text, DEFAULT_CHARSET)), u8(text));
    EXPECT_EQ(u8(roundTripCharset(text, 0)), "?????: <x>"); // Western: no Cyrillic
}

// ---------------------------------------------------------------------------------------
// Memo GetData

namespace {

class MemoData : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each object is created under its parent: page under report, band under page, memo under
        // band. The dataset is named T to match expressions like T."sum".
        page = new TfrxReportPage(&report);
        page->SetName(QStringLiteral("Page1"));
        band = new TfrxMasterData(page);
        band->SetName(QStringLiteral("MasterData1"));
        memo = new TfrxMemoView(band);
        memo->SetName(QStringLiteral("Memo1"));
        ds.SetName(QStringLiteral("T"));
    }
    QString shown()
    {
        memo->BeforePrint();
        memo->GetData();
        // The text is read before AfterPrint, because AfterPrint restores the design text.
        const QString text = memo->Text();
        memo->AfterPrint();
        return text;
    }

    // US English settings make default number formatting use '.' as the decimal separator.
    SettingsScope settings{FormatSettings::usEnglish()};
    TfrxReport report;
    TfrxReportPage *page = nullptr;
    TfrxMasterData *band = nullptr;
    TfrxMemoView *memo = nullptr;
    RowDataSet ds;
};

} // namespace

TEST_F(MemoData, PageTotalsAndCopyNamesStayForDrawingTime)
{
    memo->SetText(QStringLiteral("Page of [TotalPages#], [copyname#]"));
    // Page totals and copy names are left as brackets. copyname# is rewritten as CopyName#, and
    // the stored text gains a trailing CR LF.
    EXPECT_EQ(u8(shown()), "Page of [TotalPages#], [CopyName#]\r\n");
    // The design text comes back after the output.
    EXPECT_EQ(u8(memo->Text()), "Page of [TotalPages#], [copyname#]\r\n");
}

TEST_F(MemoData, ExpressionsOffKeepTheTextAsWritten)
{
    memo->SetAllowExpressions(false);
    memo->SetText(QStringLiteral("[x]"));
    EXPECT_EQ(u8(shown()), "[x]\r\n");
}

TEST_F(MemoData, DataFieldUsesDisplayTextOrTheFormatAndHidesZeros)
{
    memo->SetDataSet(&ds);
    memo->SetDataField(QStringLiteral("sum"));
    memo->SetText(QStringLiteral("[T.\"sum\"]"));
    ds.values[QStringLiteral("sum")] = Variant(3.5);
    ds.texts[QStringLiteral("sum")] = QStringLiteral("3.5000");
    // With the default display format the dataset's display text "3.5000" is shown, while Value
    // keeps the raw 3.5.
    EXPECT_EQ(u8(shown()), "3.5000\r\n");
    EXPECT_TRUE(memo->Value().sameAs(Variant(3.5)));

    memo->DisplayFormat()->SetKind(TfrxFormatKind::fkNumeric);
    memo->DisplayFormat()->SetFormatStr(QStringLiteral("%2.2f"));
    memo->DisplayFormat()->SetDecimalSeparator(QStringLiteral(","));
    // A numeric display format formats the value 3.5, not the display text.
    EXPECT_EQ(u8(shown()), "3,50\r\n");

    memo->SetHideZeros(true);
    ds.values[QStringLiteral("sum")] = Variant(0);
    // A hidden zero leaves no text at all, not even the line break.
    EXPECT_EQ(u8(shown()), "");
    // A text "0" is not a zero.
    ds.values[QStringLiteral("sum")] = Variant("0");
    memo->DisplayFormat()->SetKind(TfrxFormatKind::fkText);
    ds.texts[QStringLiteral("sum")] = QStringLiteral("0");
    EXPECT_EQ(u8(shown()), "0\r\n");
    // Null shows nothing.
    ds.values[QStringLiteral("sum")] = Variant::null();
    memo->DisplayFormat()->SetKind(TfrxFormatKind::fkNumeric);
    EXPECT_EQ(u8(shown()), "");
}

TEST_F(MemoData, BlobFieldFillsTheLinesAndANullBlobLeavesNone)
{
    memo->SetDataSet(&ds);
    memo->SetDataField(QStringLiteral("note"));
    memo->SetText(QStringLiteral("[T.\"note\"]"));
    ds.blobs[QStringLiteral("note")] = QStringLiteral("one\r\ntwo");
    // The blob text fills the memo's lines and gains the trailing CR LF.
    EXPECT_EQ(u8(shown()), "one\r\ntwo\r\n");
    ds.blobs[QStringLiteral("note")] = QString();
    EXPECT_EQ(u8(shown()), "");
}

TEST_F(MemoData, SuppressRepeatedBlanksARepeatUntilTheBandForgets)
{
    memo->SetDataSet(&ds);
    memo->SetDataField(QStringLiteral("k"));
    memo->SetSuppressRepeated(true);
    ds.texts[QStringLiteral("k")] = QStringLiteral("A");
    EXPECT_EQ(u8(shown()), "A\r\n");
    // The same text again is blanked.
    EXPECT_EQ(u8(shown()), "");
    ds.texts[QStringLiteral("k")] = QStringLiteral("B");
    EXPECT_EQ(u8(shown()), "B\r\n");
    // true means there was a remembered text to clear. The second call finds none.
    EXPECT_TRUE(resetSuppressRepeated(band));
    EXPECT_FALSE(resetSuppressRepeated(band)); // nothing left to forget
    // After the reset the band has forgotten "B", so it shows again.
    EXPECT_EQ(u8(shown()), "B\r\n");
}

TEST_F(MemoData, ExpressionsTakeOneOffFormatsAndTheDisplayFormat)
{
    report.Variables().Set(QStringLiteral("x"), Variant(3.5));
    report.Variables().Set(QStringLiteral("d"), Variant(encodeDate(2024, 3, 9)));
    report.Variables().Set(QStringLiteral("z"), Variant(0));
    memo->SetText(QStringLiteral("x=[x #n%2,2f]\r\nd=[d #D dd.mm.yyyy]"));
    // Each bracket uses its own one-off format, and the date keeps the blank after D.
    EXPECT_EQ(u8(shown()), "x=3,50\r\nd= 09.03.2024\r\n");
    // Value holds the value of the last bracket evaluated, here d.
    EXPECT_TRUE(memo->Value().sameAs(Variant(encodeDate(2024, 3, 9))));

    memo->DisplayFormat()->SetKind(TfrxFormatKind::fkNumeric);
    memo->DisplayFormat()->SetFormatStr(QStringLiteral("%2.1f"));
    memo->SetText(QStringLiteral("[x]|[z]"));
    // Brackets without a one-off format take the display format, so 0 prints as "0.0".
    EXPECT_EQ(u8(shown()), "3.5|0.0\r\n");
    memo->SetHideZeros(true);
    // HideZeros blanks only the zero bracket. The rest of the line stays.
    EXPECT_EQ(u8(shown()), "3.5|\r\n");
}

TEST_F(MemoData, FormatsListGivesEachBracketItsFormatInOrder)
{
    report.Variables().Set(QStringLiteral("a"), Variant(1.5));
    report.Variables().Set(QStringLiteral("b"), Variant(2.5));
    report.Variables().Set(QStringLiteral("c"), Variant(3));
    report.Variables().Set(QStringLiteral("n[1]"), Variant(4.0));
    report.Variables().Set(QStringLiteral("t"), Variant(true));
    memo->DisplayFormat()->SetKind(TfrxFormatKind::fkNumeric);
    memo->DisplayFormat()->SetFormatStr(QStringLiteral("%2.1f"));
    const auto add = [this](TfrxFormatKind kind, const char *formatStr, const char *decimal = "") {
        TfrxFormat *f = memo->Formats().Add();
        f->SetKind(kind);
        f->SetFormatStr(QString::fromUtf8(formatStr));
        f->SetDecimalSeparator(QString::fromUtf8(decimal));
    };
    add(TfrxFormatKind::fkText, "");                 // empty: the memo's own format
    add(TfrxFormatKind::fkNumeric, "%2.2f", ",");
    add(TfrxFormatKind::fkNumeric, "%d");            // the bracket's own format wins
    add(TfrxFormatKind::fkNumeric, "%d");            // page totals take their place too
    add(TfrxFormatKind::fkNumeric, "%2.3f");         // a nested bracket is one bracket
    add(TfrxFormatKind::fkBoolean, "no,yes");
    // The sixth bracket has no entry of its own: the memo's format.
    memo->SetText(QStringLiteral("[a]|[b]|[c #n%2.3f]|[TotalPages#]|[n[1]]|[t]\r\n[b]"));
    // Trace: a takes the empty entry, so the memo's %2.1f gives "1.5". b gives "2,50". c's own
    // %2.3f beats its entry. TotalPages# stays but uses up an entry. n[1] takes "%2.3f", giving
    // "4.000". t takes "no,yes". The second b has no entry and uses the memo's format.
    EXPECT_EQ(u8(shown()), "1.5|2,50|3.000|[TotalPages#]|4.000|yes\r\n2.5\r\n");

    // HideZeros still comes first.
    report.Variables().Set(QStringLiteral("b"), Variant(0));
    memo->SetHideZeros(true);
    memo->SetText(QStringLiteral("[a]|[b]"));
    // b's list entry would format 0 as "0,00", but HideZeros blanks it first.
    EXPECT_EQ(u8(shown()), "1.5|\r\n");
}

TEST_F(MemoData, HighlightFollowsItsCondition)
{
    report.Variables().Set(QStringLiteral("flag"), Variant(true));
    memo->SetText(QStringLiteral("x"));
    memo->Highlight()->SetCondition(QStringLiteral("flag"));
    shown();
    // A true condition turns the highlight on.
    EXPECT_TRUE(memo->Highlight()->Active());
    report.Variables().Set(QStringLiteral("flag"), Variant::null());
    shown();
    // A null condition result turns it off.
    EXPECT_FALSE(memo->Highlight()->Active());
    memo->Highlight()->SetCondition(QString());
    report.Variables().Set(QStringLiteral("flag"), Variant(true));
    shown();
    // An empty condition leaves the highlight off even when flag is true.
    EXPECT_FALSE(memo->Highlight()->Active());
}

TEST_F(MemoData, TagAndUrlExpandWithoutAFormat)
{
    report.Variables().Set(QStringLiteral("id"), Variant(3.5));
    memo->DisplayFormat()->SetKind(TfrxFormatKind::fkNumeric);
    memo->DisplayFormat()->SetFormatStr(QStringLiteral("%2.2f"));
    memo->SetTagStr(QStringLiteral("tag [id]"));
    memo->SetURL(QStringLiteral("http://h/?id=[id]"));
    memo->BeforePrint();
    memo->GetData();
    // The display format is not applied here: 3.5 stays "3.5", not "3.50".
    EXPECT_EQ(u8(memo->TagStr()), "tag 3.5");
    EXPECT_EQ(u8(memo->URL()), "http://h/?id=3.5");
    memo->AfterPrint();
    // AfterPrint restores the design tag text.
    EXPECT_EQ(u8(memo->TagStr()), "tag [id]");
}
