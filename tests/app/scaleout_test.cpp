// Export runs spread over worker processes and shards, killed and resumed: every row's
// package is the one a plain run writes, exactly once, and the run log keeps the query's order.
#include "apptestutil.h"
#include "exporttestutil.h"
#include "tarnwellrun.h"

#include "app/journal.h"
#include "app/modelreport.h"
#include "support/testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <gtest/gtest.h>
#include <signal.h>

using namespace tw;
using namespace tw::app;
using namespace tw::app::test;

namespace {

// A run log's package lines: the row's columns and the file, in the log's order.
struct LoggedPackage {
    QString row;
    QString file;
};

QVector<LoggedPackage> loggedPackages(const QString &runLog)
{
    static const QRegularExpression line(QStringLiteral("Выгрузили:  (.*); в файл=\"(.*)\"$"));
    QVector<LoggedPackage> out;
    const QString text = QString::fromUtf8(tw::test::readBytes(runLog));
    for (const QString &l : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        const auto m = line.match(l);
        if (m.hasMatch())
            out.append({m.captured(1), m.captured(2)});
    }
    return out;
}

// The ids of the processes whose parent is `parent`.
QVector<qint64> childrenOf(qint64 parent)
{
    QVector<qint64> children;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok)
            continue;
        const QByteArray stat = tw::test::readBytes(QStringLiteral("/proc/%1/stat").arg(pid));
        // "pid (name) state ppid ...": the name may hold blanks, so read after its ')'.
        const QList<QByteArray> f = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (f.size() > 1 && f[1].toLongLong() == parent)
            children << pid;
    }
    return children;
}

char processState(qint64 pid)
{
    const QByteArray stat = tw::test::readBytes(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype at = stat.lastIndexOf(')');
    return at < 0 || at + 2 >= stat.size() ? '?' : stat[at + 2];
}

bool processGone(qint64 pid)
{
    // A zombie of a child nobody waits for is gone for what it can do.
    return !QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)) || processState(pid) == 'Z';
}

bool waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QThread::msleep(2);
    }
    return true;
}

// A home with the bundled demo's queries, templates and database, its settings written with
// absolute paths so runs work from any directory.
class DemoHome {
public:
    bool make()
    {
        const QString demo = tw::test::sourceDir() + QStringLiteral("/demo/");
        home.mkdir(QStringLiteral("queries"));
        home.mkdir(QStringLiteral("templates"));
        home.mkdir(QStringLiteral("output"));
        for (const char *f : {"queries/bills.sql", "templates/bill.fr3", "templates/act.fr3"})
            if (!QFile::copy(demo + QLatin1String(f), home.file(QLatin1String(f))))
                return false;
        const TarnwellRun db = runProgram(
            QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("sqlite3 \"$0\" < \"$1\""), home.file(QStringLiteral("demo.db")),
                                   demo + QStringLiteral("demo.sql")});
        if (db.exitCode != 0)
            return false;
        const QString ini = QStringLiteral("[Настройки]\nТип=sqlite\nБД=demo.db\nКаталогЗапросов=") + home.file(QStringLiteral("queries/"))
                            + QStringLiteral("\nКаталогОтчетов=") + home.file(QStringLiteral("output/"))
                            + QStringLiteral("\n[Отчеты]\nbill=") + home.file(QStringLiteral("templates/bill.fr3"))
                            + QStringLiteral("\nact=") + home.file(QStringLiteral("templates/act.fr3")) + QLatin1Char('\n');
        tw::test::writeBytes(home.file(QStringLiteral("Tarnwell.ini")), ini.toUtf8());
        return true;
    }

    TarnwellRun run(const QStringList &extra) const
    {
        return runProgram(QStringLiteral(TARNWELL_EXE),
                          QStringList{QStringLiteral("--home"), home.path(), QStringLiteral("export"), QStringLiteral("--query"),
                                      QStringLiteral("bills"), QStringLiteral("--from"), QStringLiteral("2014-01-01"),
                                      QStringLiteral("--to"), QStringLiteral("2014-01-31")}
                              + extra,
                          60000);
    }

    void clear() const
    {
        for (const QString &dir : {home.file(QStringLiteral("output")), home.logsDir()}) {
            QDir d(dir);
            for (const QString &f : d.entryList(QDir::Files | QDir::Hidden))
                d.remove(f);
        }
    }

    // Row -> package bytes, for the packages of a run log; the log's rows in order.
    QMap<QString, QByteArray> packages(const QString &runLog, QStringList *rows) const
    {
        QMap<QString, QByteArray> out;
        for (const LoggedPackage &p : loggedPackages(runLog)) {
            EXPECT_FALSE(out.contains(p.row)) << "twice: " << p.row.toStdString();
            out.insert(p.row, tw::test::readBytes(p.file));
            *rows << p.row;
        }
        return out;
    }

    QStringList packageFiles() const
    {
        return QDir(home.file(QStringLiteral("output"))).entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
    }

    Home home;
};

} // namespace

