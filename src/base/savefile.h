#pragma once

#include <QSaveFile>
#include <QString>
#include <functional>

namespace tw {

// Commits what was written to a QSaveFile; false with *reason when any of it could not be
// written. QSaveFile::commit flushes its buffer without looking at the result, so a file
// cut short by a full disk would get its name; here it is discarded instead.
bool commitWhole(QSaveFile &file, QString *reason);

// Files written whole go through a temporary file beside the target, renamed over it once
// complete. The temporary name is hidden (a leading dot), so that nothing that takes every
// file of a directory, or every `*.xml`, can take it for a finished one, and it names the
// host and the process writing it, so that a later run can tell what a dead process left
// from what a live one is still writing: ".<name>~<host>~<pid>~<6 characters>.tmp".
QString temporaryFileName(const QString &path);

// Removes from `dir` the temporary files that processes of this host left behind when they
// died (killed, crashed, a power cut); those of live processes and of other hosts stay.
// Answers how many were removed.
int removeLeftTemporaryFiles(const QString &dir);

// The system's text for an error number (errno).
QString systemErrorText(int error);

// Writes all `size` bytes to a descriptor, again after interruptions. False with *error
// (errno; ENOSPC when the system took nothing) when it could not.
bool writeAllTo(int fd, const char *data, qint64 size, int *error);

struct WholeFileFailure {
    bool created = false; // the temporary file was made, the writing failed
    QString reason;       // the system's text
};

// A file written whole: under a hidden temporary name beside its target (made by open),
// renamed over the target by commit once finished. Anything that fails, or the object
// going before commit, leaves nothing behind; the first failure is kept with the system's
// reason, and every later step answers false.
class WholeFile {
public:
    WholeFile() = default;
    ~WholeFile();
    WholeFile(const WholeFile &) = delete;
    WholeFile &operator=(const WholeFile &) = delete;

    // A link stays a link: the file it names is the one replaced.
    bool open(const QString &linkOrPath);
    bool write(const char *data, qint64 size);
    // Closed, after waiting for the disk when `sync`.
    bool finish(bool sync);
    bool commit();
    const QString &target() const { return m_target; }
    const WholeFileFailure &failure() const { return m_failure; }

private:
    bool fail(bool created, int error);

    QString m_target;
    QByteArray m_temporary; // until committed
    int m_fd = -1;
    WholeFileFailure m_failure;
};

// Writes the file `path` from parts that `next` hands out (false after the last) through
// a temporary file: nothing of a failed write is left, and a reader sees either the old
// file or the new one whole. `sync` waits for the disk before the rename. False with
// *failure when it could not be written; what `next` raises discards the file too.
bool writeWholeFile(const QString &path, const std::function<bool(QByteArray &part)> &next, bool sync,
                    WholeFileFailure *failure);

// Writes `bytes` as the whole file `path` without waiting for the disk, which suits a scratch
// file rewritten again at once and worth nothing after a power cut. False with *reason when
// it could not be written; nothing is left then.
bool replaceFileUnsynced(const QString &path, const QByteArray &bytes, QString *reason);

} // namespace tw
