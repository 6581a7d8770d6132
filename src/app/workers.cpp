/*
 * Runs a pool of child processes started as "program worker", each joined to the coordinator by
 * two pipes carrying workerlink frames. start spawns them, sends each the same set-up frame and
 * waits for Ready. The caller then gives packages to idle workers with hand and gathers answers
 * with collect. A package goes from busy to committing to settled, so a worker takes new work
 * while earlier packages are still written. A worker that dies or sends a bad frame has its
 * packages reported as Died and is replaced.
 */
#include "app/workers.h"

#include "base/error.h"
#include "base/savefile.h"

#include <QFile>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tw::app {

struct WorkerPool::Worker {
    pid_t pid = -1;
    int toWorker = -1;   // its standard input
    int fromWorker = -1; // its standard output
    workerlink::Reader reader;
    // Only one package is in preparation per worker; after Prepared its seq moves to committing
    // and the worker counts as idle again, so committing may hold several.
    bool busy = false;  // preparing a package
    qint64 seq = 0;     // that package
    QList<qint64> committing; // made, being written

    int status = 0;
    bool reaped = false;

    // Anything still unreaped is killed and waited for, so destroying a Worker leaves no running
    // or unreaped child.
    ~Worker()
    {
        if (toWorker >= 0)
            ::close(toWorker);
        if (fromWorker >= 0)
            ::close(fromWorker);
        if (pid > 0 && !reaped) {
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }

    // Reads what is there; false at the end of its output.
    bool readSome() { return workerlink::readSome(fromWorker, reader); }

    void reap()
    {
        if (reaped || pid <= 0)
            return;
        // A blocking wait that keeps the exit status for deathText; a second call does nothing.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        reaped = true;
    }
};

WorkerPool::WorkerPool(QString program, workerlink::Setup setup)
    : m_program(std::move(program)), m_setupFrame(workerlink::frame(setup))
{
    // A worker that dies leaves a closed pipe: writing to it must fail, not end this process.
    std::signal(SIGPIPE, SIG_IGN);
}

WorkerPool::~WorkerPool()
{
    // Idle workers end when their input closes; one still busy after a while is killed.
    for (auto &w : m_workers) {
        ::close(w->toWorker);
        w->toWorker = -1;
    }
    // One deadline for all workers, not five seconds each; any worker not reaped by then is killed
    // by the Worker destructor during clear.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (auto &w : m_workers) {
        while (!w->reaped && std::chrono::steady_clock::now() < until) {
            const pid_t r = ::waitpid(w->pid, &w->status, WNOHANG);
            if (r == w->pid || (r < 0 && errno != EINTR))
                w->reaped = true;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    m_workers.clear();
}

std::unique_ptr<WorkerPool::Worker> WorkerPool::spawn(QString *reason)
{
    int in[2], out[2];
    // The worker reads in[0] as its standard input and writes out[1] as its standard output.
    // O_CLOEXEC keeps these ends out of exec'd programs, while the dup2 copies on 0 and 1 stay
    // open across exec.
    if (::pipe2(in, O_CLOEXEC) != 0) {
        *reason = systemErrorText(errno);
        return nullptr;
    }
    if (::pipe2(out, O_CLOEXEC) != 0) {
        *reason = systemErrorText(errno);
        ::close(in[0]);
        ::close(in[1]);
        return nullptr;
    }
    // The argument vector is built before fork because the child may only make calls that are safe
    // there, which rules out allocating.
    const QByteArray program = QFile::encodeName(m_program);
    char verb[] = "worker";
    char *argv[] = {const_cast<char *>(program.constData()), verb, nullptr};
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    // In its own process group a worker does not get signals sent to the coordinator's group.
    // PR_SET_PDEATHSIG kills it when the coordinator dies, and the getppid check covers a
    // coordinator that died before prctl took effect.
    if (pid == 0) {
        // Only what is safe between fork and exec.
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
        // The child starts with no blocked signals and the default SIGPIPE, since the ignored
        // disposition set in the constructor would otherwise carry over exec.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::execv(argv[0], argv);
        ::_exit(127);
    }
    const int error = errno;
    ::close(in[0]);
    ::close(out[1]);
    if (pid < 0) {
        ::close(in[1]);
        ::close(out[0]);
        *reason = systemErrorText(error);
        return nullptr;
    }
    auto w = std::make_unique<Worker>();
    w->pid = pid;
    w->toWorker = in[1];
    w->fromWorker = out[0];
    // A worker that cannot take its set-up has died: waitReady reads its end and says why.
    (void)workerlink::writeAll(w->toWorker, m_setupFrame);
    return w;
}

QString WorkerPool::deathText(Worker &w)
{
    w.reap();
    QString how;
    // 127 is the child's exit code when execv fails or its parent has already changed, so it is
    // reported as a failure to start; a status that is neither an exit nor a signal shows as code
    // -1.
    if (WIFSIGNALED(w.status))
        how = QStringLiteral("сигнал %1 (%2)").arg(WTERMSIG(w.status)).arg(QString::fromLocal8Bit(strsignal(WTERMSIG(w.status))));
    else if (WIFEXITED(w.status) && WEXITSTATUS(w.status) == 127)
        how = QStringLiteral("не удалось запустить ") + m_program;
    else
        how = QStringLiteral("код завершения %1").arg(WIFEXITED(w.status) ? WEXITSTATUS(w.status) : -1);
    return QStringLiteral("Процесс выгрузки %1 прекратил работу: ").arg(w.pid) + how;
}

bool WorkerPool::waitReady(Worker &w, QString *reason)
{
    workerlink::Kind kind{};
    QByteArray body;
    try {
        // Frames are read until one is whole; the first must be Ready, and the end of the output
        // before that means the worker died. A damaged length or reason raises Error, which is
        // caught into *reason.
        while (!w.reader.next(kind, body)) {
            if (!w.readSome()) {
                *reason = deathText(w);
                return false;
            }
        }
        if (kind == workerlink::Kind::Ready)
            return true;
        *reason = kind == workerlink::Kind::SetupFailed ? workerlink::readReason(body)
                                                        : QStringLiteral("A worker answered out of turn");
    } catch (const Error &e) {
        *reason = e.message();
    }
    return false;
}

void WorkerPool::start(int count)
{
    // All workers are spawned before any is awaited, so they set up in parallel. On any failure
    // the started ones are destroyed, which kills and reaps them, and m_workers stays as it was.
    std::vector<std::unique_ptr<Worker>> starting;
    QString reason;
    for (int i = 0; i < count; ++i) {
        auto w = spawn(&reason);
        if (!w)
            throw Error(QStringLiteral("Не удалось запустить процесс выгрузки: ") + reason);
        starting.push_back(std::move(w));
    }
    for (auto &w : starting) {
        if (!waitReady(*w, &reason))
            throw Error(reason);
    }
    for (auto &w : starting)
        m_workers.push_back(std::move(w));
}

bool WorkerPool::hasIdle() const
{
    for (const auto &w : m_workers)
        if (!w->busy)
            return true;
    return false;
}

void WorkerPool::hand(const workerlink::Package &package)
{
    // The first idle worker takes the package; with none idle this raises Error, so hasIdle tells
    // beforehand whether a call will succeed.
    for (std::size_t i = 0; i < m_workers.size(); ++i) {
        Worker &w = *m_workers[i];
        if (w.busy)
            continue;
        w.busy = true;
        w.seq = package.seq;
        // A worker that cannot take it has died: collect reads its end and fails the package.
        (void)workerlink::writeAll(w.toWorker, workerlink::frame(package));
        return;
    }
    throw Error(QStringLiteral("No idle worker to hand a package to"));
}

void WorkerPool::buried(std::size_t index, QVector<WorkerResult> &out, const QString &why)
{
    Worker &w = *m_workers[index];
    // Every package the worker held, in preparation or being written, comes out as Died with the
    // same reason.
    if (w.busy)
        out.append({WorkerResult::Kind::Died, w.seq, 0, QString(), QString(), why});
    for (const qint64 seq : w.committing)
        out.append({WorkerResult::Kind::Died, seq, 0, QString(), QString(), why});
    m_workers.erase(m_workers.begin() + std::ptrdiff_t(index));
    // In its place a new one, so the run keeps its pace; one that cannot start is not
    // tried again.
    QString reason;
    // The replacement goes to the end of m_workers; spawning and waiting for Ready block here, and
    // when either fails the pool is one worker smaller.
    if (auto fresh = spawn(&reason)) {
        if (waitReady(*fresh, &reason))
            m_workers.push_back(std::move(fresh));
    }
}

void WorkerPool::collect(int timeoutMs, QVector<WorkerResult> &out)
{
    std::vector<pollfd> fds;
    fds.reserve(m_workers.size());
    // fds[i] matches m_workers[i] because both are built in the same order and nothing is removed
    // until after the loop.
    for (const auto &w : m_workers)
        fds.push_back({w->fromWorker, POLLIN, 0});
    if (fds.empty())
        return;
    const int ready = ::poll(fds.data(), nfds_t(fds.size()), timeoutMs);
    if (ready <= 0)
        return;
    std::vector<Worker *> dead;
    std::vector<QString> why;
    for (std::size_t i = 0; i < fds.size(); ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        Worker &w = *m_workers[i];
        // Frames already buffered are still handled even when this read found the end, so a
        // worker's last answers are reported before it is buried.
        bool alive = w.readSome();
        try {
            workerlink::Kind kind{};
            QByteArray body;
            // A package is done with once written or failed, whether it was still being
            // prepared or already being written.
            auto settled = [&w](qint64 seq) {
                if (w.busy && w.seq == seq)
                    w.busy = false;
                else if (!w.committing.removeOne(seq))
                    throw Error(QStringLiteral("A worker answered for a package it did not hold"));
            };
            while (w.reader.next(kind, body)) {
                if (kind == workerlink::Kind::Prepared) {
                    const auto m = workerlink::readPrepared(body);
                    // Example: a worker busy with seq 7 that sends Prepared 7 becomes idle with
                    // committing [7]; a later Written 7 goes through settled and removes it.
                    if (!w.busy || w.seq != m.seq)
                        throw Error(QStringLiteral("A worker answered for a package it did not hold"));
                    w.busy = false;
                    w.committing.append(m.seq);
                } else if (kind == workerlink::Kind::Written) {
                    const auto m = workerlink::readWritten(body);
                    settled(m.seq);
                    out.append({WorkerResult::Kind::Written, m.seq, m.size, QString(), QString(), QString()});
                } else if (kind == workerlink::Kind::Failed) {
                    const auto m = workerlink::readFailed(body);
                    settled(m.seq);
                    out.append({WorkerResult::Kind::Failed, m.seq, 0, m.prefix, m.dump, m.message});
                } else {
                    throw Error(QStringLiteral("A worker answered out of turn"));
                }
            }
        } catch (const Error &e) {
            // A worker that talks nonsense is ended like a dead one.
            ::kill(w.pid, SIGKILL);
            alive = false;
            why.push_back(e.message());
            dead.push_back(&w);
            continue;
        }
        if (!alive) {
            why.push_back(QString());
            dead.push_back(&w);
        }
    }
    // Dead workers are matched by pointer, not by index, since each buried call erases one entry
    // and may append a replacement, shifting positions.
    for (std::size_t k = 0; k < dead.size(); ++k) {
        for (std::size_t i = 0; i < m_workers.size(); ++i) {
            if (m_workers[i].get() != dead[k])
                continue;
            const QString text = deathText(*dead[k]);
            buried(i, out, why[k].isEmpty() ? text : why[k] + QStringLiteral("; ") + text);
            break;
        }
    }
}

void WorkerPool::interruptBusy()
{
    // Only workers preparing a package get SIGINT; workers that are only writing earlier packages
    // are left alone.
    for (const auto &w : m_workers)
        if (w->busy)
            ::kill(w->pid, SIGINT);
}

} // namespace tw::app
