// Vertical bands: a cross table of items (rows) by category (columns), its continuation
// across pages and its totals.
#include "enginetestutil.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace tw;
using namespace tw::test;

namespace {

constexpr double pageWidth = (210 - 20) * fr01cm; // 718.11 px
constexpr double printable = (297 - 20) * fr01cm;

QString page(const QString &bands, const QString &attrs = {})
{
    return QStringLiteral("<TfrxReportPage Name=\"Page1\" PaperWidth=\"210\" PaperHeight=\"297\" PaperSize=\"9\" "
                          "LeftMargin=\"10\" RightMargin=\"10\" TopMargin=\"10\" BottomMargin=\"10\" %2>%1</TfrxReportPage>")
        .arg(bands, attrs);
}

QString report(const QString &pages)
{
    return QStringLiteral("<TfrxReport Version=\"4.14\" ScriptLanguage=\"RavidiReduva\"><Datasets>"
                          "<item DataSet=\"Items\" DataSetName=\"Items\"/><item DataSet=\"Cat\" DataSetName=\"Cat\"/>"
                          "</Datasets><TfrxDataPage Name=\"Data\" Height=\"1000\" Width=\"1000\"/>%1</TfrxReport>")
        .arg(pages);
}

QString cell(const QString &name, const QString &text, double left, double width)
{
    return QStringLiteral("<TfrxMemoView Name=\"%1\" Left=\"%2\" Top=\"0\" Width=\"%3\" Height=\"18\" Text=\"%4\"/>")
        .arg(name)
        .arg(left)
        .arg(width)
        .arg(attr(text));
}

QString vband(const QString &cls, const QString &name, double left, double width, const QString &attrs = {})
{
    return QStringLiteral("<%1 Name=\"%2\" Left=\"%3\" Top=\"0\" Width=\"%4\" Height=\"200\" Vertical=\"True\" %5/>")
        .arg(cls, name)
        .arg(left)
        .arg(width)
        .arg(attrs);
}

// One printed band: where it is and the texts of its memos.
struct Out {
    QString name;
    double left;
    double top;
    QString text;
};

bool operator==(const Out &a, const Out &b)
{
    return a.name == b.name && std::abs(a.left - b.left) < 1e-3 && std::abs(a.top - b.top) < 1e-3 && a.text == b.text;
}

void PrintTo(const Out &o, std::ostream *os)
{
    *os << o.name.toStdString() << " @" << o.left << "," << o.top << " [" << o.text.toStdString() << "]";
}

class VerticalBands : public ::testing::Test {
protected:
    VerticalBands()
    {
        QList<RowTable::Row> cats;
        for (int i = 1; i <= 7; ++i)
            cats << RowTable::Row{Variant(QStringLiteral("c%1").arg(i)), Variant(i)};
        categories = host.table(QStringLiteral("Cat"), {QStringLiteral("name"), QStringLiteral("factor")}, cats);
        items = host.table(QStringLiteral("Items"), {QStringLiteral("name"), QStringLiteral("qty")},
                           {{Variant("apple"), Variant(2)}, {Variant("pear"), Variant(3)}});
    }

    // Items by category: a header row naming the categories, a row per item with its
    // quantity times the category's factor, a footer row with the column totals. The
    // item names sit in a vertical header, the categories' columns are `width` wide.
    QString crossTable(double width, const QString &extraVertical = {}, const QString &headerExtra = {},
                       const QString &rowExtra = {}, const QString &footerExtra = {})
    {
        return report(page(
            band("TfrxHeader", "Header1", 20, {},
                 cell("HItem", "Item", 0, 100) + cell("HCat", "[<Cat.\"name\">]", 100, width) + headerExtra)
            + band("TfrxMasterData", "MasterData1", 60, "DataSetName=\"Items\"",
                   cell("DName", "[<Items.\"name\">]", 0, 100)
                       + cell("DVal", "[<Items.\"qty\"> * <Cat.\"factor\">]", 100, width) + rowExtra)
            + band("TfrxFooter", "Footer1", 100, {},
                   cell("FItem", "Total", 0, 100)
                       + cell("FSum", "[SUM(<Items.\"qty\"> * <Cat.\"factor\">, MasterData1)]", 100, width) + footerExtra)
            + vband("TfrxHeader", "Header2", 0, 100) + vband("TfrxMasterData", "MasterData2", 100, width, "DataSetName=\"Cat\"")
            + extraVertical, pageAttrs));
    }
    QString pageAttrs;

