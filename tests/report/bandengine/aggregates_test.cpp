/*
 * Tests the list of aggregate items that the band engine builds from memo texts. They check which
 * SUM, AVG, MIN, MAX and COUNT calls the list finds, and how it adds, looks up, resets and takes
 * back values. The fixture builds one page of bands at fixed tops around MasterData1. Each test
 * first scans the page with AddItems, then feeds rows by setting the report variable "v" and
 * calling AddValue. Results are read back with GetValue, keyed by the band that shows the memo.
 * The format settings are fixed to US English for every test and put back in TearDown, because
 * they are process-wide state.
 */
#include "base/formatsettings.h"
#include "report/bandengine/aggregates.h"
#include "report/bandengine/engine.h"
#include "report/model/bands.h"
#include "report/model/memo.h"
#include "report/model/pages.h"
#include "report/model/report.h"
#include "script/interpreter.h"

#include <gtest/gtest.h>

using namespace tw;

namespace {

// gtest compares and prints std::string readably, so QString results are turned into UTF-8 before
// they go into EXPECT_EQ.
std::string u8(const QString &s)
{
    return s.toStdString();
}

// A page with MasterData1 between a group and its footers, plus a page footer and a
// summary; rows are fed by setting the report variable "v" and calling AddValue.
class Aggregates : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The current settings are saved first so that TearDown can put them back for the tests
        // that run afterwards.
        saved = FormatSettings::current();
        FormatSettings::setCurrent(FormatSettings::usEnglish());
        // The tops below set the vertical order: group header 50, header 80, data 100, footer 150,
        // group footer 200, summary 300. The engine links headers and footers to a data band by
        // this order, not by the order in which the bands are created.
        page = new TfrxReportPage(&report);
        page->SetName(QStringLiteral("Page1"));
        pageFooter = band<TfrxPageFooter>("PageFooter1", 500);
        groupHeader = band<TfrxGroupHeader>("GroupHeader1", 50);
        header = band<TfrxHeader>("Header1", 80);
        data = band<TfrxMasterData>("MasterData1", 100);
        // The data band needs rows of its own; with a row count of 0 its footer gets no items (see
        // ADataBandWithoutRowsGivesItsFooterNoItems).
        data->SetRowCount(3);
        footer = band<TfrxFooter>("Footer1", 150);
        groupFooter = band<TfrxGroupFooter>("GroupFooter1", 200);
        summary = band<TfrxReportSummary>("ReportSummary1", 300);
    }
    void TearDown() override { FormatSettings::setCurrent(saved); }

    // Every band is created as a child of the page and is 20 high, so only its name, class and top
    // differ.
    template <class B>
    B *band(const char *name, double top)
    {
        auto *b = new B(page);
        b->SetName(QString::fromUtf8(name));
        b->SetTop(top);
        b->SetHeight(20);
        return b;
    }
    // The counter gives each memo a unique name: Memo1, Memo2 and so on, in the order of the
    // calls.
    TfrxMemoView *memo(TfrxBand *parent, const QString &text)
    {
        auto *m = new TfrxMemoView(parent);
        m->SetName(QStringLiteral("Memo%1").arg(++memoCount));
        m->SetText(text);
        return m;
    }
    TfrxAggregateList &list() { return report.Engine()->Aggregates(); }
    // A row is fed to MasterData1 unless another band is given. Only the items whose Band is that
    // band read the new value of "v".
    void row(const Variant &v, TfrxBand *b = nullptr)
    {
        report.Variables().Set(QStringLiteral("v"), v);
        list().AddValue(b ? b : data);
    }
    // Looks in column 0 with no explicit data band. A missing item is reported as a test failure
    // and then read as -1, so the numeric check that follows fails too.
    double value(TfrxBand *parent, const char *fn, const char *expr, int flags = 0)
    {
        const Variant v = list().GetValue(parent, 0, QString::fromUtf8(fn), QString::fromUtf8(expr), nullptr, flags);
        EXPECT_FALSE(v.isNull()) << fn << "(" << expr << ") not found";
        return v.isNull() ? -1 : v.toDouble();
    }

    FormatSettings saved;
    TfrxReport report;
    TfrxReportPage *page = nullptr;
    TfrxPageFooter *pageFooter = nullptr;
    TfrxGroupHeader *groupHeader = nullptr;
    TfrxHeader *header = nullptr;
    TfrxMasterData *data = nullptr;
    TfrxFooter *footer = nullptr;
    TfrxGroupFooter *groupFooter = nullptr;
    TfrxReportSummary *summary = nullptr;
    int memoCount = 0;
};

} // namespace