// A plain run, two and three workers, and three shards into one directory make the same
// documents for the same rows; the run logs list the rows in the query's order.
TEST(ScaleOut, WorkersAndShardsWriteThePackagesOfAPlainRun)
{
    tw::test::Watchdog watchdog(180, "the scale-out runs");
    DemoHome demo;
    ASSERT_TRUE(demo.make());

    const TarnwellRun plain = demo.run({});
    ASSERT_EQ(plain.exitCode, 0) << plain.err.toStdString();
    QStringList plainRows;
    const QMap<QString, QByteArray> expected = demo.packages(demo.home.file(QStringLiteral("logs/Tarnwell.log.txt")), &plainRows);
    ASSERT_EQ(expected.size(), 14);

    for (const char *jobs : {"2", "3"}) {
        SCOPED_TRACE(std::string("--jobs ") + jobs);
        demo.clear();
        const TarnwellRun r = demo.run({QStringLiteral("--jobs"), QLatin1String(jobs)});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("Выгружено 14/14    За "))) << r.err.toStdString();
        QStringList rows;
        const auto got = demo.packages(demo.home.file(QStringLiteral("logs/Tarnwell.log.txt")), &rows);
        EXPECT_EQ(rows, plainRows);
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            EXPECT_EQ(got.value(it.key()), it.value()) << it.key().toStdString();
        EXPECT_EQ(demo.packageFiles().size(), 14);
        // The workers' scratch files go with them.
        EXPECT_EQ(QDir(demo.home.file(QStringLiteral("output"))).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden),
                  QStringList());
    }

    demo.clear();
    QSet<QString> seen;
    for (int k = 1; k <= 3; ++k) {
        const QString shard = QStringLiteral("%1/3").arg(k);
        SCOPED_TRACE(shard.toStdString());
        // The second shard with workers of its own: shards and workers go together.
        const TarnwellRun r = demo.run(k == 2 ? QStringList{QStringLiteral("--shard"), shard, QStringLiteral("--jobs"), QStringLiteral("2")}
                                              : QStringList{QStringLiteral("--shard=") + shard});
        ASSERT_NE(r.exitCode, 1) << r.err.toStdString();
        const QString log = demo.home.file(QStringLiteral("logs/Tarnwell.shard-%1-of-3.log.txt").arg(k));
        ASSERT_TRUE(QFileInfo::exists(log));
        QStringList rows;
        const auto got = demo.packages(log, &rows);
        // In the plain run's order, and each row in no other shard.
        qsizetype at = -1;
        for (const QString &row : rows) {
            const qsizetype i = plainRows.indexOf(row);
            EXPECT_GT(i, at) << row.toStdString();
            at = i;
            EXPECT_FALSE(seen.contains(row)) << row.toStdString();
            seen.insert(row);
            EXPECT_EQ(got.value(row), expected.value(row)) << row.toStdString();
        }
    }
    EXPECT_EQ(seen.size(), 14);
    EXPECT_EQ(demo.packageFiles().size(), 14);
    EXPECT_FALSE(QFileInfo::exists(demo.home.file(QStringLiteral("logs/Tarnwell.log.txt"))));
}