    QList<Out> printed(int pageIndex)
    {
        QList<Out> out;
        if (TfrxPage *p = host.report->PreviewPages()->GetPage(pageIndex))
            for (TfrxComponent *b : p->Objects()) {
                QStringList texts;
                for (TfrxComponent *o : b->Objects())
                    if (auto *m = dynamic_cast<TfrxCustomMemoView *>(o)) {
                        texts << m->Text().trimmed();
                        EXPECT_EQ(o->Left(), 0) << o->Name().toStdString(); // each cell at its band's left
                    }
                out.append({b->Name(), b->Left(), b->Top(), texts.join(QLatin1Char('|'))});
            }
        return out;
    }

    // The expected bands of one horizontal row at `top`: the horizontal band itself (its
    // objects are all cells), the vertical header's cell, the categories' cells from..to.
    static QList<Out> row(const QString &band, double top, const QString &label, double width, int from, int to,
                          const std::function<QString(int)> &text)
    {
        QList<Out> out;
        if (!band.isEmpty())
            out.append({band, 0, top, QString()});
        out.append({QStringLiteral("Header2"), 0, top, label});
        for (int c = from; c <= to; ++c)
            out.append({QStringLiteral("MasterData2"), 100 + (c - from) * width, top, text(c)});
        return out;
    }

