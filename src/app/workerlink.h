#pragma once

#include "app/packagemaker.h"
#include "base/formatsettings.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tw::app::workerlink {

// What a coordinator and its worker processes say to each other over a pair of pipes:
// frames of a 4-byte length, a 1-byte kind and the message's fields.
enum class Kind : quint8 {
    Setup = 1,   // coordinator: how to connect and what to load
    Ready,       // worker: set up, waiting for packages
    SetupFailed, // worker: the reason, then it ends
    Package,     // coordinator: a row to make a package of
    Written,     // worker: the package is on the disk
    Failed,      // worker: the package failed
    Prepared,    // worker: the package is made and being written; it takes the next one
};

struct Setup {
    QString connectionString; // opens without asking (see db::Connection::reopeningString)
    QString odbcDriver;
    QString temporaryTableScript; // run once on the new connection; empty: none
    QString packageHeader;
    QStringList columnNames;
    QStringList templatePrefixes, templatePaths; // in loading order
    FormatSettings format;
};

struct Package {
    qint64 seq = 0;
    QString path;
    PackageRow row;
};

struct Written {
    qint64 seq = 0;
    qint64 size = 0;
};

struct Prepared {
    qint64 seq = 0;
};

struct Failed {
    qint64 seq = 0;
    QString prefix;  // the template at work
    QString dump;    // the parameter table's fields
    QString message;
};

QByteArray frame(const Setup &m);
QByteArray frame(const Package &m);
QByteArray frame(const Written &m);
QByteArray frame(const Prepared &m);
QByteArray frame(const Failed &m);
QByteArray readyFrame();
QByteArray setupFailedFrame(const QString &reason);

// Takes whole frames off the front of a buffer of received bytes.
class Reader {
public:
    void feed(const char *data, qsizetype size) { m_buffer.append(data, size); }
    // The next whole frame's kind and body; false when none is complete yet.
    bool next(Kind &kind, QByteArray &body);

private:
    QByteArray m_buffer;
};

// Raise Error on a body that does not hold the message.
Setup readSetup(const QByteArray &body);
Package readPackage(const QByteArray &body);
Written readWritten(const QByteArray &body);
Prepared readPrepared(const QByteArray &body);
Failed readFailed(const QByteArray &body);
QString readReason(const QByteArray &body);

// Writes all of `bytes` to a descriptor; false when it is closed or fails.
bool writeAll(int fd, const QByteArray &bytes);
// Feeds the reader what one read of the descriptor gives; false at its end (or a failure).
bool readSome(int fd, Reader &reader);

} // namespace tw::app::workerlink
