/*
 * Tests for the script library's built-in functions, each run by compiling and executing a small
 * script and reading back its variables. The Library fixture saves the process-wide FormatSettings
 * before each test and restores them afterwards, so tests can switch between US English and
 * Russian settings without affecting later ones. checkCases runs a table of expressions once under
 * each of the two settings, building each expression into a fresh script, and compares the result
 * with that setting's expected value. Other tests run whole programs through run, or single
 * expressions through eval, and check variables, error texts, registrations, or that calls do not
 * crash.
 */
#include "base/datetime.h"
#include "base/formatsettings.h"
#include "script/classregistry.h"
#include "script/interpreter.h"
#include "script/library.h"

#include <gtest/gtest.h>

using namespace tw;

namespace {

// Runs scripts with the real module list under fixed regional settings.
class Library : public ::testing::Test {
protected:
    // Runs before every test, so each test starts with registrations done and the settings it
    // found recorded.
    void SetUp() override
    {
        fsRegisterClassesRTTI();
        // Each test calls FormatSettings::setCurrent, which changes the current settings for all
        // later code, so the previous settings are kept here for TearDown to restore.
        m_saved = FormatSettings::current();
    }
    void TearDown() override { FormatSettings::setCurrent(m_saved); }

    // Compiles and runs `program`; the compile error ("pos: message") or the run-time
    // error message goes to `error`.
    static bool run(TfsScript &s, const QString &program, QString *error)
    {
        // The library is registered before Compile so the program's calls to library functions
        // resolve; a script with no registrations would fail to compile such calls.
        s.AddRTTI();
        // Lines holds one entry per source line, so ErrorPos can name a line and column, e.g.
        // "1:11: Unknown type: 'Foo'" in TypeNamesResolveThroughSymbols.
        s.Lines = program.split(QLatin1Char('\n'));
        if (!s.Compile()) {
            *error = s.ErrorPos + QStringLiteral(": ") + s.ErrorMsg;
            return false;
        }
        // Run-time failures arrive as Error exceptions; catching them turns a script error into a
        // false result instead of an exception escaping the test.
        try {
            s.Execute();
        } catch (const Error &e) {
            *error = e.message();
            return false;
        }
        // Tests reuse one QString across several run and eval calls, so a success must clear any
        // message left from an earlier failure.
        error->clear();
        return true;
    }

    // The value of one expression, or the error text.
    static Variant eval(const QString &expr, QString *error = nullptr)
    {
        // A new TfsScript per call, so variables from earlier expressions never reach this one.
        TfsScript s;
        QString err;
        // The expression becomes the right side of one assignment, e.g. "IntToStr(42)" gives "var
        // v: Variant;\nbegin\n  v := IntToStr(42);\nend.", and the result is read back from v.
        const bool ok = run(s, QStringLiteral("var v: Variant;\nbegin\n  v := %1;\nend.").arg(expr), &err);
        if (error)
            *error = err;
        // On failure the value is a string starting with "error: ", so a sameAs check against the
        // expected value fails and shows the message in its output.
        return ok ? s.Variables(QStringLiteral("v")) : Variant(QStringLiteral("error: ") + err);
    }

    // Turns a Variant into its debug text for gtest messages and for comparing two results as
    // text.
    static std::string text(const Variant &v) { return v.debugText().toStdString(); }

    // Current settings as they were before the test; set in SetUp and written back in TearDown.
    FormatSettings m_saved;
};

// One table row: an expression in script syntax and its expected result under US English and under
// Russian settings.
struct Case {
    const char *expr;
    Variant us;
    Variant ru;
};

// Every expression under both regional settings.
void checkCases(const std::vector<Case> &cases)
{
    // The two settings every case runs under; the name selects the expected column and labels
    // failures.
    const struct {
        const char *name;
        FormatSettings fs;
    } locales[] = {{"us", FormatSettings::usEnglish()}, {"ru", FormatSettings::russian()}};
    for (const auto &loc : locales) {
        // The setting is applied before compiling and running, so conversions inside the script
        // see it.
        FormatSettings::setCurrent(loc.fs);
        for (const Case &c : cases) {
            // A fresh script per case and per setting, so no case sees a variable or state left by
            // another.
            TfsScript s;
            s.AddRTTI();
            s.Lines = QStringLiteral("var v: Variant;\nbegin\n  v := %1;\nend.").arg(QString::fromUtf8(c.expr)).split(QLatin1Char('\n'));
            // ASSERT_TRUE returns from checkCases, so a compile failure stops the remaining cases
            // in the table.
            ASSERT_TRUE(s.Compile()) << c.expr << ": " << s.ErrorPos.toStdString() << " " << s.ErrorMsg.toStdString();
            try {
                s.Execute();
            } catch (const Error &e) {
                ADD_FAILURE() << loc.name << " " << c.expr << " raised " << e.message().toStdString();
                // A run-time error marks the test failed but lets the remaining cases still run.
                continue;
            }
            // Chooses the expected value by setting name: "us" takes the first column, any other
            // name the second.
            const Variant &expected = QLatin1String(loc.name) == QLatin1String("us") ? c.us : c.ru;
            const Variant got = s.Variables(QStringLiteral("v"));
            EXPECT_TRUE(got.sameAs(expected))
                << loc.name << " " << c.expr << " gave " << got.debugText().toStdString() << ", expected "
                << expected.debugText().toStdString();
        }
    }
}

// Builds a string Variant from UTF-8, so Cyrillic and non-breaking-space literals in this source
// keep their characters.
Variant str(const char *utf8) { return Variant(QString::fromUtf8(utf8)); }

} // namespace

