// The report's script, expressions and value lookup.
#include "report/bandengine/engine.h"
#include "report/scripting/expressioncache.h"
#include "report/model/objectmodel.h"
#include "script/interpreter.h"

#include <gtest/gtest.h>

using namespace tw;

namespace {

// Rows the test controls: field "n" (numeric), "s" (text), "b" (Boolean).
class RowsDataSet : public TfrxDataSet {
    TW_OBJECT(RowsDataSet)
    using TfrxDataSet::TfrxDataSet;
    // Keys must be lower case: GetValue lowercases the requested name before the lookup, so a key
    // stored as "ID1" would never match while "id1" answers both "ID1" and "id1".
    QHash<QString, Variant> row;
    // A field with no entry in row comes back as Variant::null(); the ConvertNulls test inserts
    // nothing and relies on this for "n", "s" and "b".
    Variant GetValue(const QString &field) override { return row.value(field.toLower(), Variant::null()); }
    TfrxFieldType GetFieldType(const QString &field) override
    {
        const QString f = field.toLower();
        // Only "s" and "b" get their own kinds; every other name, including unknown ones such as
        // "id1", is reported as numeric.
        return f == QLatin1String("s") ? fftString : f == QLatin1String("b") ? fftBoolean : fftNumeric;
    }
};

} // namespace

// Ties RowsDataSet's class information to TfrxDataSet's, so the class is registered with that
// base.
TW_DEFINE_CLASS(RowsDataSet, &TfrxDataSet::staticClassInfo()) {}

namespace {

// Each test gets a report with one page, a master band holding Memo1 (text "hello"), and the data
// set Rows. The fixture keeps these as raw pointers and never deletes them.
class ReportScript : public ::testing::Test {
protected:
    ReportScript()
    {
        page = new TfrxReportPage(&report);
        page->SetName(QStringLiteral("Page1"));
        band = new TfrxMasterData(page);
        band->SetName(QStringLiteral("MasterData1"));
        memo = new TfrxMemoView(band);
        memo->SetName(QStringLiteral("Memo1"));
        memo->SetText(QStringLiteral("hello"));
        rows = new RowsDataSet(&report);
        rows->SetName(QStringLiteral("Rows"));
        // Expressions reach the data set through this user name, as CUST."field"; the lower-case
        // "cust" also resolves.
        rows->SetUserName(QStringLiteral("CUST"));
        report.DataSets().Add(rows);
    }

    // Splits on '\n' only, so each source line is one ScriptText entry; the "line:column"
    // positions in compile errors count these entries.
    void script(const QString &text) { report.ScriptText = text.split(QLatin1Char('\n')); }
    // Joining with '|' lets a test compare a single error as one exact string.
    QString errors() const { return report.Errors().join(QLatin1Char('|')); }

