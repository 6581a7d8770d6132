/*
 * Splits the program's arguments into the global options, an optional verb and the verb's own
 * arguments, and builds the usage text, whole or for one verb. Parsing stops at the first argument
 * that does not start with a dash; everything after it is left to the verb, so the global options
 * must come first.
 */
#include "app/commandline.h"

#include "app/exportverb.h"
#include "app/prepareverb.h"
#include "app/renderverb.h"
#include "app/viewverb.h"

#include <algorithm>

namespace tw::app {

namespace {

// The verbs the parser accepts; worker has no usage text of its own, so usageText("worker") gives
// the whole usage.
bool isKnownVerb(const QString &verb)
{
    return verb == QLatin1String("check") || verb == QLatin1String("export")
           || verb == QLatin1String("prepare") || verb == QLatin1String("render") || verb == QLatin1String("script")
           || verb == QLatin1String("template") || verb == QLatin1String("view")
           || verb == QLatin1String("worker");
}

bool isHelp(const QString &a) { return a == QLatin1String("--help") || a == QLatin1String("-h"); }

std::optional<CommandLine> fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return std::nullopt;
}

} // namespace

// Example: --home D export --query q gives home D, verb export and verb arguments --query q; a
// --home after the verb stays among the verb arguments.
std::optional<CommandLine> parseCommandLine(const QStringList &args, QString *error)
{
    CommandLine cl;
    qsizetype i = 0;
    for (; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--home")) {
            // An empty following argument counts as missing, as does an empty --home=.
            if (i + 1 >= args.size() || args[i + 1].isEmpty())
                return fail(error, QStringLiteral("--home needs a directory"));
            cl.home = args[++i];
        } else if (a.startsWith(QLatin1String("--home="))) {
            // 7 is the length of "--home=".
            cl.home = a.mid(7);
            if (cl.home.isEmpty())
                return fail(error, QStringLiteral("--home needs a directory"));
        } else if (isHelp(a)) {
            cl.help = true;
        } else if (a.startsWith(QLatin1Char('-'))) {
            // Any other dash argument before the verb, a lone - included, is an error.
            return fail(error, QStringLiteral("unknown option: ") + a);
        } else {
            break;
        }
    }
    // No argument left: the verb and verbArgs stay empty.
    if (i < args.size()) {
        cl.verb = args[i];
        if (!isKnownVerb(cl.verb))
            return fail(error, QStringLiteral("unknown verb: ") + cl.verb);
        cl.verbArgs = args.mid(i + 1);
        // --help or -h anywhere after the verb also asks for help.
        if (std::any_of(cl.verbArgs.cbegin(), cl.verbArgs.cend(), isHelp))
            cl.help = true;
        // Help returns before the argument check below, so check --help is accepted.
        if (cl.help)
            return cl;
        if (cl.verb == QLatin1String("check") && !cl.verbArgs.isEmpty())
            return fail(error, QStringLiteral("check takes no arguments"));
    }
    return cl;
}

namespace {

QString checkUsageText()
{
    return QStringLiteral("  check        run start-up without a window: exit 0 when it succeeds, else 1\n");
}

QString scriptUsageText()
{
    return QStringLiteral("  script FILE [--language NAME]\n"
                          "               compile and run a script; ShowMessage texts on stdout\n"
                          "  script --il FILE [--language NAME]\n"
                          "               print the intermediate program of a script\n");
}

QString templateUsageText()
{
    return QStringLiteral("  template FILE [-o OUT]\n"
                          "               load a template, list its errors, optionally save it\n");
}

QString usageHead()
{
    return QStringLiteral(
        "usage: tarnwell [--home DIR] [verb]\n"
        "  --home DIR   the program directory (settings file, logs); default: the executable's\n"
        "  --help, -h   print this usage; after a verb, the usage of that verb\n");
}

} // namespace

// The full usage lists the verbs in a fixed order, each part shared with the per-verb usage.
QString usageText()
{
    return usageHead() + QStringLiteral("  (no verb)    start the program\n") + checkUsageText()
           + exportUsageText() + prepareUsageText() + renderUsageText() + scriptUsageText() + templateUsageText()
           + viewUsageText();
}

// An empty, unknown or worker verb falls back to the whole usage.
QString usageText(const QString &verb)
{
    if (verb == QLatin1String("check"))
        return usageHead() + checkUsageText();
    if (verb == QLatin1String("export"))
        return usageHead() + exportUsageText();
    if (verb == QLatin1String("prepare"))
        return usageHead() + prepareUsageText();
    if (verb == QLatin1String("render"))
        return usageHead() + renderUsageText();
    if (verb == QLatin1String("script"))
        return usageHead() + scriptUsageText();
    if (verb == QLatin1String("template"))
        return usageHead() + templateUsageText();
    if (verb == QLatin1String("view"))
        return usageHead() + viewUsageText();
    return usageText();
}

} // namespace tw::app
