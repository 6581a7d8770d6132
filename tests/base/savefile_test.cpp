#include "base/savefile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <unistd.h>
#include <gtest/gtest.h>

using namespace tw;

namespace {

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

// A scratch file is replaced whole, again and again, with no temporary left beside it; a
// file that cannot be made leaves nothing and says why.
TEST(SaveFile, ScratchFilesAreReplacedWhole)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("1.fp3"));
    QString reason;
    for (const QByteArray &bytes : {QByteArray("first, the longer one"), QByteArray("second"), QByteArray()}) {
        ASSERT_TRUE(replaceFileUnsynced(path, bytes, &reason)) << reason.toStdString();
        EXPECT_EQ(contents(path), bytes);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("1.fp3")});
    }

    const QString missing = dir.filePath(QStringLiteral("no/such/dir/1.fp3"));
    EXPECT_FALSE(replaceFileUnsynced(missing, "x", &reason));
    EXPECT_EQ(reason, QStringLiteral("No such file or directory"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("1.fp3")});
}

// A temporary file is hidden, so that nothing that takes every file (or every *.xml) of the
// directory takes it; a write that fails half way leaves nothing; what `next` raises too.
TEST(SaveFile, TemporaryFilesAreHiddenAndGoWithAFailure)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("0A1B.xml"));
    const QString temporary = temporaryFileName(path);
    EXPECT_TRUE(temporary.startsWith(dir.path() + QStringLiteral("/.0A1B.xml~"))) << temporary.toStdString();
    EXPECT_TRUE(temporary.endsWith(QStringLiteral(".tmp")));
    EXPECT_TRUE(temporary.contains(QStringLiteral("~%1~").arg(::getpid())));
    EXPECT_EQ(temporaryFileName(QStringLiteral("1.fp3")).left(7), QStringLiteral(".1.fp3~"));

    int parts = 0;
    WholeFileFailure failure;
    EXPECT_THROW(writeWholeFile(
                     path,
                     [&](QByteArray &part) {
                         if (++parts == 3)
                             throw std::runtime_error("source failed");
                         // While it is written, the file is there only under its hidden name.
                         EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 0);
                         EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
                         part = "part";
                         return true;
                     },
                     true, &failure),
                 std::runtime_error);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());

    parts = 0;
    ASSERT_TRUE(writeWholeFile(
        path, [&](QByteArray &part) { part = "part"; return ++parts <= 2; }, true, &failure))
        << failure.reason.toStdString();
    EXPECT_EQ(contents(path), QByteArray("partpart"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("0A1B.xml")});
}

// What a dead process of this host left goes; what a live process or another host is
// writing, and anything that is not such a temporary file, stays.
TEST(SaveFile, LeftTemporaryFilesOfDeadProcessesAreRemoved)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess child;
    child.start(QStringLiteral("true"), {});
    ASSERT_TRUE(child.waitForFinished(10000));
    const qint64 dead = child.processId() ? child.processId() : 999999999;
    QString host = QSysInfo::machineHostName();
    if (host.isEmpty())
        host = QStringLiteral("localhost");
    const auto name = [&](const QString &file, const QString &h, qint64 pid) {
        return QStringLiteral(".%1~%2~%3~aB3dE9.tmp").arg(file, h, QString::number(pid));
    };
    const QStringList gone{name(QStringLiteral("1.fp3"), host, dead), name(QStringLiteral("0A1B.xml"), host, 999999999)};
    const QStringList kept{name(QStringLiteral("0A1C.xml"), host, ::getppid()),
                           name(QStringLiteral("0A1D.xml"), host, ::getpid()),
                           name(QStringLiteral("0A1E.xml"), QStringLiteral("elsewhere"), dead),
                           QStringLiteral(".hidden.tmp"),
                           QStringLiteral(".x~y~z.tmp"),
                           QStringLiteral("0A1F.xml"),
                           QStringLiteral("notes~%1~%2~aB3dE9.tmp").arg(host).arg(dead)};
    for (const QString &f : gone + kept) {
        QFile file(dir.filePath(f));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << f.toStdString();
    }
    EXPECT_EQ(removeLeftTemporaryFiles(dir.path()), 2);
    QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    QStringList expected = kept;
    expected.sort();
    EXPECT_EQ(left, expected);
}