TEST(ScaleOut, ArgumentsAreChecked)
{
    const struct {
        QStringList args;
        const char *complaint;
    } cases[] = {
        {{QStringLiteral("--jobs"), QStringLiteral("0")}, "--jobs needs a number from 1 to 256"},
        {{QStringLiteral("--jobs"), QStringLiteral("x")}, "--jobs needs a number from 1 to 256"},
        {{QStringLiteral("--shard"), QStringLiteral("0/3")}, "--shard needs K/N with 1 <= K <= N"},
        {{QStringLiteral("--shard"), QStringLiteral("4/3")}, "--shard needs K/N with 1 <= K <= N"},
        {{QStringLiteral("--shard"), QStringLiteral("1-3")}, "--shard needs K/N with 1 <= K <= N"},
    };
    for (const auto &c : cases) {
        const TarnwellRun r = runTarnwell(QStringList{QStringLiteral("export"), QStringLiteral("--query"), QStringLiteral("q"),
                                                      QStringLiteral("--from"), QStringLiteral("2014-01-01"), QStringLiteral("--to"),
                                                      QStringLiteral("2014-01-31")}
                                          + c.args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains(QLatin1String(c.complaint))) << r.err.toStdString();
    }
}

// Shards split by the rows' values, not their places: rows given in another order fall in
// the same shards, and equal rows are told apart by their occurrence.
TEST(ScaleOut, RowKeysDependOnValuesOnly)
{
    auto row = [](const QStringList &texts) {
        PackageRow r;
        for (const QString &t : texts)
            r.columns.append({t.isNull(), t, t.isNull() ? Variant::null() : Variant(t)});
        return r;
    };
    RowKeys a, b;
    const RowKey a1 = a.add(row({QStringLiteral("1"), QStringLiteral("x")}));
    const RowKey a2 = a.add(row({QStringLiteral("2"), QStringLiteral("y")}));
    const RowKey b2 = b.add(row({QStringLiteral("2"), QStringLiteral("y")}));
    const RowKey b1 = b.add(row({QStringLiteral("1"), QStringLiteral("x")}));
    EXPECT_EQ(a1.text(), b1.text());
    EXPECT_EQ(a2.text(), b2.text());
    const RowKey again = a.add(row({QStringLiteral("1"), QStringLiteral("x")}));
    EXPECT_EQ(again.hash, a1.hash);
    EXPECT_NE(again.text(), a1.text());
    // Where one value ends and the next begins, and NULL against an empty text, count.
    EXPECT_NE(rowHash(row({QStringLiteral("ab"), QStringLiteral("c")})), rowHash(row({QStringLiteral("a"), QStringLiteral("bc")})));
    EXPECT_NE(rowHash(row({QString()})), rowHash(row({QStringLiteral("")})));

    // Three shards take every one of many keys exactly once, none of them nearly empty.
    int counts[3] = {0, 0, 0};
    RowKeys many;
    for (int i = 0; i < 3000; ++i) {
        const RowKey k = many.add(row({QString::number(i)}));
        int holders = 0;
        for (int s = 1; s <= 3; ++s) {
            if (Shard{s, 3}.holds(k)) {
                ++holders;
                ++counts[s - 1];
            }
        }
        EXPECT_EQ(holders, 1);
    }
    for (int c : counts)
        EXPECT_GT(c, 800);
}