// Conversions to and from text use the current decimal separator and date format, e.g.
// FloatToStr(1.5) is "1.5" under US and "1,5" under Russian. BoolToStr gives "-1" and "0", while
// VarToStr(True) gives "True". Integers print the same under both.
TEST_F(Library, ConversionsUnderBothLocales)
{
    checkCases({
        {"IntToStr(42)", str("42"), str("42")},
        {"IntToStr(-2147483647 - 1)", str("-2147483648"), str("-2147483648")},
        {"FloatToStr(1.5)", str("1.5"), str("1,5")},
        {"FloatToStr(1 / 3)", str("0.333333333333333"), str("0,333333333333333")},
        {"FloatToStr(1234567.125)", str("1234567.125"), str("1234567,125")},
        {"FloatToStr(100)", str("100"), str("100")},
        {"BoolToStr(True)", str("-1"), str("-1")},
        {"BoolToStr(False)", str("0"), str("0")},
        {"BoolToStr(1 > 2)", str("0"), str("0")},
        {"VarToStr(Null)", str(""), str("")},
        {"VarToStr(12)", str("12"), str("12")},
        {"VarToStr(1.5)", str("1.5"), str("1,5")},
        {"VarToStr(True)", str("True"), str("True")},
        {"StrToInt(' 12 ')", Variant(12), Variant(12)},
        {"StrToInt64('9000000000')", Variant(qint64(9000000000)), Variant(qint64(9000000000))},
        {"StrToFloat('2.5')", Variant(2.5), Variant(2.5)},
        {"StrToBool('true')", Variant(true), Variant(true)},
        {"StrToBool('0')", Variant(false), Variant(false)},
        {"DateToStr(EncodeDate(2024, 12, 25))", str("12/25/2024"), str("25.12.2024")},
        {"TimeToStr(EncodeTime(14, 5, 9, 0))", str("2:05:09 PM"), str("14:05:09")},
        {"DateTimeToStr(EncodeDate(2024, 1, 2))", str("1/2/2024"), str("02.01.2024")},
        {"DateTimeToStr(EncodeDate(2024, 1, 2) + EncodeTime(8, 30, 0, 0))", str("1/2/2024 8:30:00 AM"),
         str("02.01.2024 8:30:00")},
    });
    // Parsing also follows the current settings: under Russian '1,5' reads as 1.5 and '25.12.2024'
    // as a date, and under US the date is read month first.
    FormatSettings::setCurrent(FormatSettings::russian());
    EXPECT_TRUE(eval(QStringLiteral("StrToFloat('1,5')")).sameAs(Variant(1.5)));
    EXPECT_TRUE(eval(QStringLiteral("StrToDate('25.12.2024')")).sameAs(Variant::fromDateTime(encodeDate(2024, 12, 25))));
    FormatSettings::setCurrent(FormatSettings::usEnglish());
    EXPECT_TRUE(eval(QStringLiteral("StrToDate('12/25/2024')")).sameAs(Variant::fromDateTime(encodeDate(2024, 12, 25))));
}

// Each input that cannot be converted must raise a script error; where message is nullptr only the
// presence of an error is checked, not its text.
TEST_F(Library, ConversionsThatFailRaise)
{
    FormatSettings::setCurrent(FormatSettings::usEnglish());
    const struct {
        const char *expr;
        const char *message;
    } cases[] = {
        {"StrToInt('12x')", "'12x' is not a valid integer value"},
        {"StrToFloat('abc')", "'abc' is not a valid floating point value"},
        {"StrToBool('maybe')", "'maybe' is not a valid boolean value"},
        {"StrToDate('31/31/2024')", "'31/31/2024' is not a valid date"},
        {"EncodeDate(2023, 2, 29)", nullptr},
        {"DaysInMonth(2024, 13)", nullptr},
        {"Sqrt(-1)", "Invalid floating point operation"},
        {"Ln(0)", "Floating point division by zero"},
        {"Round(1E300)", "Invalid floating point operation"},
    };
    for (const auto &c : cases) {
        QString err;
        eval(QString::fromLatin1(c.expr), &err);
        // Because run clears err on success, an empty err here means the expression did not raise.
        EXPECT_FALSE(err.isEmpty()) << c.expr;
        if (c.message) {
            EXPECT_EQ(err.toStdString(), c.message) << c.expr;
        }
    }
}

// FormatFloat patterns: '0' forces a digit, '#' prints a digit only when one exists (0.5 gives
// ".5"), ',' turns on thousand grouping, and ';' splits positive, negative and zero sections, so
// -5 uses "(0.00)" and 0 uses "zero". FormatFloat('0', 2.5) gives "3", while Round(2.5) in
// Mathematics gives 2. Under Russian settings the grouping character is a non-breaking space, and
// an empty pattern prints like FloatToStr.
TEST_F(Library, FormatFloatPatterns)
{
    checkCases({
        {"FormatFloat('0.00', 1234.5)", str("1234.50"), str("1234,50")},
        {"FormatFloat(',0.00', 1234567.891)", str("1,234,567.89"), str("1\u00a0234\u00a0567,89")},
        {"FormatFloat('#,##0', 999)", str("999"), str("999")},
        {"FormatFloat('0.00', 2.675)", str("2.68"), str("2,68")},
        {"FormatFloat('0', 2.5)", str("3"), str("3")},
        {"FormatFloat('#.##', 0.5)", str(".5"), str(",5")},
        {"FormatFloat('0.00;(0.00);zero', -5)", str("(5.00)"), str("(5,00)")},
        {"FormatFloat('0.00;(0.00);zero', 0)", str("zero"), str("zero")},
        {"FormatFloat('0.00E+00', 12345)", str("1.23E+04"), str("1,23E+04")},
        {"FormatFloat('0.0e-0', 0.00125)", str("1.3e-3"), str("1,3e-3")},
        {"FormatFloat('\"Итого: \"0', 7)", str("Итого: 7"), str("Итого: 7")},
        {"FormatFloat('', 1.5)", str("1.5"), str("1,5")},
    });
}

