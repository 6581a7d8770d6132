/*
 * Tests the command-line parser directly and the built program as a child process through
 * runTarnwell. Most tests are tables of anonymous-struct rows looped under SCOPED_TRACE, so a
 * failure names the arguments. Process tests give each case its own temporary Home and check exit
 * code, stdout, stderr and the files left behind. Help must exit 0 with usage on stdout; bad
 * arguments and failed start-up must exit 1 with text on stderr.
 */
#include "apptestutil.h"
#include "tarnwellrun.h"

#include "app/commandline.h"
#include "support/testsupport.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace tw::app;
using namespace tw::app::test;

// Accepted lists take home from "--home VALUE" or "--home=VALUE" and the verb from the first
// positional. Rejected: a missing or empty home value, an unknown option or verb, a second
// positional, or an option after the verb. The last row shows prepare accepting further arguments
// of its own, "-o" included.
TEST(CommandLineParse, HomeAndVerbs)
{
    // home and verb are compared only when ok holds, and empty literals stand for empty QStrings.
    const struct {
        QStringList args;
        bool ok;
        const char *home;
        const char *verb;
    } cases[] = {
        {{}, true, "", ""},
        {{"check"}, true, "", "check"},
        {{"--home", "/opt/t", "check"}, true, "/opt/t", "check"},
        {{"--home=/opt/t"}, true, "/opt/t", ""},
        {{"--home"}, false, "", ""},
        {{"--home", ""}, false, "", ""},
        {{"--verbose"}, false, "", ""},
        {{"frobnicate"}, false, "", ""},
        {{"check", "extra"}, false, "", ""},
        {{"check", "--home", "/x"}, false, "", ""},
        {{"--home", "/x", "prepare", "t.fr3", "-o", "t.fp3"}, true, "/x", "prepare"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        QString why;
        const auto cl = parseCommandLine(c.args, &why);
        // ASSERT leaves the whole test, so rows after a wrong accept or reject are not run.
        ASSERT_EQ(cl.has_value(), c.ok);
        if (cl) {
            EXPECT_EQ(cl->home, QString::fromUtf8(c.home));
            EXPECT_EQ(cl->verb, QString::fromUtf8(c.verb));
        } else {
            // A rejection must fill the out-parameter with a reason.
            EXPECT_FALSE(why.isEmpty());
        }
    }
}

// Help is an answer, not an error: the usage (of the verb named) on stdout, exit 0, and
// nothing run, not even start-up.
TEST(TarnwellHelp, PrintsTheUsageOnStdoutAndExitsZero)
{
    // A null notShown marks the general help rows, where every verb's usage may appear.
    const struct {
        QStringList args;
        const char *shows;    // a line only that usage has
        const char *notShown; // a line of another verb's usage
    } cases[] = {
        {{"--help"}, "  template FILE", nullptr},
        {{"-h"}, "  export --query", nullptr},
        {{"--home", "/nonexistent", "--help"}, "  prepare TEMPLATE", nullptr},
        {{"export", "--help"}, "  export --query", "  prepare TEMPLATE"},
        {{"export", "--query", "bills", "-h"}, "  export --query", "  script FILE"},
        {{"prepare", "-h"}, "  prepare TEMPLATE", "  export --query"},
        {{"script", "--help"}, "  script --il FILE", "  template FILE"},
        {{"template", "--help"}, "  template FILE", "  check "},
        {{"check", "--help"}, "  check ", "  template FILE"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const TarnwellRun r = runTarnwell(c.args);
        // The row with "--home /nonexistent" still exits 0 with empty stderr, so help is answered
        // before the home is used.
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err, QString());
        EXPECT_TRUE(r.out.startsWith(QStringLiteral("usage: tarnwell"))) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QString::fromUtf8(c.shows))) << r.out.toStdString();
        // Only per-verb rows check a line of another verb, which proves the usage printed is that
        // verb's alone.
        if (c.notShown)
            EXPECT_FALSE(r.out.contains(QString::fromUtf8(c.notShown))) << r.out.toStdString();
    }
}

