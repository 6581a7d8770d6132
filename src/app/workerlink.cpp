/*
 * Encodes and decodes the frames exchanged between the coordinator and its worker processes. Each
 * frame is a 4-byte little-endian body length, a kind byte and a QDataStream body written at
 * Qt_6_0. Each frame function has a read function that must take the same fields in the same order
 * and widths. Reader collects the bytes that readSome pulls from a descriptor and splits off whole
 * frames; the read functions then raise Error on any body that does not decode exactly.
 */
#include "app/workerlink.h"

#include "base/error.h"
#include "base/savefile.h"

#include <QDataStream>
#include <QIODevice>

#include <cerrno>
#include <unistd.h>

namespace tw::app::workerlink {

namespace {

// Four length bytes plus the kind byte.
constexpr qsizetype kHead = 5;
// A row of a package query is small; anything this long is not a frame of ours.
constexpr quint32 kLargestBody = 256u * 1024u * 1024u;

// These values are the type bytes on the wire, 0 to 7 in this order; coordinator and workers must
// agree on them.
enum class ValueKind : quint8 { Empty, Null, Boolean, Int32, Int64, Double, Date, String };

void putValue(QDataStream &s, const Variant &v)
{
    switch (v.kind()) {
    case Variant::Kind::Empty: s << quint8(ValueKind::Empty); break;
    case Variant::Kind::Null: s << quint8(ValueKind::Null); break;
    case Variant::Kind::Boolean: s << quint8(ValueKind::Boolean) << v.toBool(); break;
    case Variant::Kind::Int32: s << quint8(ValueKind::Int32) << qint32(v.toInt()); break;
    case Variant::Kind::Int64: s << quint8(ValueKind::Int64) << qint64(v.toInt64()); break;
    case Variant::Kind::Double: s << quint8(ValueKind::Double) << v.toDouble(); break;
    // A date travels as its double and is rebuilt with fromDateTime; every kind not listed above
    // is sent as its text and arrives as a String.
    case Variant::Kind::Date: s << quint8(ValueKind::Date) << v.toDouble(); break;
    default: s << quint8(ValueKind::String) << v.toText(); break;
    }
}

Variant takeValue(QDataStream &s)
{
    quint8 k = 0;
    s >> k;
    switch (ValueKind(k)) {
    case ValueKind::Empty: return Variant();
    case ValueKind::Null: return Variant::null();
    case ValueKind::Boolean: { bool b = false; s >> b; return Variant(b); }
    case ValueKind::Int32: { qint32 i = 0; s >> i; return Variant(int(i)); }
    case ValueKind::Int64: { qint64 i = 0; s >> i; return Variant(i); }
    case ValueKind::Double: { double d = 0; s >> d; return Variant(d); }
    case ValueKind::Date: { double d = 0; s >> d; return Variant::fromDateTime(d); }
    case ValueKind::String: { QString t; s >> t; return Variant(t); }
    }
    // A type byte outside the enum marks the stream corrupt, which makes readBody raise.
    s.setStatus(QDataStream::ReadCorruptData);
    return Variant();
}

void putFormat(QDataStream &s, const FormatSettings &f)
{
    // The order and the qint32 widths here must match takeFormat field for field.
    s << f.decimalSeparator << f.thousandSeparator << f.dateSeparator << f.timeSeparator << f.listSeparator
      << f.shortDateFormat << f.longDateFormat << f.shortTimeFormat << f.longTimeFormat << f.timeAMString
      << f.timePMString << f.currencyString << qint32(f.currencyFormat) << qint32(f.negCurrFormat)
      << qint32(f.currencyDecimals) << f.shortMonthNames << f.longMonthNames << f.shortDayNames << f.longDayNames
      << qint32(f.twoDigitYearCenturyWindow);
}

FormatSettings takeFormat(QDataStream &s)
{
    FormatSettings f;
    qint32 currencyFormat = 0, negCurrFormat = 0, currencyDecimals = 0, window = 0;
    s >> f.decimalSeparator >> f.thousandSeparator >> f.dateSeparator >> f.timeSeparator >> f.listSeparator
        >> f.shortDateFormat >> f.longDateFormat >> f.shortTimeFormat >> f.longTimeFormat >> f.timeAMString
        >> f.timePMString >> f.currencyString >> currencyFormat >> negCurrFormat >> currencyDecimals
        >> f.shortMonthNames >> f.longMonthNames >> f.shortDayNames >> f.longDayNames >> window;
    f.currencyFormat = currencyFormat;
    f.negCurrFormat = negCurrFormat;
    f.currencyDecimals = currencyDecimals;
    f.twoDigitYearCenturyWindow = window;
    return f;
}

template <class Fill>
QByteArray makeFrame(Kind kind, Fill fill)
{
    QByteArray body;
    {
        QDataStream s(&body, QIODevice::WriteOnly);
        s.setVersion(QDataStream::Qt_6_0);
        fill(s);
    }
    QByteArray out;
    const quint32 n = quint32(body.size());
    out.reserve(kHead + body.size());
    // Low byte first: a 300-byte body gives the length bytes 2C 01 00 00, then the kind.
    for (int i = 0; i < 4; ++i)
        out.append(char((n >> (8 * i)) & 0xff));
    out.append(char(kind));
    out.append(body);
    return out;
}

template <class Take>
auto readBody(const QByteArray &body, const char *what, Take take)
{
    QDataStream s(body);
    s.setVersion(QDataStream::Qt_6_0);
    auto m = take(s);
    // Trailing bytes count as damage just as a short body does, so each body must hold exactly one
    // message.
    if (s.status() != QDataStream::Ok || !s.atEnd())
        throw Error(QStringLiteral("A worker message (%1) is damaged").arg(QLatin1String(what)));
    return m;
}

} // namespace

QByteArray frame(const Setup &m)
{
    return makeFrame(Kind::Setup, [&](QDataStream &s) {
        s << m.connectionString << m.odbcDriver << m.temporaryTableScript << m.packageHeader
          << m.columnNames << m.templatePrefixes << m.templatePaths;
        putFormat(s, m.format);
    });
}

QByteArray frame(const Package &m)
{
    return makeFrame(Kind::Package, [&](QDataStream &s) {
        // The column count comes first, then for each column its null flag, its text and its typed
        // value; readPackage rejects a count outside 0 to 100000.
        s << m.seq << m.path << qint32(m.row.columns.size());
        for (const PackageRow::Column &c : m.row.columns) {
            s << c.isNull << c.text;
            putValue(s, c.value);
        }
    });
}

QByteArray frame(const Written &m)
{
    return makeFrame(Kind::Written, [&](QDataStream &s) { s << m.seq << m.size; });
}

QByteArray frame(const Prepared &m)
{
    return makeFrame(Kind::Prepared, [&](QDataStream &s) { s << m.seq; });
}

QByteArray frame(const Failed &m)
{
    return makeFrame(Kind::Failed, [&](QDataStream &s) { s << m.seq << m.prefix << m.dump << m.message; });
}

QByteArray readyFrame()
{
    return makeFrame(Kind::Ready, [](QDataStream &) {});
}

QByteArray setupFailedFrame(const QString &reason)
{
    return makeFrame(Kind::SetupFailed, [&](QDataStream &s) { s << reason; });
}

bool Reader::next(Kind &kind, QByteArray &body)
{
    if (m_buffer.size() < kHead)
        return false;
    quint32 n = 0;
    for (int i = 0; i < 4; ++i)
        n |= quint32(uchar(m_buffer[i])) << (8 * i);
    // The length is checked as soon as the header is in, before waiting for a body that large to
    // arrive.
    if (n > kLargestBody)
        throw Error(QStringLiteral("A worker message is damaged (length %1)").arg(n));
    // Example: with 10 bytes buffered and n = 3 the frame is 8 bytes, the body is bytes 5 to 7,
    // and 2 bytes stay for the next call.
    if (m_buffer.size() < kHead + qsizetype(n))
        return false;
    // The kind byte is not checked here; waitReady and WorkerPool::collect treat an unexpected
    // kind as out of turn.
    kind = Kind(quint8(m_buffer[4]));
    body = m_buffer.mid(kHead, n);
    m_buffer.remove(0, kHead + n);
    return true;
}

Setup readSetup(const QByteArray &body)
{
    return readBody(body, "setup", [](QDataStream &s) {
        Setup m;
        s >> m.connectionString >> m.odbcDriver >> m.temporaryTableScript >> m.packageHeader
            >> m.columnNames >> m.templatePrefixes >> m.templatePaths;
        m.format = takeFormat(s);
        // Prefixes and paths are paired by position, so lists of different lengths make the whole
        // set-up damaged.
        if (m.templatePrefixes.size() != m.templatePaths.size())
            s.setStatus(QDataStream::ReadCorruptData);
        return m;
    });
}

Package readPackage(const QByteArray &body)
{
    return readBody(body, "package", [](QDataStream &s) {
        Package m;
        qint32 n = 0;
        s >> m.seq >> m.path >> n;
        if (n < 0 || n > 100000) {
            s.setStatus(QDataStream::ReadCorruptData);
            return m;
        }
        // The loop stops at the first read failure; readBody then raises, so a partial row never
        // reaches the caller.
        for (qint32 i = 0; i < n && s.status() == QDataStream::Ok; ++i) {
            PackageRow::Column c;
            s >> c.isNull >> c.text;
            c.value = takeValue(s);
            m.row.columns.append(c);
        }
        return m;
    });
}

Written readWritten(const QByteArray &body)
{
    return readBody(body, "written", [](QDataStream &s) {
        Written m;
        s >> m.seq >> m.size;
        return m;
    });
}

Prepared readPrepared(const QByteArray &body)
{
    return readBody(body, "prepared", [](QDataStream &s) {
        Prepared m;
        s >> m.seq;
        return m;
    });
}

Failed readFailed(const QByteArray &body)
{
    return readBody(body, "failed", [](QDataStream &s) {
        Failed m;
        s >> m.seq >> m.prefix >> m.dump >> m.message;
        return m;
    });
}

QString readReason(const QByteArray &body)
{
    return readBody(body, "setup failed", [](QDataStream &s) {
        QString r;
        s >> r;
        return r;
    });
}

bool writeAll(int fd, const QByteArray &bytes)
{
    int error = 0;
    // The error code from writeAllTo is dropped; callers learn only whether all bytes went out.
    return writeAllTo(fd, bytes.constData(), bytes.size(), &error);
}

bool readSome(int fd, Reader &reader)
{
    char buffer[65536];
    for (;;) {
        // One read of up to 64 KiB may hold part of a frame or several; Reader::next sorts that
        // out. A read interrupted by a signal is retried; zero (the end of the pipe) and other
        // errors give false.
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        reader.feed(buffer, n);
        return true;
    }
}

} // namespace tw::app::workerlink
