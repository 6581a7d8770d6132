/*
 * Stores picture bytes back to back in segments, each a QBuffer or, in file mode, a
 * QTemporaryFile, all owned by the cache. Each item records only its segment and start offset; its
 * length comes from the next item's offset in the same segment, or from the segment's end. Item
 * indices are positions in m_items plus one, so 0 can mean "no picture". The file-mode and
 * directory options can be changed only while nothing is stored.
 */
#include "report/prepared/picturecache.h"

#include "base/error.h"
#include "report/model/picture.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace tw {

TfrxPictureCache::TfrxPictureCache() = default;
TfrxPictureCache::~TfrxPictureCache() = default;

void TfrxPictureCache::SetOptions(bool inFile, const QString &tempDir)
{
    if (!m_items.isEmpty())
        return;
    m_inFile = inFile;
    m_tempDir = tempDir;
}

void TfrxPictureCache::Clear()
{
    m_items.clear();
    m_segments.clear(); // temporary files remove themselves
}

// The size check comes before the write, so a segment can grow past the limit by its last picture.
// Example: with a limit of 100, a segment of 90 that takes 50 bytes grows to 140, and the next
// picture starts a new segment.
QIODevice *TfrxPictureCache::lastSegment()
{
    if (!m_segments.isEmpty() && m_segments.last()->size() < m_segmentLimit)
        return m_segments.last().get();
    std::shared_ptr<QIODevice> seg;
    if (m_inFile) {
        QString dir = m_tempDir;
        // An unset directory, or a path that is not a directory, falls back to the system temp
        // path.
        if (dir.isEmpty() || !QFileInfo(dir).isDir())
            dir = QDir::tempPath();
        auto file = std::make_shared<QTemporaryFile>(QDir(dir).filePath(QStringLiteral("frPicXXXXXX")));
        if (!file->open())
            throw EInOutError(QStringLiteral("Cannot create temporary file in \"%1\". %2").arg(dir, file->errorString()));
        (void)file->fileName(); // gives the file its name in the directory
        seg = file;
    } else {
        auto buf = std::make_shared<QBuffer>();
        buf->open(QIODevice::ReadWrite);
        seg = buf;
    }
    m_segments.append(seg);
    return seg.get();
}

int TfrxPictureCache::AddPicture(const TfrxPicture &picture)
{
    // An empty picture is never stored; 0 is returned because no stored picture has that index.
    if (picture.isEmpty())
        return 0;
    return AddBytes(picture.Data());
}

int TfrxPictureCache::AddBytes(const QByteArray &bytes)
{
    QIODevice *seg = lastSegment();
    // Seeking to the end is needed because reads in Bytes move the device position.
    const qint64 offset = seg->size();
    seg->seek(offset);
    if (seg->write(bytes) != bytes.size())
        throw EInOutError(seg->errorString());
    // The index returned is the item count after the append; for the first picture that is 1.
    m_items.append({int(m_segments.size()) - 1, offset});
    return int(m_items.size());
}

QByteArray TfrxPictureCache::Bytes(int index) const
{
    if (index < 1 || index > m_items.size())
        return QByteArray();
    const Item &it = m_items.at(index - 1);
    QIODevice *seg = m_segments.at(it.segment).get();
    // A picture runs to the next picture of its segment or to the segment's end.
    qint64 end = seg->size();
    // Example: items 1 and 2 at offsets 0 and 300 of one segment of size 700. Item 1 reads bytes 0
    // to 300 and item 2 reads 300 to 700; if item 3 sits in another segment, item 2 still runs to
    // its own segment's end.
    if (index < m_items.size() && m_items.at(index).segment == it.segment)
        end = m_items.at(index).offset;
    if (!seg->seek(it.offset))
        return QByteArray();
    return seg->read(end - it.offset);
}

// Only EInvalidGraphic is turned into false; any other exception from LoadFromBytes passes
// through.
bool TfrxPictureCache::GetPicture(int index, TfrxPicture &picture) const
{
    const QByteArray bytes = Bytes(index);
    if (bytes.isEmpty())
        return false;
    try {
        picture.LoadFromBytes(bytes);
    } catch (const EInvalidGraphic &) {
        return false;
    }
    return true;
}

} // namespace tw