// FormatDateTime takes day and month names from the current settings, so 'mmmm' gives "декабря"
// under Russian. The '/' in a pattern becomes the date separator ("5.3.24" under Russian), 'n' is
// minutes, 'am/pm' switches to a 12-hour clock (13 gives 1), and double-quoted text is copied
// literally.
TEST_F(Library, FormatDateTimeUsesLocaleNames)
{
    checkCases({
        {"FormatDateTime('dd.mm.yyyy', EncodeDate(2024, 3, 5))", str("05.03.2024"), str("05.03.2024")},
        {"FormatDateTime('d/m/yy', EncodeDate(2024, 3, 5))", str("5/3/24"), str("5.3.24")},
        {"FormatDateTime('d mmmm yyyy', EncodeDate(2024, 12, 25))", str("25 December 2024"), str("25 декабря 2024")},
        {"FormatDateTime('ddd, mmm', EncodeDate(2024, 12, 25))", str("Wed, Dec"), str("ср, дек.")},
        {"FormatDateTime('dddd', EncodeDate(2024, 12, 25))", str("Wednesday"), str("среда")},
        {"FormatDateTime('hh:nn:ss.zzz', EncodeTime(7, 8, 9, 10))", str("07:08:09.010"), str("07:08:09.010")},
        {"FormatDateTime('h:n:s am/pm', EncodeTime(13, 5, 0, 0))", str("1:5:0 pm"), str("1:5:0 pm")},
        {"FormatDateTime('\"day\" d', EncodeDate(2024, 1, 9))", str("day 9"), str("day 9")},
    });
}

// Format specifiers: "%1:s" selects an argument by index, a width right-aligns and '-' left-aligns
// ("[   42][42   ]"), %x prints uppercase hex, "%.3d" zero-pads to three digits, %n groups
// thousands, "%.1s" truncates the string, and "%%" prints a percent sign.
TEST_F(Library, FormatSpecifiers)
{
    // The argument arrays come from the host, so only Format itself is under test here.
    const struct {
        const char *fmt;
        QVector<Variant> args;
        const char *us;
        const char *ru;
    } cases[] = {
        {"%d-%s-%.2f", {Variant(5), str("a"), Variant(1.5)}, "5-a-1.50", "5-a-1,50"},
        {"%1:s %0:s", {str("a"), str("b")}, "b a", "b a"},
        {"[%5d][%-5d]", {Variant(42), Variant(42)}, "[   42][42   ]", "[   42][42   ]"},
        {"%x %u %.3d", {Variant(255), Variant(7), Variant(7)}, "FF 7 007", "FF 7 007"},
        {"%n", {Variant(1234567.5)}, "1,234,567.50", "1\u00a0234\u00a0567,50"},
        {"%e", {Variant(12345.0)}, "1.23450000000000E+004", "1,23450000000000E+004"},
        {"%g", {Variant(0.5)}, "0.5", "0,5"},
        {"%.1s|%%", {str("xyz")}, "x|%", "x|%"},
        {"none", {}, "none", "none"},
    };
    // Every case runs under both settings, and each format text must give the matching expected
    // string.
    for (const FormatSettings &fs : {FormatSettings::usEnglish(), FormatSettings::russian()}) {
        FormatSettings::setCurrent(fs);
        // The Russian settings use ',' as decimal separator, so '.' identifies US English here.
        const bool us = fs.decimalSeparator == QLatin1Char('.');
        for (const auto &c : cases) {
            TfsScript s;
            s.AddRTTI();
            // The argument array is a host variable, so each element keeps exactly the Variant
            // given in the table.
            s.AddVariable(QStringLiteral("args"), QStringLiteral("Variant"), Variant::arrayOf(c.args));
            QString err;
            // The format is pasted inside a quoted script string, which is why none of these
            // formats contains a quote character.
            ASSERT_TRUE(run(s, QStringLiteral("var v: String;\nbegin\n  v := Format('%1', args);\nend.")
                                   .arg(QString::fromLatin1(c.fmt)), &err))
                << c.fmt << ": " << err.toStdString();
            EXPECT_EQ(s.Variables(QStringLiteral("v")).toString().toStdString(), us ? c.us : c.ru) << c.fmt;
        }
    }
    // A specifier that does not match its argument type, and a specifier with no argument left,
    // each stop the script with the message shown.
    const struct {
        const char *fmt;
        QVector<Variant> args;
        const char *message;
    } errors[] = {
        {"%d", {str("x")}, "Format '%d' invalid or incompatible with argument"},
        {"%s %s", {str("x")}, "No argument for format '%s %s'"},
    };
    for (const auto &c : errors) {
        TfsScript s;
        s.AddRTTI();
        s.AddVariable(QStringLiteral("args"), QStringLiteral("Variant"), Variant::arrayOf(c.args));
        QString err;
        EXPECT_FALSE(run(s, QStringLiteral("var v: String;\nbegin\n  v := Format('%1', args);\nend.")
                                .arg(QString::fromLatin1(c.fmt)), &err));
        EXPECT_EQ(err.toStdString(), c.message);
    }
}

