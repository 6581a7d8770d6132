// Report and global variables written from a template's script, and the script's
// associative array.
#include "report/bandengine/enginetestutil.h"

#include "script/interpreter.h"

#include <gtest/gtest.h>

using namespace tw;
using namespace tw::test;

namespace tw::test {
TW_DEFINE_CLASS(RowTable, &TfrxDataSet::staticClassInfo()) {}
} // namespace tw::test

namespace {

// One report title holding the memos; the report's variables as Name/Value items.
QString titleReport(const QString &script, const QString &memos, const QString &variables = {})
{
    return QStringLiteral("<TfrxReport Version=\"4.14\" ScriptLanguage=\"RavidiReduva\" ScriptText.Text=\"%1\">"
                          "<Variables>%2</Variables>"
                          "<TfrxReportPage Name=\"Page1\" PaperWidth=\"210\" PaperHeight=\"297\" PaperSize=\"9\" "
                          "LeftMargin=\"10\" RightMargin=\"10\" TopMargin=\"10\" BottomMargin=\"10\">%3</TfrxReportPage>"
                          "</TfrxReport>")
        .arg(attr(scriptText(script)), variables,
             band(QStringLiteral("TfrxReportTitle"), QStringLiteral("ReportTitle1"), 0, {}, memos, 120));
}

class ScriptVariables : public ::testing::Test {
protected:
    ScriptVariables()
    {
        frxGlobalVariables().Clear();
        frxGlobalVariables().Set(QStringLiteral("gold"), Variant(1));
    }
    ~ScriptVariables() override { frxGlobalVariables().Clear(); }

    // Loads the template; the report is not reloaded after the run, so what the script
    // left can be inspected.
    void load(const QString &xml)
    {
        host.load(xml);
        host.report->EngineOptions()->DestroyForms = false;
    }
    Variant scriptVar(const char *name) { return host.report->Script()->Variables(QString::fromLatin1(name)); }

    EngineHost host;
};

// Every way a script reaches a variable list by index: through a property of an object
// (Report.Variables), a registered object (frxGlobalVariables), a variable typed by the
// class and a Variant variable resolved while running. New names are appended, existing
// ones (found ignoring case) take the value; the run then reads them back.
TEST_F(ScriptVariables, IndexedWritesSetAndAppendReportAndGlobalVariables)
{
    load(titleReport(QStringLiteral(R"(var back, viaGet, global: Variant; typed: TfrxVariables; untyped: Variant;
begin
  Report.Variables['fresh'] := 6 * 7;
  Report.Variables['OLD'] := '''changed''';
  frxGlobalVariables['gfresh'] := 'global text';
  frxGlobalVariables['GOLD'] := 8;
  typed := Report.Variables;
  typed['third'] := 3;
  untyped := Report.Variables;
  untyped['fourth'] := 4;
  back := Report.Variables['fresh'];
  viaGet := Get('old');
  global := frxGlobalVariables['gold'];
end.)"),
                     memo("Memo1", "[fresh]") + memo("Memo2", "[<old>]", 20) + memo("Memo3", "[gfresh]", 40)
                         + memo("Memo4", "[<gold>]", 60) + memo("Memo5", "[<third> + <fourth>]", 80),
                     QStringLiteral("<item Name=\"old\" Value=\"1\"/>")));
    const QString error = host.prepare();
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(host.output(), QStringList{QStringLiteral("1: ReportTitle1 42|changed|global text|8|7")});

    const TfrxVariables &vars = host.report->Variables();
    EXPECT_EQ(vars.Count(), 4); // old updated in place, three appended
    EXPECT_EQ(vars.IndexOf(QStringLiteral("old")), 0);
    EXPECT_EQ(vars.Get(QStringLiteral("old")).toText(), QStringLiteral("'changed'"));
    EXPECT_EQ(vars.Get(QStringLiteral("fresh")).toInt(), 42);
    EXPECT_EQ(vars.Get(QStringLiteral("third")).toInt(), 3);
    EXPECT_EQ(vars.Get(QStringLiteral("fourth")).toInt(), 4);
    EXPECT_EQ(frxGlobalVariables().Count(), 2);
    EXPECT_EQ(frxGlobalVariables().Get(QStringLiteral("gold")).toInt(), 8);
    EXPECT_EQ(frxGlobalVariables().Get(QStringLiteral("gfresh")).toText(), QStringLiteral("global text"));

    EXPECT_EQ(scriptVar("back").toInt(), 42);
    EXPECT_EQ(scriptVar("viaGet").toText(), QStringLiteral("changed"));
    EXPECT_EQ(scriptVar("global").toInt(), 8);
}

// A name read before any write is Null, not an error; a write inside an event is seen by
// a memo printed after it.
TEST_F(ScriptVariables, ReadsOfMissingNamesAreNullAndEventWritesReachLaterMemos)
{
    load(titleReport(QStringLiteral(R"(var missing: Variant;
procedure Memo1OnBeforePrint(Sender: TfrxComponent);
begin
  Report.Variables['counter'] := Report.Variables['counter'] + 1;
end;
begin
  missing := Report.Variables['nothing'];
  Report.Variables['counter'] := 10;
end.)"),
                     memo("Memo1", "a", 0, "OnBeforePrint=\"Memo1OnBeforePrint\"") + memo("Memo2", "[counter]", 20)));
    const QString error = host.prepare();
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(host.output(), QStringList{QStringLiteral("1: ReportTitle1 a|11")});
    EXPECT_TRUE(scriptVar("missing").isNull());
    EXPECT_EQ(host.report->Variables().Count(), 1);
}

class ArrayScript : public ::testing::Test {
protected:
    // Prepares and runs the report's script; the compile or run error, or empty.
    QString run(const QString &text)
    {
        report.ScriptText = text.split(QLatin1Char('\n'));
        if (!report.PrepareScript())
            return report.Errors().join(QLatin1Char('|'));
        try {
            report.Script()->Execute();
        } catch (const Error &e) {
            return e.message();
        }
        return QString();
    }
    Variant var(const char *name) { return report.Script()->Variables(QString::fromLatin1(name)); }

