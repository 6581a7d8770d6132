#include "app/workerverb.h"

#include "app/exportwork.h"
#include "app/packagemaker.h"
#include "app/workerlink.h"
#include "base/savefile.h"
#include "db/database.h"
#include "db/query.h"
#include "report/bandengine/engine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace tw::app {

namespace {

volatile std::sig_atomic_t g_stop = 0;

extern "C" void onWorkerInterrupt(int)
{
    g_stop = 1;
}

QString errorText(const std::exception &e)
{
    if (const auto *te = dynamic_cast<const Error *>(&e))
        return te->message();
    return QString::fromUtf8(e.what());
}

// The link to the coordinator: the descriptors the process started with, moved away so
// that nothing the engine or a driver prints can get into a frame.
struct Link {
    int in = -1;
    int out = -1;
    workerlink::Reader reader;

    bool open()
    {
        in = ::fcntl(0, F_DUPFD_CLOEXEC, 3);
        out = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
        if (in < 0 || out < 0)
            return false;
        const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (null >= 0) {
            ::dup2(null, 0);
            ::close(null);
        }
        ::dup2(2, 1);
        return true;
    }

    // The next frame; false at the end of the input.
    bool next(workerlink::Kind &kind, QByteArray &body)
    {
        while (!reader.next(kind, body))
            if (!workerlink::readSome(in, reader))
                return false;
        return true;
    }

    void send(const QByteArray &frame)
    {
        if (!workerlink::writeAll(out, frame))
            throw Error(QStringLiteral("The export run that started this worker is gone"));
    }
};

} // namespace

int runWorkerVerb(ReportFactory &factory)
{
    if (::isatty(0)) {
        const char text[] = "tarnwell worker: started by export runs with --jobs, not by hand\n";
        (void)!::write(2, text, sizeof text - 1);
        return 1;
    }
    Link link;
    if (!link.open())
        return 1;
    struct sigaction sa {};
    sa.sa_handler = onWorkerInterrupt;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    try {
        workerlink::Kind kind{};
        QByteArray body;
        if (!link.next(kind, body))
            return 0;
        if (kind != workerlink::Kind::Setup)
            throw Error(QStringLiteral("A worker must be set up first"));
        const workerlink::Setup setup = workerlink::readSetup(body);
        FormatSettings::setCurrent(setup.format);
        const PackageColumns columns = PackageColumns::fromNames(setup.columnNames);

        db::Connection connection;
        PackageMaker maker(factory);
        try {
            db::Connection::setOdbcDriver(setup.odbcDriver);
            connection.setConnectionString(setup.connectionString);
            connection.open(nullptr);
            if (!setup.temporaryTableScript.isEmpty()) {
                db::Command script(&connection);
                script.setCommandText(setup.temporaryTableScript);
                script.execute();
            }
            maker.frxADOComponents1().SetDefaultDatabase(&connection);
            maker.loadTemplates(setup.templatePrefixes, [&](const QString &prefix) {
                return setup.templatePaths.value(setup.templatePrefixes.indexOf(prefix));
            });
        } catch (const std::exception &e) {
            link.send(workerlink::setupFailedFrame(errorText(e)));
            return 1;
        }
        link.send(workerlink::readyFrame());

        frxSetProcessMessages([&maker] {
            if (g_stop)
                maker.stopPreparation();
        });
        struct Unhook {
            ~Unhook() { frxSetProcessMessages({}); }
        } unhook;

        while (link.next(kind, body)) {
            if (kind != workerlink::Kind::Package)
                throw Error(QStringLiteral("A worker was sent something other than a package"));
            const workerlink::Package package = workerlink::readPackage(body);
            // A stop meant for an earlier package is not this one's.
            g_stop = 0;
            try {
                if (package.row.columns.size() != columns.count())
                    throw Error(QStringLiteral("A worker was sent a row of the wrong width"));
                // No scratch file: nobody reads a worker's, and the workers of a run (and of
                // other machines' runs into the same directory) could not share one.
                const QString path = maker.writePackage(columns, package.row, setup.packageHeader, QString(),
                                                        [&] { return package.path; });
                link.send(workerlink::frame(workerlink::Written{package.seq, QFileInfo(path).size()}));
            } catch (const std::exception &e) {
                link.send(workerlink::frame(
                    workerlink::Failed{package.seq, maker.currentPrefix(), maker.parameterDump(), errorText(e)}));
            }
        }
        return 0;
    } catch (const std::exception &e) {
        const QByteArray text = (QStringLiteral("tarnwell worker: ") + errorText(e) + QLatin1Char('\n')).toLocal8Bit();
        (void)!::write(2, text.constData(), size_t(text.size()));
        return 1;
    }
}

} // namespace tw::app