// Set constructors as array arguments, the way templates call Format and VarArrayCreate.
TEST_F(Library, ArrayLiteralArguments)
{
    // Bracketed lists in a call become array arguments, as Format and VarArrayCreate need.
    FormatSettings::setCurrent(FormatSettings::russian());
    EXPECT_TRUE(eval(QStringLiteral("Format('%d-%s-%.2f', [5, 'a', 1.5])")).sameAs(str("5-a-1,50")));
    EXPECT_TRUE(eval(QStringLiteral("Format('%1:s %0:d', [7, 'x'])")).sameAs(str("x 7")));
    // Bounds [0, 4] give five elements, indices 0 to 4.
    EXPECT_TRUE(eval(QStringLiteral("Length(VarArrayCreate([0, 4], varInteger))")).sameAs(Variant(5)));
    // Four bounds make two pairs, so the result is a two-dimensional array.
    EXPECT_TRUE(eval(QStringLiteral("VarArrayCreate([1, 2, 0, 3], varVariant)")).isArray());
    QString err;
    // A size this large is rejected with "Out of memory" as a script error; SetLength on a string
    // to the largest 32-bit length is reported the same way.
    eval(QStringLiteral("VarArrayCreate([0, 100000000], varVariant)"), &err);
    EXPECT_EQ(err.toStdString(), "Out of memory");
    TfsScript t;
    EXPECT_FALSE(run(t, QStringLiteral("var s: String;\nbegin SetLength(s, 2147483647); end."), &err));
    EXPECT_EQ(err.toStdString(), "Out of memory");
}

TEST_F(Library, FormatMaskText)
{
    // The six digits fill the two groups of '0' placeholders, with the literal '-' between them:
    // "123-456".
    EXPECT_TRUE(eval(QStringLiteral("FormatMaskText('000-000;0;_', '123456')")).sameAs(str("123-456")));
}

// Round rounds halves to the even neighbour (2.5 gives 2, 3.5 gives 4, -2.5 gives -2) and returns
// a 64-bit value when needed. Trunc cuts toward zero, Int keeps a float result (3.0), and Frac
// keeps the fraction.
TEST_F(Library, Mathematics)
{
    checkCases({
        {"Round(2.5)", Variant(2), Variant(2)},
        {"Round(3.5)", Variant(4), Variant(4)},
        {"Round(-2.5)", Variant(-2), Variant(-2)},
        {"Round(2.51)", Variant(3), Variant(3)},
        {"Round(5000000000.4)", Variant(qint64(5000000000)), Variant(qint64(5000000000))},
        {"Trunc(-2.7)", Variant(-2), Variant(-2)},
        {"Trunc(2.7)", Variant(2), Variant(2)},
        {"Int(3.7)", Variant(3.0), Variant(3.0)},
        {"Int(-3.7)", Variant(-3.0), Variant(-3.0)},
        {"Frac(2.25)", Variant(0.25), Variant(0.25)},
        {"Abs(-5)", Variant(5), Variant(5)},
        {"Abs(-2.5)", Variant(2.5), Variant(2.5)},
        {"Sqrt(16)", Variant(4.0), Variant(4.0)},
        {"Exp(0)", Variant(1.0), Variant(1.0)},
        {"Ln(1)", Variant(0.0), Variant(0.0)},
        {"Sin(0) + Cos(0)", Variant(1.0), Variant(1.0)},
        {"Round(ArcTan(1) * 4 * 1000)", Variant(3142), Variant(3142)},
        {"Round(Pi * 100)", Variant(314), Variant(314)},
        {"Round(Tan(0))", Variant(0), Variant(0)},
    });
}

// Copy clamps its range: a start of 0 reads from the first character ("He"), a count past the end
// stops at the end ("lo"), and a start past the end or a negative count gives "". Pos returns 0
// when nothing is found, including for an empty pattern. Length counts characters, so 'Привет' is
// 6. Chr and Ord use character codes, with 1046 giving 'Ж'.
TEST_F(Library, StringFunctions)
{
    checkCases({
        {"Copy('Hello', 2, 3)", str("ell"), str("ell")},
        {"Copy('Hello', 0, 2)", str("He"), str("He")},
        {"Copy('Hello', 4, 100)", str("lo"), str("lo")},
        {"Copy('Hello', 10, 2)", str(""), str("")},
        {"Copy('Hello', 2, -1)", str(""), str("")},
        {"Pos('l', 'Hello')", Variant(3), Variant(3)},
        {"Pos('z', 'Hello')", Variant(0), Variant(0)},
        {"Pos('', 'Hello')", Variant(0), Variant(0)},
        {"Length('Привет')", Variant(6), Variant(6)},
        {"Length('')", Variant(0), Variant(0)},
        {"Uppercase('привет, World')", str("ПРИВЕТ, WORLD"), str("ПРИВЕТ, WORLD")},
        {"Lowercase('ПРИВЕТ, World')", str("привет, world"), str("привет, world")},
        {"Trim(#9 + '  x y ' + #13#10)", str("x y"), str("x y")},
        {"NameCase('иВАН пЕТРОВИЧ sMITH')", str("Иван Петрович Smith"), str("Иван Петрович Smith")},
        {"CompareText('abc', 'ABC')", Variant(0), Variant(0)},
        {"CompareText('abc', 'abd') < 0", Variant(true), Variant(true)},
        {"CompareText('b', 'A') > 0", Variant(true), Variant(true)},
        {"Chr(65) + Chr(1046)", str("AЖ"), str("AЖ")},
        {"Ord('A')", Variant(65), Variant(65)},
        {"Ord('Ж')", Variant(1046), Variant(1046)},
        // Quote literals: one quote, nothing, one quote make a text of two quotes.
        {"'''' + '' + ''''", str("''"), str("''")},
        {"Length('''' + '' + '''')", Variant(2), Variant(2)},
        {"'It''s'", str("It's"), str("It's")},
    });
}