    TfrxReport report;
    TfrxReportPage *page;
    TfrxMasterData *band;
    TfrxMemoView *memo;
    RowsDataSet *rows;
};

// A bare dataset.field reference is looked up directly, so the cache stays empty; the
// angle-bracket form becomes a compiled function, and 128698 + 1 gives 128699.
TEST_F(ReportScript, FieldReferenceIsAnsweredWithoutCompilingAndAngleFormCompilesOneFunction)
{
    rows->row.insert(QStringLiteral("id1"), Variant(128698));
    ASSERT_TRUE(report.PrepareScript()) << errors().toStdString();
    EXPECT_EQ(report.Calc(QStringLiteral("cust.\"ID1\"")).toInt(), 128698);
    EXPECT_EQ(report.ExpressionCache()->Count(), 0);

    EXPECT_EQ(report.Calc(QStringLiteral("<CUST.\"id1\"> + 1")).toInt(), 128699);
    EXPECT_EQ(report.ExpressionCache()->Count(), 1);
    // The first compiled expression function is named fr3f0.
    EXPECT_NE(report.ExpressionCache()->Script()->FindLocal(QStringLiteral("fr3f0")), nullptr);
    // The same text (and, expressions not being case-sensitive, another case) reuses it.
    report.Calc(QStringLiteral("<CUST.\"id1\"> + 1"));
    report.Calc(QStringLiteral("<cust.\"id1\"> + 1"));
    EXPECT_EQ(report.ExpressionCache()->Count(), 1);
    EXPECT_TRUE(report.Errors().isEmpty()) << errors().toStdString();
}

TEST_F(ReportScript, CaseSensitiveExpressionsGetTheirOwnFunctions)
{
    // With case sensitivity on, "Trim" and "trim" are different texts, so the cache holds two
    // functions instead of one.
    report.CaseSensitiveExpressions = true;
    ASSERT_TRUE(report.PrepareScript());
    report.Calc(QStringLiteral("Trim(' a ')"));
    report.Calc(QStringLiteral("trim(' a ')"));
    EXPECT_EQ(report.ExpressionCache()->Count(), 2);
}

TEST_F(ReportScript, ConvertNullsTurnsNullFieldsIntoTheFieldKindsEmptyValue)
{
    ASSERT_TRUE(report.PrepareScript());
    // With ConvertNulls on, a null numeric field becomes Int32 0, a string field an empty string,
    // and a Boolean field a Boolean.
    EXPECT_EQ(report.Calc(QStringLiteral("CUST.\"n\"")).kind(), Variant::Kind::Int32);
    EXPECT_EQ(report.Calc(QStringLiteral("CUST.\"n\"")).toInt(), 0);
    EXPECT_EQ(report.Calc(QStringLiteral("CUST.\"s\"")).toText(), QString());
    EXPECT_TRUE(report.Calc(QStringLiteral("CUST.\"s\"")).isString());
    EXPECT_EQ(report.Calc(QStringLiteral("CUST.\"b\"")).kind(), Variant::Kind::Boolean);
    // Turned off, the same null fields stay null.
    report.EngineOptions()->ConvertNulls = false;
    EXPECT_TRUE(report.Calc(QStringLiteral("CUST.\"n\"")).isNull());
    EXPECT_TRUE(report.Calc(QStringLiteral("CUST.\"s\"")).isNull());
}

TEST_F(ReportScript, ReportVariablesHoldExpressions)
{
    // Set stores expression text: '''abc''' is the text 'abc' with its quotes, which evaluates to
    // abc. '''' + '' + '''' is two quotes, the expression for an empty string.
    script(QStringLiteral("begin\n  Set('x', '''abc''');\n  Set('strloss', '''' + '' + '''');\nend."));
    ASSERT_TRUE(report.PrepareScript());
    report.Script()->Execute();
    EXPECT_EQ(report.Calc(QStringLiteral("<x>")).toText(), QStringLiteral("abc"));
    EXPECT_EQ(report.Variables().Get(QStringLiteral("strloss")).toText(), QStringLiteral("''"));
    // <strloss> evaluates "''" to the empty text, so comparing it with '' is false.
    EXPECT_EQ(report.Calc(QStringLiteral("<strloss> <> ''")).toBool(), false);
    // A text with a line break is not an expression.
    report.Variables().Set(QStringLiteral("multi"), Variant(QStringLiteral("a\r\nb")));
    EXPECT_EQ(report.Calc(QStringLiteral("multi")).toText(), QStringLiteral("a\r\nb"));
    EXPECT_TRUE(report.Errors().isEmpty()) << errors().toStdString();
}

TEST_F(ReportScript, LookupOrderFieldsSystemReportGlobalThenScriptVariables)
{
    script(QStringLiteral("var total: Integer;\nbegin\n  total := 7;\nend."));
    ASSERT_TRUE(report.PrepareScript());
    report.Script()->Execute();
    // CurLine answers "line" and CurLineThrough answers "Line#"; 3 and 12 are chosen to tell them
    // apart.
    report.Engine()->CurLine = 3;
    report.Engine()->CurLineThrough = 12;
    Variant v;
    ASSERT_TRUE(report.LookupValue(QStringLiteral("line"), v));
    EXPECT_EQ(v.toInt(), 3);
    ASSERT_TRUE(report.LookupValue(QStringLiteral("Line#"), v));
    EXPECT_EQ(v.toInt(), 12);
    ASSERT_TRUE(report.LookupValue(QStringLiteral("total"), v));
    EXPECT_EQ(v.toInt(), 7);
    // A report variable of the same name hides the script variable.
    report.Variables().Set(QStringLiteral("total"), Variant(QStringLiteral("1 + 1")));
    ASSERT_TRUE(report.LookupValue(QStringLiteral("total"), v));
    // The report variable holds "1 + 1", which lookup evaluates to 2, and it wins over the
    // script's total of 7.
    EXPECT_EQ(v.toInt(), 2);
    frxGlobalVariables().Set(QStringLiteral("CopyName0"), Variant(QStringLiteral("1 + 1")));
    // Looking up CopyName# finds the global stored as CopyName0.
    ASSERT_TRUE(report.LookupValue(QStringLiteral("CopyName#"), v));
    EXPECT_EQ(v.toText(), QStringLiteral("1 + 1")); // global values are not evaluated
    // frxGlobalVariables() belongs to no fixture report, so the test clears it itself.
    frxGlobalVariables().Clear();
    // Procedures are not values.
    EXPECT_FALSE(report.LookupValue(QStringLiteral("Trim"), v));
}

TEST_F(ReportScript, UnknownReferenceIsNullWithOneErrorLine)
{
    ASSERT_TRUE(report.PrepareScript());
    EXPECT_TRUE(report.Calc(QStringLiteral("<nothing> ")).isNull());
    // The message names the reference without its brackets or the trailing space, and exactly one
    // line is recorded.
    EXPECT_EQ(errors(), QStringLiteral("Unknown variable or datafield: nothing"));
}

TEST_F(ReportScript, ExpressionErrorsNameTheObjectAndRaise)
{
    ASSERT_TRUE(report.PrepareScript());
    // CurObject becomes the prefix of the error message.
    report.CurObject = QStringLiteral("Memo1");
    try {
        report.Calc(QStringLiteral("1 +"));
        FAIL() << "no error";
    } catch (const Error &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Memo1: Error in expression '1 +': "))) << e.message().toStdString();
        // The error is both thrown and appended to Errors, as the same text.
        EXPECT_EQ(report.Errors(), QStringList{e.message()});
    }
    // The failed function's name is taken by the next expression.
    EXPECT_EQ(report.Calc(QStringLiteral("2 * 3")).toInt(), 6);
    // The name fr3f0 left by the failed compile is given to "2 * 3".
    EXPECT_NE(report.ExpressionCache()->Script()->FindLocal(QStringLiteral("fr3f0")), nullptr);
}

TEST_F(ReportScript, ToolCallsGetTheToolPrefixAndLeaveTheErrorListAlone)
{
    ASSERT_TRUE(report.PrepareScript());
    report.CurObject = QStringLiteral("Memo1");
    try {
        // The third argument marks a tool call: a different prefix, and nothing added to Errors.
        report.Calc(QStringLiteral("1 +"), nullptr, true);
        FAIL() << "no error";
    } catch (const Error &e) {
        // The tool's prefix key has no text in the table, so the key itself leads.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("clErrorInExpError in expression '1 +': ")))
            << e.message().toStdString();
    }
    EXPECT_TRUE(report.Errors().isEmpty());
}

TEST_F(ReportScript, GetEvaluatesAggregateCallsInsteadOfReportingThem)
{
    ASSERT_TRUE(report.PrepareScript());
    // No item was found for it, so the aggregate has no value, but it is not unknown.
    EXPECT_TRUE(report.GetScriptValue(QStringLiteral(" sum (<CUST.\"n\">)")).isNull());
    EXPECT_TRUE(report.Errors().isEmpty()) << errors().toStdString();
    EXPECT_TRUE(report.GetScriptValue(QStringLiteral("Nothing(1)")).isNull());
    // An unrecognised call is reported with its whole text, argument included.
    EXPECT_EQ(errors(), QStringLiteral("Unknown variable or datafield: Nothing(1)"));
}

TEST_F(ReportScript, DivisionByZeroIsNullWhenIgnored)
{
    report.Variables().Set(QStringLiteral("z"), Variant(0));
    ASSERT_TRUE(report.PrepareScript());
    EXPECT_THROW(report.Calc(QStringLiteral("1 / <z>")), Error);
    // Errors is cleared so the check below sees only the call made with IgnoreDevByZero on.
    report.ClearErrors();
    report.EngineOptions()->IgnoreDevByZero = true;
    EXPECT_TRUE(report.Calc(QStringLiteral("1 / <z>")).isNull());
    EXPECT_TRUE(report.Errors().isEmpty());
}

TEST_F(ReportScript, IifEvaluatesOnlyTheBranchItTakes)
{
    // A report variable set after PrepareScript is still read at Calc time.
    report.Variables().Set(QStringLiteral("x"), Variant(0));
    ASSERT_TRUE(report.PrepareScript());
    // With x = 0 the else branch gives 5 and 1 / <x> is never evaluated; with x = 4 the then
    // branch gives 1 / 4 = 0.25.
    EXPECT_EQ(report.Calc(QStringLiteral("IIF(<x> > 0, 1 / <x>, 5)")).toInt(), 5);
    report.Variables().Set(QStringLiteral("x"), Variant(4));
    EXPECT_DOUBLE_EQ(report.Calc(QStringLiteral("IIF(<x> > 0, 1 / <x>, 5)")).toDouble(), 0.25);
    EXPECT_TRUE(report.Errors().isEmpty()) << errors().toStdString();
}

TEST_F(ReportScript, IifSeesTheLocalsOfTheCallingProcedure)
{
    script(QStringLiteral("var r: Variant;\nprocedure P;\nvar loc: Integer;\nbegin\n  loc := 3;\n"
                          "  r := IIF(loc > 2, loc * 10, 0);\nend;\nbegin\n  P;\nend."));
    ASSERT_TRUE(report.PrepareScript()) << errors().toStdString();
    report.Script()->Execute();
    // loc is 3, so the condition holds and r is 3 * 10 = 30, read from P's local.
    EXPECT_EQ(report.Script()->Variables(QStringLiteral("r")).toInt(), 30);
}

TEST_F(ReportScript, ExpressionsCompileInEveryLanguage)
{
    // Each entry pairs a language with the smallest script it accepts.
    const std::pair<const char *, const char *> languages[] = {
        {"RavidiReduva", "begin end."}, {"R++Ivezud", "{}"}, {"VozurOvuzur", "dim v"}, {"JScript", "var v;"}};
    for (auto [lang, empty] : languages) {
        // A fresh report per language, separate from the fixture's report.
        TfrxReport r;
        r.ScriptLanguage = QString::fromLatin1(lang);
        r.ScriptText = QStringList{QString::fromLatin1(empty)};
        ASSERT_TRUE(r.PrepareScript()) << lang << ": " << r.Errors().join(QLatin1Char('|')).toStdString();
        r.Variables().Set(QStringLiteral("a"), Variant(20));
        // 20 + 22 = 42 in every language, and each names its first function fr3f0.
        EXPECT_EQ(r.Calc(QStringLiteral("<a> + 22")).toInt(), 42) << lang;
        EXPECT_NE(r.ExpressionCache()->Script()->FindLocal(QStringLiteral("fr3f0")), nullptr) << lang;
    }
}

TEST_F(ReportScript, ComponentsBecomeVariablesUnlessTheNameIsTaken)
{
    auto *dateMemo = new TfrxMemoView(band);
    dateMemo->SetName(QStringLiteral("Date"));
    auto *reportMemo = new TfrxMemoView(band);
    reportMemo->SetName(QStringLiteral("Report"));
    script(QStringLiteral("var d: Variant; t: String; r: String;\nbegin\n  d := Date;\n  t := Memo1.Text;\n"
                          "  r := Report.Text;\nend."));
    ASSERT_TRUE(report.PrepareScript()) << errors().toStdString();
    report.Script()->Execute();
    // A memo named Date does not replace the Date function; d holds a number.
    EXPECT_TRUE(report.Script()->Variables(QStringLiteral("d")).isNumeric()); // still the function
    // A memo's Text reads back with a trailing "\r\n" added after "hello".
    EXPECT_EQ(report.Script()->Variables(QStringLiteral("t")).toText(), QStringLiteral("hello\r\n"));
    // A component named Report takes the name before the report does.
    reportMemo->SetText(QStringLiteral("mine"));
    // Running again picks up the changed text, so r follows the memo's current Text.
    report.Script()->Execute();
    EXPECT_EQ(report.Script()->Variables(QStringLiteral("r")).toText(), QStringLiteral("mine\r\n"));
}

TEST_F(ReportScript, EventsCallTheProcedureWithTheSender)
{
    script(QStringLiteral("var seen: String;\nprocedure Memo1OnBeforePrint(Sender: TfrxComponent);\nbegin\n"
                          "  seen := TfrxMemoView(Sender).Text;\nend;\nprocedure NoArgs;\nbegin\nend;\nbegin\nend."));
    ASSERT_TRUE(report.PrepareScript()) << errors().toStdString();
    // Outside a run only events that run always are called.
    report.DoNotifyEvent(memo, QStringLiteral("Memo1OnBeforePrint"));
    EXPECT_EQ(report.Script()->Variables(QStringLiteral("seen")).toText(), QString());
    report.Engine()->Running = true;
    // With Running set, the procedure receives memo as Sender and copies its text.
    report.DoNotifyEvent(memo, QStringLiteral("Memo1OnBeforePrint"));
    EXPECT_EQ(report.Script()->Variables(QStringLiteral("seen")).toText(), QStringLiteral("hello\r\n"));
    // A name that is no procedure does nothing; a procedure without Sender fails.
    EXPECT_NO_THROW(report.DoNotifyEvent(memo, QStringLiteral("Missing")));
    try {
        // NoArgs has no Sender parameter; passing one raises the list-index error checked below.
        report.DoNotifyEvent(memo, QStringLiteral("NoArgs"));
        FAIL() << "no error";
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), QStringLiteral("List index out of bounds (0)"));
    }
}

