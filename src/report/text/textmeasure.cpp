/*
 * Measures glyph advances with FreeType, finding the font file for a family, style and character
 * set through fontconfig. faceFor answers repeated questions from the last answer, then from a
 * table keyed by lowercased family, style and charset; lookUpFace asks fontconfig (match) and then
 * the fallback families, and loadFile opens each file and index once. Advances are cached per face
 * and pixel height, in a SizedAdvances reached through the last (face, size) pointer. One mutex
 * guards all these caches. The measurer is a single function-local static shared by
 * defaultTextMeasurer and resolvedFontFile.
 */
#include "report/text/textmeasure.h"

#include "report/model/font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <QHash>
#include <array>
#include <map>
#include <cmath>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace tw {

namespace {

// Tried in this order when fontconfig gives nothing loadable for a family.
const char *const fallbackFamilies[] = {"DejaVu Sans", "Liberation Sans"};

// A font character set as a language fontconfig can prefer faces for.
const char *charsetLanguage(int charset)
{
    // The code becomes a fontconfig language tag that match adds to the pattern, so faces covering
    // that language rank higher; any other code adds no language.
    switch (charset) {
    case 128: return "ja";
    case 129: return "ko";
    case 134: return "zh-cn";
    case 136: return "zh-tw";
    case 161: return "el";
    case 162: return "tr";
    case 163: return "vi";
    case 177: return "he";
    case 178: return "ar";
    case 186: return "lt";
    case 204: return "ru";
    case 222: return "th";
    case 238: return "pl";
    default: return nullptr;
    }
}

struct Face {
    FT_Face face = nullptr; // nullptr: no font could be loaded
    QString file;
    int unitsPerEm = 2048;
};

// Advances of one face at one pixel height; the first code points in an array because
// Latin and Cyrillic text is nearly all of what reports hold.
struct SizedAdvances {
    // Code points below fastCount are stored in the array and the rest in the map; -1 marks an
    // array slot not yet measured, since 0 is a real width.
    static constexpr char32_t fastCount = 0x500;
    std::array<int, fastCount> fast;
    std::unordered_map<char32_t, int> other;
    SizedAdvances() { fast.fill(-1); }
};

class FreeTypeMeasurer final : public TextMeasurer {
public:
    // A failed initialisation is only recorded: match then returns nullptr for every family, so
    // every lookup ends at the no-font face.
    FreeTypeMeasurer()
    {
        m_ftOk = FT_Init_FreeType(&m_library) == 0;
        m_fcOk = FcInit() == FcTrue;
    }
    ~FreeTypeMeasurer() override
    {
        // Faces must be released before the library that created them; m_faces holds only borrowed
        // pointers into m_files.
        for (auto &f : m_files)
            if (f.second->face)
                FT_Done_Face(f.second->face);
        if (m_ftOk)
            FT_Done_FreeType(m_library);
    }

    // widths[i] is the running total after unit i. With advances 40 and 38, "ab" gives {40, 78}.
    // For a surrogate pair the high unit repeats the total before it and the low unit adds the
    // whole character.
    void cumulativeWidths(const TextFontSpec &font, QStringView text, int *widths) override
    {
        std::lock_guard lock(m_mutex);
        // A negative pixel height is treated as 0, which makes every advance 0.
        const int px = std::max(font.pixelHeight, 0);
        Face *face = faceFor(font.family, font.style, font.charset);
        // Reusing the last (face, size) pointer avoids hashing the pair on every call. The pointer
        // stays valid because unordered_map never moves its elements.
        if (face != m_lastSizedFace || px != m_lastPx || !m_lastSized) {
            m_lastSized = &m_sized[std::make_pair(face, px)]; // nodes stay where they are
            m_lastSizedFace = face;
            m_lastPx = px;
        }
        SizedAdvances &cache = *m_lastSized;
        int total = 0;
        const qsizetype n = text.size();
        for (qsizetype i = 0; i < n; ++i) {
            char32_t cp = text[i].unicode();
            // A lone surrogate, or a high one at the end of the text, is measured as a code point
            // of its own.
            if (QChar::isHighSurrogate(cp) && i + 1 < n && text[i + 1].isLowSurrogate()) {
                widths[i] = total;
                ++i;
                cp = QChar::surrogateToUcs4(char16_t(cp), text[i].unicode());
            }
            total += advance(*face, px, cache, cp);
            widths[i] = total;
        }
    }

    QString fileFor(const QString &family, int style, int charset)
    {
        std::lock_guard lock(m_mutex);
        return faceFor(family, style, charset)->file;
    }

private:
    int advance(const Face &face, int px, SizedAdvances &cache, char32_t cp)
    {
        int *slot = cp < SizedAdvances::fastCount ? &cache.fast[cp] : nullptr;
        if (slot && *slot >= 0)
            return *slot;
        if (!slot) {
            if (auto it = cache.other.find(cp); it != cache.other.end())
                return it->second;
        }
        int w;
        if (!face.face) {
            // With no font every character is half the em, rounded up: 83 px gives (83 + 1) / 2 =
            // 42.
            w = (px + 1) / 2;
        } else {
            // The design advance scaled to the em and rounded to a whole pixel of the
            // measuring resolution; a text is the sum of its glyphs' advances.
            const FT_UInt glyph = FT_Get_Char_Index(face.face, FT_ULong(cp));
            FT_Fixed units = 0;
            // If FreeType reports an error the character counts as zero width. A character the
            // font lacks gets glyph index 0, so it is measured as that glyph.
            if (FT_Get_Advance(face.face, glyph, FT_LOAD_NO_SCALE, &units) != 0)
                units = 0;
            // Advance 1139 font units at 83 px in a 2048-unit em gives 1139 * 83 / 2048 = 46.16,
            // rounded to 46.
            w = int(std::lround(double(units) * px / face.unitsPerEm));
        }
        if (slot)
            *slot = w;
        else
            cache.other.emplace(cp, w);
        return w;
    }