// Procedures with var parameters must write their results back to the script's variables.
// Delete(s, 2, 2) on 'Hello' removes "el" giving "Hlo". Insert('XY', t, 3) gives "HeXYllo".
// DeleteStr(u, 5, 10) leaves "abcd", and Insert at 99 appends. Inc takes i from 5 to 6, then to
// 16. Dec takes j from 5 to 4, then to 1.
TEST_F(Library, VarParametersWriteBack)
{
    TfsScript s;
    QString err;
    ASSERT_TRUE(run(s, QStringLiteral(
                           "var s, t, u: String; y, m, d, h, n, sec, ms: Word; i, j: Integer; a: Variant; found: Boolean;\n"
                           "begin\n"
                           "  s := 'Hello'; Delete(s, 2, 2);\n"
                           "  t := 'Hello'; Insert('XY', t, 3);\n"
                           "  u := 'abcdef'; DeleteStr(u, 5, 10); Insert('!', u, 99);\n"
                           "  DecodeDate(EncodeDate(2024, 2, 29), y, m, d);\n"
                           "  DecodeTime(EncodeTime(23, 59, 58, 999), h, n, sec, ms);\n"
                           "  i := 5; Inc(i); Inc(i, 10); j := 5; Dec(j); Dec(j, 3);\n"
                           "end."),
                    &err))
        << err.toStdString();
    const struct {
        const char *name;
        Variant value;
    } expected[] = {
        {"s", str("Hlo")}, {"t", str("HeXYllo")}, {"u", str("abcd!")}, {"y", Variant(2024)},
        {"m", Variant(2)}, {"d", Variant(29)}, {"h", Variant(23)}, {"n", Variant(59)},
        {"sec", Variant(58)}, {"ms", Variant(999)}, {"i", Variant(16)}, {"j", Variant(1)},
    };
    for (const auto &e : expected) {
        const Variant got = s.Variables(QString::fromLatin1(e.name));
        // var::equals is used here since y, m and the others are Word variables compared with
        // plain integer Variants.
        EXPECT_TRUE(var::equals(got, e.value)) << e.name << " = " << text(got);
    }
}

// VarArrayCreate bounds passed from the host. A varInteger array reads as 0 before any write.
// SetLength(a, 2) drops elements and SetLength(a, 6) grows the array again. SetLength on a string
// cuts 'abcdef' to "abc".
TEST_F(Library, ArraysAndSetLength)
{
    TfsScript s;
    QString err;
    // Bounds from the host (see ArrayLiteralArguments for the literal form).
    s.AddRTTI();
    // Host arrays of bounds: one pair [0, 4] for one dimension, and two pairs [1, 2] and [0, 3]
    // for two dimensions.
    s.AddVariable(QStringLiteral("b04"), QStringLiteral("Variant"), Variant::arrayOf({Variant(0), Variant(4)}));
    s.AddVariable(QStringLiteral("b1203"), QStringLiteral("Variant"),
                  Variant::arrayOf({Variant(1), Variant(2), Variant(0), Variant(3)}));
    ASSERT_TRUE(run(s, QStringLiteral(
                           "var a, b: Variant; s: String; n1, n2, n3, first: Integer; bt, at: Integer;\n"
                           "begin\n"
                           "  a := VarArrayCreate(b04, varInteger);\n"
                           "  n1 := Length(a); first := a[0];\n"
                           "  a[4] := 7; SetLength(a, 2); n2 := Length(a);\n"
                           "  SetLength(a, 6); n3 := Length(a);\n"
                           "  s := 'abcdef'; SetLength(s, 3);\n"
                           "  b := VarArrayCreate(b1203, varVariant);\n"
                           "  bt := VarType(b); at := VarType(a[0]);\n"
                           "end."),
                    &err))
        << err.toStdString();
    EXPECT_TRUE(s.Variables(QStringLiteral("n1")).sameAs(Variant(5)));
    EXPECT_TRUE(s.Variables(QStringLiteral("first")).sameAs(Variant(0)));
    EXPECT_TRUE(s.Variables(QStringLiteral("n2")).sameAs(Variant(2)));
    EXPECT_TRUE(s.Variables(QStringLiteral("n3")).sameAs(Variant(6)));
    EXPECT_TRUE(s.Variables(QStringLiteral("s")).sameAs(str("abc")));
    // 8192 is the varArray value (see its use in OtherFunctions), added to the element type code
    // of the varVariant array.
    EXPECT_TRUE(s.Variables(QStringLiteral("bt")).sameAs(Variant(8192 + 12)));
    // 3 is the VarType of an integer, as VarType(1) shows in OtherFunctions.
    EXPECT_TRUE(s.Variables(QStringLiteral("at")).sameAs(Variant(3)));
    const Variant b = s.Variables(QStringLiteral("b"));
    ASSERT_TRUE(b.isArray());
    EXPECT_EQ(b.dimCount(), 2);
    // The second dimension comes from the second pair [0, 3], so its upper bound is 3.
    EXPECT_EQ(b.bound(2).high, 3);

    TfsScript t;
    t.AddRTTI();
    t.AddVariable(QStringLiteral("b012"), QStringLiteral("Variant"), Variant::arrayOf({Variant(0), Variant(1), Variant(2)}));
    EXPECT_FALSE(run(t, QStringLiteral("var v: Variant;\nbegin v := VarArrayCreate(b012, varVariant); end."), &err));
    // Three bounds cannot form pairs, so VarArrayCreate stops the script with this message.
    EXPECT_EQ(err.toStdString(), "Invalid variant array bounds");
}