TEST_F(Aggregates, DiscoveryScansFootersTheirChildrenAndPageBandsOnly)
{
    // The child band hangs under Footer1, so its memos are scanned as part of the footer.
    auto *child = new TfrxChild(page);
    child->SetName(QStringLiteral("Child1"));
    child->SetTop(170);
    footer->SetChild(child);
    // The value of this variable is expression text. A memo that names [total] is scanned through
    // that text, which yields the MAX(<v>) item on the page footer.
    report.Variables().Set(QStringLiteral("total"), Variant("MAX(<v>) + 1"));

    memo(footer, QStringLiteral("[SUM(<v>,MasterData1)] and [AVG( v )]"));
    // The names inside the quoted strings 'SUM(no)' and "MIN(no)" are not calls, so only the COUNT
    // item comes from this memo. Its second argument 1 sets CountInvisibleBands.
    memo(child, QStringLiteral("[IIF(COUNT(MasterData1, 1) > 0, 'SUM(no)', \"MIN(no)\")]"));
    // The third argument 2 of SUM(v,,2) marks the item DontReset; the empty middle argument still
    // ties it to MasterData1.
    memo(groupFooter, QStringLiteral("[SUM(v,,2)]"));
    memo(pageFooter, QStringLiteral("[MIN(v)] [total]"));
    // Matching ignores case ("Max"). The dataset field in angle brackets is not an aggregate.
    memo(summary, QStringLiteral("[<CUST.\"id1\"> + (Max(v) * 2)]"));
    memo(header, QStringLiteral("[SUM(v)]"));  // headers hold no aggregates
    memo(data, QStringLiteral("[SUM(v)]"));    // nor do the rows themselves
    // With expressions turned off, the brackets are plain text, so this memo yields no item.
    memo(footer, QStringLiteral("[SUM(v)]"))->SetAllowExpressions(false);

    list().AddItems(page);
    struct Want {
        TfrxAggregateFunction fn;
        const char *expression;
        TfrxBand *parent;
        const char *original;
        bool invisible, dontReset;
    } want[] = {
        {agSum, "<v>", footer, "SUM(<v>,MasterData1)", false, false},
        {agAvg, "v", footer, "AVG( v )", false, false},
        {agCount, "", child, "COUNT(MasterData1, 1)", true, false},
        {agSum, "v", groupFooter, "SUM(v,,2)", false, true},
        {agMin, "v", pageFooter, "MIN(v)", false, false},
        {agMax, "<v>", pageFooter, "MAX(<v>)", false, false},
        {agMax, "v", summary, "Max(v)", false, false},
    };
    // Seven items are expected: two from the footer and one each from the child, the group footer
    // and the summary, plus MIN and MAX on the page footer. The loop compares them index by index,
    // so the scan order matters.
    ASSERT_EQ(list().Count(), int(std::size(want)));
    for (int i = 0; i < list().Count(); ++i) {
        const TfrxAggregateItem *item = list().Items(i);
        SCOPED_TRACE(want[i].original);
        EXPECT_EQ(item->AggregateFunction, want[i].fn);
        EXPECT_EQ(u8(item->Expression), want[i].expression);
        EXPECT_EQ(item->ParentBand, want[i].parent);
        // Every item found on this page collects rows from MasterData1, whichever footer shows it.
        EXPECT_EQ(item->Band, data);
        EXPECT_EQ(u8(item->OriginalName), want[i].original);
        EXPECT_EQ(item->CountInvisibleBands, want[i].invisible);
        EXPECT_EQ(item->DontReset, want[i].dontReset);
        // Only items whose parent is the page footer carry IsPageFooter.
        EXPECT_EQ(item->IsPageFooter, want[i].parent == pageFooter);
    }
}

