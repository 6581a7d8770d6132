// Where bands land: page footers, breaks with and without reprinted headers, keep blocks,
// stretching and shifting, pages continued and subreports.
#include "enginetestutil.h"

#include "report/bandengine/engine.h"
#include "report/model/views.h"

#include <gtest/gtest.h>

using namespace tw;
using namespace tw::test;

namespace {

// A view whose content needs a given height.
class GrowingView : public TfrxStretcheable {
    TW_OBJECT(GrowingView)
    using TfrxStretcheable::TfrxStretcheable;
    // CalcHeight returns this value regardless of the view's bounds, so a test can make the engine
    // see a view that needs more (or less) room than its design height.
    double Needed = 0;
    double CalcHeight() override { return Needed; }
};

} // namespace

// Pairs with the TW_OBJECT declaration, giving TfrxStretcheable's class info as the parent.
TW_DEFINE_CLASS(GrowingView, &TfrxStretcheable::staticClassInfo()) {}

namespace {

// Builds the XML for one 210 x 297 page with 10-unit margins on every side. attrs is spliced into
// the opening tag as %2 and the band XML becomes the element's content as %3. With these margins
// the printable height is 297 - 20, which is where printable below comes from.
QString page(const QString &name, const QString &bands, const QString &attrs = {})
{
    return QStringLiteral("<TfrxReportPage Name=\"%1\" PaperWidth=\"210\" PaperHeight=\"297\" PaperSize=\"9\" "
                          "LeftMargin=\"10\" RightMargin=\"10\" TopMargin=\"10\" BottomMargin=\"10\" %2>%3</TfrxReportPage>")
        .arg(name, attrs, bands);
}

// Wraps the pages in a report document with one dataset item per name, using the name for both
// DataSet and DataSetName, followed by an empty data page and then the pages. The script passes
// through scriptText and attr before it becomes an attribute value.
QString report(const QStringList &datasets, const QString &pages, const QString &script = {})
{
    QString items;
    for (const QString &d : datasets)
        items += QStringLiteral("<item DataSet=\"%1\" DataSetName=\"%1\"/>").arg(d);
    // An empty script leaves the ScriptText attribute out altogether, so %3 expands to nothing.
    const QString scriptAttr =
        script.isEmpty() ? QString() : QStringLiteral(" ScriptText.Text=\"%1\"").arg(attr(scriptText(script)));
    return QStringLiteral("<TfrxReport Version=\"4.14\" ScriptLanguage=\"RavidiReduva\"%3><Datasets>%1</Datasets>"
                          "<TfrxDataPage Name=\"Data\" Height=\"1000\" Width=\"1000\"/>%2</TfrxReport>")
        .arg(items, pages, scriptAttr);
}

// The page height minus top and bottom margins, converted by fr01cm. Tests compare band bottoms
// and footer positions against it.
constexpr double printable = (297 - 20) * fr01cm; // 1046.93 px

// Gives a one-column table whose rows hold 1..n, so each printed value names its row. An n of 0 or
// less yields no rows.
QList<RowTable::Row> numbers(int n)
{
    QList<RowTable::Row> rows;
    for (int i = 1; i <= n; ++i)
        rows << RowTable::Row{Variant(i)};
    return rows;
}

// Every test gets its own EngineHost. Tests that loop over cases reload that host with load() and
// run prepare() again on each pass.
class Layout : public ::testing::Test {
protected:
    // Band name and top of every band on the prepared page.
    QList<QPair<QString, double>> tops(int pageIndex)
    {
        QList<QPair<QString, double>> out;
        // When GetPage returns null the list stays empty, so asking for a page that was never
        // produced does not crash the test.
        if (TfrxPage *p = host.report->PreviewPages()->GetPage(pageIndex))
            for (TfrxComponent *c : p->Objects())
                out.append({c->Name(), c->Top()});
        return out;
    }
    EngineHost host;
};

TEST_F(Layout, PageFooterSitsAtTheBottomOnThePagesItsFlagsAllow)
{
    // 120 rows of 20 px. With a 40 px footer each page holds (1046.93 - 40) / 20 = 50 full rows,
    // so the rows split 50, 50, 20 over three pages.
    host.table(QStringLiteral("T"), {QStringLiteral("v")}, numbers(120));
    struct Case {
        // flags holds the footer attributes and footerPages the 1-based page numbers expected to
        // carry the footer.
        const char *flags;
        QStringList footerPages;
    } cases[] = {{"", {"1", "2", "3"}},
                 {"PrintOnFirstPage=\"False\"", {"2", "3"}},
                 {"PrintOnLastPage=\"False\"", {"1", "2"}}};
    for (const Case &c : cases) {
        // Each case reloads the report from scratch, so one case's flags cannot leak into the
        // next.
        host.load(report({QStringLiteral("T")},
                         page(QStringLiteral("Page1"),
                              band("TfrxMasterData", "MasterData1", 60, "DataSetName=\"T\"", memo("M1", "[<T.\"v\">]"))
                                  + band("TfrxPageFooter", "PageFooter1", 200, QString::fromLatin1(c.flags),
                                         memo("M2", "[Page#]"), 40))));
        ASSERT_EQ(host.prepare(), QString());
        // Three pages in every case, because the footer's space is held back even on the pages
        // where the footer is not printed.
        ASSERT_EQ(host.report->PreviewPages()->Count(), 3);
        QStringList footerPages;
        for (int i = 0; i < 3; ++i)
            for (const auto &[name, top] : tops(i))
                if (name == QLatin1String("PageFooter1")) {
                    footerPages << QString::number(i + 1);
                    // The footer's top is the printable height less its own 40 px, about 1006.93,
                    // on every page that prints it.
                    EXPECT_NEAR(top, printable - 40, 0.01);
                }
        // Appending the flags names the failing case in the test output.
        EXPECT_EQ(footerPages, c.footerPages) << c.flags;
        // Rows never run into the footer's space, even where the footer is not printed.
        for (const auto &[name, top] : tops(0))
            if (name == QLatin1String("MasterData1"))
                EXPECT_LE(top + 20, printable - 40 + 1e-6);
    }
}

TEST_F(Layout, ARowThatDoesNotFitMovesOnAndItsHeaderFollowsOnlyWhenAsked)
{
    host.table(QStringLiteral("T"), {QStringLiteral("v")}, numbers(60));
    // Runs the same 60 rows twice, first with ReprintOnNewPage off and then with it on.
    for (bool reprint : {false, true}) {
        host.load(report({QStringLiteral("T")},
                         page(QStringLiteral("Page1"),
                              band("TfrxHeader", "Header1", 20,
                                   QStringLiteral("ReprintOnNewPage=\"%1\"").arg(reprint ? "True" : "False"), memo("M0", "head"))
                                  + band("TfrxMasterData", "MasterData1", 60, "DataSetName=\"T\"", memo("M1", "[<T.\"v\">]")))));
        ASSERT_EQ(host.prepare(), QString());
        // Each entry reads "page: band text", which is what the string checks below match against.
        const QStringList out = host.output();
        // 1046.93 px: the header and 51 rows on the first page.
        ASSERT_TRUE(out.size() > 53);
        EXPECT_EQ(out[0], "1: Header1 head");
        // Index 51 is row 51: the header takes index 0, and 20 + 51 * 20 = 1040 fits within
        // 1046.93, while row 52 would end at 1060.
        EXPECT_EQ(out[51], "1: MasterData1 51");
        EXPECT_EQ(out[52], reprint ? QStringLiteral("2: Header1 head") : QStringLiteral("2: MasterData1 52"));
        EXPECT_EQ(out.count(QStringLiteral("2: Header1 head")), reprint ? 1 : 0);
        // The first run gives 60 rows plus one header, or 61 entries. The reprinted header on page
        // 2 adds one more.
        EXPECT_EQ(out.size(), 61 + (reprint ? 1 : 0));
    }
}

// Groups of 10 rows of 20 px under a 20 px header: the third group would straddle the
// first page's end and moves whole, with its outline item.
TEST_F(Layout, KeepTogetherMovesAGroupWithItsOutline)
{
    // g = i / 10 + 1 gives six groups of ten rows each, and v numbers the rows 1..60.
    QList<RowTable::Row> rows;
    for (int i = 0; i < 60; ++i)
        rows << RowTable::Row{Variant(i / 10 + 1), Variant(i + 1)};
    host.table(QStringLiteral("T"), {QStringLiteral("g"), QStringLiteral("v")}, rows);
    // The outline text and condition are XML-escaped expressions. OnBeforePrint runs once per
    // group header and adds an anchor named after the group.
    host.load(report({QStringLiteral("T")},
                     page(QStringLiteral("Page1"),
                          band("TfrxGroupHeader", "GroupHeader1", 20,
                               "Condition=\"T.&#34;g&#34;\" KeepTogether=\"True\" OutlineText=\"&#39;group &#39; + IntToStr(&#60;T.&#34;g&#34;&#62;)\""
                               " OnBeforePrint=\"GroupHeader1OnBeforePrint\"",
                               memo("M0", "group [<T.\"g\">]"))
                              + band("TfrxMasterData", "MasterData1", 60, "DataSetName=\"T\"", memo("M1", "[<T.\"v\">]"))
                              + band("TfrxGroupFooter", "GroupFooter1", 100, {}, memo("M2", "end [<T.\"g\">]"),
                                     100)),
                     "procedure GroupHeader1OnBeforePrint(Sender: TfrxComponent);\n"
                     "begin\n"
                     "  Engine.AddAnchor('anchor ' + IntToStr(<T.\"g\">));\n"
                     "end;\n"
                     "begin\n"
                     "end."));
    ASSERT_EQ(host.prepare(), QString());
    const QStringList out = host.output();
    // A group takes 20 + 200 + 100 = 320 px: three fit into 1046.93, the fourth moves.
    const qsizetype g4 = out.indexOf(QStringLiteral("2: GroupHeader1 group 4"));
    // indexOf returns -1 when the entry is missing. The assertion then prints the whole output to
    // show where group 4 went.
    ASSERT_GE(g4, 0) << out.join(QLatin1Char('\n')).toStdString();
    // The entry just before group 4's header is group 3's footer on page 1, so no row of group 4
    // was left on the first page.
    EXPECT_EQ(out[g4 - 1], "1: GroupFooter1 end 3");
    EXPECT_EQ(out.count(QStringLiteral("1: GroupHeader1 group 4")), 0);
    // Moving the group must neither drop nor repeat rows: exactly 60 row entries in total.
    EXPECT_EQ(out.filter(QStringLiteral("MasterData1")).size(), 60);
    const QByteArray xml = host.prepared();
    // Outline pages are 0-based. Group 4 sits at the top of the second page, and group 3 starts at
    // 640 = 2 * 320 on the first.
    EXPECT_TRUE(xml.contains("<item text=\"group 4\" page=\"1\" top=\"0\"")) << xml.toStdString();
    EXPECT_TRUE(xml.contains("<item text=\"group 3\" page=\"0\" top=\"640\"")) << xml.toStdString();
    // The anchor went with its group.
    EXPECT_TRUE(xml.contains("<item text=\"anchor 4\" page=\"1\" top=\"0\"/>")) << xml.toStdString();
    EXPECT_TRUE(xml.contains("<item text=\"anchor 3\" page=\"0\" top=\"640\"/>")) << xml.toStdString();
    // GetAnchorPage is only reachable through the concrete TfrxPreviewPages, so a failed cast
    // stops the test here.
    auto *store = dynamic_cast<TfrxPreviewPages *>(host.report->PreviewPages());
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->GetAnchorPage(QStringLiteral("anchor 4")), 1);
    EXPECT_EQ(store->GetAnchorPage(QStringLiteral("anchor 1")), 0);
    // A name that was never added gives -1 rather than a page.
    EXPECT_EQ(store->GetAnchorPage(QStringLiteral("no such anchor")), -1);
}

