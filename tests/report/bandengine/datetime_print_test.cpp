// Date-time values in printed texts: the run's Date and Time, the script's date functions and
// date fields print in the locale's short date and long time formats, and still count as
// day numbers in expressions and aggregates.
#include "enginetestutil.h"

#include "base/datetime.h"
#include "report/bandengine/engine.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace tw;
using namespace tw::test;

namespace {

// Builds a one-page A4 template with 10 mm margins. %1 takes the dataset items and %2 the band
// XML.
QString report(const QString &datasets, const QString &bands)
{
    return QStringLiteral("<TfrxReport Version=\"4.14\" ScriptLanguage=\"RavidiReduva\">"
                          "<Datasets>%1</Datasets>"
                          "<TfrxDataPage Name=\"Data\" Height=\"1000\" Width=\"1000\"/>"
                          "<TfrxReportPage Name=\"Page1\" PaperWidth=\"210\" PaperHeight=\"297\" PaperSize=\"9\" "
                          "LeftMargin=\"10\" RightMargin=\"10\" TopMargin=\"10\" BottomMargin=\"10\">%2</TfrxReportPage>"
                          "</TfrxReport>")
        .arg(datasets, bands);
}

// The printed lines as one readable text for the failure messages.
std::string lines(const QStringList &output)
{
    // The printed lines read as "page: band texts", with the memo texts of one band joined by '|'.
    return output.join(QLatin1Char('\n')).toStdString();
}

class DateTimePrint : public ::testing::Test {
protected:
    // SetUp runs after the host member has been constructed, so the host has already recorded the
    // earlier settings it restores. The Russian settings give day.month.year dates and a decimal
    // comma.
    void SetUp() override { FormatSettings::setCurrent(FormatSettings::russian()); }
    EngineHost host; // restores the settings it found
};

} // namespace

TEST_F(DateTimePrint, RunDateAndTimePrintInTheLocaleFormats)
{
    host.load(report({}, band("TfrxReportTitle", "ReportTitle1", 20, {},
                              memo("M1", "[Date] [Time]") + memo("M2", "[VarType(<Date>)] [VarType(<Time>)]", 20)
                                  + memo("M3", "[<Date> + 1 - <Date>] [FormatDateTime('dd.mm.yyyy', <Date> + 1)]", 40),
                              60)));
    ASSERT_EQ(host.prepare(), QString());
    const TfrxCustomEngine *e = host.report->Engine();
    const FormatSettings ru = FormatSettings::russian();
    // The expected text is built from the run's own StartDate and StartTime, not from the clock,
    // so a test running across midnight still matches.
    const QString expected = dateToStr(e->StartDate, ru) + QLatin1Char(' ') + timeToStr(e->StartTime, ru);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d{1,2}:\\d\\d:\\d\\d$"))
                    .match(expected)
                    .hasMatch())
        << expected.toStdString();
    // Both Date and Time report type code 7, the same as the date field in the next test. <Date> +
    // 1 - <Date> gives 1, so dates take part in arithmetic as day numbers and print as dates again
    // through FormatDateTime.
    EXPECT_EQ(lines(host.output()),
              QStringLiteral("1: ReportTitle1 %1|7 7|1 %2")
                  .arg(expected, formatDateTime(QStringLiteral("dd.mm.yyyy"), e->StartDate + 1, ru))
                  .toStdString());
    // Besides the printed output, the prepared pages must hold the same text.
    EXPECT_TRUE(host.prepared().contains(expected.toUtf8())) << "the prepared page keeps the text";
}

TEST_F(DateTimePrint, DateFieldsPrintAsDatesAndNumbersStayNumbers)
{
    const double day = encodeDate(2014, 6, 18);
    const double time = encodeTime(13, 51, 41, 0);
    // Column d holds dates or date-times and t holds times. Column n holds plain numbers, and in
    // the first row n is a day number with a half day added.
    host.table(QStringLiteral("T"), {QStringLiteral("d"), QStringLiteral("t"), QStringLiteral("n")},
               {{Variant::fromDateTime(day), Variant::fromDateTime(time), Variant(day + 0.5)},
                {Variant::fromDateTime(day + 1 + time), Variant::fromDateTime(0.5), Variant(2)}});
    host.load(report(QStringLiteral("<item DataSet=\"T\" DataSetName=\"T\"/>"),
                     band("TfrxMasterData", "MasterData1", 40, "DataSetName=\"T\"",
                          memo("M1", "[<T.\"d\">] [<T.\"t\">] [<T.\"n\">]")
                              + memo("M2", "[<T.\"d\"> + 1] [<T.\"d\"> - <T.\"d\">] [VarType(<T.\"d\">)]", 20)
                              + memo("M3", "[<T.\"d\"> #Ddd.mm.yy]", 40),
                          60)
                         + band("TfrxReportSummary", "ReportSummary1", 120, {},
                                memo("M4", "[MAX(<T.\"d\">,MasterData1)] [SUM(<T.\"n\">,MasterData1)]"))));
    ASSERT_EQ(host.prepare(), QString());
    // The n value prints as a number (41808,5), not as a date. Row 2's t of 0.5 prints as
    // 12:00:00. d + 1 gives the next date, d - d gives 0, and "#Ddd.mm.yy" gives a two-digit year.
    // In the summary, MAX of d is row 2's date-time, and SUM of n is 41808,5 + 2 = 41810,5.
    EXPECT_EQ(lines(host.output()),
              "1: MasterData1 18.06.2014 13:51:41 41808,5|19.06.2014 0 7|18.06.14\n"
              "1: MasterData1 19.06.2014 13:51:41 12:00:00 2|20.06.2014 13:51:41 0 7|19.06.14\n"
              "1: ReportSummary1 19.06.2014 13:51:41 41810,5");
}