TEST_F(Aggregates, PageWithoutDataBandsHasNoPageFooterItems)
{
    // The second page has a page footer but no data band, so its SUM has no band to count from and
    // is dropped.
    TfrxReportPage *empty = new TfrxReportPage(&report);
    auto *pf = new TfrxPageFooter(empty);
    pf->SetName(QStringLiteral("PageFooter2"));
    memo(pf, QStringLiteral("[SUM(v)]"));
    list().AddItems(empty);
    EXPECT_EQ(list().Count(), 0);
}

TEST_F(Aggregates, ADataBandWithoutRowsGivesItsFooterNoItems)
{
    // A data band without rows of its own is never shown, so its footer counts nothing.
    data->SetRowCount(0);
    // The same memo in a footer would otherwise yield one item, as in the other tests.
    memo(footer, QStringLiteral("[SUM(v)]"));
    list().AddItems(page);
    EXPECT_EQ(list().Count(), 0);
}

TEST_F(Aggregates, SumAndAvgSkipNullRows)
{
    memo(footer, QStringLiteral("[SUM(v,MasterData1)] [AVG(v,MasterData1)] [MIN(v)] [MAX(v)] [COUNT(MasterData1)]"));
    list().AddItems(page);
    // Nothing counted yet reads as 0.
    EXPECT_EQ(value(footer, "SUM", "v"), 0);
    row(Variant(1.5));
    row(Variant(2));
    row(Variant::null());
    // 1.5 + 2 = 3.5. The null row adds nothing, and AVG divides by the two counted values (3.5 / 2
    // = 1.75), while COUNT counts all three rows.
    EXPECT_DOUBLE_EQ(value(footer, "SUM", "v"), 3.5);
    EXPECT_DOUBLE_EQ(value(footer, "AVG", "v"), 1.75);
    EXPECT_DOUBLE_EQ(value(footer, "MIN", "v"), 1.5);
    EXPECT_DOUBLE_EQ(value(footer, "MAX", "v"), 2);
    EXPECT_DOUBLE_EQ(value(footer, "COUNT", ""), 3);
    // Lookups are by the band that shows the memo, ignoring the expression's case.
    EXPECT_DOUBLE_EQ(value(footer, "sum", " V "), 3.5);
    // The summary holds no SUM(v) of its own, so the lookup fails even though the footer has one.
    EXPECT_TRUE(list().GetValue(summary, 0, "SUM", "v", nullptr, 0).isNull());
    // The flags are part of the key: an item declared with flag 0 is not found under flag 1.
    EXPECT_TRUE(list().GetValue(footer, 0, "SUM", "v", nullptr, 1).isNull());
    // When a data band is given, it must be the item's Band. The footer is not, MasterData1 is.
    EXPECT_TRUE(list().GetValue(footer, 0, "SUM", "v", footer, 0).isNull()); // another band
    EXPECT_DOUBLE_EQ(list().GetValue(footer, 0, "SUM", "v", data, 0).toDouble(), 3.5);
    // By the call text as written.
    EXPECT_DOUBLE_EQ(list().GetValue(footer, QStringLiteral(" SUM(v,MasterData1) ")).toDouble(), 3.5);
    EXPECT_TRUE(list().GetValue(footer, QStringLiteral("SUM(v, MasterData1)")).isNull());

    // Reset clears every item shown by the footer, COUNT included, ready for the next block of
    // rows.
    list().Reset(footer);
    EXPECT_EQ(value(footer, "SUM", "v"), 0);
    EXPECT_EQ(value(footer, "COUNT", ""), 0);
}

TEST_F(Aggregates, BooleansCountAsOneAndZero)
{
    memo(footer, QStringLiteral("[SUM(v)] [MIN(v)]"));
    list().AddItems(page);
    row(Variant(true));
    row(Variant(true));
    row(Variant(false));
    // true counts as 1 and false as 0: the sum is 1 + 1 + 0 = 2 and the minimum is 0.
    EXPECT_EQ(value(footer, "SUM", "v"), 2);
    EXPECT_EQ(value(footer, "MIN", "v"), 0);
}

TEST_F(Aggregates, InvisibleRowsCountOnlyWithFlagOne)
{
    memo(footer, QStringLiteral("[COUNT(MasterData1)] [COUNT(MasterData1,1)]"));
    list().AddItems(page);
    row(Variant(1));
    // The second row arrives while the band is hidden. COUNT without flag 1 skips it (2), and
    // COUNT with flag 1 counts it (3).
    data->SetVisible(false);
    row(Variant(1));
    data->SetVisible(true);
    row(Variant(1));
    EXPECT_EQ(value(footer, "COUNT", "", 0), 2);
    EXPECT_EQ(value(footer, "COUNT", "", 1), 3);
}

