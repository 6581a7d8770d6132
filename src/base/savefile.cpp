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
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return false;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

QString systemText(int error) { return qt_error_string(error); }

// Writes all of `bytes` to fd, going on after short writes; the error number or 0.
int writeAll(int fd, const QByteArray &bytes)
{
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return ENOSPC;
        p += n;
        left -= n;
    }
    return 0;
}

// An open temporary file with its name; removed unless released after the rename.
struct Temporary {
    int fd = -1;
    QByteArray name;
    ~Temporary()
    {
        if (fd >= 0)
            ::close(fd);
        if (!name.isEmpty())
            ::unlink(name.constData());
    }
};

// Opens a new temporary file for `path`; the error number or 0.
int openTemporary(const QString &path, Temporary &t)
{
    // New files get the usual permissions under the umask; a replaced file keeps its own.
    mode_t mode = 0666;
    struct stat st {};
    const bool replacing = ::stat(QFile::encodeName(path).constData(), &st) == 0;
    for (int attempt = 0;; ++attempt) {
        t.name = QFile::encodeName(temporaryFileName(path));
        t.fd = ::open(t.name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (t.fd >= 0)
            break;
        const int error = errno;
        t.name.clear();
        if (error != EEXIST || attempt >= 100)
            return error;
    }
    if (replacing)
        (void)::fchmod(t.fd, st.st_mode & 07777);
    return 0;
}

} // namespace

QString temporaryFileName(const QString &path)
{
    const QFileInfo info(path);
    QString name = QLatin1Char('.') + info.fileName();
    name += kSeparator + hostTag() + kSeparator + QString::number(::getpid()) + kSeparator + randomTag()
            + QStringLiteral(".tmp");
    const QString dir = info.path();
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
        if (parts.size() < 4)
            continue;
        const QString &random = parts[parts.size() - 1];
        const QString &pid = parts[parts.size() - 2];
        const QString &host = parts[parts.size() - 3];
        bool pidOk = false;
        const qint64 process = pid.toLongLong(&pidOk);
        if (random.size() != 10 || !pidOk || host != hostTag())
            continue;
        if (process == ::getpid() || processAlive(process))
            continue;
        if (d.remove(name))
            ++removed;
    }
    return removed;
}

bool writeWholeFile(const QString &linkOrPath, const std::function<bool(QByteArray &part)> &next, bool sync,
                    WholeFileFailure *failure)
{
    // A link stays a link: the file it names is the one replaced.
    QString path = linkOrPath;
    const QFileInfo info(linkOrPath);
    if (info.isSymLink())
        path = info.exists() ? info.canonicalFilePath() : info.symLinkTarget();
    Temporary t;
    if (const int error = openTemporary(path, t)) {
        *failure = {false, systemText(error)};
        return false;
    }
    auto fail = [&](int error) {
        *failure = {true, systemText(error)};
        return false;
    };
    QByteArray part;
    while (next(part))
        if (const int error = writeAll(t.fd, part))
            return fail(error);
    if (sync && ::fdatasync(t.fd) != 0)
        return fail(errno);
    const int fd = t.fd;
    t.fd = -1;
    // A close that fails (a network file system's delayed write) fails the file too.
    if (::close(fd) != 0)
        return fail(errno);
    if (::rename(t.name.constData(), QFile::encodeName(path).constData()) != 0)
        return fail(errno);
    t.name.clear();
    return true;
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