TEST_F(Layout, PrintOnPreviousPageContinuesBelowTheLastBand)
{
    host.table(QStringLiteral("T"), {QStringLiteral("v")}, numbers(3));
    // Page2 has PrintOnPreviousPage set, so its title is placed on the page Page1 left off rather
    // than on a fresh one.
    host.load(report({QStringLiteral("T")},
                     page(QStringLiteral("Page1"),
                          band("TfrxMasterData", "MasterData1", 60, "DataSetName=\"T\"", memo("M1", "[<T.\"v\">]")))
                         + page(QStringLiteral("Page2"), band("TfrxReportTitle", "ReportTitle2", 0, {}, memo("M2", "second")),
                                "PrintOnPreviousPage=\"True\"")));
    ASSERT_EQ(host.prepare(), QString());
    EXPECT_EQ(host.report->PreviewPages()->Count(), 1);
    EXPECT_EQ(host.output(), QStringList({"1: MasterData1 1", "1: MasterData1 2", "1: MasterData1 3", "1: ReportTitle2 second"}));
    // The title begins at 60, right below three 20 px rows, and no second page is made.
    EXPECT_NEAR(tops(0).last().second, 60, 0.01);
}

// A view that grows by 30 px pushes what lies below it: smAlways objects by the growth,
// smWhenOverlapped ones only when they would be overlapped, smDontShift ones not at all.
TEST_F(Layout, StretchingShiftsTheObjectsBelow)
{
    // Memos in the design: Below at top 30 under the grown view, Fixed at 60 with smDontShift,
    // Aside at 30 but at left 400 beside Grow, and Overlapped at 70 with smWhenOverlapped. Each is
    // 18 px tall.
    host.load(report({}, page(QStringLiteral("Page1"),
                              band("TfrxReportTitle", "ReportTitle1", 0, "Stretched=\"True\"",
                                   memo("Below", "a", 30) + memo("Fixed", "b", 60, "ShiftMode=\"smDontShift\"")
                                       + memo("Aside", "c", 30, "Left=\"400\"")
                                       + memo("Overlapped", "d", 70, "ShiftMode=\"smWhenOverlapped\" Left=\"0\""),
                                   100))));
    auto *title = dynamic_cast<TfrxBand *>(host.report->FindObject(QStringLiteral("ReportTitle1")));
    ASSERT_NE(title, nullptr);
    // Created in code with the title band as its parent, after load, so it is not part of the
    // loaded XML.
    auto *grow = new GrowingView(title);
    grow->SetName(QStringLiteral("Grow"));
    grow->SetBounds(0, 0, 300, 20);
    // smActualHeight makes the engine use CalcHeight's 50 instead of the design 20, a growth of 30
    // px.
    grow->SetStretchMode(TfrxStretchMode::smActualHeight);
    grow->Needed = 50;
    // Memos keep their height: only Grow changes.
    ASSERT_EQ(host.prepare(), QString());
    TfrxPage *p = host.report->PreviewPages()->GetPage(0);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->Objects().size(), 1);
    QHash<QString, double> top;
    for (TfrxComponent *c : p->Objects().first()->Objects())
        top[c->Name()] = c->Top();
    EXPECT_EQ(top.value(QStringLiteral("Below")), 60);      // 30 + 30
    EXPECT_EQ(top.value(QStringLiteral("Fixed")), 60);      // stays
    EXPECT_EQ(top.value(QStringLiteral("Aside")), 30);      // not under the grown view
    EXPECT_EQ(top.value(QStringLiteral("Overlapped")), 78); // moved below "Below" (60 + 18)
    // Stretched: the band ends at its lowest object (78 + 18).
    EXPECT_EQ(p->Objects().first()->Height(), 96);
    // The template is as it was.
    EXPECT_EQ(host.report->FindObject(QStringLiteral("Below"))->Top(), 30);

    // Looked up again after prepare() to check what the report holds now.
    grow = dynamic_cast<GrowingView *>(host.report->FindObject(QStringLiteral("Grow")));
    EXPECT_EQ(grow, nullptr); // the run's objects are the reloaded template's
}

