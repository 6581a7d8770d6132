#pragma once

#include "app/workerlink.h"

#include <QString>
#include <QVector>
#include <memory>
#include <vector>

namespace tw::app {

// What became of a package handed to a worker.
struct WorkerResult {
    enum class Kind { Written, Failed, Died };
    Kind kind = Kind::Written;
    qint64 seq = 0;
    qint64 size = 0;  // Written
    QString prefix;   // Failed: the template at work
    QString dump;     // Failed: the parameter table's fields
    QString message;  // Failed, Died: what happened
};

// The worker processes of a run, each its own executable (`program worker`) with its own
// connection, in its own process group (the terminal's Ctrl-C reaches the coordinator
// only, which passes a stop on) and ended by the system when the coordinator ends. A worker
// prepares one package at a time; while the last one it made is being written (waiting
// for the disk) it takes the next. One that dies fails the packages it held (the one it
// prepared, and one being written if any) and is replaced.
class WorkerPool {
public:
    WorkerPool(QString program, workerlink::Setup setup);
    ~WorkerPool(); // ends and reaps every worker
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    // Starts `count` workers and waits until each has loaded what it needs. Raises Error with
    // a worker's own reason when one cannot be set up.
    void start(int count);

    int size() const { return int(m_workers.size()); }
    bool hasIdle() const;
    // Hands the package to an idle worker; a worker found dead fails it (see collect).
    void hand(const workerlink::Package &package);
    // Waits up to `timeoutMs` for what the workers report and adds it to `out`.
    void collect(int timeoutMs, QVector<WorkerResult> &out);
    // SIGINT to every worker holding a package: the report it prepares ends.
    void interruptBusy();

private:
    struct Worker;
    std::unique_ptr<Worker> spawn(QString *reason);
    bool waitReady(Worker &w, QString *reason);
    void buried(std::size_t index, QVector<WorkerResult> &out, const QString &why);
    QString deathText(Worker &w);

    QString m_program;
    QByteArray m_setupFrame;
    std::vector<std::unique_ptr<Worker>> m_workers;
};

} // namespace tw::app
