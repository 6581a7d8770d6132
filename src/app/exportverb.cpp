/*
 * Reads the export verb's arguments into ExportArgs and runs one export without a window: a
 * headless view gets the period, the export work gets the options, the named query is chosen and
 * run, and the run's outcome becomes the exit code. Options take their value after "=" or as the
 * next argument; a later repeat of an option replaces the earlier one.
 */
#include "app/exportverb.h"

#include "app/datamodule.h"
#include "app/enginemessages.h"
#include "app/exportwork.h"
#include "app/headlessview.h"

#include <QRegularExpression>

#include <cstdio>

namespace tw::app {

namespace {

std::optional<ExportArgs> fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return std::nullopt;
}

// Only the exact form of four, two and two digits passes the expression; the numbers must then
// also pass tryEncodeDate, whose false result is refused.
bool parseDate(const QString &text, TDateTime &out)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    const auto m = form.match(text);
    if (!m.hasMatch())
        return false;
    return tryEncodeDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), out);
}

// Flushed at once, so the line reaches stderr before the program moves on.
void printLine(const QString &text)
{
    const QByteArray bytes = (text + QLatin1Char('\n')).toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

} // namespace

std::optional<ExportArgs> parseExportArgs(const QStringList &args, QString *error)
{
    ExportArgs a;
    bool haveQuery = false, haveFrom = false, haveTo = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString raw = args[i];
        QString opt = raw;
        QString value;
        // --resume is the only option without a value; --resume=x falls through to the unknown
        // export option error.
        if (opt == QLatin1String("--resume")) {
            a.resume = true;
            continue;
        }
        const qsizetype eq = opt.indexOf(QLatin1Char('='));
        // eq > 0 splits --jobs=4 into opt --jobs and value 4; an option without "=" takes the next
        // argument whole, even one that starts with --, so --query --from gives the query name
        // --from.
        if (opt.startsWith(QLatin1String("--")) && eq > 0) {
            value = opt.mid(eq + 1);
            opt = opt.left(eq);
        } else {
            if (!opt.startsWith(QLatin1String("--")))
                return fail(error, QStringLiteral("unknown export argument: ") + raw);
            if (i + 1 >= args.size())
                return fail(error, opt + QStringLiteral(" needs a value"));
            value = args[++i];
        }
        if (opt == QLatin1String("--query")) {
            if (value.isEmpty())
                return fail(error, QStringLiteral("--query needs a query name"));
            a.query = value;
            haveQuery = true;
        } else if (opt == QLatin1String("--from") || opt == QLatin1String("--to")) {
            TDateTime d = 0;
            if (!parseDate(value, d))
                return fail(error, opt + QStringLiteral(" needs a date YYYY-MM-DD, not '") + value
                                       + QLatin1Char('\''));
            (opt == QLatin1String("--from") ? a.from : a.to) = d;
            (opt == QLatin1String("--from") ? haveFrom : haveTo) = true;
        } else if (opt == QLatin1String("--jobs")) {
            bool ok = false;
            a.jobs = value.toInt(&ok);
            // toInt fails on text that is not a number, and the range keeps 1 to 256.
            if (!ok || a.jobs < 1 || a.jobs > 256)
                return fail(error, QStringLiteral("--jobs needs a number from 1 to 256, not '") + value
                                       + QLatin1Char('\''));
        } else if (opt == QLatin1String("--shard")) {
            QString why;
            const auto shard = Shard::parse(value, &why);
            if (!shard)
                return fail(error, why);
            a.shard = *shard;
        } else {
            return fail(error, QStringLiteral("unknown export option: ") + raw);
        }
    }
    // The three required options may come in any order; only their presence is checked here.
    if (!haveQuery || !haveFrom || !haveTo)
        return fail(error, QStringLiteral("export needs --query, --from and --to"));
    // Equal dates pass: a one-day period.
    if (a.from > a.to)
        return fail(error, QStringLiteral("--from is after --to"));
    return a;
}

QString exportUsageText()
{
    return QStringLiteral(
        "  export --query NAME --from YYYY-MM-DD --to YYYY-MM-DD [--jobs N] [--shard K/N] [--resume]\n"
        "               export the packages of a query without a window; progress on stderr,\n"
        "               Ctrl-C stops the run (a report being prepared is ended and its package\n"
        "               fails), a second Ctrl-C ends the program. Exit 0: every package written;\n"
        "               2: some failed or the run was stopped; 1: the run failed\n"
        "    --jobs N     prepare packages in N worker processes (default: the settings' key\n"
        "                 ПроцессовВыгрузки, else 1)\n"
        "    --shard K/N  export only shard K (1 to N) of the rows; N runs export every row once\n"
        "    --resume     skip the rows an earlier run of the same query, period and shard wrote\n");
}

int runExportVerb(Tform_dm &dm, const ExportArgs &args, ReportFactory &factory)
{
    HeadlessExportView view;
    view.setPeriod(args.from, args.to);
    ExportOptions options;
    options.jobs = args.jobs;
    options.shard = args.shard;
    options.resume = args.resume;
    ExportWork work(dm, view, factory, options);
    work.Ac_sqlfile();
    // An unknown query returns before the interrupt handler and engine messages are set, listing
    // each known name once.
    if (!view.selectQuery(args.query)) {
        QStringList known = view.queryNames();
        known.removeDuplicates();
        printLine(QStringLiteral("tarnwell export: unknown query '") + args.query
                  + QStringLiteral("'; known queries: ") + known.join(QStringLiteral(", ")));
        return ExportRunFailed;
    }
    HeadlessExportView::installInterruptHandler();
    // Ctrl-C ends a report in the middle too, a script that never ends included.
    EngineMessages engineMessages(work);
    // engineMessages lives to the end of the function, so the engine calls back into work for the
    // whole run.
    work.Ac_sqltext();
    const RunResult &r = work.lastRun();
    // Outcome to exit code: no rows counts as all written, a completed run with any failed package
    // or a stopped run as some failed, and any other outcome as a failed run.
    switch (r.outcome) {
    case RunResult::Outcome::NoRows:
        return ExportAllWritten;
    case RunResult::Outcome::Completed:
        return r.failed == 0 ? ExportAllWritten : ExportSomeFailed;
    case RunResult::Outcome::Stopped:
        return ExportSomeFailed;
    default:
        return ExportRunFailed;
    }
}

} // namespace tw::app
