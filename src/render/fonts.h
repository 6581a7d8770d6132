#pragma once
// The faces text is drawn with: the very font files text measurement reads, so every
// glyph drawn is the glyph whose advance the layout measured.

#include "report/text/textmeasure.h"

#include <cairo.h>

#include <QHash>
#include <QString>

#include <deque>
#include <vector>

typedef struct FT_LibraryRec_ *FT_Library;
typedef struct FT_FaceRec_ *FT_Face;

namespace tw::render {

class FontFaces {
public:
    FontFaces();
    ~FontFaces();
    FontFaces(const FontFaces &) = delete;
    FontFaces &operator=(const FontFaces &) = delete;

    // A character's glyph in a face and the glyph's design metrics, in ems.
    struct Glyph {
        unsigned index = 0;  // 0: the face has none
        float advance = 0;   // unhinted advance width
        float inkLeft = 0;   // the ink's extent from the glyph's origin, up positive
        float inkRight = 0;
        float inkTop = 0;
        float inkBottom = 0;
    };
    struct Face {
        cairo_font_face_t *cairo = nullptr; // nullptr: no font file could be loaded
        FT_Face ft = nullptr;
        double ascent = 0.905;  // of the em
        double descent = 0.212; // of the em
        // Looked up once per character: the first planes by index, the rest hashed.
        mutable std::vector<Glyph> low;
        mutable std::vector<bool> lowKnown;
        mutable QHash<char32_t, Glyph> high;
    };
    // The face of the font's family, style and character set (bold and italic only: the
    // rest is drawn as lines). The reference stays valid as long as this object.
    const Face &face(const TextFontSpec &font);
    // The glyph of a character in the face, 0 when it has none.
    unsigned glyph(const Face &face, char32_t cp) const { return glyphInfo(face, cp).index; }
    Glyph glyphInfo(const Face &face, char32_t cp) const;

private:
    const Face &lookUp(const TextFontSpec &font);

    FT_Library m_library = nullptr;
    std::deque<Face> m_faces; // a deque: faces never move once made
    QHash<QString, Face *> m_byFile;
    QHash<QString, const Face *> m_bySpec;
    // The specs asked for last, by family as given: most pages use a handful.
    struct Recent {
        QString family;
        int style;
        int charset;
        const Face *face;
    };
    std::vector<Recent> m_recent;
    Face m_none;
};

} // namespace tw::render
