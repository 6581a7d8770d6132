// Lays out a 200-row report with wrapped memos again and again: pages per second of the
// band engine with text measurement, stretching and page breaks.
#include "base/formatsettings.h"
#include "report/data/datasets.h"
#include "report/prepared/previewpages.h"
#include "report/model/objectmodel.h"
#include "report/model/report.h"

#include <QBuffer>
#include <benchmark/benchmark.h>

using namespace tw;

namespace {

// A page header, two nested groups (category, then kind) around a stretched master band whose name
// memo grows with its text, footers summing the amount per group and a page footer; the name memo
// is narrower than the longer names, so they wrap onto several lines.
const char *const kTemplate = R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="4.14" ScriptLanguage="RavidiReduva">
  <Datasets><item DataSet="Items" DataSetName="Items"/></Datasets>
  <TfrxDataPage Name="Data" Height="1000" Width="1000"/>
  <TfrxReportPage Name="Page1" PaperWidth="210" PaperHeight="297" PaperSize="9" LeftMargin="10" RightMargin="10" TopMargin="10" BottomMargin="10">
    <TfrxPageHeader Name="PageHeader1" Left="0" Top="0" Width="718" Height="30">
      <TfrxMemoView Name="Head" Left="0" Top="0" Width="500" Height="20" Font.Name="Arial" Font.Height="-13" Text="Invoice items, page [Page#]"/>
    </TfrxPageHeader>
    <TfrxGroupHeader Name="GroupHeader1" Left="0" Top="50" Width="718" Height="22" Condition="Items.&#34;category&#34;" KeepTogether="True">
      <TfrxMemoView Name="Cat" Left="0" Top="0" Width="500" Height="20" Font.Name="Arial" Font.Height="-13" Text="[&#60;Items.&#34;category&#34;&#62;]"/>
    </TfrxGroupHeader>
    <TfrxGroupHeader Name="GroupHeader2" Left="0" Top="80" Width="718" Height="22" Condition="Items.&#34;kind&#34;">
      <TfrxMemoView Name="Kind" Left="20" Top="0" Width="500" Height="20" Font.Name="Arial" Font.Height="-13" Text="[&#60;Items.&#34;kind&#34;&#62;]"/>
    </TfrxGroupHeader>
    <TfrxMasterData Name="MasterData1" Left="0" Top="110" Width="718" Height="20" DataSetName="Items" Stretched="True">
      <TfrxMemoView Name="Name" Left="40" Top="0" Width="380" Height="18" StretchMode="smActualHeight" Font.Name="Arial" Font.Height="-13" Text="[&#60;Items.&#34;name&#34;&#62;]"/>
      <TfrxMemoView Name="Sum" Left="440" Top="0" Width="120" Height="18" HAlign="haRight" Font.Name="Arial" Font.Height="-13" DisplayFormat.FormatStr="%2.2n" DisplayFormat.Kind="fkNumeric" Text="[&#60;Items.&#34;amount&#34;&#62;]"/>
    </TfrxMasterData>
    <TfrxGroupFooter Name="GroupFooter2" Left="0" Top="140" Width="718" Height="22">
      <TfrxMemoView Name="KindSum" Left="440" Top="0" Width="120" Height="18" HAlign="haRight" Font.Name="Arial" Font.Height="-13" Text="[SUM(&#60;Items.&#34;amount&#34;&#62;)]"/>
    </TfrxGroupFooter>
    <TfrxGroupFooter Name="GroupFooter1" Left="0" Top="170" Width="718" Height="22">
      <TfrxMemoView Name="CatSum" Left="440" Top="0" Width="120" Height="18" HAlign="haRight" Font.Name="Arial" Font.Height="-13" Text="[SUM(&#60;Items.&#34;amount&#34;&#62;)]"/>
    </TfrxGroupFooter>
    <TfrxPageFooter Name="PageFooter1" Left="0" Top="300" Width="718" Height="30">
      <TfrxMemoView Name="Foot" Left="0" Top="0" Width="300" Height="20" Font.Name="Arial" Font.Height="-13" Text="Page [Page#]"/>
    </TfrxPageFooter>
  </TfrxReportPage>
</TfrxReport>
)";

// Builds a name of 3 to 27 words from the fixed list, the same for each row number on every call:
// for i = 4, n = 3 + 28 % 25 = 6 and the words come from indexes 4, 9, 2, 7, 0 and 5.
QString itemName(int i)
{
    static const QStringList words = {QStringLiteral("Поставка"),  QStringLiteral("оборудования"), QStringLiteral("for"),
                                      QStringLiteral("the"),       QStringLiteral("northern"),     QStringLiteral("warehouse"),
                                      QStringLiteral("с"),         QStringLiteral("монтажом"),     QStringLiteral("и"),
                                      QStringLiteral("наладкой"), QStringLiteral("cable"),        QStringLiteral("trays")};
    QStringList out;
    const int n = 3 + (i * 7) % 25;
    for (int k = 0; k < n; ++k)
        out << words[(i + k * 5) % words.size()];
    return out.join(QLatin1Char(' '));
}

void BM_LayOut200Rows(benchmark::State &state)
{
    // Fixed format settings, so the amounts' numeric display format gives the same text on every
    // machine.
    FormatSettings::setCurrent(FormatSettings::usEnglish());
    // Registered before LoadFromStream reads the template's class names.
    frxRegisterClasses();
    // Parent of the dataset and the report, so both live for the whole benchmark function.
    Component host;
    auto *items = new TfrxUserDataSet(&host);
    items->SetName(QStringLiteral("Items"));
    items->Fields = {QStringLiteral("category"), QStringLiteral("kind"), QStringLiteral("name"), QStringLiteral("amount")};
    // A count-bounded range: the dataset stops after RangeEndCount records, 200 here.
    items->RangeEnd = reCount;
    items->RangeEndCount = 200;
    // Called for each field read; it takes the current record number from the dataset itself. Each
    // 40 record numbers share a category and each 8 a kind, so every category change is also a
    // kind change, and the amount rises by 3.25 per record.
    items->OnGetValue = [items](const QString &field, Variant &value) {
        const int i = items->RecNo;
        if (field == QLatin1String("category"))
            value = Variant(QStringLiteral("Category %1").arg(i / 40 + 1));
        else if (field == QLatin1String("kind"))
            value = Variant(QStringLiteral("Kind %1").arg(i / 8 + 1));
        else if (field == QLatin1String("name"))
            value = Variant(itemName(i));
        else
            value = Variant(100.0 + i * 3.25);
    };
    auto *report = new TfrxReport(&host);
    QByteArray bytes(kTemplate);
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    report->LoadFromStream(&in);
    // Engine errors are rethrown, so a failing preparation stops the benchmark instead of being
    // counted as fast pages.
    report->EngineOptions()->NewSilentMode = simReThrow;

    qint64 pages = 0;
    // Each iteration prepares the whole report again and adds its page count, so pages holds the
    // total over all iterations.
    for (auto _ : state) {
        report->PrepareReport(true);
        pages += report->PreviewPages()->Count();
    }
    // kIsRate divides the total pages by the measured time, giving pages per second.
    state.counters["pages_per_s"] = benchmark::Counter(double(pages), benchmark::Counter::kIsRate);
    // The page count of one preparation, the last, next to the rate.
    state.counters["pages"] = double(report->PreviewPages()->Count());
}
BENCHMARK(BM_LayOut200Rows)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