TEST_F(ReportScript, ParamEventsWriteVarParametersBack)
{
    script(QStringLiteral("procedure RunDialogs(var Result: Boolean);\nbegin\n  Result := False;\nend;\nbegin\nend."));
    ASSERT_TRUE(report.PrepareScript());
    Variant params = Variant::arrayOf({Variant(true)});
    // params is an array of one Boolean; the procedure's var parameter sets it from true to false.
    report.DoParamEvent(QStringLiteral("RunDialogs"), params, true);
    EXPECT_FALSE(params.elements().at(0).toBool());
}

TEST_F(ReportScript, CompileErrorsUseTheReportMessageTable)
{
    struct Case {
        const char *text;
        const char *error;
    } cases[] = {
        {"begin\n\n  x := 1;\nend.", "Script error at 3:4: Undeclared identifier: 'x'"},
        {"var s: String;\nbegin\n  s.Foo;\nend.", "Strings do not have properties or methods"},
        {"var n: nosuchtype;\nbegin\nend.", "Script error at 1:18: Unknown type: 'nosuchtype'"},
    };
    // A fresh report per case, so each compile reports exactly one error line.
    for (const Case &c : cases) {
        TfrxReport r;
        r.ScriptText = QString::fromUtf8(c.text).split(QLatin1Char('\n'));
        EXPECT_FALSE(r.PrepareScript()) << c.text;
        ASSERT_EQ(r.Errors().size(), 1) << c.text;
        EXPECT_TRUE(r.Errors().first().contains(QString::fromUtf8(c.error))) << r.Errors().first().toStdString();
    }
}

