#include "app/renderverb.h"

#include "base/error.h"

namespace tw::app {

namespace {

std::optional<RenderArgs> fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return std::nullopt;
}

bool positive(const QString &text, int *value)
{
    bool ok = false;
    *value = text.toInt(&ok);
    return ok && *value >= 1;
}

} // namespace

std::optional<RenderArgs> parseRenderArgs(const QStringList &args, QString *error)
{
    RenderArgs a;
    bool haveOutput = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        QString arg = args[i];
        QString value;
        bool option = false;
        for (const char *name : {"-o", "--output", "--dpi", "--document", "--pages"}) {
            const QString n = QLatin1String(name);
            if (arg == n) {
                if (i + 1 >= args.size())
                    return fail(error, arg + QStringLiteral(" needs a value"));
                value = args[++i];
                option = true;
            } else if (n.startsWith(QLatin1String("--")) && arg.startsWith(n + QLatin1Char('='))) {
                value = arg.mid(n.size() + 1);
                arg = n;
                option = true;
            }
            if (option)
                break;
        }
        if (!option) {
            if (arg.startsWith(QLatin1Char('-')) && arg.size() > 1)
                return fail(error, QStringLiteral("unknown render option: ") + arg);
            if (arg.isEmpty())
                return fail(error, QStringLiteral("an empty input name"));
            a.inputs.append(arg);
            continue;
        }
        if (arg == QLatin1String("-o") || arg == QLatin1String("--output")) {
            if (haveOutput || value.isEmpty())
                return fail(error, QStringLiteral("-o needs one output file"));
            a.options.output = value;
            haveOutput = true;
        } else if (arg == QLatin1String("--dpi")) {
            bool ok = false;
            const double dpi = value.toDouble(&ok);
            if (!ok || dpi < 10 || dpi > 2400)
                return fail(error, QStringLiteral("--dpi takes a resolution from 10 to 2400, not '%1'").arg(value));
            a.options.dpi = dpi;
        } else if (arg == QLatin1String("--document")) {
            if (!positive(value, &a.options.document))
                return fail(error, QStringLiteral("--document takes a number from 1, not '%1'").arg(value));
        } else {
            // A-B, A- or A
            const qsizetype dash = value.indexOf(QLatin1Char('-'));
            const QString from = dash < 0 ? value : value.left(dash);
            const QString to = dash < 0 ? value : value.mid(dash + 1);
            int first = 0, last = 0;
            if (!positive(from, &first) || (!to.isEmpty() && !positive(to, &last)) || (!to.isEmpty() && last < first))
                return fail(error, QStringLiteral("--pages takes A-B, A- or A with pages from 1, not '%1'").arg(value));
            a.options.firstPage = first;
            a.options.lastPage = to.isEmpty() ? std::numeric_limits<int>::max() : last;
        }
    }
    if (a.inputs.isEmpty())
        return fail(error, QStringLiteral("render needs an input: a package, a prepared report or a directory"));
    if (!haveOutput)
        return fail(error, QStringLiteral("render needs -o OUTPUT.pdf, .png or .svg"));
    if (!render::outputKindOf(a.options.output))
        return fail(error, QStringLiteral("the output must end in .pdf, .png or .svg: ") + a.options.output);
    return a;
}

QString renderUsageText()
{
    return QStringLiteral(
        "  render INPUT... -o OUTPUT [--dpi N] [--document N] [--pages A-B]\n"
        "               draw packages, prepared reports or directories of packages: one PDF of\n"
        "               every document in order (.pdf), or a file per page, OUTPUT-1.png ...\n"
        "               (.png, at --dpi, default 150) or OUTPUT-1.svg ... (.svg).\n"
        "               Exit 0: written; 1: bad arguments or an input that cannot be read\n");
}

int runRenderVerb(const QStringList &args, QTextStream &out, QTextStream &err)
{
    QString why;
    const auto parsed = parseRenderArgs(args, &why);
    if (!parsed) {
        err << "tarnwell: " << why << '\n' << renderUsageText();
        return 1;
    }
    try {
        const render::RenderResult r = render::renderDocuments(parsed->inputs, parsed->options, [&](const QString &w) {
            err << "warning: " << w << '\n';
            err.flush();
        });
        for (const QString &f : r.files)
            out << f << '\n';
        err << QStringLiteral("%1 documents, %2 pages drawn\n").arg(r.documents).arg(r.pages);
        return 0;
    } catch (const Error &e) {
        err << "tarnwell: " << e.message() << '\n';
        return 1;
    }
}

} // namespace tw::app