namespace {

// A program directory with the template faults.fr3 (bill 2 raises an error, bill 9 loops
// for ever) and a query of the bills given.
class ScaleOutRun : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(makeBillHome(home, QStringLiteral("app/templates/faults.fr3"))); }

    void bills(const QList<int> &ids) { writeBillsQuery(home, ids); }

    QStringList exportArgs(const QStringList &extra) const
    {
        return QStringList{QStringLiteral("--home"), home.path(), QStringLiteral("export"), QStringLiteral("--query"),
                           QStringLiteral("bills"), QStringLiteral("--from"), QStringLiteral("2014-01-01"), QStringLiteral("--to"),
                           QStringLiteral("2014-01-31")}
               + extra;
    }

    void start(QProcess &p, const QStringList &extra) const
    {
        p.setProcessEnvironment(childEnvironment());
        p.setProcessChannelMode(QProcess::SeparateChannels);
        p.start(QStringLiteral(TARNWELL_EXE), exportArgs(extra));
        p.closeWriteChannel();
        ASSERT_TRUE(p.waitForStarted());
    }

    QString outDir() const { return home.file(QStringLiteral("out")); }
    QString journalPath() const { return outDir() + QStringLiteral("/.tarnwell-bills-2014-1-1-2014-1-31.journal"); }
    int journalLines(const char *kind) const
    {
        int n = 0;
        for (const QByteArray &l : tw::test::readBytes(journalPath()).split('\n'))
            n += l.startsWith(kind) ? 1 : 0;
        return n;
    }
    QStringList outFiles() const { return QDir(outDir()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

    QString errorLog() const
    {
        const QStringList files = QDir(home.logsDir()).entryList({QStringLiteral("Tarnwell_*.error.txt")}, QDir::Files);
        return files.isEmpty() ? QString()
                               : QString::fromUtf8(tw::test::readBytes(home.logsDir() + QLatin1Char('/') + files.first()));
    }

    // The bill a package file holds ("Счёт № <id> с ..."), or -1.
    int billOf(const QString &file) const
    {
        static const QRegularExpression bill(QStringLiteral("Счёт № (\\d+) с 2014-1-1"));
        const QString text = QString::fromUtf8(tw::test::readBytes(file));
        const auto m = bill.match(text);
        return m.hasMatch() && text.endsWith(QStringLiteral("</xml>\r\n")) ? m.captured(1).toInt() : -1;
    }

    // After a run that completed: every bill of `ids` has exactly one package, named by the
    // run log in the query's order, and nothing else is left in the output directory.
    void expectEveryBillOnce(const QList<int> &ids) const
    {
        const QVector<LoggedPackage> logged = loggedPackages(home.file(QStringLiteral("logs/Tarnwell.log.txt")));
        ASSERT_EQ(logged.size(), ids.size());
        QSet<QString> named;
        for (int i = 0; i < ids.size(); ++i) {
            EXPECT_TRUE(logged[i].row.startsWith(QStringLiteral("bill_id1=%1;").arg(ids[i]))) << logged[i].row.toStdString();
            EXPECT_EQ(billOf(logged[i].file), ids[i]) << logged[i].file.toStdString();
            named.insert(QFileInfo(logged[i].file).fileName());
        }
        for (const QString &f : outFiles()) {
            // The journal, and the scratch file of a run without workers.
            if (f == QFileInfo(journalPath()).fileName() || f == QLatin1String("1.fp3"))
                continue;
            EXPECT_TRUE(named.contains(f)) << "left over: " << f.toStdString();
        }
        EXPECT_EQ(named.size(), ids.size());
    }

    Home home;
};

QList<int> billRange(int from, int to)
{
    QList<int> ids;
    for (int i = from; i <= to; ++i)
        ids << i;
    return ids;
}

} // namespace

