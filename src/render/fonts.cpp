#include "render/fonts.h"

#include "report/model/font.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

namespace tw::render {

namespace {

const cairo_user_data_key_t kFaceKey{};

void releaseFace(void *face) { FT_Done_Face(static_cast<FT_Face>(face)); }

} // namespace

FontFaces::FontFaces()
{
    if (FT_Init_FreeType(&m_library) != 0)
        m_library = nullptr;
}

FontFaces::~FontFaces()
{
    // Cairo may hold a face past this point (a surface not yet finished); it releases the
    // FreeType face with its last reference. The library stays for those faces.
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
            if (FT_New_Face(m_library, file.toLocal8Bit().constData(), 0, &ft) == 0) {
                f.ft = ft;
                f.cairo = cairo_ft_font_face_create_for_ft_face(ft, 0);
                if (cairo_font_face_set_user_data(f.cairo, &kFaceKey, ft, releaseFace) != CAIRO_STATUS_SUCCESS) {
                    cairo_font_face_destroy(f.cairo);
                    FT_Done_Face(ft);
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
