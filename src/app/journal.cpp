#include "app/journal.h"

#include "base/error.h"
#include "base/savefile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace tw::app {

namespace {

// Paths go into a line of tab-separated fields: the few characters that would break one
// are written as %XX.
QByteArray escapeField(const QString &text)
{
    QByteArray out;
    for (const char c : text.toUtf8()) {
        if (c == '%' || c == '\t' || c == '\n' || c == '\r')
            out += '%' + QByteArray::number(uchar(c), 16).rightJustified(2, '0');
        else
            out += c;
    }
    return out;
}

QString unescapeField(const QByteArray &field)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(field));
}

} // namespace

QString RowKey::text() const
{
    return QString::fromLatin1(hash.toHex()) + QLatin1Char('.') + QString::number(occurrence);
}

quint64 RowKey::number() const
{
    quint64 n = 0;
    for (int i = 0; i < 8 && i < hash.size(); ++i)
        n = (n << 8) | uchar(hash[i]);
    return n;
}

QByteArray rowHash(const PackageRow &row)
{
    // Each value's text with its length and NULL-ness, so that ("ab", "c") and ("a", "bc"),
    // or NULL and "", never meet.
    QCryptographicHash h(QCryptographicHash::Sha256);
    for (const PackageRow::Column &c : row.columns) {
        const QByteArray text = c.text.toUtf8();
        const QByteArray head = (c.isNull ? QByteArrayLiteral("N") : QByteArrayLiteral("V"))
                                + QByteArray::number(text.size()) + ':';
        h.addData(head);
        h.addData(text);
    }
    return h.result().left(16);
}

RowKey RowKeys::add(const PackageRow &row)
{
    RowKey key;
    key.hash = rowHash(row);
    key.occurrence = m_seen[key.hash]++;
    return key;
}

QString Shard::name() const
{
    return QStringLiteral("shard-%1-of-%2").arg(index).arg(count);
}

std::optional<Shard> Shard::parse(const QString &text, QString *error)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{1,6})/(\\d{1,6})$"));
    const auto m = form.match(text);
    Shard s;
    if (m.hasMatch()) {
        s.index = m.captured(1).toInt();
        s.count = m.captured(2).toInt();
    }
    if (!m.hasMatch() || s.count < 1 || s.index < 1 || s.index > s.count) {
        if (error)
            *error = QStringLiteral("--shard needs K/N with 1 <= K <= N, not '") + text + QLatin1Char('\'');
        return std::nullopt;
    }
    return s;
}

RunJournal::~RunJournal()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QString RunJournal::pathFor(const QString &outputDir, const QString &queryName, const QString &from,
                            const QString &to, const Shard &shard)
{
    QString name = QStringLiteral(".tarnwell-") + queryName + QLatin1Char('-') + from + QLatin1Char('-') + to;
    if (shard.active())
        name += QLatin1Char('.') + shard.name();
    return outputDir + name + QStringLiteral(".journal");
}

void RunJournal::open(const QString &path, bool resume)
{
    m_path = path;
    m_written.clear();
    m_writtenNow = 0;
    bool endsInBreak = true;
    if (resume) {
        QFile file(path);
        if (file.exists()) {
            if (!file.open(QIODevice::ReadOnly))
                throw EInOutError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
            const QByteArray all = file.readAll();
            endsInBreak = all.isEmpty() || all.endsWith('\n');
            struct State {
                bool written = false;
                QString file;
                qint64 size = -1;
            };
            QHash<QString, State> states;
            // A last line without its break was cut off by a kill: it is not believed.
            const QList<QByteArray> lines = all.split('\n');
            for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
                const QList<QByteArray> f = lines[i].split('\t');
                if (f.size() == 3 && f[0] == "B")
                    states[QString::fromLatin1(f[1])] = {false, unescapeField(f[2]), -1};
                else if (f.size() == 4 && f[0] == "W")
                    states[QString::fromLatin1(f[1])] = {true, unescapeField(f[3]), f[2].toLongLong()};
            }
            const QString dir = QFileInfo(path).absolutePath() + QLatin1Char('/');
            for (auto it = states.cbegin(); it != states.cend(); ++it) {
                const State &s = it.value();
                const QFileInfo info(dir + s.file);
                if (s.written && info.isFile() && info.size() == s.size) {
                    m_written.insert(it.key(), s.file);
                } else if (info.exists()) {
                    // Begun and perhaps finished, or no longer whole: made again.
                    QFile::remove(info.filePath());
                }
            }
        }
    }
    const QByteArray native = QFile::encodeName(path);
    m_fd = ::open(native.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | (resume ? 0 : O_TRUNC), 0644);
    if (m_fd < 0)
        throw EInOutError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, systemErrorText(errno)));
    if (!endsInBreak)
        append("\n");
}

std::optional<QString> RunJournal::writtenFile(const RowKey &key) const
{
    const auto it = m_written.constFind(key.text());
    if (it == m_written.cend())
        return std::nullopt;
    return it.value();
}

void RunJournal::append(const QByteArray &line)
{
    int error = 0;
    if (!writeAllTo(m_fd, line.constData(), line.size(), &error))
        throw EInOutError(QStringLiteral("Cannot write file \"%1\". %2").arg(m_path, systemErrorText(error)));
}

void RunJournal::begin(const RowKey &key, const QString &file)
{
    if (m_fd < 0)
        return;
    append("B\t" + key.text().toLatin1() + '\t' + escapeField(QFileInfo(file).fileName()) + '\n');
    // On the disk before the package can be: after a power cut no package exists that the
    // journal does not name.
    if (::fdatasync(m_fd) != 0 && errno != EINVAL)
        throw EInOutError(QStringLiteral("Cannot write file \"%1\". %2").arg(m_path, systemErrorText(errno)));
}

void RunJournal::written(const RowKey &key, const QString &file, qint64 size)
{
    if (m_fd < 0)
        return;
    append("W\t" + key.text().toLatin1() + '\t' + QByteArray::number(size) + '\t'
           + escapeField(QFileInfo(file).fileName()) + '\n');
    ++m_writtenNow;
}

void RunJournal::finish()
{
    if (m_fd < 0)
        return;
    ::close(m_fd);
    m_fd = -1;
    if (m_writtenNow == 0 && m_written.isEmpty())
        QFile::remove(m_path);
}

} // namespace tw::app