// A run with workers killed (with the whole process group of its coordinator gone at once:
// the workers die with it) at several moments, each time resumed and killed again, and a
// last resumed run: every row's package exactly once, no stray file, no worker left.
TEST_F(ScaleOutRun, KilledRunsResumeToEveryRowExactlyOnce)
{
    tw::test::Watchdog watchdog(180, "the killed runs");
    const QList<int> ids = billRange(100, 339);
    bills(ids);
    int lastWritten = 0;
    // As soon as the workers exist (before any is ready), then after 1, 40 and 90 more
    // packages written by that run.
    for (const int moment : {0, 1, 40, 90}) {
        SCOPED_TRACE(QStringLiteral("killed after %1 packages").arg(moment).toStdString());
        const int before = journalLines("W\t");
        QProcess p;
        start(p, {QStringLiteral("--jobs"), QStringLiteral("2"), QStringLiteral("--resume")});
        const qint64 coordinator = p.processId();
        QVector<qint64> workers;
        ASSERT_TRUE(waitFor(
            [&] {
                if (p.state() == QProcess::NotRunning)
                    return true;
                workers = childrenOf(coordinator);
                return workers.size() == 2 && (moment == 0 || journalLines("W\t") >= before + moment);
            },
            60000));
        if (p.state() == QProcess::NotRunning)
            FAIL() << "the run ended before it could be killed: " << p.readAllStandardError().toStdString();
        ::kill(pid_t(coordinator), SIGKILL);
        p.waitForFinished();
        for (const qint64 w : workers)
            EXPECT_TRUE(waitFor([&] { return processGone(w); }, 5000)) << "worker " << w << " outlived its run";
        // Resumed runs add to what the killed ones wrote; none goes backwards.
        const int written = journalLines("W\t");
        EXPECT_GE(written, lastWritten);
        lastWritten = written;
    }
    EXPECT_LT(lastWritten, ids.size());
    const TarnwellRun last = runProgram(QStringLiteral(TARNWELL_EXE),
                                        exportArgs({QStringLiteral("--jobs"), QStringLiteral("2"), QStringLiteral("--resume")}), 60000);
    ASSERT_EQ(last.exitCode, 0) << last.err.toStdString();
    EXPECT_TRUE(last.err.contains(QStringLiteral("Выгружено %1/%1    За ").arg(ids.size()))) << last.err.toStdString();
    expectEveryBillOnce(ids);
    EXPECT_EQ(errorLog(), QString());

    // Resumed once more, it finds nothing to do and writes nothing new.
    const QStringList before = outFiles();
    const TarnwellRun again = runProgram(QStringLiteral(TARNWELL_EXE), exportArgs({QStringLiteral("--resume")}), 60000);
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_EQ(outFiles(), before);
    expectEveryBillOnce(ids);

    // A run without --resume starts again: every bill once more, a journal of its own.
    const TarnwellRun fresh = runProgram(QStringLiteral(TARNWELL_EXE), exportArgs({}), 60000);
    ASSERT_EQ(fresh.exitCode, 0) << fresh.err.toStdString();
    EXPECT_EQ(journalLines("W\t"), ids.size());
}

// A package begun but never recorded as written (the run was killed between the two) and a
// recorded package that lost its end are made again; the whole ones are kept.
TEST_F(ScaleOutRun, ResumeRemakesWhatTheJournalCannotVouchFor)
{
    const QList<int> ids = {1, 3, 4, 5};
    bills(ids);
    ASSERT_EQ(runProgram(QStringLiteral(TARNWELL_EXE), exportArgs({}), 30000).exitCode, 0);
    const QVector<LoggedPackage> first = loggedPackages(home.file(QStringLiteral("logs/Tarnwell.log.txt")));
    ASSERT_EQ(first.size(), 4);

    // Bill 3: only its begin line is kept (its package exists whole, unrecorded); bill 4: its
    // file is cut short; a last line torn by the kill.
    QList<QByteArray> lines = tw::test::readBytes(journalPath()).split('\n');
    const QByteArray bill3 = QFileInfo(first[1].file).fileName().toUtf8();
    QByteArray journal;
    for (const QByteArray &l : lines)
        if (!l.isEmpty() && !(l.startsWith("W\t") && l.endsWith(bill3)))
            journal += l + '\n';
    journal += "W\tdeadbeef";
    tw::test::writeBytes(journalPath(), journal);
    QFile cut(first[2].file);
    ASSERT_TRUE(cut.resize(cut.size() / 2));

    const TarnwellRun r = runProgram(QStringLiteral(TARNWELL_EXE), exportArgs({QStringLiteral("--resume")}), 30000);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QVector<LoggedPackage> second = loggedPackages(home.file(QStringLiteral("logs/Tarnwell.log.txt")));
    ASSERT_EQ(second.size(), 4);
    EXPECT_EQ(second[0].file, first[0].file);
    EXPECT_NE(second[1].file, first[1].file);
    EXPECT_NE(second[2].file, first[2].file);
    EXPECT_EQ(second[3].file, first[3].file);
    EXPECT_FALSE(QFileInfo::exists(first[1].file));
    EXPECT_FALSE(QFileInfo::exists(first[2].file));
    expectEveryBillOnce(ids);
}