    TfrxReport report;
};

TEST_F(ArrayScript, KeysOfAnyKindMapToValues)
{
    const QString err = run(QStringLiteral(R"(var a: TfrxArray; v: Variant;
  s, n, named, replaced, floatKey, textOne, missing, late, lateMissing, cls: Variant;
begin
  a := TfrxArray.Create;
  a[1] := 'x';
  a['k'] := 2;
  a['K'] := 'upper';
  a[2] := 'two';
  a[2] := a[2] + '!';
  s := a[1];
  n := a['k'] + 40;
  named := a.Variables['K'];
  replaced := a[2];
  floatKey := a[2.0];
  textOne := a['1'];
  missing := a[3];
  v := TfrxArray.Create;
  v['z'] := a;
  late := v['z'][1];
  lateMissing := v['y'];
  cls := a.ClassName;
  v.Free;
  a.Free;
end.)"));
    ASSERT_TRUE(err.isEmpty()) << err.toStdString();
    EXPECT_EQ(var("s").toText(), QStringLiteral("x"));
    EXPECT_EQ(var("n").toInt(), 42);
    EXPECT_EQ(var("named").toText(), QStringLiteral("upper")); // text keys keep their case
    EXPECT_EQ(var("replaced").toText(), QStringLiteral("two!"));
    EXPECT_EQ(var("floatKey").toText(), QStringLiteral("two!")); // 2.0 is the key 2
    EXPECT_TRUE(var("textOne").isNull());                         // '1' is not the key 1
    EXPECT_TRUE(var("missing").isNull());
    EXPECT_EQ(var("late").toText(), QStringLiteral("x"));
    EXPECT_TRUE(var("lateMissing").isNull());
    EXPECT_EQ(var("cls").toText(), QStringLiteral("TfrxArray"));
}

TEST_F(ArrayScript, AFreedArrayRaisesInsteadOfBeingRead)
{
    for (const char *use : {"x := a[1];", "a[1] := 2;"}) {
        const QString err = run(QStringLiteral("var a: TfrxArray; x: Variant;\nbegin\n  a := TfrxArray.Create;\n"
                                               "  a[1] := 1;\n  a.Free;\n  %1\nend.")
                                    .arg(QLatin1String(use)));
        EXPECT_EQ(err, QStringLiteral("Access violation: the object was freed")) << use;
    }
}

} // namespace