TEST_F(Layout, AStretchedBandShrinksToItsObjects)
{
    // The title's design height is 100, and Stretched lets it end at its one memo, which sits at
    // 10 with 18 px.
    host.load(report({}, page(QStringLiteral("Page1"),
                              band("TfrxReportTitle", "ReportTitle1", 0, "Stretched=\"True\"", memo("M1", "a", 10), 100)
                                  + band("TfrxReportSummary", "ReportSummary1", 200, {}, memo("M2", "b")))));
    ASSERT_EQ(host.prepare(), QString());
    const auto t = tops(0);
    ASSERT_EQ(t.size(), 2);
    EXPECT_EQ(t[1].second, 28); // summary right below the 10 + 18 px title
}

TEST_F(Layout, ASubreportRunsItsPageInPlaceAndTheBandsGoOnBelowIt)
{
    host.table(QStringLiteral("T"), {QStringLiteral("v")}, numbers(3));
    host.load(report({QStringLiteral("T")},
                     page(QStringLiteral("Page1"),
                          band("TfrxReportTitle", "ReportTitle1", 0, {},
                               QStringLiteral("<TfrxSubreport Name=\"Subreport1\" Left=\"0\" Top=\"20\" Width=\"300\" Height=\"20\" Page=\"Page2\"/>"),
                               40)
                              + band("TfrxReportSummary", "ReportSummary1", 200, {}, memo("M9", "after")))
                         + page(QStringLiteral("Page2"),
                                band("TfrxMasterData", "MasterData2", 40, "DataSetName=\"T\"", memo("M1", "sub [<T.\"v\">]")))));
    ASSERT_EQ(host.prepare(), QString());
    // The title's own entry has nothing after the name because it holds only the subreport.
    EXPECT_EQ(host.output(), QStringList({"1: ReportTitle1 ", "1: MasterData2 sub 1", "1: MasterData2 sub 2",
                                          "1: MasterData2 sub 3", "1: ReportSummary1 after"}));
    const auto t = tops(0);
    ASSERT_EQ(t.size(), 5);
    // The first Page2 row starts at the subreport's top, 20.
    EXPECT_EQ(t[1].second, 20);
    // The summary starts at 80 = 20 + 3 * 20, below the last subreport row and past the title's
    // design end at 40.
    EXPECT_EQ(t[4].second, 80);
}