TEST_F(Aggregates, RunningTotalSurvivesGroupsUntilClearValues)
{
    memo(groupFooter, QStringLiteral("[SUM(v)] [SUM(v,MasterData1,2)]"));
    list().AddItems(page);
    row(Variant(1));
    row(Variant(2));
    // Both items start equal: 1 + 2 = 3.
    EXPECT_EQ(value(groupFooter, "SUM", "v", 0), 3);
    EXPECT_EQ(value(groupFooter, "SUM", "v", 2), 3);
    list().Reset(groupFooter); // the next group
    row(Variant(10));
    // After the reset, the plain SUM holds only the new row (10), while the DontReset item runs on
    // to 3 + 10 = 13.
    EXPECT_EQ(value(groupFooter, "SUM", "v", 0), 10);
    EXPECT_EQ(value(groupFooter, "SUM", "v", 2), 13);
    list().Reset(groupFooter);
    // A later group reset still leaves the running total at 13.
    EXPECT_EQ(value(groupFooter, "SUM", "v", 2), 13);
    // Only ClearValues zeroes the DontReset items.
    list().ClearValues(); // between the passes
    EXPECT_EQ(value(groupFooter, "SUM", "v", 2), 0);
}

TEST_F(Aggregates, DeleteValueTakesTheLastRowBack)
{
    memo(footer, QStringLiteral("[SUM(v)] [AVG(v)] [COUNT(MasterData1)]"));
    list().AddItems(page);
    row(Variant(1));
    row(Variant(5));
    // Takes back the row with 5: the sum goes from 6 to 1, AVG is 1 / 1, and COUNT drops to 1. The
    // next row then adds to 1, giving 4.
    list().DeleteValue(data);
    EXPECT_EQ(value(footer, "SUM", "v"), 1);
    EXPECT_EQ(value(footer, "AVG", "v"), 1);
    EXPECT_EQ(value(footer, "COUNT", ""), 1);
    row(Variant(3));
    EXPECT_EQ(value(footer, "SUM", "v"), 4);
}

TEST_F(Aggregates, KeptRowsReachThePageFooterOnlyWhenTheKeepEnds)
{
    memo(pageFooter, QStringLiteral("[SUM(v)]"));
    memo(footer, QStringLiteral("[SUM(v)]"));
    list().AddItems(page);
    row(Variant(1));
    list().StartKeep();
    row(Variant(2));
    // Rows added after StartKeep count at once in the data band's footer (1 + 2 = 3) but are held
    // back from the page footer.
    EXPECT_EQ(value(pageFooter, "SUM", "v"), 1); // the kept row may still move on
    EXPECT_EQ(value(footer, "SUM", "v"), 3);
    list().Reset(pageFooter); // page footer shown, the kept row moves to the next page
    list().EndKeep();
    // The reset zeroed the page footer's 1. EndKeep then adds the kept row, so the page footer
    // shows 2, the sum for the next page.
    EXPECT_EQ(value(pageFooter, "SUM", "v"), 2);
}

TEST_F(Aggregates, VerticalColumnsCountSeparately)
{
    memo(footer, QStringLiteral("[SUM(v)]"));
    list().AddItems(page);
    report.Variables().Set(QStringLiteral("v"), Variant(4));
    // The second argument is the column. Column 1 gets one row of 4 and column 2 gets two, so they
    // read 4 and 8, and column 3, never fed, reads 0.
    list().AddValue(data, 1);
    list().AddValue(data, 2);
    list().AddValue(data, 2);
    EXPECT_EQ(list().GetValue(footer, 1, "SUM", "v", nullptr, 0).toInt(), 4);
    EXPECT_EQ(list().GetValue(footer, 2, "SUM", "v", nullptr, 0).toInt(), 8);
    EXPECT_EQ(list().GetValue(footer, 3, "SUM", "v", nullptr, 0).toInt(), 0);
    // The last value went to column 2, so that is where it is taken back: 8 becomes 4.
    list().DeleteValue(data);
    EXPECT_EQ(list().GetValue(footer, 2, "SUM", "v", nullptr, 0).toInt(), 4);
}

