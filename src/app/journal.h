#pragma once

#include "app/packagemaker.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>

namespace tw::app {

// A row's identity across runs and machines: a hash of its column values (not of its
// place, so the order a server returns rows in does not matter), and which occurrence of
// those values it is, for rows that are wholly alike.
struct RowKey {
    QByteArray hash; // 16 bytes
    int occurrence = 0;

    QString text() const; // "<32 hex digits>.<occurrence>"
    // The hash as a number, which picks the row's shard.
    quint64 number() const;
};

QByteArray rowHash(const PackageRow &row);

// The keys of the rows of a query in their order: equal rows get occurrences 0, 1, 2 ...
class RowKeys {
public:
    RowKey add(const PackageRow &row);

private:
    QHash<QByteArray, int> m_seen;
};

// Which part of the rows a run exports: shard `index` (1 to count) of `count`. count 0 is
// every row.
struct Shard {
    int index = 0;
    int count = 0;

    bool active() const { return count > 0; }
    bool holds(const RowKey &key) const { return !active() || int(key.number() % quint64(count)) == index - 1; }
    // "shard-2-of-3", put into the names of a shard's own files.
    QString name() const;
    // "K/N" with 1 <= K <= N.
    static std::optional<Shard> parse(const QString &text, QString *error);
};

// The journal of a run: a hidden file in the output directory with one line per package
// begun and one per package written, appended and handed to the system as each happens,
// so that a run killed at any moment leaves a true record. A resumed run skips the rows it
// records as written whose files are still whole.
class RunJournal {
public:
    RunJournal() = default;
    ~RunJournal();
    RunJournal(const RunJournal &) = delete;
    RunJournal &operator=(const RunJournal &) = delete;

    // The journal of a query and period (and shard) in the output directory `outputDir`
    // (a prefix of file names, like the packages').
    static QString pathFor(const QString &outputDir, const QString &queryName, const QString &from,
                           const QString &to, const Shard &shard);

    // Opens the journal: a new run starts it empty; a resumed one reads it first, removes
    // the files of packages begun but not recorded as written (they may be whole but
    // nobody knows it) and of recorded ones no longer whole, and goes on appending.
    // Raises EInOutError when it cannot be read or written.
    void open(const QString &path, bool resume);

    // The name of the package file of a row that an earlier run wrote and that is still
    // whole (in the journal's directory, as every package of the run).
    std::optional<QString> writtenFile(const RowKey &key) const;

    // A package about to be written as `file` (in the journal's directory: its name is
    // kept); then written, `size` bytes. Raise
    // EInOutError when the line cannot be written; nothing when the journal is not open.
    void begin(const RowKey &key, const QString &file);
    void written(const RowKey &key, const QString &file, qint64 size);

    // At the end of a run: closes the journal, and removes it when it records no package
    // written (every package failed, or there was none): there is nothing to resume.
    void finish();

private:
    void append(const QByteArray &line);

    QString m_path;
    int m_fd = -1;
    QHash<QString, QString> m_written; // key text -> file, from the journal read at resume
    qint64 m_writtenNow = 0;           // packages recorded as written by this run
};

} // namespace tw::app
