/*
 * Runs one export of a query's rows into XML package files, one package per row. Ac_sqlfile lists
 * the *.sql query files into the view. Ac_sqltext loads the chosen query with the period as
 * dt1/dt2, checks that every column's prefix has a template setting, runs the temporary-table
 * script on mssql and then calls Ac_sqlrep. Ac_sqlrep keys every row, opens the run journal and
 * picks serialLoop (packages made in this process through m_maker) or workerLoop (rows handed to a
 * WorkerPool). Both loops share a Loop that holds counters, the journal and the logs, and the
 * outcome ends in m_result.
 */
#include "app/exportwork.h"

#include "app/datamodule.h"
#include "app/errorlog.h"
#include "app/processexit.h"
#include "app/runlog.h"
#include "app/settingsnames.h"
#include "app/workers.h"
#include "db/database.h"
#include "base/formatsettings.h"
#include "base/guid.h"
#include "base/savefile.h"
#include "report/data/datasets.h"
#include "report/xml/xmldocument.h"

#include <QDir>
#include <QFileInfo>

#include <chrono>
#include <map>

namespace tw::app {

// Milliseconds of the steady clock cut to 32 bits, so the value wraps about every 49.7 days.
// Callers subtract two readings as quint32, and unsigned arithmetic keeps such a difference right
// across one wrap.
quint32 SteadyTickCounter::ticks() const
{
    using namespace std::chrono;
    return quint32(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

namespace exporttext {

// Cuts at the first dot, not the last, so "sales.v2.sql" gives "sales"; a name with no dot is
// returned whole.
QString queryNameOf(const QString &fileName)
{
    const qsizetype dot = fileName.indexOf(QLatin1Char('.'));
    return dot < 0 ? fileName : fileName.left(dot);
}

// The parts are not zero-padded: month 3 and day 5 end the text in "-3-5", not "-03-05". The query
// receives this form as its dt1/dt2 strings.
QString periodText(TDateTime date)
{
    int y = 0, m = 0, d = 0;
    decodeDate(date, y, m, d);
    return QStringLiteral("%1-%2-%3").arg(y).arg(m).arg(d);
}

// The text before the first underscore, or empty when there is none: "inv_no" gives "inv", and
// "a_b_c" gives "a".
QString columnPrefix(const QString &columnName)
{
    const qsizetype at = columnName.indexOf(QLatin1Char('_'));
    return at < 0 ? QString() : columnName.left(at);
}

// The counterpart of columnPrefix: "inv_no" gives "no", "a_b_c" gives "b_c", and a name with no
// underscore is returned whole.
QString parameterName(const QString &columnName)
{
    const qsizetype at = columnName.indexOf(QLatin1Char('_'));
    return at < 0 ? columnName : columnName.mid(at + 1);
}

QString temporaryTableScript()
{
    static const char *const lines[] = {
        "if object_id('tempdb.dbo.[#TCalcs]') is not null DROP TABLE [dbo].[#TCalcs]",
        "CREATE TABLE  #TCalcs (calc_id int null) ",
        "CREATE  INDEX [Tcalc_id] ON [dbo].[#tcalcs]([calc_id]) ON [PRIMARY]",
        "if object_id('tempdb.dbo.[#Tbills]') is not null DROP TABLE [dbo].[#Tbills]",
        "CREATE TABLE  #Tbills (bill_id int) ",
        "CREATE  INDEX [Tbill_id] ON [dbo].[#tbills]([bill_id]) ON [PRIMARY]",
        "if object_id('tempdb.dbo.[#fincalcs]') is not null DROP TABLE [dbo].[#fincalcs] ",
        "select f.* into #fincalcs from fincalcs f where 0!=0 ",
        "CREATE INDEX [idx_fincalcs_bill_#id] ON [dbo].[#fincalcs]([bill_id] ,[pay_id])ON [PRIMARY] ",
        "CREATE INDEX [idx_fincalcs_calc_#id] ON [dbo].[#fincalcs]([calc_id]) ON [PRIMARY] ",
        "CREATE INDEX [idx_fincalcs_#payer] ON [dbo].[#fincalcs]([pay_id])  ON [PRIMARY] ",
        "ALTER TABLE #fincalcs ADD",
        "isExistFinc bit NULL,",
        "DEFAULT (0) FOR base,",
        "DEFAULT (0) FOR tax1,",
        "DEFAULT (0) FOR tax2,",
        "DEFAULT (0) FOR tax3,",
        "DEFAULT (0) FOR tax4,",
        "DEFAULT (0) FOR tax5,",
        "DEFAULT (0) FOR total,",
        "DEFAULT (0) FOR xtar_lgot,",
        "DEFAULT (0) FOR limDem,",
        "DEFAULT (1) FOR conductsU,",
        "DEFAULT (0) FOR fWithNds,",
        "DEFAULT (0) FOR AsCalcCalcs,",
        "DEFAULT (0) FOR aggr_delta,",
        "DEFAULT (0) FOR Inverse,",
        "DEFAULT (0) FOR forCorrect,",
        "DEFAULT (0) FOR forFillBudget,",
        "DEFAULT (0) FOR bitComplement",
    };
    // Every line, the last one too, ends in CR LF, so the script runs as one command text.
    QString text;
    for (const char *l : lines)
        text += QString::fromLatin1(l) + QStringLiteral("\r\n");
    return text;
}

// Rounds num/den to the nearest integer, with ties going to the even one. It expects den > 0 and
// num >= 0, and both callers keep to this. Example: 5/2 gives q=2 and twice=2==den; q is even, so
// the result is 2. For 7/2, q=3 is odd, so the result is 4.
qint64 roundHalfEven(qint64 num, qint64 den)
{
    qint64 q = num / den;
    const qint64 twice = 2 * (num % den);
    if (twice > den || (twice == den && (q & 1)))
        ++q;
    return q;
}

// A whole percent for the progress bar, 0 when there are no packages. Example: j=1, n=8 gives
// 12.5, which rounds to 12; j=3, n=8 gives 37.5, which rounds to 38.
int progressPosition(qint64 j, qint64 n)
{
    return n > 0 ? int(roundHalfEven(100 * j, n)) : 0;
}

// Shows j-q (the packages reached minus the failed ones) over n. From the second package on, it
// adds the time left, estimated from the average so far. Example: j=4, n=10, elapsedMs=8000 gives
// g=round(6*8000/4000)=12 seconds. Above 3600 s it shows hours and minutes, and above 60 s minutes
// and seconds.
QString estimateText(qint64 j, qint64 q, qint64 n, quint32 elapsedMs)
{
    QString text = QStringLiteral("Выгружено ") + QString::number(j - q) + QLatin1Char('/')
                   + QString::number(n);
    // At j<=1 no package time has been measured yet, so no estimate is shown.
    if (j <= 1)
        return text;
    const qint64 g = roundHalfEven((n - j) * qint64(elapsedMs), j * 1000);
    text += QStringLiteral("   Осталось ");
    if (g > 3600)
        text += QString::number(g / 3600) + QStringLiteral(" час. ")
                + QString::number((g % 3600) / 60) + QStringLiteral(" мин.");
    else if (g > 60)
        text += QString::number(g / 60) + QStringLiteral(" мин. ") + QString::number(g % 60)
                + QStringLiteral(" сек.");
    else
        text += QString::number(g) + QStringLiteral(" сек.");
    return text;
}

QString summaryText(qint64 d, qint64 n, TDateTime elapsed)
{
    int h = 0, m = 0, s = 0, ms = 0;
    // A negative elapsed value, as a clock set back could give, counts as zero.
    decodeTime(elapsed > 0 ? elapsed : 0.0, h, m, s, ms);
    QString text = QStringLiteral("Выгружено ") + QString::number(d) + QLatin1Char('/')
                   + QString::number(n) + QStringLiteral("    За ");
    if (h > 0)
        text += QString::number(h) + QStringLiteral(" час. ") + QString::number(m) + QStringLiteral(" мин.");
    else if (m > 0)
        text += QString::number(m) + QStringLiteral(" мин. ") + QString::number(s) + QStringLiteral(" сек.");
    else
        text += QString::number(s) + QStringLiteral(" сек.");
    return text;
}

QString packageDeclaration()
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>");
}

// Oracle names its schema, sqlite its database, and any other type names both server and database.
QString packageHeader(const StartupValues &v)
{
    if (v.type == QLatin1String("oracle"))
        return QStringLiteral("<xml Type=\"") + v.type + QStringLiteral("\" Schema=\"") + v.schema
               + QStringLiteral("\">");
    if (v.type == QLatin1String("sqlite"))
        return QStringLiteral("<xml Type=\"") + v.type + QStringLiteral("\" Database=\"") + v.database
               + QStringLiteral("\">");
    return QStringLiteral("<xml Type=\"") + v.type + QStringLiteral("\" Server=\"") + v.server
           + QStringLiteral("\" Database=\"") + v.database + QStringLiteral("\">");
}

QString documentAttribute(const QString &name, const QString &value)
{
    // Escaped, so that a quote, "<" or "&" in the data cannot break the package file.
    return name + QStringLiteral("=\"") + EncodeXMLValue(value) + QStringLiteral("\" ");
}

QString documentStartTag(const QString &prefix, const QString &attributes)
{
    return QStringLiteral("<document type=\"") + prefix + QStringLiteral("\" ") + attributes
           + QLatin1Char('>');
}

// Turns a prepared report file into lines for a package. Example: "<?xml?><a>\nb" gives "<a>\r\n"
// and then "b\r\n". Input that ends in a break gets no extra empty line, and empty input gives
// empty output.
QString preparedReportPiece(const QByteArray &fileBytes)
{
    // One pass over the text: the first line loses what ends at its first '>', and every
    // line, the last one too, ends in CR LF whatever break it had. The breaks are found
    // with the string search, which looks at many characters at a time.
    const QString text = QString::fromUtf8(fileBytes);
    const QStringView view(text);
    const qsizetype n = text.size();
    auto next = [&](char16_t c, qsizetype from) {
        const qsizetype at = view.indexOf(QChar(c), from);
        return at < 0 ? n : at;
    };
    qsizetype cr = next(u'\r', 0), lf = next(u'\n', 0);
    const qsizetype firstEnd = qMin(cr, lf);
    QString out;
    out.reserve(n + n / 32 + 2);
    // When the first line has no '>', indexOf gives -1, start becomes 0 and the whole line is
    // kept.
    qsizetype start = view.left(firstEnd).indexOf(u'>') + 1;
    for (;;) {
        const qsizetype at = qMin(cr, lf);
        if (at >= n)
            break;
        out.append(view.mid(start, at - start));
        out.append(QLatin1String("\r\n"));
        // A CR directly followed by LF is one break. A lone CR or a lone LF is a break of its own,
        // so "\r\r\n" ends two lines.
        start = at == cr && lf == cr + 1 ? lf + 1 : at + 1;
        // Each search starts again only after its last hit has been passed, so each character is
        // looked at once per kind.
        if (cr < start)
            cr = next(u'\r', start);
        if (lf < start)
            lf = next(u'\n', start);
    }
    // The rest, or a first line that was all declaration.
    if (start < n || (n > 0 && firstEnd == n)) {
        out.append(view.mid(start));
        out.append(QLatin1String("\r\n"));
    }
    return out;
}

} // namespace exporttext

QString preparationStoppedText()
{
    return QStringLiteral("Подготовка отчета прервана: выгрузку остановили");
}

// An empty directory setting means the current directory. Hidden and system entries are listed
// too, and the order is whatever the directory gives. Because names are cut at the first dot,
// "a.sql" and "a.b.sql" both appear as "a".
QStringList listQueryNames(const QString &queryDir)
{
    QDir dir(queryDir.isEmpty() ? QStringLiteral(".") : queryDir);
    const QStringList entries =
        dir.entryList({QStringLiteral("*.sql")},
                      QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDir::Unsorted);
    QStringList names;
    for (const QString &e : entries)
        names.append(exporttext::queryNameOf(e));
    return names;
}

namespace {

// The button captions: kIdle before a run and after a failure, kRunning during a run, and kDone
// after a run that ended.
const QString kIdle = QStringLiteral("Выгрузить");
const QString kRunning = QStringLiteral("Отмена");
const QString kDone = QStringLiteral("Ok");

bool fileExists(const QString &path)
{
    // An empty path is never a file, and a directory does not count either.
    return !path.isEmpty() && QFileInfo(path).isFile();
}

QString errorText(const std::exception &e)
{
    // The program's own Error carries its message as QString; any other exception falls back to
    // what(), read as UTF-8.
    if (const auto *te = dynamic_cast<const Error *>(&e))
        return te->message();
    return QString::fromUtf8(e.what());
}

} // namespace

// When the options carry no tick counter, the object owns one through m_ownTicks, so the pointer
// stays valid for its whole life. When they carry no GUID source, newGuidText is used. The
// temporary-table script is only set as command text here; Ac_sqltext runs it.
ExportWork::ExportWork(Tform_dm &dm, ExportView &view, ReportFactory &factory, ExportOptions options)
    : m_dm(dm), m_view(view), m_options(std::move(options)), m_maker(factory)
{
    if (!m_options.ticks) {
        m_ownTicks = std::make_unique<SteadyTickCounter>();
        m_options.ticks = m_ownTicks.get();
    }
    if (!m_options.newGuid)
        m_options.newGuid = [] { return newGuidText(); };
    m_tmp.setConnection(&m_dm.Connection());
    m_adoCommand1.setCommandText(exporttext::temporaryTableScript());
}

ExportWork::~ExportWork() = default;

// An empty list ends the process with exit code 1 after logging. Ac_sqltext is not involved, so no
// run state changes. queryDir is joined directly to "*.sql" here and to the name in Ac_sqltext, so
// it must end in a separator.
void ExportWork::Ac_sqlfile()
{
    const QString queryDir = m_dm.values().queryDir;
    const QStringList names = listQueryNames(queryDir);
    m_view.setQueryNames(names);
    if (names.isEmpty()) {
        reportError(m_errLog,
                    QStringLiteral("Не найдены или нет доступа к файлам запросов к БД (маска поиска ")
                        + queryDir + QStringLiteral("*.sql)"),
                    0, errorReporting());
        throw ProcessExit{1};
    }
}

// A setting found wrong before any package: the status text is kept, and unlike runFailed the
// error log is not guarded.
void ExportWork::checkFailed(const QString &message)
{
    m_view.setButtonCaption(kIdle);
    m_view.setProgressVisible(false);
    m_result.outcome = RunResult::Outcome::Failed;
    reportError(m_errLog, message, 0, errorReporting());
}

// Clears the status as well. If writing the error log throws, both the run's error and the log's
// own error go to message boxes, so neither is lost.
void ExportWork::runFailed(const QString &message)
{
    m_view.setButtonCaption(kIdle);
    m_view.setProgressVisible(false);
    m_view.setStatusText(QString());
    m_result.outcome = RunResult::Outcome::Failed;
    try {
        reportError(m_errLog, QStringLiteral("Ошибка: ") + message, 0, errorReporting());
    } catch (const std::exception &e) {
        // The error log itself failed: the operator must still learn what happened.
        m_dm.messages().showMessage(errorCaption(), QStringLiteral("Ошибка: ") + message);
        m_dm.messages().showMessage(errorCaption(), errorText(e));
    }
}

// Starts a run from the view's choices. m_result is reset first, so a result never carries over
// from an earlier run. ProcessExit passes through to end the process; any other exception becomes
// runFailed.
void ExportWork::Ac_sqltext()
{
    using namespace exporttext;
    m_result = RunResult{};
    try {
        // 1-3
        m_view.setButtonCaption(kRunning);
        m_view.setProgressVisible(true);
        m_ini = std::make_unique<IniFile>(m_dm.settingsPath());
        const QString dt1 = periodText(m_view.periodStart());
        const QString dt2 = periodText(m_view.periodEnd());
        const QString queryName = m_view.selectedQueryName();

        // 4-6
        m_memo1.clear();
        // queryDir + name + ".sql": the directory setting must end in a separator.
        m_memo1.loadFromFile(m_dm.values().queryDir + queryName + QStringLiteral(".sql"));
        m_tmp.setSql(m_memo1.text());
        db::Params &params = m_tmp.params();
        params.clear();
        params.add(QStringLiteral("dt1"), db::ftString, Variant(dt1));
        params.add(QStringLiteral("dt2"), db::ftString, Variant(dt2));
        m_tmp.open();

        // 7
        if (m_tmp.recordCount() == 0) {
            m_view.setButtonCaption(kDone);
            m_view.setProgressVisible(false);
            m_view.setStatusText(QStringLiteral("Выгружено 0/0"));
            m_result.outcome = RunResult::Outcome::NoRows;
            return;
        }

        // 8
        const QString section = settings::sectionReports();
        for (int i = 0; i < m_tmp.fieldCount(); ++i) {
            const QString prefix = columnPrefix(m_tmp.field(i).fieldName());
            // The "0" default makes a missing key and a key set to "0" the same case. Example: a
            // column "inv_no" with no "inv" key fails here. A column with no underscore looks up
            // the empty key.
            if (m_ini->readString(section, prefix, QStringLiteral("0")) == QLatin1String("0")) {
                checkFailed(QStringLiteral("Не определен шаблон '") + prefix + QStringLiteral("'")
                            + QStringLiteral(" для запроса ") + QStringLiteral("'") + queryName
                            + QStringLiteral(".sql") + QStringLiteral("'"));
                return;
            }
            const QString entry = m_ini->readString(section, prefix, QString());
            // The same template entry may hold a path from the current directory or one relative
            // to the program's directory; templatePathToLoad makes the same choice when loading.
            if (!fileExists(entry) && !fileExists(m_dm.programDir() + entry)) {
                checkFailed(QStringLiteral("Не найден или нет доступа к файлу шаблона  '") + prefix
                            + QStringLiteral("'") + QStringLiteral(" (") + entry + QStringLiteral(")"));
                return;
            }
        }

        // 9. The script is T-SQL: other servers would reject it and no run could succeed.
        m_adoCommand1.setConnection(&m_dm.Connection());
        // The report components get the connection before any template is loaded in Ac_sqlrep.
        frxADOComponents1().SetDefaultDatabase(&m_dm.Connection());
        if (m_dm.values().type == QLatin1String("mssql"))
            m_adoCommand1.execute();
        Ac_sqlrep();
    } catch (const ProcessExit &) {
        throw;
    } catch (const std::exception &e) {
        runFailed(errorText(e));
    }
}

// Example: the entry "t/inv.fr3", missing from the current directory but present under the
// program's directory, loads from there. An absolute entry, or one found as it stands, is returned
// unchanged.
QString ExportWork::templatePathToLoad(const QString &entry) const
{
    // The check accepts an entry found under the program's directory; load that file when
    // the entry does not name one from the current directory.
    if (!fileExists(entry) && QFileInfo(entry).isRelative() && fileExists(m_dm.programDir() + entry))
        return m_dm.programDir() + entry;
    return entry;
}

ErrorReporting ExportWork::errorReporting() const
{
    // A copy of the data module's context; when a shard is active, the shard's name is set in its
    // file settings.
    ErrorReporting ctx = m_dm.errorReporting();
    if (m_options.shard.active())
        ctx.files.shard = m_options.shard.name();
    return ctx;
}

// A jobs option above zero wins; otherwise the settings' key is read, defaulting to "1". Text that
// is not a number reads as 0 and becomes 1, and "300" becomes 256.
int ExportWork::jobCount() const
{
    int jobs = m_options.jobs;
    if (jobs <= 0) {
        IniFile ini(m_dm.settingsPath());
        jobs = ini.readString(settings::sectionSettings(), settings::keyJobs(), QStringLiteral("1")).trimmed().toInt();
    }
    return qBound(1, jobs, 256);
}

// Keeps the view answering during a long preparation and passes an operator's stop request on to
// the maker.
void ExportWork::processMessagesWhilePreparing()
{
    m_view.processPendingMessages();
    if (m_view.stopRequested())
        m_maker.stopPreparation();
}

// What the package loops of a run share: its rows, counters, journal and logs.
struct ExportWork::Loop {
    // Holds references into ExportWork and its data module, so a Loop must not outlive the run
    // that made it. ctx is copied once, so the whole run logs with the same context.
    explicit Loop(ExportWork &w)
        : work(w), clock(w.m_dm.clock()), values(w.m_dm.values()), ctx(w.errorReporting()),
          shard(w.m_options.shard), resume(w.m_options.resume)
    {
    }

    ExportWork &work;
    const Clock &clock;
    const StartupValues &values;
    ErrorReporting ctx;
    PackageColumns columns;
    QString header;
    QString lastPrefix;
    const Shard shard;
    const bool resume;
    // Filled for every query row before the loops start; advance indexes it by row.
    QVector<RowKey> keys; // of every row of the query
    // Example: with 10 rows, 4 of them in the shard, n is 4.
    qint64 n = 0;         // packages of this run (the shard's rows)
    int row = -1;         // the query's row at hand
    RunJournal journal;
    // q counts failed packages, written counts packages recorded in the journal by this run, and
    // skipped counts those an earlier run wrote.
    qint64 q = 0, written = 0, skipped = 0;
    // The 1-based number of the package at hand within the shard, also used as a worker's sequence
    // number.
    qint64 j = 0;
    bool stopped = false;
    quint32 startTick = 0, lastTick = 0;

    // Puts the query on the next row of the shard; answers its key.
    const RowKey &advance()
    {
        // The first call moves to the first row and later calls step on, skipping rows outside the
        // shard. At most n calls are made, or keys[row] would run past the end.
        do {
            ++row;
            if (row == 0)
                work.m_tmp.first();
            else
                work.m_tmp.next();
        } while (!shard.holds(keys[row]));
        return keys[row];
    }

    QVector<QPair<QString, QString>> logColumns(const PackageRow &r) const
    {
        // Relies on r.columns having the same order and count as columns.names, since both come
        // from the same query.
        QVector<QPair<QString, QString>> out;
        for (int i = 0; i < columns.count(); ++i)
            out.append({columns.names[i], r.columns[i].text});
        return out;
    }

    QString exportedLine(const QVector<QPair<QString, QString>> &cols, const QString &path) const
    {
        return runlog::exportedLine(logDateTime(clock), cols, path);
    }

    // A failed package: the status turns into the error log's link and the log has its line.
    void failed(const QString &prefix, const QString &dump, const QString &message)
    {
        // Increments q, so the status count j-q and the result's failed count both drop the
        // package. The log line names the template entry of the prefix, then the parameter dump
        // and the message.
        work.m_view.setStatusErrorLink(true);
        ++q;
        reportError(work.m_errLog,
                    logDateTime(clock) + QLatin1Char(' ')
                        + work.m_ini->readString(settings::sectionReports(), prefix, QString())
                        + QStringLiteral("; ") + dump + QLatin1Char(' ') + message,
                    1, ctx);
    }

    // The stop question at the start of a package: true when the operator stops the run.
    bool askStop()
    {
        // The request is cleared whatever the answer, so after Cancel the question comes again
        // only on a new request.
        const bool stop = work.m_view.askOkCancel(QStringLiteral("Внимание"), QStringLiteral("Остановить выгрузку?"));
        work.m_view.clearStopRequest();
        return stop;
    }

    // The run log line of a row whose package an earlier run wrote, when resuming (the row
    // then counts as skipped); empty for a row to export.
    QString writtenBefore(const RowKey &key, const PackageRow &r)
    {
        if (!resume)
            return QString();
        // The journal's answer is joined to the output directory for the log line.
        const auto file = journal.writtenFile(key);
        if (!file)
            return QString();
        ++skipped;
        return exportedLine(logColumns(r), values.outputDir + *file);
    }

    QString newPackagePath()
    {
        const QString guid = work.m_options.newGuid();
        // An empty GUID would name every package ".xml", so the package fails instead.
        if (guid.isEmpty())
            throw Error(QStringLiteral("Не удалось получить GUID для имени файла пакета"));
        return values.outputDir + guid + QStringLiteral(".xml");
    }

    // Records a package file as written; one the journal cannot record is not kept, since
    // no later run could know it.
    void recordWritten(const RowKey &key, const QString &path, qint64 size)
    {
        // When the journal throws, the file is deleted and the error goes on to the caller, which
        // counts the package as failed. written grows only after the journal succeeded.
        try {
            journal.written(key, path, size);
        } catch (...) {
            QFile::remove(path);
            throw;
        }
        ++written;
    }
};

// Writes the packages of one run and fills m_result. The old run logs are removed first. The run
// log is written at the end even when the run was stopped. Failed packages do not change the
// outcome; they only count in m_result.failed.
void ExportWork::Ac_sqlrep()
{
    using namespace exporttext;
    const StartupValues &values = m_dm.values();
    const QString section = settings::sectionReports();
    Loop loop(*this);
    const Clock &clock = loop.clock;

    // Start 1-2
    m_goodLog.clear();
    m_errLog.clear();
    runlog::remove(loop.ctx.files);
    // What an earlier run killed while it wrote left behind (its files are hidden, so
    // nothing took them for finished ones).
    removeLeftTemporaryFiles(values.outputDir);
    removeLeftTemporaryFiles(loop.ctx.files.logsDir);
    const TDateTime startTime = clock.now();

    QStringList names;
    for (int i = 0; i < m_tmp.fieldCount(); ++i)
        names.append(m_tmp.field(i).fieldName());
    loop.columns = PackageColumns::fromNames(names);
    // The last column's prefix names the template in failures met before, or outside, a package's
    // column loop.
    loop.lastPrefix = names.isEmpty() ? QString() : loop.columns.prefixes.back();
    loop.header = packageHeader(values);

    // Start 3
    ReportFacade *lastCreated = m_maker.loadTemplates(loop.columns.prefixes, [&](const QString &prefix) {
        return templatePathToLoad(m_ini->readString(section, prefix, QString()));
    });
    struct FreeLast {
        WindowComponents &components;
        ReportFacade *report;
        ~FreeLast()
        {
            if (report)
                components.freeReport(report);
        }
    } freeLast{components(), lastCreated};

    // The rows' keys (which shard a row is in, what the journal knows of it).
    RowKeys keyMaker;
    // Every row is keyed, including those outside the shard, because advance indexes keys by query
    // row.
    const qint64 rows = m_tmp.recordCount();
    loop.keys.reserve(rows);
    m_tmp.first();
    for (qint64 r = 0; r < rows; ++r, m_tmp.next()) {
        loop.keys.append(keyMaker.add(PackageRow::fromQuery(m_tmp)));
        loop.n += loop.shard.holds(loop.keys.back()) ? 1 : 0;
    }
    try {
        loop.journal.open(RunJournal::pathFor(values.outputDir, m_view.selectedQueryName(),
                                              periodText(m_view.periodStart()), periodText(m_view.periodEnd()),
                                              loop.shard),
                          loop.resume);
    } catch (const EInOutError &) {
        // A resumed run cannot go on without knowing what was written. A new one can, as
        // runs always could: where nothing can be written its packages fail one by one.
        if (loop.resume)
            throw;
    }

    // Start 4-6
    m_view.setProgressPosition(0);
    const qint64 n = loop.n;
    m_goodLog.add(runlog::startLine(logDateTime(clock), m_view.caption()));
    m_goodLog.add(runlog::beginLine(logDateTime(clock), values.queryDir, m_view.selectedQueryName(),
                                    m_view.periodStart(), m_view.periodEnd(), n, FormatSettings::current()));
    loop.startTick = m_options.ticks->ticks();
    loop.lastTick = loop.startTick;

    // Example: 4 jobs and n=3 give 3 workers. With n of 0 or 1, or a single job, the run stays in
    // this process; n=0 makes serialLoop do nothing.
    const int workers = int(qMin<qint64>(jobCount(), n));
    if (workers > 1)
        workerLoop(loop, workers);
    else
        serialLoop(loop);

    // End 1-4
    loop.journal.finish();
    m_goodLog.add(runlog::endLine(logDateTime(clock)));
    runlog::write(m_goodLog, loop.ctx.files);
    // Packages written now and those written before both count as done in the summary and the
    // result.
    const qint64 d = loop.written + loop.skipped;
    m_view.setStatusText(summaryText(d, n, clock.now() - startTime));
    m_view.setButtonCaption(kDone);

    // Failed packages leave the outcome Completed; only the operator's stop makes it Stopped.
    m_result.outcome = loop.stopped ? RunResult::Outcome::Stopped : RunResult::Outcome::Completed;
    m_result.packages = n;
    m_result.failed = loop.q;
    m_result.written = d;
    m_result.skipped = loop.skipped;
    m_result.workers = workers > 1 ? workers : 0;
}

void ExportWork::serialLoop(Loop &loop)
{
    using namespace exporttext;
    const qint64 n = loop.n;
    // The prepared reports' scratch file: a run of every row keeps 1.fp3; a shard may share
    // the directory with other machines' runs and keeps no scratch file at all.
    const QString scratch = loop.shard.active() ? QString() : loop.values.outputDir + QStringLiteral("1.fp3");

    for (loop.j = 1; loop.j <= n; ++loop.j) {
        const qint64 j = loop.j;
        const RowKey &key = loop.advance();
        // Before the column loop, a failure names the last column's template, not the
        // column where the previous package failed.
        m_maker.setCurrentPrefix(loop.lastPrefix);
        try {
            const PackageRow row = PackageRow::fromQuery(m_tmp);
            // A resumed row logs its earlier file and is skipped before the stop check, so it
            // never asks the stop question.
            if (const QString line = loop.writtenBefore(key, row); !line.isEmpty()) {
                m_goodLog.add(line);
                continue;
            }
            // 1
            if (m_view.stopRequested()) {
                if (loop.askStop()) {
                    loop.stopped = true;
                    break;
                }
            } else {
                m_view.setProgressPosition(progressPosition(j, n));
            }
            // 2-5
            m_view.setStatusText(estimateText(j, loop.q, n, loop.lastTick - loop.startTick));
            const QByteArray bytes = m_maker.makePackage(loop.columns, row, loop.header, scratch);
            const QString path = loop.newPackagePath();
            // The journal is told the path before the file is saved, and records it as written
            // only after saveWholeFile returns.
            loop.journal.begin(key, path);
            // Through a temporary file renamed when complete: a reader of the directory never
            // sees half a package.
            saveWholeFile(path, bytes);
            loop.recordWritten(key, path, bytes.size());

            // 6-7
            m_goodLog.add(loop.exportedLine(loop.logColumns(row), path));
            loop.lastTick = m_options.ticks->ticks();
        } catch (const ProcessExit &) {
            throw;
        } catch (const std::exception &e) {
            // The maker's current prefix and dump describe the template and parameters where
            // makePackage failed. The tick is taken here too, so failed packages count into the
            // time estimate.
            loop.failed(m_maker.currentPrefix(), m_maker.parameterDump(), errorText(e));
            loop.lastTick = m_options.ticks->ticks();
        }
    }
}

// Runs the packages in worker processes. The sequence number j ties each result back to its row,
// and the run log keeps query-row order however the results arrive.
void ExportWork::workerLoop(Loop &loop, int workers)
{
    using namespace exporttext;
    const qint64 n = loop.n;
    workerlink::Setup setup;
    setup.connectionString = m_dm.Connection().reopeningString();
    setup.odbcDriver = db::Connection::odbcDriver();
    // As in Ac_sqltext, only mssql receives the T-SQL script.
    if (m_dm.values().type == QLatin1String("mssql"))
        setup.temporaryTableScript = m_adoCommand1.commandText();
    setup.packageHeader = loop.header;
    setup.columnNames = loop.columns.names;
    // Several columns share a prefix, but each template is sent once. templatePrefixes and
    // templatePaths stay parallel lists.
    for (const QString &prefix : loop.columns.prefixes) {
        if (setup.templatePrefixes.contains(prefix))
            continue;
        setup.templatePrefixes.append(prefix);
        setup.templatePaths.append(
            templatePathToLoad(m_ini->readString(settings::sectionReports(), prefix, QString())));
    }
    setup.format = FormatSettings::current();
    const QString program =
        m_options.workerProgram.isEmpty() ? QStringLiteral("/proc/self/exe") : m_options.workerProgram;
    WorkerPool pool(program, setup);
    pool.start(workers);

    // A package in a worker's hands.
    struct Held {
        RowKey key;
        QString path;
        QVector<QPair<QString, QString>> columns;
    };
    // Packages handed to a worker and not yet answered, keyed by sequence number.
    QHash<qint64, Held> held;
    // The run log follows the query's rows: a line waits for those before it.
    std::map<qint64, QString> waiting;
    qint64 nextLine = 1;
    // Each sequence number from 1 on must be settled exactly once, because a number never settled
    // holds back every line after it. Example: results 2 then 1 arrive; 2 waits, then 1 and 2 are
    // logged and nextLine becomes 3. An empty line only moves nextLine on.
    auto settle = [&](qint64 seq, const QString &line) {
        waiting[seq] = line;
        for (auto it = waiting.begin(); it != waiting.end() && it->first == nextLine; it = waiting.erase(it)) {
            if (!it->second.isEmpty())
                m_goodLog.add(it->second);
            ++nextLine;
        }
    };
    // A failure met outside a worker names, as the run without workers would, the last
    // template and its parameters, here those of the row at hand.
    auto dumpOf = [&loop](const QVector<QPair<QString, QString>> &cols) {
        QString dump;
        for (int k = 0; k < cols.size(); ++k)
            if (loop.columns.prefixes[k] == loop.lastPrefix)
                dump += QStringLiteral(" [") + loop.columns.paramNames[k] + QStringLiteral("]=") + cols[k].second
                        + QLatin1Char(';');
        return dump;
    };

    for (;;) {
        // Busy workers are interrupted before the question is asked, so their packages are given
        // up even if the operator then declines.
        if (!loop.stopped && m_view.stopRequested()) {
            // The reports being prepared end now, as in a run without workers.
            pool.interruptBusy();
            loop.stopped = loop.askStop();
        }
        // Hands rows out only while a worker is idle; a skipped resumed row is settled at once and
        // takes no worker.
        while (!loop.stopped && loop.j < n && pool.hasIdle()) {
            const qint64 j = ++loop.j;
            const RowKey &key = loop.advance();
            const PackageRow row = PackageRow::fromQuery(m_tmp);
            if (const QString line = loop.writtenBefore(key, row); !line.isEmpty()) {
                settle(j, line);
                continue;
            }
            auto cols = loop.logColumns(row);
            m_view.setProgressPosition(progressPosition(j, n));
            try {
                m_view.setStatusText(estimateText(j, loop.q, n, m_options.ticks->ticks() - loop.startTick));
                const QString path = loop.newPackagePath();
                loop.journal.begin(key, path);
                // Entered before hand, so a result can never arrive for a number missing from
                // held; a failure in handing removes it again.
                held.insert(j, {key, path, cols});
                pool.hand({j, path, row});
            } catch (const ProcessExit &) {
                throw;
            } catch (const std::exception &e) {
                held.remove(j);
                loop.failed(loop.lastPrefix, dumpOf(cols), errorText(e));
                settle(j, QString());
            }
        }
        // Stops only once nothing is in flight, and either the operator stopped the run or every
        // row has been handed.
        if (held.isEmpty() && (loop.stopped || loop.j >= n))
            break;
        // This Error reaches Ac_sqltext's handler as a failure of the whole run.
        if (pool.size() == 0)
            throw Error(QStringLiteral("Не осталось ни одного процесса выгрузки"));

        QVector<WorkerResult> results;
        // Waits up to the limit of 50 for results, so stop requests and the view are still served
        // while workers are busy.
        pool.collect(50, results);
        for (const WorkerResult &r : results) {
            const Held h = held.take(r.seq);
            try {
                switch (r.kind) {
                case WorkerResult::Kind::Written:
                    loop.recordWritten(h.key, h.path, r.size);
                    settle(r.seq, loop.exportedLine(h.columns, h.path));
                    // The Written case settles its own log line; continue keeps the empty settle
                    // below from running for the same number.
                    continue;
                case WorkerResult::Kind::Failed:
                    // A worker's own failure carries the template prefix and the dump from inside
                    // the worker.
                    loop.failed(r.prefix, r.dump, r.message);
                    break;
                case WorkerResult::Kind::Died:
                    // It may have named its package before it died: a failed package leaves
                    // no file, and neither does a dead worker (its temporary files).
                    QFile::remove(h.path);
                    removeLeftTemporaryFiles(loop.values.outputDir);
                    loop.failed(loop.lastPrefix, dumpOf(h.columns), r.message);
                    break;
                }
            } catch (const ProcessExit &) {
                throw;
            } catch (const std::exception &e) {
                // Example: the journal fails in recordWritten, the file is deleted there, and the
                // package counts as failed here.
                loop.failed(loop.lastPrefix, dumpOf(h.columns), errorText(e));
            }
            settle(r.seq, QString());
        }
        // Lets the view handle input, a stop request among it, between rounds of collecting.
        m_view.processPendingMessages();
    }
}

} // namespace tw::app
