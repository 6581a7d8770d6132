/*
 * Writes files whole through a hidden temporary file beside the target, then renames that file
 * over the target once it is closed. WholeFile holds the descriptor, the temporary name and the
 * first failure. Its open, write, finish and commit steps must run in that order, and each one
 * refuses once something has failed. Its destructor closes and unlinks whatever was not committed.
 * writeWholeFile drives these steps from a part generator. Temporary names carry the host and the
 * process id, so removeLeftTemporaryFiles can delete those left by dead local processes.
 */
#include "base/savefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSysInfo>

#include <cerrno>
#include <limits>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tw {

bool commitWhole(QSaveFile &file, QString *reason)
{
    if (!file.flush()) {
        *reason = file.errorString();
        file.cancelWriting(); // the temporary file goes with the object
        return false;
    }
    if (!file.commit()) {
        *reason = file.errorString();
        return false;
    }
    return true;
}

namespace {

const QChar kSeparator = QLatin1Char('~');

// A host name never holds the separator; an empty one would make names no run can claim.
const QString &hostTag()
{
    // Computed once per process; a '/' becomes '_' as well, so the tag cannot add a directory
    // level.
    static const QString tag = [] {
        QString h = QSysInfo::machineHostName();
        h.replace(kSeparator, QLatin1Char('_'));
        h.replace(QLatin1Char('/'), QLatin1Char('_'));
        return h.isEmpty() ? QStringLiteral("localhost") : h;
    }();
    return tag;
}

QString randomTag()
{
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString tag;
    for (int i = 0; i < 6; ++i)
        tag += QLatin1Char(kChars[QRandomGenerator::global()->bounded(int(sizeof kChars - 1))]);
    return tag;
}

bool processAlive(qint64 pid)
{
    // Zero and negative values, which kill would treat as process groups, and values that do not
    // fit pid_t all count as dead.
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return false;
    // EPERM means the process exists but belongs to another user, so it still counts as alive.
    if (::kill(pid_t(pid), 0) != 0 && errno != EPERM)
        return false;
    // A zombie writes nothing more: a killed process whose parent has not yet reaped it.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const qsizetype at = text.lastIndexOf(')');
    // The state letter follows ") " after the command name, and the name may itself hold ')',
    // hence lastIndexOf. A stat file that cannot be read or parsed counts as alive.
    return at < 0 || at + 2 >= text.size() || text[at + 2] != 'Z';
}

} // namespace

QString temporaryFileName(const QString &path)
{
    const QFileInfo info(path);
    QString name = QLatin1Char('.') + info.fileName();
    name += kSeparator + hostTag() + kSeparator + QString::number(::getpid()) + kSeparator + randomTag()
            + QStringLiteral(".tmp");
    const QString dir = info.path();
    // "a.xml" gives ".a.xml~host~1234~<6 chars>.tmp" with no directory part, while "./a.xml" keeps
    // its "./" prefix.
    return dir == QLatin1String(".") && !path.startsWith(QLatin1String("./")) ? name : dir + QLatin1Char('/') + name;
}

int removeLeftTemporaryFiles(const QString &dir)
{
    QDir d(dir);
    int removed = 0;
    const QStringList names = d.entryList({QStringLiteral(".*.tmp")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        // From the right: the random tag with ".tmp", the process, the host.
        const QStringList parts = name.split(kSeparator);
        // Fewer than four parts cannot hold a name, a host, a pid and a tag. Extra parts come from
        // a '~' in the file name itself.
        if (parts.size() < 4)
            continue;
        const QString &random = parts[parts.size() - 1];
        const QString &pid = parts[parts.size() - 2];
        const QString &host = parts[parts.size() - 3];
        bool pidOk = false;
        const qint64 process = pid.toLongLong(&pidOk);
        // The last part is the 6-character tag plus ".tmp", 10 characters in all. Names from other
        // hosts are left alone because their processes cannot be checked from here.
        if (random.size() != 10 || !pidOk || host != hostTag())
            continue;
        // This process's own files may still be in the middle of being written.
        if (process == ::getpid() || processAlive(process))
            continue;
        if (d.remove(name))
            ++removed;
    }
    return removed;
}

WholeFile::~WholeFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_temporary.isEmpty())
        ::unlink(m_temporary.constData());
}