TEST_F(Layout, PageColumnsFillLeftToRight)
{
    host.table(QStringLiteral("T"), {QStringLiteral("v")}, numbers(60));
    host.load(report({QStringLiteral("T")},
                     page(QStringLiteral("Page1"),
                          band("TfrxMasterData", "MasterData1", 60, "DataSetName=\"T\"", memo("M1", "[<T.\"v\">]")),
                          "Columns=\"2\" ColumnWidth=\"95\" ColumnPositions.Text=\"0&#13;&#10;95&#13;&#10;\"")));
    ASSERT_EQ(host.prepare(), QString());
    EXPECT_EQ(host.report->PreviewPages()->Count(), 1);
    TfrxPage *p = host.report->PreviewPages()->GetPage(0);
    ASSERT_NE(p, nullptr);
    // All 60 rows fit on one page because each column holds 52 of them.
    ASSERT_EQ(p->Objects().size(), 60);
    // Each column takes 52 rows (52 * 20 = 1040 <= 1046.93), so indices 0 to 51 fill the left
    // column.
    EXPECT_EQ(p->Objects()[51]->Left(), 0);
    EXPECT_NEAR(p->Objects()[52]->Left(), 95 * fr01cm, 0.01);
    // The 53rd row starts the right column at top 0, offset by 95 converted by fr01cm.
    EXPECT_EQ(p->Objects()[52]->Top(), 0);
}

} // namespace

