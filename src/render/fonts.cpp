#include "render/fonts.h"

#include "report/model/font.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <mutex>

namespace tw::render {

namespace {

const cairo_user_data_key_t kFaceKey{};

// Faces are made and released under this lock: cairo may release one from any thread.
std::mutex &libraryLock()
{
    static std::mutex lock;
    return lock;
}

void releaseFace(void *face)
{
    std::lock_guard guard(libraryLock());
    FT_Done_Face(static_cast<FT_Face>(face));
}

// One library for the process: cairo keeps faces in its font cache past any FontFaces, and
// their library must outlive them.
FT_Library library()
{
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        return FT_Init_FreeType(&l) == 0 ? l : nullptr;
    }();
    return lib;
}

} // namespace

FontFaces::FontFaces() : m_library(library()) {}

FontFaces::~FontFaces()
{
    // Cairo releases each FreeType face with the last reference to its font face.
    for (Face &f : m_faces)
        if (f.cairo)
            cairo_font_face_destroy(f.cairo);
}

const FontFaces::Face &FontFaces::face(const TextFontSpec &font)
{
    const int style = font.style & (fsBold | fsItalic);
    for (const Recent &r : m_recent)
        if (r.style == style && r.charset == font.charset && r.family == font.family)
            return *r.face;
    const Face &found = lookUp(font);
    if (m_recent.size() >= 8)
        m_recent.erase(m_recent.begin());
    m_recent.push_back(Recent{font.family, style, font.charset, &found});
    return found;
}

const FontFaces::Face &FontFaces::lookUp(const TextFontSpec &font)
{
    const int style = font.style & (fsBold | fsItalic);
    const QString key = font.family.toLower() + QLatin1Char('\n') + QString::number(style) + QLatin1Char('\n')
                        + QString::number(font.charset);
    if (auto it = m_bySpec.find(key); it != m_bySpec.end())
        return *it.value();
    const QString file = resolvedFontFile(font.family, style, font.charset);
    const Face *result = &m_none;
    if (!file.isEmpty() && m_library) {
        auto it = m_byFile.find(file);
        if (it == m_byFile.end()) {
            Face &f = m_faces.emplace_back();
            FT_Face ft = nullptr;
            std::unique_lock guard(libraryLock());
            const bool loaded = FT_New_Face(m_library, file.toLocal8Bit().constData(), 0, &ft) == 0;
            guard.unlock();
            if (loaded) {
                f.ft = ft;
                f.cairo = cairo_ft_font_face_create_for_ft_face(ft, 0);
                if (cairo_font_face_set_user_data(f.cairo, &kFaceKey, ft, releaseFace) != CAIRO_STATUS_SUCCESS) {
                    cairo_font_face_destroy(f.cairo);
                    releaseFace(ft);
                    f.cairo = nullptr;
                    f.ft = nullptr;
                } else if (ft->units_per_EM > 0) {
                    f.ascent = double(ft->ascender) / ft->units_per_EM;
                    f.descent = -double(ft->descender) / ft->units_per_EM;
                }
            }
            it = m_byFile.insert(file, &f);
        }
        if (it.value()->cairo)
            result = it.value();
    }
    m_bySpec.insert(key, result);
    return *result;
}

FontFaces::Glyph FontFaces::glyphInfo(const Face &face, char32_t cp) const
{
    // Latin, Greek and Cyrillic, the text of nearly every report, by index.
    constexpr char32_t lowCount = 0x530;
    if (cp < lowCount && !face.lowKnown.empty() && face.lowKnown[cp])
        return face.low[cp];
    Glyph g;
    if (face.ft) {
        g.index = FT_Get_Char_Index(face.ft, FT_ULong(cp));
        const double em = face.ft->units_per_EM;
        if (em > 0 && FT_Load_Glyph(face.ft, g.index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == 0) {
            const FT_Glyph_Metrics &m = face.ft->glyph->metrics;
            g.advance = float(double(m.horiAdvance) / em);
            g.inkLeft = float(double(m.horiBearingX) / em);
            g.inkRight = float(double(m.horiBearingX + m.width) / em);
            g.inkTop = float(double(m.horiBearingY) / em);
            g.inkBottom = float(double(m.horiBearingY - m.height) / em);
        }
    }
    if (cp < lowCount) {
        if (face.lowKnown.empty()) {
            face.lowKnown.assign(lowCount, false);
            face.low.resize(lowCount);
        }
        face.lowKnown[cp] = true;
        face.low[cp] = g;
        return face.low[cp];
    }
    auto it = face.high.find(cp);
    if (it == face.high.end())
        it = face.high.insert(cp, g);
    return it.value();
}

} // namespace tw::render