// Each row reaches one step further into start-up before failing. The expected stderr is one line,
// and "{home}" in it stands for the home path.
TEST(TarnwellCheck, FatalStartUpPrintsTheBoxLineAndExitsOne)
{
    const struct {
        const char *name;
        bool logsDir;
        const char *ini;
        const char *line;
    } cases[] = {
        {"first start", false, nullptr,
         "Ошибка!: Некорректно определена переменная для параметра 'Тип' (MSSQL или Oracle)\n"},
        {"settings missing", true, nullptr,
         "Ошибка!: Не найден или нет доступа к файлу настроек (Tarnwell.ini)\n"},
        {"output dir missing", true, "[Настройки]\nТип=sqlite\nКаталогЗапросов=\n",
         "Ошибка!: Не определен параметр 'КаталогОтчетов'\n"},
        {"database file missing", true,
         "[Настройки]\nТип=sqlite\nКаталогЗапросов=\nКаталогОтчетов=/\nБД=none.db\n",
         "Ошибка!: Невозможно подключиться к БД :  Database file not found: {home}none.db\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh home per row, so one row's logs or settings file cannot reach the next.
        Home home;
        // "first start" leaves logs/ uncreated, yet one error log is still expected below.
        if (c.logsDir)
            home.mkdir(QStringLiteral("logs"));
        if (c.ini)
            tw::test::writeBytes(home.file(QStringLiteral("Tarnwell.ini")), c.ini);
        const TarnwellRun r = runTarnwell({QStringLiteral("--home"), home.path(), QStringLiteral("check")});
        EXPECT_EQ(r.exitCode, 1);
        // Home::path ends with '/', so "{home}none.db" becomes e.g. "/tmp/abc/none.db".
        const QString line = QString::fromUtf8(c.line).replace(QStringLiteral("{home}"), home.path());
        EXPECT_EQ(r.err, line);
        EXPECT_TRUE(r.out.isEmpty());
        // The error log of today got its line.
        const QStringList logs = QDir(home.logsDir()).entryList({QStringLiteral("Tarnwell_*.error.txt")});
        // Exactly one error log, even where the test made no logs/ directory.
        ASSERT_EQ(logs.size(), 1);
        const QString text = QString::fromUtf8(tw::test::readBytes(home.logsDir() + QLatin1Char('/') + logs[0]));
        // The log line is the stderr line minus its 9-character prefix and trailing "\n", ended
        // with CRLF instead.
        EXPECT_TRUE(text.endsWith(line.mid(9).chopped(1) + QStringLiteral("\r\n")))
            << text.toStdString();
    }
}

// The settings file is written with LF line ends, so finding "\r\nЛогин=demo\r\n" afterwards
// proves the program rewrote it.
TEST(TarnwellCheck, SqliteStartUpSucceedsAndWritesTheLoginBack)
{
    Home home;
    home.mkdir(QStringLiteral("out"));
    tw::test::writeBytes(home.file(QStringLiteral("Tarnwell.ini")),
                         "[Настройки]\nТип=sqlite\nКаталогЗапросов=\nКаталогОтчетов=" + home.path().toUtf8()
                             + "out/\nБД=demo.db\nЛогин=demo\n");
    tw::test::writeBytes(home.file(QStringLiteral("demo.db")), QByteArray());
    const TarnwellRun r = runTarnwell({QStringLiteral("--home"), home.path(), QStringLiteral("check")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, QString());
    EXPECT_TRUE(QFileInfo(home.logsDir()).isDir());
    EXPECT_TRUE(QString::fromUtf8(tw::test::readBytes(home.file(QStringLiteral("Tarnwell.ini"))))
                    .contains(QStringLiteral("\r\nЛогин=demo\r\n")));
}

// Unknown verb, --home with no value, and an unknown option before a verb. Unlike help, each puts
// usage on stderr and exits 1.
TEST(TarnwellCheck, BadCommandLinePrintsUsage)
{
    for (const QStringList &args : {QStringList{QStringLiteral("frobnicate")}, QStringList{QStringLiteral("--home")},
                                    QStringList{QStringLiteral("-x"), QStringLiteral("check")}}) {
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        const TarnwellRun r = runTarnwell(args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains(QStringLiteral("usage: tarnwell"))) << r.err.toStdString();
    }
}