    Face *faceFor(const QString &family, int style, int charset)
    {
        // Only bold and italic take part in the key, because underline and strike-out leave widths
        // unchanged.
        const int styleKey = style & (fsBold | fsItalic);
        // Lines of a page mostly come in one font after another: skip building the key.
        if (m_lastFace && styleKey == m_lastStyle && charset == m_lastCharset && family == m_lastFamily)
            return m_lastFace;
        Face *face = lookUpFace(family, styleKey, charset);
        m_lastFamily = family;
        m_lastStyle = styleKey;
        m_lastCharset = charset;
        m_lastFace = face;
        return face;
    }

    Face *lookUpFace(const QString &family, int styleKey, int charset)
    {
        // The family is lowercased, so "arial" and "Arial" share one cache entry.
        const QString key = family.toLower() + QLatin1Char('\n') + QString::number(styleKey) + QLatin1Char('\n')
                          + QString::number(charset);
        if (auto it = m_faces.find(key); it != m_faces.end())
            return it.value();
        Face *face = match(family, styleKey, charset);
        // A fallback family is tried only while nothing loadable has been found, in the order of
        // fallbackFamilies.
        for (const char *fb : fallbackFamilies) {
            if (face && face->face)
                break;
            face = match(QString::fromLatin1(fb), styleKey, charset);
        }
        // When every attempt fails, the empty-name face (no FT_Face) is cached under the key, so
        // the failed search is not repeated.
        if (!face)
            face = loadFile(QString(), 0);
        m_faces.insert(key, face);
        return face;
    }

    // The face fontconfig matches for the family, or nullptr when nothing loads.
    Face *match(const QString &family, int style, int charset)
    {
        if (!m_fcOk || !m_ftOk)
            return nullptr;
        FcPattern *pattern = FcPatternCreate();
        if (!pattern)
            return nullptr;
        const QByteArray name = family.toUtf8();
        // An empty family leaves FC_FAMILY unset, and fontconfig then chooses its default.
        if (!name.isEmpty())
            FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(name.constData()));
        FcPatternAddInteger(pattern, FC_WEIGHT, (style & fsBold) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern, FC_SLANT, (style & fsItalic) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        if (const char *lang = charsetLanguage(charset))
            FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8 *>(lang));
        // These substitution steps apply the configured aliases and defaults; without them the
        // match would compare the raw pattern only.
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern *found = FcFontMatch(nullptr, pattern, &result);
        FcPatternDestroy(pattern);
        if (!found)
            return nullptr;
        FcChar8 *file = nullptr;
        int index = 0;
        Face *face = nullptr;
        if (FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch && file) {
            FcPatternGetInteger(found, FC_INDEX, 0, &index);
            face = loadFile(QString::fromUtf8(reinterpret_cast<const char *>(file)), index);
        }
        FcPatternDestroy(found);
        // A matched file that FreeType cannot open gives nullptr, so lookUpFace goes on to the
        // fallbacks.
        return face && face->face ? face : nullptr;
    }

    // One Face per file and index, loaded once; an empty name gives the no-font face.
    Face *loadFile(const QString &file, int index)
    {
        // The key includes the face index, so the faces of one collection file stay apart; an
        // empty name gives "#0".
        const QString key = file + QLatin1Char('#') + QString::number(index);
        // operator[] inserts an empty slot. A failed load still fills it with a Face whose face is
        // null, so the file is not opened again.
        auto &slot = m_files[key];
        if (slot)
            return slot.get();
        slot = std::make_unique<Face>();
        if (!file.isEmpty() && m_ftOk) {
            FT_Face f = nullptr;
            if (FT_New_Face(m_library, file.toLocal8Bit().constData(), index, &f) == 0) {
                // A zero units-per-em is rejected because advance divides by it.
                if (f->units_per_EM > 0) {
                    slot->face = f;
                    slot->file = file;
                    slot->unitsPerEm = f->units_per_EM;
                } else {
                    FT_Done_Face(f);
                }
            }
        }
        return slot.get();
    }

    struct PairHash {
        size_t operator()(const std::pair<Face *, int> &p) const
        {
            return std::hash<const void *>()(p.first) ^ (size_t(p.second) * 0x9E3779B97F4A7C15ull);
        }
    };

    std::mutex m_mutex;
    FT_Library m_library = nullptr;
    bool m_ftOk = false;
    bool m_fcOk = false;
    // m_files owns every Face; m_faces and the m_last* fields only point into it.
    std::map<QString, std::unique_ptr<Face>> m_files;
    QHash<QString, Face *> m_faces;
    QString m_lastFamily; // the last faceFor's question and answer
    int m_lastStyle = -1;
    int m_lastCharset = -1;
    Face *m_lastFace = nullptr;
    Face *m_lastSizedFace = nullptr;
    int m_lastPx = -1;
    SizedAdvances *m_lastSized = nullptr;
    std::unordered_map<std::pair<Face *, int>, SizedAdvances, PairHash> m_sized;
};

FreeTypeMeasurer &freeType()
{
    // The function-local static is built once, on the first call, even with concurrent callers,
    // and lives until the process exits.
    static FreeTypeMeasurer measurer;
    return measurer;
}

} // namespace

TextMeasurer &defaultTextMeasurer()
{
    return freeType();
}

QString resolvedFontFile(const QString &family, int style, int charset)
{
    // Returns an empty string when lookUpFace ended at the no-font face.
    return freeType().fileFor(family, style, charset);
}

} // namespace tw