namespace {

TEST_F(Layout, AMultiColumnBandFillsItsColumnsRowByRow)
{
    host.table(QStringLiteral("T"), {QStringLiteral("v")}, numbers(5));
    host.load(report({QStringLiteral("T")},
                     page(QStringLiteral("Page1"),
                          band("TfrxMasterData", "MasterData1", 60, "DataSetName=\"T\" Columns=\"2\" ColumnWidth=\"200\" ColumnGap=\"10\"",
                               memo("M1", "[<T.\"v\">]"))
                              + band("TfrxReportSummary", "ReportSummary1", 200, {}, memo("M2", "end")))));
    ASSERT_EQ(host.prepare(), QString());
    QList<QPair<double, double>> at;
    TfrxPage *p = host.report->PreviewPages()->GetPage(0);
    ASSERT_NE(p, nullptr);
    for (TfrxComponent *c : p->Objects())
        at.append({c->Left(), c->Top()});
    // Column two's left is ColumnWidth + ColumnGap = 210. The fifth row starts a line alone at 40,
    // and the summary follows at 60 at the left edge.
    EXPECT_EQ(at, (QList<QPair<double, double>>{{0, 0}, {210, 0}, {0, 20}, {210, 20}, {0, 40}, {0, 60}}));
}

// An endless page is as tall as what was printed on it.
TEST_F(Layout, AnEndlessPageGrowsWithItsContent)
{
    host.table(QStringLiteral("T"), {QStringLiteral("v")}, numbers(200));
    host.load(report({QStringLiteral("T")},
                     page(QStringLiteral("Page1"),
                          band("TfrxMasterData", "MasterData1", 60, "DataSetName=\"T\"", memo("M1", "[<T.\"v\">]"))
                              + band("TfrxPageFooter", "PageFooter1", 200, {}, memo("M2", "foot"), 40),
                          "EndlessHeight=\"True\"")));
    ASSERT_EQ(host.prepare(), QString());
    TfrxCustomPreviewPages *pages = host.report->PreviewPages();
    ASSERT_EQ(pages->Count(), 1);
    auto *p = dynamic_cast<TfrxReportPage *>(pages->GetPage(0));
    ASSERT_NE(p, nullptr);
    // The content is 200 * 20 + 40 = 4040 px. Converted back by fr01cm and with the 20 of top and
    // bottom margins added, that gives the paper height.
    EXPECT_NEAR(p->PaperHeight(), (200 * 20 + 40) / fr01cm + 20, 0.01);
    // The height no longer matches a standard size, so the paper becomes user-defined.
    EXPECT_EQ(p->PaperSize(), DMPAPER_USER);
    EXPECT_NEAR(tops(0).last().second, 200 * 20, 0.01); // the footer right below the rows
}

TEST_F(Layout, ASubreportOnItsParentBecomesPartOfTheBand)
{
    host.table(QStringLiteral("T"), {QStringLiteral("v")}, numbers(3));
    host.load(report({QStringLiteral("T")},
                     page(QStringLiteral("Page1"),
                          band("TfrxReportTitle", "ReportTitle1", 0, "Stretched=\"True\"",
                               memo("M0", "title")
                                   + QStringLiteral("<TfrxSubreport Name=\"Subreport1\" Left=\"100\" Top=\"20\" Width=\"300\" "
                                                    "Height=\"20\" Page=\"Page2\" PrintOnParent=\"True\"/>"),
                               40)
                              + band("TfrxReportSummary", "ReportSummary1", 200, {}, memo("M9", "after")))
                         + page(QStringLiteral("Page2"),
                                band("TfrxMasterData", "MasterData2", 40, "DataSetName=\"T\"", memo("M1", "sub [<T.\"v\">]")))));
    ASSERT_EQ(host.prepare(), QString());
    // The output joins the texts of a band's memos with "|", so the title's entry lists its own
    // memo and then the three subreport rows.
    EXPECT_EQ(host.output(), QStringList({"1: ReportTitle1 title|sub 1|sub 2|sub 3", "1: ReportSummary1 after"}));
    TfrxPage *p = host.report->PreviewPages()->GetPage(0);
    ASSERT_NE(p, nullptr);
    const TfrxComponent *title = p->Objects().first();
    // M0 plus one memo per subreport row. The subreport object itself is not among them.
    ASSERT_EQ(title->Objects().size(), 4);
    EXPECT_EQ(title->Objects()[3]->Left(), 100);
    // The third row's memo sits at 20 + 2 * 20 = 60, shifted right by the subreport's left of 100.
    EXPECT_EQ(title->Objects()[3]->Top(), 60);
    // Stretched makes the title end at its lowest object: 60 + 18 = 78. The summary starts right
    // there.
    EXPECT_EQ(title->Height(), 78);
    EXPECT_EQ(tops(0).last().second, 78);
    // The added objects were the run's own.
    EXPECT_EQ(host.report->FindObject(QStringLiteral("ReportTitle1"))->Objects().size(), 2);
}

} // namespace