TEST_F(ReportScript, IntDeclaresIntegerVariables)
{
    // int is accepted as an integer type; i starts at 0, so i + 2 leaves Int32 2.
    script(QStringLiteral("var i: int;\nbegin\n  i := i + 2;\nend."));
    ASSERT_TRUE(report.PrepareScript()) << errors().toStdString();
    report.Script()->Execute();
    EXPECT_EQ(report.Script()->Variables(QStringLiteral("i")).kind(), Variant::Kind::Int32);
    EXPECT_EQ(report.Script()->Variables(QStringLiteral("i")).toInt(), 2);
}

TEST_F(ReportScript, PreparingAgainReplacesTheReportsItems)
{
    ASSERT_TRUE(report.PrepareScript());
    // Puts one function in the cache, so the check below shows that preparing again empties it.
    report.Calc(QStringLiteral("1 + 1"));
    memo->SetName(QStringLiteral("Renamed"));
    script(QStringLiteral("var t: String;\nbegin\n  t := Renamed.Text;\nend."));
    ASSERT_TRUE(report.PrepareScript()) << errors().toStdString();
    EXPECT_EQ(report.ExpressionCache()->Count(), 0);
    // After the rename and a second prepare, Memo1 is no longer found, while Renamed compiled
    // without error.
    EXPECT_EQ(report.Script()->Find(QStringLiteral("Memo1")), nullptr);
}

} // namespace
