#include "render/fonts.h"

#include "report/model/font.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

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
    for (Face &f : m_byFile)
        if (f.cairo)
            cairo_font_face_destroy(f.cairo);
}

const FontFaces::Face &FontFaces::face(const TextFontSpec &font)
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
            Face f;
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
                    f = Face();
                } else if (ft->units_per_EM > 0) {
                    f.ascent = double(ft->ascender) / ft->units_per_EM;
                    f.descent = -double(ft->descender) / ft->units_per_EM;
                }
            }
            it = m_byFile.insert(file, f);
        }
        if (it.value().cairo)
            result = &it.value();
    }
    m_bySpec.insert(key, result);
    return *result;
}

unsigned FontFaces::glyph(const Face &face, char32_t cp) const
{
    return face.ft ? FT_Get_Char_Index(face.ft, FT_ULong(cp)) : 0;
}

} // namespace tw::render
