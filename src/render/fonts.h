#pragma once
// The faces text is drawn with: the very font files text measurement reads, so every
// glyph drawn is the glyph whose advance the layout measured.

#include "report/text/textmeasure.h"

#include <cairo.h>

#include <QHash>
#include <QString>

typedef struct FT_LibraryRec_ *FT_Library;
typedef struct FT_FaceRec_ *FT_Face;

namespace tw::render {

class FontFaces {
public:
    FontFaces();
    ~FontFaces();
    FontFaces(const FontFaces &) = delete;
    FontFaces &operator=(const FontFaces &) = delete;

    struct Face {
        cairo_font_face_t *cairo = nullptr; // nullptr: no font file could be loaded
        FT_Face ft = nullptr;
        double ascent = 0.905;  // of the em
        double descent = 0.212; // of the em
    };
    // The face of the font's family, style and character set (bold and italic only: the
    // rest is drawn as lines).
    const Face &face(const TextFontSpec &font);
    // The glyph of a character in the face, 0 when it has none.
    unsigned glyph(const Face &face, char32_t cp) const;

private:
    FT_Library m_library = nullptr;
    QHash<QString, Face> m_byFile;
    QHash<QString, const Face *> m_bySpec;
    Face m_none;
};

} // namespace tw::render
