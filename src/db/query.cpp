/*
 * Runs SQL on a Connection's Qt connection and serves the result as an in-memory dataset.
 * Query::fetch executes the text, prepared and bound by position when it has parameter markers and
 * reusing a statement kept by the connection. It copies every row into m_rows, derives each
 * column's FieldType, and then reuses or rebuilds the Field objects, which read from the query's
 * current row. Each move of the current row calls scrolled(), which runs the after-scroll hook and
 * tells each detail query; a detail requeries when a linked master field's value differs from its
 * parameter. Command runs statements without a result set.
 */
#include "db/query.h"

#include "base/datetime.h"
#include "base/error.h"
#include "base/formatsettings.h"
#include "base/numberformat.h"
#include "base/sametext.h"
#include "db/sqlerror.h"
#include "db/sqltext.h"

#include <QDate>
#include <QElapsedTimer>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTime>
#include <algorithm>
#include <limits>

namespace tw::db {

namespace {

// Empty until setStatementObserver is called; StatementTimer checks it when constructed.
StatementObserver g_statementObserver;

// Times one statement for the observer, when there is one.
class StatementTimer {
public:
    // The timer starts only when an observer is already set, so a statement begun earlier reports
    // nothing.
    StatementTimer()
    {
        if (g_statementObserver)
            m_timer.start();
    }
    void done(const QString &sql, const Params &params) const
    {
        if (m_timer.isValid())
            g_statementObserver(sql, params, m_timer.nsecsElapsed());
    }

private:
    QElapsedTimer m_timer;
};

// ODBC SQL type codes reported by the ODBC driver as the field's type id.
enum : int {
    kSqlChar = 1, kSqlNumeric = 2, kSqlDecimal = 3, kSqlLongVarChar = -1, kSqlBinary = -2,
    kSqlVarBinary = -3, kSqlWChar = -8, kSqlWVarChar = -9, kSqlWLongVarChar = -10
};

// Maps the value's Qt type to a FieldType. For ODBC, the driver's SQL type code refines doubles
// into BCD and strings into memo, fixed and wide kinds. Other drivers give ftWideString for every
// string, which typeFromValues may correct afterwards.
FieldType typeOfField(const QSqlField &f, bool odbc)
{
    switch (f.metaType().id()) {
    case QMetaType::Bool:
        return ftBoolean;
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Char:
    case QMetaType::SChar: case QMetaType::UChar:
        return ftSmallint;
    case QMetaType::Int:
        return ftInteger;
    case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
        return ftLargeint;
    case QMetaType::Double: case QMetaType::Float:
        if (odbc && (f.typeID() == kSqlNumeric || f.typeID() == kSqlDecimal))
            return ftBCD;
        return ftFloat;
    case QMetaType::QDate:
        return ftDate;
    case QMetaType::QTime:
        return ftTime;
    case QMetaType::QDateTime:
        return ftDateTime;
    case QMetaType::QString:
        if (!odbc)
            return ftWideString;
        switch (f.typeID()) {
        case kSqlWLongVarChar: return ftWideMemo;
        case kSqlLongVarChar: return ftMemo;
        case kSqlWChar: return ftFixedWideChar;
        case kSqlWVarChar: return ftWideString;
        case kSqlChar: return ftFixedChar;
        default: return ftString;
        }
    case QMetaType::QByteArray:
        // Binary columns without a bound size (SQLite's blob) are blobs all the same.
        if (odbc && f.length() > 0 && f.length() <= 8000) {
            if (f.typeID() == kSqlBinary)
                return ftBytes;
            if (f.typeID() == kSqlVarBinary)
                return ftVarBytes;
        }
        return ftBlob;
    case QMetaType::QUuid:
        return ftGuid;
    default:
        return ftUnknown;
    }
}

bool isIntegral(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong:
    case QMetaType::ULongLong: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

// An engine with typeless columns (SQLite) reports text for expressions and undeclared
// types; the values themselves tell what the column holds.
FieldType typeFromValues(const std::vector<QVector<QVariant>> &rows, int col, FieldType declared)
{
    // Null cells are stored as invalid QVariants and skipped here. A column with no non-null cell
    // keeps its declared type, and ftUnknown becomes ftWideString.
    bool any = false, allInt = true, allNumber = true, allText = true, allBytes = true;
    bool fitsInt32 = true;
    for (const QVector<QVariant> &row : rows) {
        const QVariant &v = row[col];
        if (!v.isValid())
            continue;
        any = true;
        const int id = v.metaType().id();
        const bool integral = isIntegral(v);
        allInt = allInt && integral;
        allNumber = allNumber && (integral || id == QMetaType::Double || id == QMetaType::Float);
        allText = allText && id == QMetaType::QString;
        allBytes = allBytes && id == QMetaType::QByteArray;
        if (integral) {
            const qlonglong x = v.toLongLong();
            if (x < std::numeric_limits<int>::min() || x > std::numeric_limits<int>::max())
                fitsInt32 = false;
        }
    }
    if (!any)
        return declared == ftUnknown ? ftWideString : declared;
    // Example: values 5 and 3000000000 under a declared ftWideString are all integral, but the
    // second is beyond int range, so the result is ftLargeint; 5 and 7 give ftInteger.
    if (allInt && (declared == ftUnknown || declared == ftWideString || declared == ftInteger))
        return fitsInt32 && declared != ftLargeint ? ftInteger : ftLargeint;
    // Integers mixed with doubles give ftFloat.
    if (allNumber && (declared == ftUnknown || declared == ftWideString))
        return ftFloat;
    if (allText && declared == ftUnknown)
        return ftWideString;
    if (allBytes && (declared == ftUnknown || declared == ftWideString))
        return ftBlob;
    // Mixed kinds, such as text beside numbers, keep the declared type.
    return declared == ftUnknown ? ftWideString : declared;
}

QString latin1Text(const QByteArray &bytes)
{
    // Each byte becomes one character, so bindValue's toLatin1 gives back the same bytes.
    return QString::fromLatin1(bytes);
}

Variant fromQVariant(const QVariant &v)
{
    // Both an invalid (SQL NULL) and a null QVariant become Variant::null().
    if (!v.isValid() || v.isNull())
        return Variant::null();
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return Variant(v.toBool());
    case QMetaType::Int: case QMetaType::Short: case QMetaType::UShort: case QMetaType::Char:
    case QMetaType::SChar: case QMetaType::UChar:
        return Variant(v.toInt());
    case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong: {
        // Example: ULongLong 42 gives Int32 42, and LongLong 5000000000 gives Int64.
        const qlonglong x = v.toLongLong();
        if (x >= std::numeric_limits<int>::min() && x <= std::numeric_limits<int>::max())
            return Variant(int(x));
        return Variant(qint64(x));
    }
    case QMetaType::Double: case QMetaType::Float:
        return Variant(v.toDouble());
    case QMetaType::QDate:
        return Variant::fromDateTime(fromQDate(v.toDate()));
    case QMetaType::QDateTime:
        return Variant::fromDateTime(fromQDateTime(v.toDateTime()));
    case QMetaType::QTime: {
        const QTime t = v.toTime();
        // Times become a fraction of a day: 06:00 is 21600000 ms, and 21600000 / 86400000 = 0.25.
        return Variant::fromDateTime(t.msecsSinceStartOfDay() / 86400000.0);
    }
    case QMetaType::QByteArray:
        return Variant(latin1Text(v.toByteArray()));
    default:
        return Variant(v.toString());
    }
}

// A date or time given as text (an engine without a date type stores ISO text).
bool dateFromText(const QString &s, double &out)
{
    // Tried in order: ISO date-time with optional milliseconds, then "yyyy-MM-dd HH:mm:ss", then a
    // bare ISO date. Only a valid parse writes out.
    QDateTime dt = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (dt.isValid()) {
        out = fromQDateTime(dt);
        return true;
    }
    const QDate d = QDate::fromString(s, Qt::ISODate);
    if (d.isValid()) {
        out = fromQDate(d);
        return true;
    }
    return false;
}

QMetaType metaTypeFor(FieldType t)
{
    // ftLargeint and ftLongWord get 64 bits and other integer types get Int. Every type not listed
    // below is sent as a string type.
    if (isIntegerType(t))
        return QMetaType(t == ftLargeint || t == ftLongWord ? QMetaType::LongLong : QMetaType::Int);
    if (isFloatType(t))
        return QMetaType(QMetaType::Double);
    switch (t) {
    case ftBoolean: return QMetaType(QMetaType::Bool);
    case ftDate: return QMetaType(QMetaType::QDate);
    case ftTime: return QMetaType(QMetaType::QTime);
    case ftDateTime: case ftTimeStamp: case ftOraTimeStamp: case ftTimeStampOffset:
        return QMetaType(QMetaType::QDateTime);
    case ftBytes: case ftVarBytes: case ftBlob: case ftGraphic: case ftTypedBinary: case ftOraBlob:
        return QMetaType(QMetaType::QByteArray);
    default:
        return QMetaType(QMetaType::QString);
    }
}

QVariant bindValue(const Param &p)
{
    const Variant &v = p.value;
    const FieldType t = p.dataType;
    if (v.isEmptyOrNull())
        return QVariant(metaTypeFor(t)); // a typed SQL NULL
    // Without a declared type, the value's own kind chooses the Qt type.
    if (t == ftUnknown || t == ftVariant) {
        switch (v.kind()) {
        case Variant::Kind::Boolean: return QVariant(v.toBool());
        case Variant::Kind::Int32: return QVariant(v.toInt());
        case Variant::Kind::Int64: return QVariant(qlonglong(v.toInt64()));
        case Variant::Kind::Double:
        case Variant::Kind::Date: return QVariant(v.toDouble()); // a day number, as it always went
        default: return QVariant(v.toString());
        }
    }
    if (isIntegerType(t)) {
        if (t == ftLargeint || t == ftLongWord)
            return QVariant(qlonglong(v.toInt64()));
        return QVariant(v.toInt());
    }
    if (isFloatType(t))
        return QVariant(v.toDouble());
    if (isDateTimeType(t)) {
        // Text goes as it stands: the server reads it in its own date format.
        if (v.isString())
            return QVariant(v.toString());
        // Numbers are day numbers; for ftDate and ftTime the converted QDateTime is cut to its
        // date or its time part.
        const QDateTime dt = toQDateTime(v.toDouble());
        if (t == ftDate)
            return QVariant(dt.date());
        if (t == ftTime)
            return QVariant(dt.time());
        return QVariant(dt);
    }
    switch (t) {
    case ftBoolean:
        return QVariant(v.toBool());
    case ftBytes: case ftVarBytes: case ftBlob: case ftGraphic: case ftTypedBinary: case ftOraBlob:
        // Binary values are held as text with one character per byte, so Latin-1 turns them back
        // into the same bytes.
        return QVariant(v.toString().toLatin1());
    default:
        return QVariant(v.toString());
    }
}

bool sameValue(const Variant &a, const Variant &b)
{
    // Empty and null count as equal to each other and to nothing else.
    if (a.isEmptyOrNull() || b.isEmptyOrNull())
        return a.isEmptyOrNull() && b.isEmptyOrNull();
    // Ordinals compare as 64-bit integers, so Int32 5 equals Int64 5. Other numbers compare as
    // doubles, strings exactly, with case, and other mixed kinds through their text.
    if (a.isOrdinal() && b.isOrdinal())
        return a.toInt64() == b.toInt64();
    if (a.isNumeric() && b.isNumeric())
        return a.toDouble() == b.toDouble();
    if (a.isString() && b.isString())
        return a.toString() == b.toString();
    if (a.kind() == b.kind())
        return a.sameAs(b);
    return a.toText() == b.toText();
}

} // namespace

// ---- Params ----

Param &Params::add(const QString &name, FieldType type, const Variant &value)
{
    Param p;
    p.name = name;
    p.dataType = type;
    p.value = value;
    m_items.append(p);
    return m_items.last();
}

Param *Params::find(const QString &name)
{
    // The first parameter whose name matches, ignoring case, wins.
    for (Param &p : m_items)
        if (p.name.compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

const Param *Params::find(const QString &name) const
{
    return const_cast<Params *>(this)->find(name);
}

Param &Params::byName(const QString &name)
{
    if (Param *p = find(name))
        return *p;
    throw Error(QStringLiteral("Parameter '%1' not found").arg(name));
}

// ---- Field ----

const QVariant &Field::raw() const
{
    static const QVariant none;
    // Throws on a closed query. With no current row (m_row is -1 on an empty result), it returns
    // an invalid QVariant, which reads as null.
    m_query->checkActive();
    if (m_query->m_row < 0 || m_query->m_row >= int(m_query->m_rows.size()))
        return none;
    return m_query->m_rows[m_query->m_row][m_index];
}

bool Field::isNull() const
{
    // fetch stores only non-null cells, so an invalid value means SQL NULL.
    return !raw().isValid();
}

Variant Field::asVariant() const
{
    const QVariant &v = raw();
    if (!v.isValid())
        return Variant::null();
    bool ok = false;
    // The declared field type chooses the conversion. When that conversion fails, or no branch
    // applies, fromQVariant converts by the value's own Qt type.
    if (m_type == ftBoolean && v.canConvert<bool>())
        return Variant(v.toBool());
    if (isIntegerType(m_type)) {
        const qlonglong x = v.toLongLong(&ok);
        if (ok) {
            // Integers within int range become Int32, except that an ftLargeint field always gives
            // Int64.
            if (m_type != ftLargeint && x >= std::numeric_limits<int>::min()
                && x <= std::numeric_limits<int>::max())
                return Variant(int(x));
            return Variant(qint64(x));
        }
    } else if (isFloatType(m_type)) {
        const double x = v.toDouble(&ok);
        if (ok)
            return Variant(x);
    } else if (isDateTimeType(m_type) && v.metaType().id() == QMetaType::QString) {
        // Text dates from engines without a date type are parsed; text that does not parse falls
        // through to fromQVariant and stays a string.
        double d = 0;
        if (dateFromText(v.toString(), d))
            return Variant::fromDateTime(d);
    } else if (isStringType(m_type) || m_type == ftMemo || m_type == ftWideMemo
               || m_type == ftFmtMemo) {
        // String columns delivered as bytes are read as UTF-8, whereas fromQVariant reads bytes as
        // Latin-1.
        if (v.metaType().id() == QMetaType::QByteArray)
            return Variant(QString::fromUtf8(v.toByteArray()));
        if (v.metaType().id() == QMetaType::QString)
            return Variant(v.toString());
    }
    return fromQVariant(v);
}

QString Field::asString() const
{
    const Variant v = asVariant();
    const FormatSettings &fs = FormatSettings::current();
    // Uses the current FormatSettings. A Double or Date value is formatted by the field's declared
    // type, so a day number in an ftDate field prints as a date and in a float field as a number.
    switch (v.kind()) {
    case Variant::Kind::Empty:
    case Variant::Kind::Null:
        return {};
    case Variant::Kind::Boolean:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case Variant::Kind::Int32:
        return QString::number(v.toInt());
    case Variant::Kind::Int64:
        return QString::number(v.toInt64());
    case Variant::Kind::Double:
    case Variant::Kind::Date: {
        const double d = v.toDouble();
        if (m_type == ftDate)
            return dateToStr(d, fs);
        if (m_type == ftTime)
            return timeToStr(d, fs);
        if (isDateTimeType(m_type))
            return dateTimeToStr(d, fs);
        return floatToStr(d, fs);
    }
    case Variant::Kind::String:
        return v.toString();
    default:
        return v.toText();
    }
}

QByteArray Field::asBytes() const
{
    const QVariant &v = raw();
    if (!v.isValid())
        return {};
    // Text values become their UTF-8 bytes, and null gives an empty array.
    if (v.metaType().id() == QMetaType::QByteArray)
        return v.toByteArray();
    return v.toString().toUtf8();
}

qint64 Field::asInteger() const
{
    const Variant v = asVariant();
    // Null and empty read as 0.
    return v.isEmptyOrNull() ? 0 : v.toInt64();
}

double Field::asFloat() const
{
    const Variant v = asVariant();
    return v.isEmptyOrNull() ? 0.0 : v.toDouble();
}

int Field::displayWidth() const
{
    // String fields use the size the driver reported, or 20 characters when it gave none.
    if (isStringType(m_type))
        return m_size > 0 ? m_size : 20;
    switch (m_type) {
    case ftBoolean: return 5;
    case ftSmallint: case ftShortint: case ftByte: case ftWord: return 6;
    case ftInteger: case ftAutoInc: case ftLongWord: return 11;
    case ftLargeint: return 15;
    case ftDate: case ftTime: return 10;
    case ftDateTime: case ftTimeStamp: return 20;
    default: return 10;
    }
}

// ---- Query ----

Query::Query(Connection *connection)
{
    setConnection(connection);
}

Query::~Query()
{
    // Leaves no pointer to itself behind: it leaves the master's detail list, and each detail
    // loses its master and links but keeps its parameter values.
    if (m_master)
        std::erase(m_master->m_details, this);
    for (Query *detail : m_details) {
        detail->m_master = nullptr;
        detail->m_links.clear();
    }
    if (m_connection)
        m_connection->removeDestroyListener(this);
}

void Query::setConnection(Connection *connection)
{
    if (m_connection == connection)
        return;
    if (m_connection)
        m_connection->removeDestroyListener(this);
    m_connection = connection;
    // The listener clears m_connection if the Connection is destroyed first, so later calls throw
    // "no connection" instead of using it.
    if (m_connection)
        m_connection->addDestroyListener(this, [this] { m_connection = nullptr; });
}

void Query::setSql(const QString &sql)
{
    // Closes first, so a new text never shows rows of the old one.
    close();
    m_sql = sql;
    const ParsedSql parsed = parseSqlParams(sql);
    m_markers = parsed.names;
    m_sentText = parsed.text;
    Params fresh;
    // One parameter is made per marker, in marker order; a repeated name gets one each. Type,
    // value and nullability carry over from the old set by name, ignoring case.
    for (const QString &name : m_markers) {
        Param &p = fresh.add(name);
        if (const Param *old = m_params.find(name)) {
            p.dataType = old->dataType;
            p.value = old->value;
            p.nullable = old->nullable;
        }
    }
    m_params = fresh;
}

void Query::checkActive() const
{
    if (!m_active)
        throw Error(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

QSqlDatabase Query::database() const
{
    if (!m_connection)
        throw Error(QStringLiteral("The query has no connection"));
    if (!m_connection->isOpen())
        throw Error(QStringLiteral("The connection is not open"));
    // false: the Qt connection is not opened here; Connection::open already did that.
    return QSqlDatabase::database(m_connection->qtConnectionName(), false);
}

void Query::execute(QSqlQuery &q, bool prepared) const
{
    bool ok;
    // Without markers the text runs directly. With markers it is prepared, unless the kept
    // statement already is, and bound by position.
    if (m_markers.isEmpty()) {
        ok = q.exec(m_sentText);
    } else {
        // Example: three markers and two parameters throw, naming the third marker.
        if (m_params.count() < m_markers.size())
            throw Error(QStringLiteral("No value given for parameter '%1'")
                            .arg(m_markers.at(m_params.count())));
        if (!prepared && !q.prepare(m_sentText))
            throw Error(sqlErrorText(q.lastError()));
        // Positional: the n-th parameter serves the n-th marker; extra ones are not sent.
        for (int i = 0; i < m_markers.size(); ++i)
            q.bindValue(i, bindValue(m_params[i]));
        ok = q.exec();
    }
    if (!ok)
        throw Error(sqlErrorText(q.lastError()));
}

void Query::fetch()
{
    QSqlDatabase db = database();
    if (m_sentText.trimmed().isEmpty())
        throw Error(QStringLiteral("The query has no text"));

    // Only QODBC reports SQL type codes that typeOfField uses; for other drivers each column's
    // type is also inferred from its values.
    const bool odbc = db.driverName() == QLatin1String("QODBC");
    const StatementTimer timer;
    // A text with parameters runs again for every package: its statement is prepared once
    // and kept by the connection between runs.
    const bool keep = !m_markers.isEmpty();
    // The statement is taken out of the connection while it runs, so a query with the same text
    // running meanwhile prepares its own.
    std::unique_ptr<QSqlQuery> statement = keep ? m_connection->takeStatement(m_sentText) : nullptr;
    const bool prepared = statement != nullptr;
    if (!statement) {
        statement = std::make_unique<QSqlQuery>(db);
        statement->setForwardOnly(true);
        // Numeric columns are delivered as doubles rather than as text.
        statement->setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    }
    QSqlQuery &q = *statement;
    execute(q, prepared);
    // A batch may report row counts before its first result set.
    while (!q.isSelect()) {
        if (!q.nextResult()) {
            if (q.lastError().isValid())
                throw Error(sqlErrorText(q.lastError()));
            throw Error(QStringLiteral("The query returned no result set"));
        }
    }

    const QSqlRecord rec = q.record();
    const int n = rec.count();
    std::vector<QVector<QVariant>> rows;
    while (q.next()) {
        // Each row has n cells, and a NULL cell stays an invalid QVariant.
        QVector<QVariant> row(n);
        for (int i = 0; i < n; ++i)
            if (!q.isNull(i))
                row[i] = q.value(i);
        rows.push_back(std::move(row));
    }
    // An error while reading rows throws before m_rows or the fields change. The statement is then
    // destroyed, not kept.
    if (q.lastError().isValid())
        throw Error(sqlErrorText(q.lastError()));
    q.finish();
    timer.done(m_sql, m_params);
    // Given back only after every row has been read without error.
    if (keep)
        m_connection->keepStatement(m_sentText, std::move(statement));

    struct Column { QString name; FieldType type; int size; };
    std::vector<Column> cols;
    for (int i = 0; i < n; ++i) {
        const QSqlField f = rec.field(i);
        FieldType type = typeOfField(f, odbc);
        if (!odbc)
            type = typeFromValues(rows, i, type);
        // Size is kept only for string types whose length is known.
        const int size = isStringType(type) && f.length() > 0 ? f.length() : 0;
        cols.push_back({f.name(), type, size});
    }

    // Field objects survive a new fetch of the same columns, so holders of them stay valid.
    bool same = int(m_fields.size()) == n;
    // The fields count as the same only when the count matches and each name matches in order,
    // with case.
    for (int i = 0; same && i < n; ++i)
        same = m_fields[i]->m_name == cols[i].name;
    if (same) {
        for (int i = 0; i < n; ++i) {
            m_fields[i]->m_type = cols[i].type;
            m_fields[i]->m_size = cols[i].size;
        }
    } else {
        // Otherwise every Field object is destroyed and rebuilt.
        m_fields.clear();
        for (int i = 0; i < n; ++i)
            m_fields.push_back(std::unique_ptr<Field>(
                new Field(this, i, cols[i].name, cols[i].type, cols[i].size)));
    }

    m_rows = std::move(rows);
    // Numbers the fetches, so a bookmark from an earlier fetch stops being valid.
    ++m_fetch;
    // The first row becomes current with bof true; on an empty result both eof and bof are true.
    m_row = m_rows.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_rows.empty();
}

void Query::open()
{
    if (m_active)
        return;
    // Order matters: the hook may change the text or parameters, then master values fill the
    // parameters, then rows are fetched. m_active is set only after a successful fetch, so a throw
    // leaves the query closed.
    if (m_beforeOpen)
        m_beforeOpen(*this);
    linkMaster();
    fetch();
    m_active = true;
    // The after-open hook runs before scrolled() reaches the details.
    doAfterOpen();
    scrolled();
}

void Query::close()
{
    if (!m_active)
        return;
    // The before-close hook runs while the rows are still readable.
    doBeforeClose();
    m_active = false;
    m_rows.clear();
    m_row = -1;
    m_bof = m_eof = true;
}

void Query::requery()
{
    if (!m_active) {
        open();
        return;
    }
    // A failed refetch leaves the query closed with no rows, but without running the before-close
    // hook.
    try {
        fetch();
    } catch (...) {
        m_active = false;
        m_rows.clear();
        m_row = -1;
        m_bof = m_eof = true;
        throw;
    }
    scrolled();
}

int Query::execSQL()
{
    QSqlDatabase db = database();
    const StatementTimer timer;
    // A fresh statement each time; kept statements are used only by fetch().
    QSqlQuery q(db);
    q.setForwardOnly(true);
    execute(q, false);
    // As the driver reports it; Qt gives -1 when the count cannot be determined.
    const int affected = q.numRowsAffected();
    q.finish();
    timer.done(m_sql, m_params);
    return affected;
}

void setStatementObserver(StatementObserver observer)
{
    g_statementObserver = std::move(observer);
}

int Query::recordCount() const
{
    return m_active ? int(m_rows.size()) : 0;
}

void Query::first()
{
    checkActive();
    m_row = m_rows.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_rows.empty();
    scrolled();
}

void Query::next()
{
    checkActive();
    // At the last row, next() only sets eof; the row stays current and scrolled() is not called.
    if (m_row + 1 < int(m_rows.size())) {
        ++m_row;
        m_bof = m_eof = false;
        scrolled();
    } else {
        m_eof = true;
    }
}

void Query::prior()
{
    checkActive();
    // At the first row, prior() only sets bof; scrolled() is not called.
    if (m_row > 0) {
        --m_row;
        m_bof = m_eof = false;
        scrolled();
    } else {
        m_bof = true;
    }
}

void Query::last()
{
    checkActive();
    // On an empty result m_row becomes -1 and both flags are true. Otherwise eof is true while the
    // last row stays current.
    m_row = int(m_rows.size()) - 1;
    m_eof = true;
    m_bof = m_rows.empty();
    scrolled();
}

bool Query::eof() const
{
    return !m_active || m_eof;
}

bool Query::bof() const
{
    return !m_active || m_bof;
}

int Query::recNo() const
{
    // 1-based, and 0 when closed or when there is no current row.
    return m_active && m_row >= 0 ? m_row + 1 : 0;
}

Bookmark Query::bookmark() const
{
    if (!m_active || m_row < 0)
        return {};
    return {m_fetch, m_row};
}

bool Query::bookmarkValid(const Bookmark &b) const
{
    // Example: a bookmark {3, 5} taken before a requery fails once m_fetch is 4, even when row 5
    // still exists.
    return m_active && !b.isNull() && b.fetch == m_fetch && b.row >= 0
        && b.row < int(m_rows.size());
}

void Query::gotoBookmark(const Bookmark &b)
{
    checkActive();
    if (!bookmarkValid(b))
        throw Error(QStringLiteral("Record not found"));
    m_row = b.row;
    m_bof = m_eof = false;
    scrolled();
}

Field &Query::field(int index)
{
    if (index < 0 || index >= int(m_fields.size()))
        throw Error(QStringLiteral("Field index out of range: %1").arg(index));
    return *m_fields[index];
}

const Field &Query::field(int index) const
{
    return const_cast<Query *>(this)->field(index);
}

Field *Query::findField(const QString &name)
{
    for (auto &f : m_fields)
        if (sameText(f->m_name, name))
            return f.get();
    return nullptr;
}

const Field *Query::findField(const QString &name) const
{
    return const_cast<Query *>(this)->findField(name);
}

Field &Query::fieldByName(const QString &name)
{
    if (Field *f = findField(name))
        return *f;
    throw Error(QStringLiteral("Field '%1' not found").arg(name));
}

QStringList Query::fieldNames() const
{
    QStringList out;
    for (const auto &f : m_fields)
        out << f->m_name;
    return out;
}

std::optional<FieldDef> Query::findFieldDef(const QString &name) const
{
    if (const Field *f = findField(name))
        return FieldDef{f->m_name, f->m_type, f->m_size};
    return std::nullopt;
}

void Query::setMaster(Query *master)
{
    if (master == this)
        throw Error(QStringLiteral("A query cannot be its own master"));
    // Walks up the chain from the new master; meeting this query would make scrolled() and
    // masterChanged() call each other without end.
    for (Query *m = master; m; m = m->m_master)
        if (m == this)
            throw Error(QStringLiteral("Circular master link"));
    if (m_master == master)
        return;
    if (m_master)
        std::erase(m_master->m_details, this);
    m_master = master;
    // Links are cleared on every change. They are rebuilt by linkMaster on the next open(), or
    // here at once when both queries are open.
    m_links.clear();
    if (m_master) {
        m_master->m_details.push_back(this);
        if (m_active && m_master->isActive()) {
            // A new link while open: re-read the linked values now.
            QStringList links;
            // Only the link names are set here; masterChanged compares the values, copies them and
            // requeries.
            for (const Param &p : m_params)
                if (m_master->findField(p.name) && !links.contains(p.name, Qt::CaseInsensitive))
                    links << p.name;
            m_links = links;
            masterChanged();
        }
    }
}

void Query::linkMaster()
{
    m_links.clear();
    if (!m_master || !m_master->isActive())
        return;
    // Every parameter named like a master field takes that field's current value, including
    // parameters that repeat a name. Each name is listed once in m_links.
    for (Param &p : m_params) {
        const Field *f = m_master->findField(p.name);
        if (!f)
            continue;
        if (!m_links.contains(p.name, Qt::CaseInsensitive))
            m_links << p.name;
        p.value = f->asVariant();
    }
}

void Query::masterChanged()
{
    // Does nothing until open() or setMaster has made links with an open master.
    if (!m_active || m_links.isEmpty() || !m_master || !m_master->isActive() || m_params.isEmpty())
        return;
    bool differs = false;
    for (const Param &p : m_params) {
        if (!m_links.contains(p.name, Qt::CaseInsensitive))
            continue;
        const Field *f = m_master->findField(p.name);
        if (!f)
            continue;
        // Decimal master fields compare the parameter's text with the field's formatted string;
        // other fields use sameValue.
        const bool decimal = f->dataType() == ftBCD || f->dataType() == ftFMTBcd;
        if (decimal ? p.value.toText() != f->asString() : !sameValue(p.value, f->asVariant())) {
            differs = true;
            break;
        }
    }
    // Unchanged values skip the requery, so moving to a master row with the same linked values
    // runs no query.
    if (!differs)
        return;
    for (Param &p : m_params) {
        if (!m_links.contains(p.name, Qt::CaseInsensitive))
            continue;
        if (const Field *f = m_master->findField(p.name))
            p.value = f->asVariant();
    }
    requery();
}

void Query::scrolled()
{
    if (m_afterScroll)
        m_afterScroll(*this);
    // A detail may be destroyed or re-linked by the hooks it runs; work on a copy.
    const std::vector<Query *> details = m_details;
    // A detail that an earlier hook removed from m_details is skipped.
    for (Query *detail : details)
        if (std::find(m_details.begin(), m_details.end(), detail) != m_details.end())
            detail->masterChanged();
}

// ---- Command ----

Command::Command(Connection *connection)
{
    setConnection(connection);
}

Command::~Command()
{
    if (m_connection)
        m_connection->removeDestroyListener(this);
}

void Command::setConnection(Connection *connection)
{
    if (m_connection == connection)
        return;
    if (m_connection)
        m_connection->removeDestroyListener(this);
    m_connection = connection;
    if (m_connection)
        m_connection->addDestroyListener(this, [this] { m_connection = nullptr; });
}

void Command::execute()
{
    if (!m_connection)
        throw Error(QStringLiteral("The command has no connection"));
    if (!m_connection->isOpen())
        throw Error(QStringLiteral("The connection is not open"));
    QSqlDatabase db = QSqlDatabase::database(m_connection->qtConnectionName(), false);
    // Engines that take one statement per call get the text split into statements; the others get
    // it in one piece.
    const QStringList statements = m_connection->runsOneStatementPerCall()
        ? splitSqlStatements(m_text)
        : QStringList{m_text};
    for (const QString &statement : statements) {
        // Blank pieces are not sent.
        if (statement.trimmed().isEmpty())
            continue;
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(statement))
            throw Error(sqlErrorText(q.lastError()));
        // Results of a batch are read to the end so that a later error is not missed.
        while (q.nextResult()) {
        }
        if (q.lastError().isValid())
            throw Error(sqlErrorText(q.lastError()));
        q.finish();
    }
}

} // namespace tw::db