    EngineHost host;
    RowTable *categories = nullptr;
    RowTable *items = nullptr;
};

// The same table at three category widths: everything fits, the last column ends exactly at
// the page's right edge, and one column too many goes on on a second page below the same
// item names.
TEST_F(VerticalBands, ACrossTableFillsThePageAndContinuesOnTheNextWithItsHeaders)
{
    const auto name = [](int c) { return QStringLiteral("c%1").arg(c); };
    const auto apple = [](int c) { return QString::number(2 * c); };
    const auto pear = [](int c) { return QString::number(3 * c); };
    const auto total = [](int c) { return QString::number(5 * c); };
    struct Case {
        const char *what;
        double width;
        int onFirstPage; // categories on the first page
    } cases[] = {
        {"fits", 60, 7},
        {"just fits", (pageWidth - 100) / 7, 7},
        {"overflows", 90, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        host.load(crossTable(c.width));
        ASSERT_EQ(host.prepare(), QString());
        const int pages = c.onFirstPage < 7 ? 2 : 1;
        ASSERT_EQ(host.report->PreviewPages()->Count(), pages);

        const int n = c.onFirstPage;
        const QList<Out> first = row("Header1", 0, "Item", c.width, 1, n, name)
                               + row("MasterData1", 20, "apple", c.width, 1, n, apple)
                               + row("MasterData1", 40, "pear", c.width, 1, n, pear)
                               + row("Footer1", 60, "Total", c.width, 1, n, total);
        EXPECT_EQ(printed(0), first);
        if (pages == 2) {
            // Only the cells go on: the vertical header again, then the rest of the columns.
            const QList<Out> second = row({}, 0, "Item", c.width, n + 1, 7, name)
                                    + row({}, 20, "apple", c.width, n + 1, 7, apple)
                                    + row({}, 40, "pear", c.width, n + 1, 7, pear)
                                    + row({}, 60, "Total", c.width, n + 1, 7, total);
            EXPECT_EQ(printed(1), second);
        }
        for (const Out &o : printed(0))
            EXPECT_LE(o.left + (o.name == "MasterData2" ? c.width : 0), pageWidth + 1e-4) << o.name.toStdString();
    }
}

// Rows that no longer fit down the page go to a page after the one their columns continued
// on: first page, its continuation, second page, its continuation.
TEST_F(VerticalBands, RowsBreakToAPageAfterTheContinuation)
{
    QList<RowTable::Row> rows;
    for (int i = 1; i <= 60; ++i)
        rows << RowTable::Row{Variant(QStringLiteral("item%1").arg(i)), Variant(i)};
    items->Rows = rows;
    host.load(crossTable(90));
    ASSERT_EQ(host.prepare(), QString());
    TfrxCustomPreviewPages *pages = host.report->PreviewPages();
    ASSERT_EQ(pages->Count(), 4);

    // Per page: the item names down the vertical header, and the categories across.
    const auto content = [&](int index) {
        QStringList names;
        QSet<QString> columns;
        double bottom = 0;
        for (const Out &o : printed(index)) {
            if (o.name == "Header2")
                names << o.text;
            if (o.name == "MasterData2")
                columns.insert(QString::number(o.left));
            bottom = qMax(bottom, o.top + 20);
        }
        EXPECT_LE(bottom, printable + 1e-6) << "page " << index + 1;
        return std::make_pair(names, columns.size());
    };
    const auto [names1, columns1] = content(0);
    const auto [names2, columns2] = content(1);
    const auto [names3, columns3] = content(2);
    const auto [names4, columns4] = content(3);
    EXPECT_EQ(columns1, 6);
    EXPECT_EQ(columns2, 1);
    EXPECT_EQ(columns3, 6);
    EXPECT_EQ(columns4, 1);
    ASSERT_GT(names1.size(), 2);
    EXPECT_EQ(names1.first(), "Item");
    EXPECT_EQ(names2, names1);
    EXPECT_EQ(names4, names3);
    EXPECT_EQ(names1.size() - 1 + names3.size() - 1, 60); // the footer's "Total" is on page 3
    EXPECT_EQ(names3.last(), "Total");
    EXPECT_EQ(names3.first(), QStringLiteral("item%1").arg(names1.size()));
    EXPECT_EQ(host.output().first(), "1: Header1 ");
}

// Totals of a cross table: per column in the footer row, per row in a vertical footer, and
// their grand total where both meet.
TEST_F(VerticalBands, TotalsCountPerColumnPerRowAndOverall)
{
    const double w = 60;
    const double right = 100 + w; // the vertical footer's column
    host.load(crossTable(w, vband("TfrxFooter", "Footer2", right, 80), cell("HSum", "Sum", right, 80),
                         cell("DSum", "[SUM(<Items.\"qty\"> * <Cat.\"factor\">)] of [COUNT(MasterData2)]", right, 80),
                         cell("FSum2", "[SUM(<Items.\"qty\"> * <Cat.\"factor\">, MasterData1)]", right, 80)));
    ASSERT_EQ(host.prepare(), QString());
    ASSERT_EQ(host.report->PreviewPages()->Count(), 1);
    QStringList footerCells;
    QStringList rowTotals;
    for (const Out &o : printed(0)) {
        if (o.name == "Footer2")
            rowTotals << o.text;
        if (o.top == 60 && o.name == "MasterData2")
            footerCells << o.text;
        if (o.name == "Footer2")
            EXPECT_NEAR(o.left, 100 + 7 * w, 1e-6);
    }
    EXPECT_EQ(footerCells, QStringList({"5", "10", "15", "20", "25", "30", "35"}));
    // apple 2 x (1 + ... + 7), pear 3 x 28; the grand total over every cell of every row.
    EXPECT_EQ(rowTotals, QStringList({"Sum", "56 of 7", "84 of 7", "140"}));
}

// On a page of endless width the columns never continue on another page: the page grows.
TEST_F(VerticalBands, AnEndlessWidthPageGrowsAcross)
{
    pageAttrs = QStringLiteral("EndlessWidth=\"True\"");
    host.load(crossTable(90));
    ASSERT_EQ(host.prepare(), QString());
    TfrxCustomPreviewPages *pages = host.report->PreviewPages();
    ASSERT_EQ(pages->Count(), 1);
    const QList<Out> out = printed(0);
    ASSERT_EQ(out.size(), 4 * 9);
    EXPECT_EQ(out[8], (Out{QStringLiteral("MasterData2"), 100 + 6 * 90, 0, QStringLiteral("c7")}));
    auto *p = dynamic_cast<TfrxReportPage *>(pages->GetPage(0));
    ASSERT_NE(p, nullptr);
    EXPECT_NEAR(p->PaperWidth(), (100 + 7 * 90) / fr01cm + 20, 0.01);
    EXPECT_NEAR(p->PaperHeight(), 297, 0.01);
}

} // namespace
