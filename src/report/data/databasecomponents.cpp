/*
 * Connects the report's database objects to platform connections and queries. Holder objects form
 * a stack under a mutex: the newest one alive is current and supplies a default connection. A
 * database object owns a connection opened from its DatabaseName string. Before each run, queries
 * and tables take either their own database's connection or the current holder's default. Their
 * before-open hook then opens that own connection and, for queries, fills parameters from report
 * expressions. Class registration happens once per process.
 */
#include "report/data/databasecomponents.h"

#include "db/connectionstring.h"
#include "report/model/report.h"

#include <mutex>

namespace tw {

// The names follow the order of the TADOLockType values.
const EnumInfo &adoLockTypeEnum()
{
    static const EnumInfo e{QStringLiteral("TADOLockType"),
                            enumNames({"ltUnspecified", "ltReadOnly", "ltPessimistic", "ltOptimistic", "ltBatchOptimistic"})};
    return e;
}

// ---------------------------------------------------------------------------------------
// TfrxADOComponents

namespace {

// Only the thread that runs the exports creates holders, but the pointer is read from
// wherever a query starts a run.
std::mutex &holderMutex()
{
    static std::mutex m;
    return m;
}

TfrxADOComponents *&currentHolder()
{
    // A function-local static is initialized once, on first use.
    static TfrxADOComponents *current = nullptr;
    return current;
}

} // namespace

TW_DEFINE_CLASS(TfrxADOComponents, &Component::staticClassInfo())
{
    (void)info;
}

// Becomes current and remembers the previous holder. For example, if A is created and then B, B is
// current, and destroying B makes A current again.
TfrxADOComponents::TfrxADOComponents(Component *owner) : Component(owner)
{
    std::lock_guard<std::mutex> lock(holderMutex());
    m_previous = currentHolder();
    currentHolder() = this;
}

// The current holder changes back only when this one is current; when a newer holder is current,
// it stays current.
TfrxADOComponents::~TfrxADOComponents()
{
    // The connection's destroy listener is removed here, so the connection cannot call back into
    // this object after it is gone.
    SetDefaultDatabase(nullptr);
    std::lock_guard<std::mutex> lock(holderMutex());
    if (currentHolder() == this)
        currentHolder() = m_previous;
}

TfrxADOComponents *TfrxADOComponents::Current()
{
    std::lock_guard<std::mutex> lock(holderMutex());
    return currentHolder();
}

// The listener clears m_default when the connection is destroyed, so DefaultDatabase never returns
// a destroyed connection. Setting the same pointer again does nothing.
void TfrxADOComponents::SetDefaultDatabase(db::Connection *c)
{
    if (c == m_default)
        return;
    if (m_default)
        m_default->removeDestroyListener(this);
    m_default = c;
    if (c)
        c->addDestroyListener(this, [this] { m_default = nullptr; });
}

// ---------------------------------------------------------------------------------------
// TfrxADODatabase

TW_DEFINE_CLASS(TfrxADODatabase, &TfrxCustomDatabase::staticClassInfo())
{
    ClassBuilder<TfrxADODatabase>(info).factory(frxFactory<TfrxADODatabase>());
}

TfrxADODatabase::TfrxADODatabase(Component *owner) : TfrxCustomDatabase(owner) {}

TfrxADODatabase::~TfrxADODatabase() = default;

void TfrxADODatabase::SetConnected(bool v)
{
    if (IsLoading()) {
        // The string may come after the flag; connect once the whole object is read.
        m_connectAfterLoad = v;
        return;
    }
    // Asking for the state the connection is already in does nothing.
    if (v == m_connection.isOpen())
        return;
    if (!v) {
        m_connection.close();
        return;
    }
    // The string is read from DatabaseName at every open, so a changed string applies at the next
    // connect.
    m_connection.setConnectionString(DatabaseName);
    m_connection.open(nullptr);
}

void TfrxADODatabase::Loaded()
{
    TfrxCustomDatabase::Loaded();
    // At design time the flag stays set and no connection is made.
    if (m_connectAfterLoad && !IsDesigning()) {
        m_connectAfterLoad = false;
        SetConnected(true);
    }
}

void TfrxADODatabase::SetLogin(const QString &login, const QString &password)
{
    DatabaseName = db::connectionStringWithLogin(DatabaseName, login, password);
}

db::Connection *TfrxADODatabase::Database()
{
    if (!m_connection.isOpen())
        SetConnected(true);
    return &m_connection;
}

// ---------------------------------------------------------------------------------------
// TfrxADOQuery

TW_DEFINE_CLASS(TfrxADOQuery, &TfrxCustomQuery::staticClassInfo())
{
    using Q = TfrxADOQuery;
    ClassBuilder<Q>(info)
        .factory(frxFactory<Q>())
        .integer(QStringLiteral("CommandTimeout"), [](const Q *q) { return q->CommandTimeout; },
                 [](Q *q, int v) { q->CommandTimeout = v; }, 30)
        .reference<TfrxADODatabase>(QStringLiteral("Database"), TfrxADODatabase::staticClassInfo(), &Q::Database, &Q::SetDatabase)
        .enumeration(QStringLiteral("LockType"), adoLockTypeEnum(), [](const Q *q) { return int(q->LockType); },
                     [](Q *q, int v) { q->LockType = TADOLockType(v); }, ltReadOnly);
}

TfrxADOQuery::TfrxADOQuery(Component *owner) : TfrxCustomQuery(owner)
{
    // The report dataset reads through m_query, and every open of m_query runs beforeOpen first.
    SetDataSet(&m_query);
    m_query.setBeforeOpen([this](db::Query &q) { beforeOpen(q); });
}

TfrxADOQuery::~TfrxADOQuery()
{
    // The report dataset's hooks on the query go first, while the query still exists.
    SetDataSet(nullptr);
}

void TfrxADOQuery::SQLChanged()
{
    // Setting the text closes the platform query and re-creates its parameters, even
    // when the text is the same.
    m_query.setSql(m_sql.join(QStringLiteral("\r\n")));
    // The parameter list follows the markers in the new text. A type is copied from the platform
    // parameter only when the item's type is still unknown, so a type set on the item is kept.
    m_params.UpdateParams(m_query.markerNames());
    for (int i = 0; i < m_params.Count(); ++i) {
        TfrxParamItem *item = m_params.Items(i);
        if (item->DataType == db::ftUnknown)
            if (const db::Param *p = m_query.params().find(item->Name))
                item->DataType = p->dataType;
    }
}

void TfrxADOQuery::SetDatabase(TfrxADODatabase *v)
{
    m_database = v;
}

// A master that is not a db::Query gives nullptr here, which clears the master link.
void TfrxADOQuery::SetMasterSource(db::DataSet *masterData)
{
    // Only another query can drive the linkage of parameters to master fields.
    m_query.setMaster(dynamic_cast<db::Query *>(masterData));
}

namespace {

// The object's own database when it names one (opened when the data opens, so a bad
// string fails the run at that point), else the current holder's default one.
db::Connection *connectionFor(TfrxADODatabase *own)
{
    // The own database's connection is returned even while it is closed; connectOwn opens it when
    // the data opens.
    if (own)
        return &own->connection();
    if (TfrxADOComponents *holder = TfrxADOComponents::Current())
        return holder->DefaultDatabase();
    return nullptr;
}

// Before the data opens: the object's own database connects when the data runs on it.
void connectOwn(TfrxADODatabase *own, const db::Query &q)
{
    // The connection is opened only while the query still runs on this own connection.
    if (own && &own->connection() == q.connection())
        own->Database();
}

} // namespace

void TfrxADOQuery::takeConnection()
{
    m_query.setConnection(connectionFor(m_database.get()));
}

void TfrxADOQuery::BeforeStartReport()
{
    // Taking the connection and setting the text again closes the query, so every run reads from
    // the start.
    takeConnection();
    SetSQL(SQL());
}

// Throws when there is no connection. Each platform parameter that has a report item of the same
// name takes the item's type and value and is made nullable; parameters without an item are left
// as they are. Expressions are evaluated only while a report exists that is neither loading nor
// designing. CurObject is set so that errors from Calc name this query.
void TfrxADOQuery::beforeOpen(db::Query &q)
{
    if (!q.connection())
        throw Error(QStringLiteral("%1: the query has no database connection").arg(Name()));
    connectOwn(m_database.get(), q);
    TfrxReport *report = Report();
    const bool evaluate = report && !report->IsLoading() && !IsDesigning();
    for (db::Param &p : q.params()) {
        TfrxParamItem *item = m_params.Find(p.name);
        if (!item)
            continue;
        p.dataType = item->DataType;
        p.nullable = true;
        if (evaluate && !item->Expression.trimmed().isEmpty()) {
            report->CurObject = Name();
            item->Value = report->Calc(item->Expression);
        }
        p.value = item->Value;
    }
}

int TfrxADOQuery::ExecSQL()
{
    // Connection and parameters are set up here before the statement runs.
    takeConnection();
    beforeOpen(m_query);
    return m_query.execSQL();
}

// ---------------------------------------------------------------------------------------
// TfrxADOTable

TW_DEFINE_CLASS(TfrxADOTable, &TfrxCustomTable::staticClassInfo())
{
    using T = TfrxADOTable;
    ClassBuilder<T>(info)
        .factory(frxFactory<T>())
        .reference<TfrxADODatabase>(QStringLiteral("Database"), TfrxADODatabase::staticClassInfo(), &T::Database, &T::SetDatabase);
}

TfrxADOTable::TfrxADOTable(Component *owner) : TfrxCustomTable(owner)
{
    SetDataSet(&m_table);
    m_table.setBeforeOpen([this](db::Query &q) { connectOwn(m_database.get(), q); });
}

TfrxADOTable::~TfrxADOTable()
{
    SetDataSet(nullptr);
}

void TfrxADOTable::SetTableName(const QString &v)
{
    TfrxCustomTable::SetTableName(v);
    updateText();
}

// TableName "Orders" with IndexFieldNames "Id;Date" gives "select * from Orders order by Id,Date".
// A blank table name gives empty text.
void TfrxADOTable::updateText()
{
    QString text;
    if (!m_tableName.trimmed().isEmpty()) {
        text = QStringLiteral("select * from ") + m_tableName;
        if (!IndexFieldNames.trimmed().isEmpty())
            text += QStringLiteral(" order by ") + QString(IndexFieldNames).replace(QLatin1Char(';'), QLatin1Char(','));
    }
    m_table.setSql(text);
}

void TfrxADOTable::BeforeStartReport()
{
    // The same rule as for queries: the own database's connection, or else the current holder's
    // default.
    m_table.setConnection(connectionFor(m_database.get()));
    updateText(); // closes the table, so every run starts from the first row
}

void frxRegisterDatabaseClasses()
{
    // Query class registration is called on every call; the call_once below covers only these four
    // classes.
    frxRegisterQueryClasses();
    static std::once_flag once;
    std::call_once(once, [] {
        registerClass(&TfrxADOComponents::staticClassInfo());
        registerClass(&TfrxADODatabase::staticClassInfo());
        registerClass(&TfrxADOQuery::staticClassInfo());
        registerClass(&TfrxADOTable::staticClassInfo());
    });
}

} // namespace tw
