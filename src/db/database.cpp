/*
 * Wraps one named Qt SQL connection per Connection object. open() resolves the stored string into
 * a target, may ask a LoginPrompt for the login, registers a Qt connection under this object's
 * name, and records the effective and reopening strings. close() drops the kept statements and
 * removes the Qt connection. The private Impl keeps a short list of prepared statements, keyed by
 * text, that exists only while the connection is open. A process-wide ODBC driver name set through
 * setOdbcDriver applies to every later open(), and keyed destroy listeners run once in the
 * destructor.
 */
#include "db/database.h"

#include "base/error.h"
#include "db/connectionstring.h"
#include "db/sqlerror.h"

#include <QAtomicInt>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <list>
#include <map>

namespace tw::db {

namespace {
// Process-wide and read on each open(), so a change affects only connections opened afterwards.
QString g_odbcDriver;
// fetchAndAddRelaxed returns the old value, so the first Connection gets suffix 1 and each later
// one a distinct number.
QAtomicInt g_counter;
} // namespace

struct Connection::Impl {
    QString connectionString;
    // Reported by connectionString() while open; cleared by close() and setConnectionString().
    QString effective;
    QString reopening; // the effective string with the password used, while open
    QString qtName;
    bool open = false;
    ConnectionTarget target;
    // Keyed by the holder's address, so a second add with the same key replaces the earlier
    // function.
    std::map<const void *, std::function<void()>> listeners;
    // Most recently kept first; a report's templates run a handful of texts.
    std::list<std::pair<QString, std::unique_ptr<QSqlQuery>>> statements;
};

namespace {
// With 16 statements kept, keeping a 17th text drops the one used least recently.
constexpr size_t kKeptStatements = 16;
} // namespace

Connection::Connection() : d(std::make_unique<Impl>())
{
    d->qtName = QStringLiteral("tarnwell-db-%1").arg(g_counter.fetchAndAddRelaxed(1) + 1);
}

Connection::~Connection()
{
    // A listener may remove itself while being told.
    auto listeners = std::move(d->listeners);
    // A moved-from map has no guaranteed contents; clearing it leaves removeDestroyListener calls
    // made by listeners acting on an empty map.
    d->listeners.clear();
    for (auto &[key, fn] : listeners)
        if (fn)
            fn();
    // Listeners run while the connection is still open.
    close();
}

void Connection::setConnectionString(const QString &s)
{
    if (d->open)
        throw Error(QStringLiteral("Cannot change the connection string of an open connection"));
    d->connectionString = s;
    d->effective.clear();
}

QString Connection::connectionString() const
{
    return d->open ? d->effective : d->connectionString;
}

void Connection::open(LoginPrompt *prompt)
{
    if (d->open)
        return;
    // The stored text is resolved on every open, so a login typed at the prompt is not carried
    // into the next open().
    ConnectionTarget target = resolveConnectionString(d->connectionString, g_odbcDriver);
    QString user = target.userId;
    QString password = target.password;
    // Without a prompt, the login written in the string is used as it stands, even when the target
    // asks for one.
    if (target.asksLogin && prompt) {
        if (!prompt->ask(user, password))
            throw Error(QStringLiteral("Login cancelled"));
    }

    if (!QSqlDatabase::isDriverAvailable(target.qtDriver))
        throw Error(QStringLiteral("The database driver %1 is not installed").arg(target.qtDriver));

    QString databaseName;
    if (target.kind == ConnectionTarget::SQLite) {
        // Opening a missing file would quietly create an empty database.
        if (target.file != QLatin1String(":memory:") && !QFileInfo(target.file).isFile())
            throw Error(QStringLiteral("Database file not found: ") + target.file);
        databaseName = target.file;
    } else {
        databaseName = qtOdbcDatabaseName(buildOdbcString(target, user, password));
    }

    QString failure;
    {
        // The handle is scoped so that it is released before removeDatabase runs on failure.
        QSqlDatabase db = QSqlDatabase::addDatabase(target.qtDriver, d->qtName);
        db.setDatabaseName(databaseName);
        // An unattended run must not wait for ever on a server that never answers.
        if (target.kind == ConnectionTarget::SqlServer)
            db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=30"));
        if (!db.open())
            failure = sqlErrorText(db.lastError());
    }
    if (!failure.isNull()) {
        // A failed open leaves no registered Qt connection, so a later open() can add the same
        // name again.
        QSqlDatabase::removeDatabase(d->qtName);
        // The driver manager's words for an unknown driver do not say which one.
        if ((target.kind == ConnectionTarget::SqlServer || target.kind == ConnectionTarget::Oracle)
            && (failure.contains(QLatin1String("Data source name not found"))
                || failure.contains(QLatin1String("Can't open lib")))) {
            QString driver;
            findPart(target.odbcParts, QStringLiteral("DRIVER"), &driver);
            failure += QStringLiteral(" (ODBC driver \"%1\")").arg(driver);
        }
        throw Error(failure);
    }
    d->target = target;
    d->open = true;
    d->effective = target.kind == ConnectionTarget::SQLite
        ? d->connectionString
        : effectiveConnectionString(d->connectionString, user);
    // SQLite files, and logins that are not asked for, reopen from the stored string. Otherwise
    // the login entered at the prompt is written into it.
    d->reopening = target.kind == ConnectionTarget::SQLite || !target.asksLogin
        ? d->connectionString
        : connectionStringWithLogin(d->connectionString, user, password);
}

QString Connection::reopeningString() const
{
    return d->open ? d->reopening : QString();
}

void Connection::close()
{
    if (!d->open)
        return;
    d->statements.clear(); // before the connection they belong to goes
    {
        QSqlDatabase db = QSqlDatabase::database(d->qtName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(d->qtName);
    d->open = false;
    d->effective.clear();
    d->reopening.clear();
}

std::unique_ptr<QSqlQuery> Connection::takeStatement(const QString &text)
{
    // The match is removed from the list, so one prepared statement never serves two queries at
    // once.
    for (auto it = d->statements.begin(); it != d->statements.end(); ++it)
        if (it->first == text) {
            std::unique_ptr<QSqlQuery> statement = std::move(it->second);
            d->statements.erase(it);
            return statement;
        }
    return nullptr;
}

void Connection::keepStatement(const QString &text, std::unique_ptr<QSqlQuery> statement)
{
    // A statement given back after close() is discarded, so the list never holds queries of a
    // removed Qt connection.
    if (!d->open || !statement)
        return;
    // A statement that is taken and kept again moves to the front, so the back is always the least
    // recently kept.
    d->statements.emplace_front(text, std::move(statement));
    if (d->statements.size() > kKeptStatements)
        d->statements.pop_back();
}

bool Connection::isOpen() const
{
    return d->open;
}

QString Connection::qtConnectionName() const
{
    return d->qtName;
}

Connection::Backend Connection::backend() const
{
    switch (d->target.kind) {
    case ConnectionTarget::SQLite: return Backend::SQLite;
    case ConnectionTarget::SqlServer: return Backend::SqlServer;
    case ConnectionTarget::Oracle: return Backend::Oracle;
    case ConnectionTarget::Odbc: break;
    }
    return Backend::Odbc;
}

bool Connection::runsOneStatementPerCall() const
{
    if (d->target.kind == ConnectionTarget::SQLite)
        return true;
    if (d->target.kind == ConnectionTarget::Odbc) {
        QString driver;
        findPart(d->target.odbcParts, QStringLiteral("DRIVER"), &driver);
        // An ODBC string whose driver name contains "sqlite", in any case, is split like the
        // native SQLite engine.
        return driver.contains(QLatin1String("sqlite"), Qt::CaseInsensitive);
    }
    return false;
}

void Connection::setOdbcDriver(const QString &driverName)
{
    g_odbcDriver = driverName.trimmed();
}

QString Connection::odbcDriver()
{
    return g_odbcDriver;
}

void Connection::addDestroyListener(const void *key, std::function<void()> fn)
{
    d->listeners[key] = std::move(fn);
}

void Connection::removeDestroyListener(const void *key)
{
    d->listeners.erase(key);
}

} // namespace tw::db