// DayOfWeek counts Sunday as 1: 22 December 2024 gives 1 and 25 December gives 4. Day 0.0 is 30
// December 1899, and noon is 0.5. ValidDate follows the current date format, so '12/25/2024' is
// valid only under US and '25.12.2024' only under Russian. Date has no time part, so Frac(Date) is
// 0.
TEST_F(Library, DatesAndValidation)
{
    FormatSettings::setCurrent(FormatSettings::russian());
    checkCases({
        {"DayOfWeek(EncodeDate(2024, 12, 22))", Variant(1), Variant(1)},
        {"DayOfWeek(EncodeDate(2024, 12, 25))", Variant(4), Variant(4)},
        {"IsLeapYear(1900)", Variant(false), Variant(false)},
        {"IsLeapYear(2000)", Variant(true), Variant(true)},
        {"DaysInMonth(2024, 2)", Variant(29), Variant(29)},
        {"DaysInMonth(2023, 2)", Variant(28), Variant(28)},
        {"EncodeDate(1899, 12, 30)", Variant::fromDateTime(0.0), Variant::fromDateTime(0.0)},
        {"EncodeTime(12, 0, 0, 0)", Variant::fromDateTime(0.5), Variant::fromDateTime(0.5)},
        {"ValidInt('12')", Variant(true), Variant(true)},
        {"ValidInt('1.5')", Variant(false), Variant(false)},
        {"ValidFloat('1.5')", Variant(true), Variant(true)},
        {"ValidFloat('x')", Variant(false), Variant(false)},
        {"ValidDate('31.02.2024')", Variant(false), Variant(false)},
        {"ValidDate('12/25/2024')", Variant(true), Variant(false)},
        {"ValidDate('25.12.2024')", Variant(false), Variant(true)},
        {"Frac(Date)", Variant(0.0), Variant(0.0)},
        {"(Time >= 0) and (Time < 1)", Variant(true), Variant(true)},
        {"Now - Date < 1", Variant(true), Variant(true)},
    });
}

// Date-time results are varDate: they print as dates and still count as day numbers.
TEST_F(Library, DateResultsAreDateVariants)
{
    // VarType 7 marks a date and 5 a float. Adding an integer to a date keeps it a date, while the
    // difference of two dates or multiplying by 1 gives a plain float. Dates still act as day
    // numbers: 2014-06-18 is day 41808, and Int drops the 13:00 part. As text, dates follow the
    // current settings, and %.2f prints a time as its fraction of a day (0.50).
    checkCases({
        {"VarType(Date)", Variant(7), Variant(7)},
        {"VarType(Time)", Variant(7), Variant(7)},
        {"VarType(Now)", Variant(7), Variant(7)},
        {"VarType(EncodeDate(2014, 6, 18))", Variant(7), Variant(7)},
        {"VarType(EncodeTime(13, 51, 41, 0))", Variant(7), Variant(7)},
        {"VarType(StrToDateTime(DateTimeToStr(EncodeDate(2014, 6, 18))))", Variant(7), Variant(7)},
        {"VarType(Date + 1)", Variant(7), Variant(7)},
        {"VarType(Now - Date)", Variant(5), Variant(5)},
        {"VarType(Date * 1)", Variant(5), Variant(5)},
        {"Date + 1 - Date = 1", Variant(true), Variant(true)},
        {"Date + 1 > Date", Variant(true), Variant(true)},
        {"Trunc(Now) = Date", Variant(true), Variant(true)},
        {"Int(EncodeDate(2014, 6, 18) + EncodeTime(13, 0, 0, 0))", Variant(41808.0), Variant(41808.0)},
        {"FormatDateTime('dd.mm.yyyy', Date + 1) = FormatDateTime('dd.mm.yyyy', Trunc(Date) + 1)", Variant(true),
         Variant(true)},
        {"FormatDateTime('dd.mm.yyyy', EncodeDate(2014, 6, 18) + 1)", str("19.06.2014"), str("19.06.2014")},
        {"DayOfWeek(EncodeDate(2014, 6, 18) + 4)", Variant(1), Variant(1)},
        {"VarToStr(EncodeDate(2014, 6, 18))", str("6/18/2014"), str("18.06.2014")},
        {"VarToStr(EncodeTime(13, 51, 41, 0))", str("1:51:41 PM"), str("13:51:41")},
        {"VarToStr(EncodeDate(2014, 6, 18) + EncodeTime(13, 51, 41, 0))", str("6/18/2014 1:51:41 PM"),
         str("18.06.2014 13:51:41")},
        {"Format('%s|%.2f', [EncodeDate(2014, 6, 18), EncodeTime(12, 0, 0, 0)])", str("6/18/2014|0.50"),
         str("18.06.2014|0,50")},
    });
}

// Under Russian settings, assigning a date to a String variable gives the same text as VarToStr.
TEST_F(Library, DatesJoinTextsAsDates)
{
    FormatSettings::setCurrent(FormatSettings::russian());
    TfsScript s;
    QString err;
    ASSERT_TRUE(run(s, QStringLiteral("var d: Variant; s, t: String;\nbegin\n"
                                      "  d := EncodeDate(2014, 6, 18) + EncodeTime(13, 51, 41, 0);\n"
                                      "  s := 'at ' + VarToStr(d);\n"
                                      "  t := d;\nend."),
                    &err))
        << err.toStdString();
    EXPECT_EQ(s.Variables(QStringLiteral("s")).toText(), "at 18.06.2014 13:51:41");
    EXPECT_EQ(s.Variables(QStringLiteral("t")).toText(), "18.06.2014 13:51:41");

    // The concatenation operator turns the date into text.
    TfsScript b;
    // A second syntax given by SyntaxType, whose '&' operator joins text; the date on its right
    // side turns into its Russian date text.
    b.SyntaxType = QStringLiteral("VozurOvuzur");
    ASSERT_TRUE(run(b, QStringLiteral("dim d\ndim s\nd = EncodeDate(2014, 6, 18)\ns = \"on \" & d"), &err))
        << err.toStdString();
    EXPECT_EQ(b.Variables(QStringLiteral("s")).toText(), "on 18.06.2014");
}