namespace {

// 200 rows in two group levels kept together, long wrapped names, page header and footer:
// every row once, nothing below the printable area, the header on every page.
TEST_F(Layout, TwoHundredRowsLayOutAcrossPagesWithEveryRowOnce)
{
    QList<RowTable::Row> rows;
    // Mixed-script text, repeated so that rows wrap to different heights.
    const QString words = QStringLiteral("Поставка оборудования для северного склада with cable trays and mounting kits ");
    // a changes every 40 rows and b every 8, so every inner group lies inside one outer group. The
    // name repeats 1 + (i * 7) % 5 times; row i = 3, for example, gets 1 + 21 % 5 = 2 copies.
    for (int i = 0; i < 200; ++i)
        rows << RowTable::Row{Variant(i / 40 + 1), Variant(i / 8 + 1), Variant(i + 1),
                              Variant(words.repeated(1 + (i * 7) % 5).trimmed())};
    host.table(QStringLiteral("T"), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("n"), QStringLiteral("name")}, rows);
    host.load(report(
        {QStringLiteral("T")},
        page(QStringLiteral("Page1"),
             band("TfrxPageHeader", "PageHeader1", 0, {}, memo("H", "head [Page#]"), 30)
                 + band("TfrxGroupHeader", "GroupHeader1", 40, "Condition=\"T.&#34;a&#34;\" KeepTogether=\"True\"",
                        memo("GA", "A [<T.\"a\">]"))
                 + band("TfrxGroupHeader", "GroupHeader2", 70, "Condition=\"T.&#34;b&#34;\" KeepTogether=\"True\"",
                        memo("GB", "B [<T.\"b\">]"))
                 + band("TfrxMasterData", "MasterData1", 100, "DataSetName=\"T\" Stretched=\"True\"",
                        memo("N", "[<T.\"n\">]") + memo("Name", "[<T.\"name\">]", 0,
                                                        "Left=\"60\" Width=\"200\" StretchMode=\"smActualHeight\""))
                 + band("TfrxGroupFooter", "GroupFooter2", 130, {}, memo("FB", "end B [<T.\"b\">]"))
                 + band("TfrxGroupFooter", "GroupFooter1", 160, {}, memo("FA", "end A [<T.\"a\">]"))
                 + band("TfrxPageFooter", "PageFooter1", 300, {}, memo("F", "foot [Page#]"), 30))));
    ASSERT_EQ(host.prepare(), QString());
    TfrxCustomPreviewPages *pages = host.report->PreviewPages();
    ASSERT_GT(pages->Count(), 1);
    QList<int> seen;
    for (int i = 0; i < pages->Count(); ++i) {
        TfrxPage *p = pages->GetPage(i);
        ASSERT_NE(p, nullptr);
        ASSERT_FALSE(p->Objects().isEmpty());
        // The page header must lead every page, including pages started by a kept-together group.
        EXPECT_EQ(p->Objects().first()->Name(), "PageHeader1") << "page " << i + 1;
        for (TfrxComponent *b : p->Objects()) {
            const double bottom = b->Top() + b->Height();
            // Every band except the footer must end above the 30 px footer. The 1e-6 absorbs
            // floating rounding.
            if (b->Name() != QLatin1String("PageFooter1"))
                EXPECT_LE(bottom, printable - 30 + 1e-6) << b->Name().toStdString() << " on page " << i + 1;
            if (b->Name() == QLatin1String("MasterData1"))
                seen << static_cast<TfrxCustomMemoView *>(b->Objects().first())->Text().trimmed().toInt();
        }
    }
    QList<int> expected;
    for (int i = 1; i <= 200; ++i)
        expected << i;
    // Comparing with 1..200 in order catches rows that are lost, printed twice or out of order.
    EXPECT_EQ(seen, expected);
}

} // namespace