// One worker killed while it prepares (bill 9's script loops for ever): only its package
// fails, with a line saying so, and the run completes with the other worker.
TEST_F(ScaleOutRun, AWorkerKilledAloneFailsOnePackage)
{
    tw::test::Watchdog watchdog(120, "the killed worker");
    QList<int> ids = billRange(20, 59);
    ids.insert(3, 9);
    bills(ids);
    QProcess p;
    start(p, {QStringLiteral("--jobs"), QStringLiteral("2")});
    // Every other bill written: the one worker still busy is the one in bill 9's loop.
    ASSERT_TRUE(waitFor([&] { return journalLines("W\t") == ids.size() - 1 || p.state() == QProcess::NotRunning; }, 60000));
    ASSERT_EQ(p.state(), QProcess::Running) << p.readAllStandardError().toStdString();
    qint64 looping = 0;
    ASSERT_TRUE(waitFor(
        [&] {
            for (const qint64 w : childrenOf(p.processId()))
                if (processState(w) == 'R')
                    looping = w;
            return looping != 0;
        },
        10000));
    ::kill(pid_t(looping), SIGKILL);
    ASSERT_TRUE(p.waitForFinished(20000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 2) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("Выгружено %1/%2    За ").arg(ids.size() - 1).arg(ids.size()))) << err.toStdString();
    const QString log = errorLog();
    EXPECT_TRUE(log.contains(QStringLiteral(";  [id1]=9; [from]=2014-1-1; Процесс выгрузки"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Процесс выгрузки %1 прекратил работу: сигнал 9").arg(looping))) << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("прекратил работу")), 1);
    QList<int> written = ids;
    written.removeAll(9);
    expectEveryBillOnce(written);
}

// A disk that takes nothing, with workers: each package fails with the system's reason,
// from the worker that wrote it or from the run that could not record it, and the run ends
// with its summary; nothing is left in the output directory.
TEST_F(ScaleOutRun, AnOutputDirectoryThatCannotBeWrittenFailsEachPackage)
{
    tw::test::Watchdog watchdog(60, "the disk faults with workers");
    const struct {
        const char *name;
        QString fault;
        QString reason;
    } cases[] = {
        {"read-only", QStringLiteral("TW_FAULT_READONLY=1"), QStringLiteral("Read-only file system")},
        {"full disk", QStringLiteral("TW_FAULT_SPACE=0"), QStringLiteral("No space left on device")},
    };
    bills({1, 3, 4, 5});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const TarnwellRun r = runProgram(QStringLiteral(TARNWELL_EXE), exportArgs({QStringLiteral("--jobs"), QStringLiteral("2")}),
                                         30000,
                                         {QStringLiteral("LD_PRELOAD=") + QStringLiteral(TARNWELL_FAULTSHIM),
                                          QStringLiteral("TW_FAULT_DIR=") + outDir(), c.fault});
        EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("Выгружено 0/4    За "))) << r.err.toStdString();
        EXPECT_EQ(outFiles(), QStringList());
        const QString log = errorLog();
        EXPECT_EQ(log.count(c.reason + QStringLiteral("\r\n")), 4) << log.toStdString();
        for (const int id : {1, 3, 4, 5})
            EXPECT_TRUE(log.contains(QStringLiteral(";  [id1]=%1; [from]=2014-1-1; ").arg(id))) << log.toStdString();
        QFile::remove(home.logsDir() + QLatin1Char('/') + QDir(home.logsDir()).entryList({QStringLiteral("*.error.txt")}).value(0));
    }
}