// ExtractFilePath keeps the trailing separator for both '\' and '/', and gives "" when there is
// none. VarType results and the var constants are compared as plain numbers.
TEST_F(Library, OtherFunctions)
{
    checkCases({
        {"ExtractFilePath('C:\\dir\\file.txt')", str("C:\\dir\\"), str("C:\\dir\\")},
        {"ExtractFilePath('/tmp/a/b.fr3')", str("/tmp/a/"), str("/tmp/a/")},
        {"ExtractFilePath('b.fr3')", str(""), str("")},
        {"VarType(1)", Variant(3), Variant(3)},
        {"VarType(1.5)", Variant(5), Variant(5)},
        {"VarType(True)", Variant(11), Variant(11)},
        {"VarType(Null)", Variant(1), Variant(1)},
        {"VarType('s') = varString", Variant(true), Variant(true)},
        {"varByRef + varArray + varTypeMask + varStrArg + varAny", Variant(16384 + 8192 + 4095 + 72 + 257),
         Variant(16384 + 8192 + 4095 + 72 + 257)},
        {"(Random >= 0) and (Random < 1)", Variant(true), Variant(true)},
    });
    QString err;
    // Only the presence of the "not available on this platform" text is checked, not the whole
    // message.
    eval(QStringLiteral("CreateOleObject('Excel.Application')"), &err);
    EXPECT_NE(err.indexOf(QStringLiteral("not available on this platform")), -1) << err.toStdString();
}

// RaiseException inside try..except is caught by the script, where ExceptionMessage and
// ExceptionClassName report the text and "Exception".
TEST_F(Library, RaiseExceptionIsCaughtByScripts)
{
    TfsScript s;
    QString err;
    ASSERT_TRUE(run(s, QStringLiteral("var m, c: String;\nbegin\n  try\n    RaiseException('Нет данных');\n"
                                      "  except\n    m := ExceptionMessage; c := ExceptionClassName;\n  end;\nend."),
                    &err))
        << err.toStdString();
    EXPECT_TRUE(s.Variables(QStringLiteral("m")).sameAs(str("Нет данных")));
    EXPECT_TRUE(s.Variables(QStringLiteral("c")).sameAs(str("Exception")));

    TfsScript t;
    // With no except block, the raised text reaches the host as the run error message.
    EXPECT_FALSE(run(t, QStringLiteral("begin RaiseException('stop here'); end."), &err));
    EXPECT_EQ(err.toStdString(), "stop here");
}

TEST_F(Library, ShowMessageGoesToTheSink)
{
    // Collects every text passed to ShowMessage instead of displaying it.
    struct Sink : TfsMessageSink {
        QStringList texts;
        void ShowMessage(const QString &text) override { texts << text; }
    } sink;
    // The sink is process-wide, so the previous one is kept and put back below.
    TfsMessageSink *saved = fsMessageSink();
    fsSetMessageSink(&sink);
    TfsScript s;
    QString err;
    const bool ok = run(s, QStringLiteral("begin ShowMessage('один'); ShowMessage(2); ShowMessage(Null); end."), &err);
    // Restored before the assertions: a failing ASSERT would return early and leave the sink
    // pointing at this local, which goes out of scope.
    fsSetMessageSink(saved);
    ASSERT_TRUE(ok) << err.toStdString();
    // Non-string arguments turn into text, and Null becomes an empty string.
    EXPECT_EQ(sink.texts, (QStringList{QStringLiteral("один"), QStringLiteral("2"), QString()}));
}

// Type names are looked up among all symbols, so "int" resolves through the function Int and its
// Integer result. A variable that is declared but never assigned reads as 0.
TEST_F(Library, TypeNamesResolveThroughSymbols)
{
    // "int" finds the function Int (result Integer): the variables are integers.
    TfsScript s;
    QString err;
    ASSERT_TRUE(run(s, QStringLiteral("var a, b: int; c: Integer;\nbegin\n  c := a;\n  b := 5;\nend."), &err))
        << err.toStdString();
    EXPECT_TRUE(s.Variables(QStringLiteral("a")).sameAs(Variant(0)));
    EXPECT_TRUE(s.Variables(QStringLiteral("b")).sameAs(Variant(5)));

    TfsScript t;
    // An unknown type stops compilation with its position and the name.
    EXPECT_FALSE(run(t, QStringLiteral("var a: Foo;\nbegin\nend."), &err));
    EXPECT_EQ(err.toStdString(), "1:11: Unknown type: 'Foo'");
}

TEST_F(Library, DeclarationsAreRegisteredAsWritten)
{
    // Each registered function keeps the declaration text exactly as given, including a trailing
    // ';' where one was written, together with its category.
    TfsScript s;
    s.AddRTTI();
    const struct {
        const char *name;
        const char *syntax;
        const char *category;
    } cases[] = {
        {"BoolToStr", "function BoolToStr(B: Boolean): string;", "ctConv"},
        {"Format", "function Format(Fmt: String; Args: array): String", "ctFormat"},
        {"DecodeTime", "procedure DecodeTime(Time: TDateTime; var Hour, Min, Sec, MSec: Word)", "ctDate"},
        {"SetLength", "procedure SetLength(var S: Variant; L: Integer)", "ctString"},
        {"Int", "function Int(e: Extended): Integer", "ctMath"},
        {"Inc", "procedure Inc(var i: Integer; incr: Integer = 1)", "ctOther"},
    };
    for (const auto &c : cases) {
        auto *m = dynamic_cast<TfsMethodHelper *>(s.Find(QString::fromLatin1(c.name)));
        ASSERT_NE(m, nullptr) << c.name;
        EXPECT_EQ(m->Syntax.toStdString(), c.syntax);
        EXPECT_EQ(m->Category.toStdString(), c.category);
    }
    // Inc's declaration gives two parameters: the first is var, the second has a default, so only
    // one is required.
    auto *inc = dynamic_cast<TfsMethodHelper *>(s.Find(QStringLiteral("Inc")));
    ASSERT_EQ(inc->Count(), 2);
    EXPECT_TRUE(inc->Params(0)->IsVarParam);
    EXPECT_TRUE(inc->Params(1)->IsOptional);
    EXPECT_EQ(inc->RequiredCount(), 1);
    // TDateTime is registered as a type whose value type is fvtFloat, and nil is a variable
    // holding 0.
    auto *dt = dynamic_cast<TfsTypeVariable *>(s.Find(QStringLiteral("TDateTime")));
    ASSERT_NE(dt, nullptr);
    EXPECT_EQ(dt->Typ, fvtFloat);
    EXPECT_TRUE(s.Variables(QStringLiteral("nil")).sameAs(Variant(0)));
}

