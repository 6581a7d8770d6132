#include "app/workerverb.h"

#include "app/exportwork.h"
#include "app/packagemaker.h"
#include "app/workerlink.h"
#include "base/linelist.h"
#include "base/savefile.h"
#include "db/database.h"
#include "db/query.h"
#include "report/bandengine/engine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <thread>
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

    // From the main thread and the committer: one frame at a time.
    void send(const QByteArray &frame)
    {
        std::lock_guard lock(sending);
        if (!workerlink::writeAll(out, frame))
            throw Error(QStringLiteral("The export run that started this worker is gone"));
    }
    std::mutex sending;
};

// Writes the packages the main thread made, each whole (waiting for the disk, then renamed
// into place), and reports each: the main thread prepares the next package meanwhile
// instead of waiting for the disk. At most one package waits to be written.
class Committer {
public:
    struct Job {
        qint64 seq = 0;
        QString path;
        QByteArray bytes;
        QString prefix, dump; // for a failure's log line
    };

    explicit Committer(Link &link) : m_link(link), m_thread([this] { run(); }) {}
    ~Committer()
    {
        {
            std::lock_guard lock(m_mutex);
            m_closing = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    void push(Job job)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return !m_pending; });
        m_job = std::move(job);
        m_pending = true;
        m_changed.notify_all();
    }

private:
    void run()
    {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [&] { return m_pending || m_closing; });
                if (!m_pending)
                    return;
                job = std::move(m_job);
            }
            try {
                try {
                    saveWholeFile(job.path, job.bytes);
                    m_link.send(workerlink::frame(workerlink::Written{job.seq, job.bytes.size()}));
                } catch (const std::exception &e) {
                    m_link.send(workerlink::frame(workerlink::Failed{job.seq, job.prefix, job.dump, errorText(e)}));
                }
            } catch (const Error &) {
                // The run is gone: nobody to tell, and the worker ends with its input.
            }
            {
                std::lock_guard lock(m_mutex);
                m_pending = false;
            }
            m_changed.notify_all();
        }
    }

    Link &m_link;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    Job m_job;
    bool m_pending = false; // a job taken by push and not yet written
    bool m_closing = false;
    std::thread m_thread;   // last: started once the rest is ready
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

        {
            Committer committer(link);
            while (link.next(kind, body)) {
                if (kind != workerlink::Kind::Package)
                    throw Error(QStringLiteral("A worker was sent something other than a package"));
                workerlink::Package package = workerlink::readPackage(body);
                // A stop meant for an earlier package is not this one's.
                g_stop = 0;
                QByteArray bytes;
                try {
                    if (package.row.columns.size() != columns.count())
                        throw Error(QStringLiteral("A worker was sent a row of the wrong width"));
                    // No scratch file: nobody reads a worker's, and the workers of a run (and
                    // of other machines' runs into the same directory) could not share one.
                    bytes = maker.makePackage(columns, package.row, setup.packageHeader, QString());
                } catch (const std::exception &e) {
                    link.send(workerlink::frame(
                        workerlink::Failed{package.seq, maker.currentPrefix(), maker.parameterDump(), errorText(e)}));
                    continue;
                }
                link.send(workerlink::frame(workerlink::Prepared{package.seq}));
                committer.push({package.seq, std::move(package.path), std::move(bytes), maker.currentPrefix(),
                                maker.parameterDump()});
            }
        } // the last package written and reported
        // Nothing is left to tidy: the connection and the descriptors go with the process, and
        // taking the engine's caches apart would only keep the run waiting for its workers.
        std::fflush(nullptr);
        ::_exit(0);
    } catch (const std::exception &e) {
        const QByteArray text = (QStringLiteral("tarnwell worker: ") + errorText(e) + QLatin1Char('\n')).toLocal8Bit();
        (void)!::write(2, text.constData(), size_t(text.size()));
        return 1;
    }
}

} // namespace tw::app
