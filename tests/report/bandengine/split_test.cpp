// Bands that may split: where the parts land and where the bands after them go.
#include "enginetestutil.h"

#include <gtest/gtest.h>

using namespace tw;
using namespace tw::test;

namespace {

QString page(const QString &bands)
{
    return QStringLiteral("<TfrxReportPage Name=\"Page1\" PaperWidth=\"210\" PaperHeight=\"297\" PaperSize=\"9\" "
                          "LeftMargin=\"10\" RightMargin=\"10\" TopMargin=\"10\" BottomMargin=\"10\">%1</TfrxReportPage>")
        .arg(bands);
}

QString report(const QString &pages)
{
    return QStringLiteral("<TfrxReport Version=\"4.14\" ScriptLanguage=\"RavidiReduva\"><Datasets>"
                          "<item DataSet=\"T\" DataSetName=\"T\"/></Datasets>"
                          "<TfrxDataPage Name=\"Data\" Height=\"1000\" Width=\"1000\"/>%1</TfrxReport>")
        .arg(pages);
}

constexpr double printable = (297 - 20) * fr01cm; // 1046.93 px

QString numberedLines(int n)
{
    QStringList lines;
    for (int i = 1; i <= n; ++i)
        lines << QStringLiteral("line %1").arg(i);
    return lines.join(QStringLiteral("\r\n"));
}

struct Placed {
    int page;
    QString name;
    double top;
    double height;
    QString text;
};

class SplitBands : public ::testing::Test {
protected:
    QList<Placed> placed()
    {
        QList<Placed> out;
        TfrxCustomPreviewPages *pages = host.report->PreviewPages();
        for (int i = 0; i < pages->Count(); ++i)
            if (TfrxPage *p = pages->GetPage(i))
                for (TfrxComponent *b : p->Objects()) {
                    QString text;
                    if (!b->Objects().isEmpty())
                        if (auto *m = dynamic_cast<TfrxCustomMemoView *>(b->Objects().first()))
                            text = m->Text().trimmed();
                    out.append({i + 1, b->Name(), b->Top(), b->Height(), text});
                }
        return out;
    }
    EngineHost host;
};

// A row whose text is taller than the page splits; the band after its last part (the next
// row or the footer) goes right below that part on the same page, not onto a page of its own.
TEST_F(SplitBands, TheBandAfterTheLastPartFollowsItOnItsPage)
{
    struct Case {
        const char *what;
        QList<RowTable::Row> rows;
        QString following; // the band expected right after the last part
        QString followingText;
        qsizetype bands;
    } cases[] = {
        {"next row", {{Variant(numberedLines(90))}, {Variant("short")}}, "MasterData1", "short", 4},
        {"footer", {{Variant(numberedLines(90))}}, "Footer1", "total", 3},
    };
    RowTable *table = host.table(QStringLiteral("T"), {QStringLiteral("text")});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        table->Rows = c.rows;
        host.load(report(page(
            band("TfrxMasterData", "MasterData1", 60, "DataSetName=\"T\" AllowSplit=\"True\" Stretched=\"True\"",
                 memo("M1", "[<T.\"text\">]", 0, "StretchMode=\"smActualHeight\""))
            + band("TfrxFooter", "Footer1", 120, {}, memo("M2", "total")))));
        ASSERT_EQ(host.prepare(), QString());
        const QList<Placed> out = placed();
        ASSERT_EQ(host.report->PreviewPages()->Count(), 2);
        ASSERT_EQ(out.size(), c.bands);
        EXPECT_EQ(out.last().name, "Footer1");
        EXPECT_EQ(out.last().page, 2);
        // The first part fills the first page; the second starts the next one.
        EXPECT_EQ(out[0].page, 1);
        EXPECT_EQ(out[0].top, 0);
        EXPECT_GT(out[0].height, printable - 20);
        EXPECT_LE(out[0].height, printable + 1e-6);
        EXPECT_EQ(out[1].page, 2);
        EXPECT_EQ(out[1].name, "MasterData1");
        EXPECT_EQ(out[1].top, 0);
        EXPECT_TRUE(out[1].text.endsWith(QStringLiteral("line 90")));
        // The last part is as tall as the rest of its text, not the rest of the page.
        EXPECT_GT(out[1].height, 100);
        EXPECT_LT(out[1].height, printable / 2);
        EXPECT_EQ(out[2].page, 2);
        EXPECT_EQ(out[2].name, c.following);
        EXPECT_EQ(out[2].text, c.followingText);
        EXPECT_NEAR(out[2].top, out[1].top + out[1].height, 1e-6);
    }
}

// What fits of a split band's objects stays on the page, and the band after it is placed below
// the tallest of them even when another object ended earlier.
TEST_F(SplitBands, TheLastPartEndsAtItsLowestObject)
{
    host.table(QStringLiteral("T"), {QStringLiteral("text")}, {{Variant(numberedLines(90))}});
    host.load(report(
        page(band("TfrxMasterData", "MasterData1", 60, "DataSetName=\"T\" AllowSplit=\"True\" Stretched=\"True\"",
                  memo("M1", "[<T.\"text\">]", 0, "StretchMode=\"smActualHeight\"")
                      + memo("M3", "[<T.\"text\">]", 0, "Left=\"400\" Width=\"200\" StretchMode=\"smActualHeight\""))
             + band("TfrxReportSummary", "ReportSummary1", 300, {}, memo("M2", "end")))));
    ASSERT_EQ(host.prepare(), QString());
    const QList<Placed> out = placed();
    ASSERT_EQ(out.size(), 3);
    EXPECT_EQ(out[1].page, 2);
    EXPECT_EQ(out[2].page, 2);
    EXPECT_EQ(out[2].name, "ReportSummary1");
    double bottom = 0;
    TfrxPage *p = host.report->PreviewPages()->GetPage(1);
    ASSERT_NE(p, nullptr);
    for (TfrxComponent *o : p->Objects().first()->Objects())
        bottom = qMax(bottom, o->Top() + o->Height());
    EXPECT_NEAR(out[1].height, bottom, 1e-6);
    EXPECT_NEAR(out[2].top, bottom, 1e-6);
}

} // namespace