// Every registered function and method, given values of every kind (and no object or the
// wrong one), either answers or raises a script error; none crashes.
TEST_F(Library, BadArgumentsRaiseErrors)
{
    TfsScript s;
    s.AddRTTI();
    // The list is created only when TList is registered; otherwise every call gets a null
    // instance.
    Object *const list = s.FindClass(QStringLiteral("TList")) ? new TList : nullptr;
    // Inputs of every kind: Null, an empty Variant, normal and empty strings, extreme and negative
    // numbers, the largest 32-bit integer, a boolean, a bounds array, a null object and a live
    // object.
    const Variant values[] = {
        Variant::null(), Variant(), Variant(QStringLiteral("abc")), Variant(QString()), Variant(1e308),
        Variant(-1e308), Variant(-1), Variant(2147483647), Variant(true),
        Variant::arrayOf({Variant(0), Variant(2147483647)}), Variant::fromObject(nullptr), Variant::fromObject(list),
    };
    // Collects global functions and the methods of every registered class.
    std::vector<TfsMethodHelper *> methods;
    for (int i = 0; i < s.Count(); ++i) {
        if (auto *m = dynamic_cast<TfsMethodHelper *>(s.GetItem(i)))
            methods.push_back(m);
        if (auto *c = dynamic_cast<TfsClassVariable *>(s.GetItem(i)))
            for (int k = 0; k < c->MembersCount(); ++k)
                if (auto *m = dynamic_cast<TfsMethodHelper *>(c->GetMembers(k)))
                    methods.push_back(m);
    }
    // Guards against the loop finding almost nothing, which would let the test pass without
    // checking the library.
    ASSERT_GT(methods.size(), size_t(60));
    // The TObject Free method is used below to release whatever constructors return.
    auto *freeMethod = dynamic_cast<TfsMethodHelper *>(s.FindClass(QStringLiteral("TObject"))->Find(QStringLiteral("Free")));
    ASSERT_NE(freeMethod, nullptr);
    for (TfsMethodHelper *m : methods) {
        // Free would release the list the other calls use.
        if (!m->OnCall || m->UpperName() == QLatin1String("FREE"))
            continue;
        // Constructors of file streams would create files named after the values.
        if (m->Typ == fvtConstructor && m->Count() > 0)
            continue;
        // Each method is called with each value, once with no instance and once with the list.
        for (const Variant &v : values) {
            for (Object *inst : {static_cast<Object *>(nullptr), list}) {
                // Every parameter gets the same value, one per declared parameter.
                QVector<Variant> params(m->Count(), v);
                // Methods with IndexMethod set receive one more value after the declared ones.
                if (m->IndexMethod)
                    params.append(v);
                try {
                    const Variant r = m->OnCall(inst, m->ClassRef, m->UpperName(), params);
                    // A successful constructor returns a new object, which is freed at once so
                    // objects do not pile up over the loop.
                    if (m->Typ == fvtConstructor) {
                        QVector<Variant> none;
                        freeMethod->OnCall(r.toObject(), nullptr, QStringLiteral("FREE"), none);
                    }
                } catch (const Error &) {
                }
            }
        }
    }
    // Deleting nullptr is allowed, so this also covers the case where TList was not registered.
    delete list;
}

// Evaluate on a script with no registrations still finds library functions, while host variables
// stay visible: k = 6 makes "IntToStr(k * 7)" give "42".
TEST_F(Library, EvaluateLendsTheLibraryToScriptsWithoutIt)
{
    // The host's own variables, but no registrations anywhere up the chain.
    TfsScript bare;
    bare.SetVariables(QStringLiteral("k"), Variant(6));
    EXPECT_EQ(text(bare.Evaluate(QStringLiteral("IntToStr(k * 7)"))), text(Variant(QStringLiteral("42"))));
    // The flag stays false because this evaluation raised no error.
    EXPECT_FALSE(bare.EvaluteRiseError);

    // In a running procedure the chain already has the library: a local named like a library
    // function is what the expression sees.
    TfsScript s;
    s.AddRTTI();
    s.AddMethod(QStringLiteral("function Calc(e: String): Variant"),
                [&s](Object *, const ClassInfo *, const QString &, QVector<Variant> &p) { return s.Evaluate(p[0].toString()); });
    QString err;
    // Inside P the local Date holds 5 and hides the library function Date, so 'Date * 2' gives 10.
    ASSERT_TRUE(run(s, QStringLiteral("var r: Variant;\n"
                                      "procedure P; var Date: Integer; begin Date := 5; r := Calc('Date * 2'); end;\n"
                                      "begin P; end."), &err))
        << err.toStdString();
    EXPECT_EQ(text(s.Variables(QStringLiteral("r"))), text(Variant(10)));
}