bool WholeFile::fail(bool created, int error)
{
    if (m_failure.reason.isEmpty())
        m_failure = {created, systemErrorText(error)};
    return false;
}

bool WholeFile::open(const QString &linkOrPath)
{
    // A link stays a link: the file it names is the one replaced.
    m_target = linkOrPath;
    const QFileInfo info(linkOrPath);
    if (info.isSymLink())
        m_target = info.exists() ? info.canonicalFilePath() : info.symLinkTarget();
    // New files get the usual permissions under the umask; a replaced file keeps its own.
    struct stat st {};
    // stat follows links, so st describes the file that will be replaced; its mode is read before
    // the temporary file exists.
    const bool replacing = ::stat(QFile::encodeName(m_target).constData(), &st) == 0;
    for (int attempt = 0;; ++attempt) {
        m_temporary = QFile::encodeName(temporaryFileName(m_target));
        m_fd = ::open(m_temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd >= 0)
            break;
        const int error = errno;
        m_temporary.clear();
        // EEXIST means the random tag collided with an existing name, so a fresh name is tried, up
        // to 101 attempts in all.
        if (error != EEXIST || attempt >= 100)
            return fail(false, error);
    }
    if (replacing)
        (void)::fchmod(m_fd, st.st_mode & 07777);
    return true;
}

QString systemErrorText(int error)
{
    return qt_error_string(error);
}

bool writeAllTo(int fd, const char *data, qint64 size, int *error)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *error = errno;
            return false;
        }
        // A write that accepts no bytes would loop forever, so it is reported as a full disk.
        if (n == 0) {
            *error = ENOSPC;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

bool WholeFile::write(const char *data, qint64 size)
{
    if (m_fd < 0 || !m_failure.reason.isEmpty())
        return false;
    int error = 0;
    return writeAllTo(m_fd, data, size, &error) || fail(true, error);
}

bool WholeFile::finish(bool sync)
{
    if (m_fd < 0 || !m_failure.reason.isEmpty())
        return false;
    if (sync && ::fdatasync(m_fd) != 0)
        return fail(true, errno);
    const int fd = m_fd;
    // The descriptor is dropped before close, so the destructor never closes it a second time,
    // even when close fails.
    m_fd = -1;
    // A close that fails (a network file system's delayed write) fails the file too.
    if (::close(fd) != 0)
        return fail(true, errno);
    return true;
}

bool WholeFile::commit()
{
    // Refused before finish has closed the file, after a commit, and after any failure.
    if (m_fd >= 0 || m_temporary.isEmpty() || !m_failure.reason.isEmpty())
        return false;
    if (::rename(m_temporary.constData(), QFile::encodeName(m_target).constData()) != 0)
        return fail(true, errno);
    // Cleared so that the destructor no longer unlinks what is now the target.
    m_temporary.clear();
    return true;
}

bool writeWholeFile(const QString &linkOrPath, const std::function<bool(QByteArray &part)> &next, bool sync,
                    WholeFileFailure *failure)
{
    WholeFile file;
    QByteArray part;
    bool ok = file.open(linkOrPath);
    // Once a step fails, next is no longer called. If next throws, the WholeFile destructor
    // removes the temporary file as the exception passes.
    while (ok && next(part))
        ok = file.write(part.constData(), part.size());
    ok = ok && file.finish(sync) && file.commit();
    if (!ok)
        *failure = file.failure();
    return ok;
}

bool replaceFileUnsynced(const QString &path, const QByteArray &bytes, QString *reason)
{
    bool given = false;
    WholeFileFailure failure;
    const bool ok = writeWholeFile(
        path,
        [&](QByteArray &part) {
            if (given)
                return false;
            part = bytes;
            given = true;
            return true;
        },
        false, &failure);
    if (!ok)
        *reason = failure.reason;
    return ok;
}

} // namespace tw
