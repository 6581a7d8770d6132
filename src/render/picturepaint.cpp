// Pictures: decoded from the prepared report's picture cache (JPEG, PNG, BMP) and drawn
// stretched, centred or at their own size; one that cannot be decoded is an empty framed
// box and a warning, never a failed render.

#include "render/painter.h"

#include "report/model/frame.h"
#include "report/model/picture.h"
#include "report/prepared/picturecache.h"

#include <turbojpeg.h>

#include <cstring>
#include <memory>

namespace tw::render {

namespace {

// Lets a unique_ptr own a cairo surface, so each early return in the decoders below releases
// whatever surface was already created.
struct SurfaceDeleter {
    void operator()(cairo_surface_t *s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// Reads little-endian unsigned integers byte by byte, which is how BMP headers store their fields;
// the result does not depend on the host's byte order or on alignment.
quint32 le32(const uchar *p) { return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24; }
quint16 le16(const uchar *p) { return quint16(p[0] | p[1] << 8); }

// Decodes PNG data through cairo's stream reader and returns null when cairo reports any error
// status, such as for truncated or corrupt data.
Surface fromPng(const QByteArray &bytes)
{
    // Cursor over the byte array, handed to cairo as the read closure; `at` counts the bytes
    // already consumed.
    struct Reader {
        const QByteArray *bytes;
        qsizetype at = 0;
    } reader{&bytes};
    auto read = [](void *closure, unsigned char *data, unsigned int length) {
        auto *r = static_cast<Reader *>(closure);
        // A request past the end fails the read rather than copying beyond the buffer; cairo then
        // returns an error surface, which the status check below turns into null.
        if (r->at + qsizetype(length) > r->bytes->size())
            return CAIRO_STATUS_READ_ERROR;
        std::memcpy(data, r->bytes->constData() + r->at, length);
        r->at += length;
        return CAIRO_STATUS_SUCCESS;
    };
    Surface s(cairo_image_surface_create_from_png_stream(read, &reader));
    if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    return s;
}

// Decodes JPEG with libjpeg-turbo straight into a cairo RGB24 image. The result stays null unless
// both the header and the decompression succeed, and the decompressor handle is destroyed on every
// path after it was created.
Surface fromJpeg(const QByteArray &bytes)
{
    tjhandle tj = tjInitDecompress();
    if (!tj)
        return nullptr;
    int w = 0, h = 0, sub = 0, colorspace = 0;
    Surface result;
    auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    // The header must parse, both dimensions must be positive, and the pixel count must stay below
    // 2^28: for example, 20000×20000 = 4e8 is refused before any memory is allocated.
    if (tjDecompressHeader3(tj, data, (unsigned long)bytes.size(), &w, &h, &sub, &colorspace) == 0 && w > 0 && h > 0
        && qint64(w) * h < (qint64(1) << 28)) {
        Surface s(cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h));
        if (cairo_surface_status(s.get()) == CAIRO_STATUS_SUCCESS) {
            // Flush before writing into the surface's memory directly, and mark it dirty
            // afterwards, so cairo keeps no pending drawing or stale cached copy over the new
            // pixels.
            cairo_surface_flush(s.get());
            // Cairo's RGB24 is a native-endian 32-bit word: BGRX in memory on this machine.
            if (tjDecompress2(tj, data, (unsigned long)bytes.size(), cairo_image_surface_get_data(s.get()), w,
                              cairo_image_surface_get_stride(s.get()), h, TJPF_BGRX, 0)
                == 0) {
                cairo_surface_mark_dirty(s.get());
                // A PDF takes the JPEG file itself, at its own resolution.
                auto *copy = new QByteArray(bytes);
                cairo_surface_set_mime_data(s.get(), CAIRO_MIME_TYPE_JPEG,
                                            reinterpret_cast<const unsigned char *>(copy->constData()),
                                            (unsigned long)copy->size(),
                                            [](void *p) { delete static_cast<QByteArray *>(p); }, copy);
                result = std::move(s);
            }
        }
    }
    tjDestroy(tj);
    return result;
}

// Uncompressed bitmaps of 1, 4, 8, 24 and 32 bits, bottom-up or top-down.
Surface fromBmp(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype n = bytes.size();
    // 54 bytes is the 14-byte file header plus the smallest accepted 40-byte info header; anything
    // shorter, or without the 'BM' tag, is refused.
    if (n < 54 || p[0] != 'B' || p[1] != 'M')
        return nullptr;
    // These are the pixel data's offset from the start of the file and the info header's own size.
    // The palette follows the info header, so its position depends on that size.
    const quint32 dataAt = le32(p + 10);
    const quint32 headerSize = le32(p + 14);
    if (headerSize < 40 || 14 + qsizetype(headerSize) > n)
        return nullptr;
    const qint32 w = qint32(le32(p + 18));
    qint32 h = qint32(le32(p + 22));
    const int bits = le16(p + 28);
    const quint32 compression = le32(p + 30);
    quint32 colors = le32(p + 46);
    // A negative height marks top-down storage; otherwise the last stored row is the image's top
    // row.
    const bool topDown = h < 0;
    if (topDown)
        h = -h;
    // Only compression values 0 and 3 pass, and the pixel count is capped as for JPEG.
    if (w <= 0 || h <= 0 || qint64(w) * h >= (qint64(1) << 28) || (compression != 0 && compression != 3))
        return nullptr;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        return nullptr;
    // A colour count of zero means a full palette, for example 256 entries at 8 bits.
    if (bits <= 8 && colors == 0)
        colors = 1u << bits;
    const qsizetype palette = 14 + headerSize;
    // Palette entries take four bytes each, and all of them must lie within the data.
    if (bits <= 8 && palette + qsizetype(colors) * 4 > n)
        return nullptr;
    // Rows are padded to a multiple of four bytes: width 10 at 24 bits is 240 bits, rounded up to
    // 256 bits, which is 32 bytes.
    const qsizetype rowBytes = ((qint64(w) * bits + 31) / 32) * 4;
    // Every row must fit after the data offset, so the loops below never read past the end.
    if (qsizetype(dataAt) + rowBytes * h > n)
        return nullptr;
    Surface s(cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h));
    if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    cairo_surface_flush(s.get());
    uchar *out = cairo_image_surface_get_data(s.get());
    const int stride = cairo_image_surface_get_stride(s.get());
    for (qint32 y = 0; y < h; ++y) {
        // For bottom-up files, output row y comes from stored row h-1-y: with h = 3, the first
        // output row is stored row 2.
        const uchar *row = p + dataAt + rowBytes * (topDown ? y : h - 1 - y);
        auto *dst = reinterpret_cast<quint32 *>(out + qsizetype(stride) * y);
        for (qint32 x = 0; x < w; ++x) {
            quint32 rgb = 0;
            if (bits >= 24) {
                const uchar *px = row + qsizetype(x) * (bits / 8);
                // Pixels are stored blue, green, red, and 32-bit pixels skip their fourth byte;
                // they are packed as 0x00RRGGBB, cairo's RGB24 word.
                rgb = quint32(px[2]) << 16 | quint32(px[1]) << 8 | px[0];
            } else {
                const qint64 bit = qint64(x) * bits;
                // Sub-byte pixels fill each byte from the high bit down. At 4 bits, pixel 3 starts
                // at bit 12, in byte 1, with shift 8 - 4 - 4 = 0, so it is the low nibble.
                const int shift = 8 - bits - int(bit % 8);
                quint32 index = (row[bit / 8] >> shift) & ((1u << bits) - 1);
                // An index past the palette is treated as entry 0 instead of being read out of
                // range.
                if (index >= colors)
                    index = 0;
                const uchar *c = p + palette + qsizetype(index) * 4;
                rgb = quint32(c[2]) << 16 | quint32(c[1]) << 8 | c[0];
            }
            dst[x] = rgb;
        }
    }
    cairo_surface_mark_dirty(s.get());
    return s;
}

// Chooses the decoder from the data's leading signature bytes; anything else, including empty
// data, gives null.
Surface decode(const QByteArray &bytes)
{
    if (bytes.startsWith("\x89PNG"))
        return fromPng(bytes);
    if (bytes.startsWith("\xFF\xD8"))
        return fromJpeg(bytes);
    if (bytes.startsWith("BM"))
        return fromBmp(bytes);
    return nullptr;
}

} // namespace

// Fills the background, draws the image, then draws the frame last, so the picture never covers
// the frame.
void PagePainter::paintPicture(cairo_t *cr, TfrxPictureView &view, double x, double y)
{
    fillBox(cr, view, view.Color(), x, y);
    QByteArray bytes;
    // Cached bytes are used only for a positive index with a cache present; if that yields
    // nothing, the view's own picture data is used.
    if (view.ImageIndex() > 0 && m_pictures)
        bytes = m_pictures->Bytes(view.ImageIndex());
    if (bytes.isEmpty())
        bytes = view.Picture()->Data();
    const double w = view.Width(), h = view.Height();
    if (!bytes.isEmpty()) {
        Surface image = decode(bytes);
        // Undecodable data gets a grey outline inset by half a pixel, so the 1-pixel line falls on
        // whole pixels inside the box; sizes below 1 are clamped to zero.
        if (!image) {
            m_warn(QStringLiteral("picture \"%1\" not drawn: its data cannot be decoded").arg(view.Name()));
            // An empty box where the picture would be.
            cairo_save(cr);
            cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
            cairo_set_line_width(cr, 1);
            cairo_rectangle(cr, x + 0.5, y + 0.5, std::max(0.0, w - 1), std::max(0.0, h - 1));
            cairo_stroke(cr);
            cairo_restore(cr);
        } else {
            const double iw = cairo_image_surface_get_width(image.get());
            const double ih = cairo_image_surface_get_height(image.get());
            // Without stretching, the image is drawn at one unit per image pixel.
            double dw = iw, dh = ih;
            if (view.Stretched()) {
                dw = w;
                dh = h;
                // Keeping the aspect ratio scales by the smaller ratio: a 200×100 image in a
                // 100×100 box gives k = 0.5, so it is drawn 100×50, and with Center set it starts
                // at y + 25.
                if (view.KeepAspectRatio() && iw > 0 && ih > 0) {
                    const double k = std::min(w / iw, h / ih);
                    dw = iw * k;
                    dh = ih * k;
                }
            }
            double px = x, py = y;
            if (view.Center()) {
                px = x + (w - dw) / 2;
                py = y + (h - dh) / 2;
            }
            cairo_save(cr);
            // Clips to the view's box, so centred or unstretched images larger than the box are
            // cut at its edges.
            cairo_rectangle(cr, x, y, w, h);
            cairo_clip(cr);
            cairo_translate(cr, px, py);
            if (iw > 0 && ih > 0)
                cairo_scale(cr, dw / iw, dh / ih);
            // Builds an ARGB copy in which pixels equal to the key colour get alpha 0 and all
            // others full alpha.
            if (view.Transparent()) {
                // The transparent colour's pixels are left out.
                Surface masked(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(iw), int(ih)));
                cairo_surface_flush(image.get());
                cairo_surface_flush(masked.get());
                const int key = view.TransparentColor();
                // The view's colour has red in its low byte, so it is reordered into cairo's
                // 0xRRGGBB form: 0x0000FF (red) becomes 0xFF0000.
                const quint32 keyRgb = quint32(key & 0xFF) << 16 | quint32(key & 0xFF00) | quint32((key >> 16) & 0xFF);
                for (int row = 0; row < int(ih); ++row) {
                    auto *src = reinterpret_cast<const quint32 *>(cairo_image_surface_get_data(image.get())
                                                                   + qsizetype(cairo_image_surface_get_stride(image.get())) * row);
                    auto *dst = reinterpret_cast<quint32 *>(cairo_image_surface_get_data(masked.get())
                                                             + qsizetype(cairo_image_surface_get_stride(masked.get())) * row);
                    for (int col = 0; col < int(iw); ++col) {
                        // The top byte of an RGB24 word is unused, so it is masked off before the
                        // comparison.
                        const quint32 rgb = src[col] & 0xFFFFFF;
                        dst[col] = rgb == keyRgb ? 0 : (0xFF000000u | rgb);
                    }
                }
                cairo_surface_mark_dirty(masked.get());
                image = std::move(masked);
            }
            // Placed at the origin of the translated and scaled space, so the image lands at (px,
            // py) with size dw×dh.
            cairo_set_source_surface(cr, image.get(), 0, 0);
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
            // Edge pixels keep their colour up to the edge instead of fading out.
            cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
            cairo_paint(cr);
            cairo_restore(cr);
        }
    }
    // The frame is drawn even when there was no data or decoding failed.
    frame(cr, *view.Frame(), x, y, w, h);
}

} // namespace tw::render