// Ctrl-C with workers at work: the reports being prepared end (bill 9's endless loop among
// them), no new package is handed out, and the run ends as a stopped one.
TEST_F(ScaleOutRun, InterruptStopsTheWorkers)
{
    tw::test::Watchdog watchdog(60, "the stopped workers");
    QList<int> ids = billRange(20, 79);
    ids.insert(1, 9);
    bills(ids);
    QProcess p;
    start(p, {QStringLiteral("--jobs"), QStringLiteral("2")});
    ASSERT_TRUE(waitFor([&] { return journalLines("W\t") >= 5 || p.state() == QProcess::NotRunning; }, 30000));
    ASSERT_EQ(p.state(), QProcess::Running);
    const QVector<qint64> workers = childrenOf(p.processId());
    QElapsedTimer stopping;
    stopping.start();
    ::kill(pid_t(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_LT(stopping.elapsed(), 3000);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 2) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("Внимание: Остановить выгрузку?\n"))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("/%1    За ").arg(ids.size()))) << err.toStdString();
    EXPECT_TRUE(errorLog().contains(preparationStoppedText())) << errorLog().toStdString();
    for (const qint64 w : workers)
        EXPECT_TRUE(waitFor([&] { return processGone(w); }, 5000));
    // What was written is what the log names, and less than everything.
    const QVector<LoggedPackage> logged = loggedPackages(home.file(QStringLiteral("logs/Tarnwell.log.txt")));
    EXPECT_LT(logged.size(), ids.size() - 1);
    EXPECT_EQ(QDir(outDir()).entryList({QStringLiteral("*.xml")}, QDir::Files).size(), logged.size());
}

namespace {

// A run in process on the real report engine with the given workers (0: the settings' key
// ПроцессовВыгрузки, as the window runs), on SQLite or the given server; the packages' texts,
// sorted.
QStringList windowRun(const QString &server, int jobs, int keyJobs, int expectedWorkers)
{
    TemplateModelReportFactory reports;
    ExportFixture f;
    const QString tpl = f.home.file(QStringLiteral("tpl/ft1.fr3"));
    QFile::remove(tpl);
    EXPECT_TRUE(QFile::copy(tw::test::fixturePath(QStringLiteral("app/templates/custparams.fr3")), tpl));
    const QString rows = server.isEmpty()
                             ? QStringLiteral("with recursive g(i) as (select 1 union all select i + 1 from g where i < 6) "
                                              "select i as ft1_id1, :dt1 as ft1_from from g where :dt2 <> '' order by i")
                             : QStringLiteral("select i as ft1_id1, cast(:dt1 as varchar(10)) as ft1_from "
                                              "from generate_series(1, 6) as g(i) where :dt2 <> '' order by i");
    f.writeQuery(QStringLiteral("pk.sql"), rows);
    if (keyJobs > 0) {
        QString ini = QString::fromUtf8(tw::test::readBytes(f.home.file(QStringLiteral("Tarnwell.ini"))));
        ini.replace(QStringLiteral("[Настройки]\r\n"), QStringLiteral("[Настройки]\r\nПроцессовВыгрузки=%1\r\n").arg(keyJobs));
        tw::test::writeBytes(f.home.file(QStringLiteral("Tarnwell.ini")), ini.toUtf8());
    }
    f.reports = &reports;
    f.connectionString = server;
    f.options.jobs = jobs;
    f.options.workerProgram = QStringLiteral(TARNWELL_EXE);
    f.run();
    EXPECT_EQ(f.work->lastRun().outcome, RunResult::Outcome::Completed);
    EXPECT_EQ(f.work->lastRun().failed, 0) << f.errorLog().toStdString();
    EXPECT_EQ(f.work->lastRun().workers, expectedWorkers);
    QStringList texts;
    for (const QString &file : f.packageFiles())
        texts << QString::fromUtf8(tw::test::readBytes(f.home.file(QStringLiteral("out/") + file)));
    texts.sort();
    return texts;
}

} // namespace