namespace {

QString numberedLines(int n)
{
    QStringList lines;
    for (int i = 1; i <= n; ++i)
        lines << QStringLiteral("line %1").arg(i);
    return lines.join(QStringLiteral("\r\n"));
}

// Concatenates the Lines of a band's direct memo children in order and skips any other object.
QStringList memoLinesOf(TfrxComponent *bandCopy)
{
    QStringList out;
    for (TfrxComponent *c : bandCopy->Objects())
        if (auto *m = dynamic_cast<TfrxCustomMemoView *>(c))
            out << m->Lines();
    return out;
}

// A band that may split prints what fits of its long memo and the rest on the next page.
TEST_F(Layout, ASplitBandCarriesTheRestOfItsMemoOver)
{
    // The 900 px title leaves about 147 px on the first page, too little for 30 lines, so the
    // summary must split.
    host.load(report({}, page(QStringLiteral("Page1"),
                              band("TfrxReportTitle", "ReportTitle1", 0, {}, memo("M0", "title"), 900)
                                  + band("TfrxReportSummary", "ReportSummary1", 1000, "AllowSplit=\"True\" Stretched=\"True\"",
                                         memo("Long", numberedLines(30), 0, "StretchMode=\"smActualHeight\"")))));
    ASSERT_EQ(host.prepare(), QString());
    TfrxCustomPreviewPages *pages = host.report->PreviewPages();
    ASSERT_EQ(pages->Count(), 2);
    // The split summary's first part is the last band on page 1, and its rest is the first band on
    // page 2.
    TfrxComponent *first = pages->GetPage(0)->Objects().last();
    const QStringList part1 = memoLinesOf(first);
    TfrxComponent *second = pages->GetPage(1)->Objects().first();
    const QStringList part2 = memoLinesOf(second);
    ASSERT_FALSE(part1.isEmpty());
    ASSERT_FALSE(part2.isEmpty());
    EXPECT_EQ(part1.first(), "line 1");
    // The two parts joined must give back every line once and in order.
    EXPECT_EQ(part1 + part2, numberedLines(30).split(QStringLiteral("\r\n")));
    EXPECT_LE(first->Top() + first->Height(), printable + 1e-6);
    // With no page header, the rest of the summary starts at the very top of page 2.
    EXPECT_EQ(second->Top(), 0);
}

TEST_F(Layout, TextThatDoesNotFitFlowsToTheTargetMemo)
{
    host.load(report({}, page(QStringLiteral("Page1"),
                              band("TfrxReportTitle", "ReportTitle1", 0, {},
                                   memo("A", numberedLines(5), 0, "Height=\"36\" FlowTo=\"B\"")
                                       + memo("B", "[never evaluated]", 50, "Height=\"100\""),
                                   200))));
    ASSERT_EQ(host.prepare(), QString());
    TfrxComponent *title = host.report->PreviewPages()->GetPage(0)->Objects().first();
    ASSERT_EQ(title->Objects().size(), 2);
    const QStringList a = static_cast<TfrxCustomMemoView *>(title->Objects()[0])->Lines();
    const QStringList b = static_cast<TfrxCustomMemoView *>(title->Objects()[1])->Lines();
    ASSERT_FALSE(a.isEmpty());
    // B's own text is replaced entirely, since a + b must equal exactly the five lines.
    EXPECT_EQ(a + b, numberedLines(5).split(QStringLiteral("\r\n")));
    EXPECT_EQ(a.size(), 2);
}

} // namespace