TEST_F(Aggregates, ReportVariablesAreScannedThroughTheirValues)
{
    report.Variables().Set(QStringLiteral("inner"), Variant("SUM(v)"));
    report.Variables().Set(QStringLiteral("outer"), Variant("<inner> * 2"));
    // A variable whose value names itself is scanned without looping forever and yields nothing.
    // The chain outer, inner gives the one SUM(v) item.
    report.Variables().Set(QStringLiteral("loop"), Variant("loop + 1"));
    memo(footer, QStringLiteral("[outer] [loop]"));
    list().AddItems(page);
    ASSERT_EQ(list().Count(), 1);
    // OriginalName is the call as it stands in the variable's text, not the memo's "[outer]".
    EXPECT_EQ(u8(list().Items(0)->OriginalName), "SUM(v)");
}

TEST_F(Aggregates, GroupsAndDetailsFindTheirFootersByPosition)
{
    // A second group level and a detail band with its own footer below the master.
    auto *inner = band<TfrxGroupHeader>("GroupHeader2", 60);
    // Positions: GroupHeader2 at 60 nests inside GroupHeader1, and DetailData1 at 120 comes under
    // the master at 100. Footer2 at 130 follows the detail, Footer1 moves to 140, then
    // GroupFooter2 at 180 and GroupFooter1 at 200.
    auto *innerFooter = band<TfrxGroupFooter>("GroupFooter2", 180);
    auto *detail = band<TfrxDetailData>("DetailData1", 120);
    // The detail needs rows of its own, or Footer2 would get no item.
    detail->SetRowCount(2);
    auto *detailFooter = band<TfrxFooter>("Footer2", 130);
    (void)inner;
    // The master's footer now sits below the detail's.
    footer->SetTop(140);
    memo(innerFooter, QStringLiteral("[SUM(v)]"));
    memo(groupFooter, QStringLiteral("[SUM(v)]"));
    memo(detailFooter, QStringLiteral("[SUM(v)]"));
    memo(footer, QStringLiteral("[SUM(v)]"));
    list().AddItems(page);
    ASSERT_EQ(list().Count(), 4);
    QList<QPair<TfrxBand *, TfrxBand *>> got;
    for (int i = 0; i < list().Count(); ++i)
        got.append({list().Items(i)->ParentBand, list().Items(i)->Band});
    const QList<QPair<TfrxBand *, TfrxBand *>> expected{
        {footer, data}, {groupFooter, data}, {innerFooter, data}, {detailFooter, detail}};
    // Footer2 directly below the detail counts DetailData1. Footer1 and both group footers, below
    // it, count MasterData1.
    EXPECT_EQ(got, expected);
}

TEST_F(Aggregates, FooterMemoReadsItsSumThroughTheScript)
{
    TfrxMemoView *m = memo(footer, QStringLiteral("Total [SUM(<v>,MasterData1) #n%2,2f]"));
    // The memo reads its value through the compiled script, so the script must be prepared before
    // the page is scanned and fed.
    ASSERT_TRUE(report.PrepareScript()) << u8(report.Errors().join(QLatin1Char('\n')));
    list().AddItems(page);
    ASSERT_EQ(list().Count(), 1);
    // 1.5 + 2 = 3.5; the null row is skipped.
    row(Variant(1.5));
    row(Variant(2));
    row(Variant::null());
    // With the footer as the current band, the SUM in the memo is looked up among the footer's
    // items.
    report.Engine()->SetCurBand(footer);
    // BeforePrint, GetData and AfterPrint are called in the order the engine uses. GetData fills
    // the text with "3,50" under the memo's own format "#n%2,2f", followed by a CRLF line end.
    m->BeforePrint();
    m->GetData();
    EXPECT_EQ(u8(m->Text()), "Total 3,50\r\n");
    // The memo's events see the value through the script variable.
    EXPECT_DOUBLE_EQ(report.Script()->Variables(QStringLiteral("Value")).toDouble(), 3.5);
    m->AfterPrint();
    // The whole cycle must leave the report's error list empty.
    EXPECT_TRUE(report.Errors().isEmpty()) << u8(report.Errors().join(QLatin1Char('\n')));
}