// The window's runs take their workers from the settings; an option given wins.
TEST(ScaleOut, TheSettingsKeyGivesTheWindowItsWorkers)
{
    tw::test::Watchdog watchdog(60, "the window's workers");
    const QStringList plain = windowRun(QString(), 0, 0, 0);
    ASSERT_EQ(plain.size(), 6);
    EXPECT_EQ(windowRun(QString(), 0, 3, 3), plain);
    EXPECT_EQ(windowRun(QString(), 1, 3, 0), plain);
}

// What stops a run before its first package: workers that cannot be started, and a journal
// a resumed run cannot read. A journal a new run cannot create does not stop it.
TEST(ScaleOut, RunFailuresBeforeTheFirstPackage)
{
    {
        SCOPED_TRACE("no worker can start");
        ExportFixture f;
        f.writeQuery(QStringLiteral("pk.sql"), QStringLiteral("select 1 as ft1_id1 union all select 2"));
        f.options.jobs = 2;
        f.options.workerProgram = f.home.file(QStringLiteral("no-such-program"));
        f.run();
        EXPECT_EQ(f.work->lastRun().outcome, RunResult::Outcome::Failed);
        EXPECT_TRUE(f.errorLog().contains(QStringLiteral("не удалось запустить ") + f.options.workerProgram)) << f.errorLog().toStdString();
        EXPECT_EQ(f.packageFiles(), QStringList());
    }
    for (const bool resume : {true, false}) {
        SCOPED_TRACE(resume ? "resumed" : "new");
        ExportFixture f;
        f.writeQuery(QStringLiteral("pk.sql"), QStringLiteral("select 1 as ft1_id1 union all select 2"));
        // Where the journal would be, a directory: neither read nor written.
        ASSERT_TRUE(QDir().mkpath(f.home.file(QStringLiteral("out/.tarnwell-pk-2014-1-1-2014-1-31.journal"))));
        f.options.resume = resume;
        f.run();
        if (resume) {
            EXPECT_EQ(f.work->lastRun().outcome, RunResult::Outcome::Failed);
            EXPECT_TRUE(f.errorLog().contains(QStringLiteral(".tarnwell-pk-2014-1-1-2014-1-31.journal"))) << f.errorLog().toStdString();
            EXPECT_EQ(f.packageFiles(), QStringList());
        } else {
            EXPECT_EQ(f.work->lastRun().outcome, RunResult::Outcome::Completed);
            EXPECT_EQ(f.packageFiles().size(), 2);
        }
    }
}

// Several connections at once to a server: two workers, each with its own connection opened
// from what the run's connection used (login and password), make a plain run's packages.
TEST(ScaleOutServer, WorkersOpenTheirOwnServerConnections)
{
    QTemporaryDir dir;
    QString pg;
    tw::test::requireTestDb(tw::test::TestDb::PostgresOdbc, dir.path(), &pg);
    if (pg.isEmpty())
        return;
    tw::test::Watchdog watchdog(60, "the workers on a server");
    const QStringList plain = windowRun(pg, 1, 0, 0);
    ASSERT_EQ(plain.size(), 6);
    EXPECT_EQ(windowRun(pg, 2, 0, 2), plain);
}
