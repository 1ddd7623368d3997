// Fonts of the GDI layer: faces matched through fontconfig, sized by GDI's
// height rules and drawn through FreeType.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iconv.h>
#include <map>
#include <memory>
#include <unordered_map>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H

#include "platform/gdi/gdi_internal.h"
#include "platform/win32/debug.h"

namespace platgdi {

// One sized font. The FT_Face belongs to Lib().faces and may be shared by many fonts, while the
// FT_Size is this font's own. Code that loads glyphs must therefore activate the size first, or it
// would get the scale of whichever font used the face last.
struct Font {
    LOGFONTA request{};
    FT_Face face = nullptr;
    FT_Size size = nullptr;
    bool bold = false;    // weight asked for, the face has none
    bool oblique = false; // italic asked for, the face has none
    bool mono = false;
    TEXTMETRICA metrics{};
    // Advance widths in pixels by character, filled by Advance() on first use. They stay valid
    // because a font's size and style do not change after MakeFont.
    std::unordered_map<char32_t, int> advances;
};

namespace {

// Cell height of a font asked for with height 0.
constexpr double kDefaultCellHeight = 16;
// Largest character height drawn, in pixels.
constexpr double kMaxPixels = 2048;

void Note(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Note(const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    // One byte less than the buffer is offered, so a message cut at the limit still leaves room
    // for the newline appended below.
    std::vsnprintf(line, sizeof line - 1, format, args);
    va_end(args);
    std::strcat(line, "\n");
    OutputDebugStringA(line);
}

// Converts a whole text; false at the first character without an equivalent.
bool ConvertStrict(const char* to, const char* from, const char* text, size_t count, std::string* out) {
    // Cleared first, so empty input succeeds with an empty result. After a failure further down,
    // the output may hold the part converted so far.
    out->clear();
    if (count == 0) return true;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    char* in = const_cast<char*>(text);
    size_t inLeft = count;
    char buffer[256];
    bool ok = true;
    while (inLeft > 0) {
        char* o = buffer;
        size_t oLeft = sizeof buffer;
        const size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        out->append(buffer, static_cast<size_t>(o - buffer));
        if (r != static_cast<size_t>(-1)) continue;
        // E2BIG just means that the 256-byte buffer is full: its content has been appended, and
        // the next round goes on with an empty one. Other errors, such as an invalid or cut-off
        // character, end the conversion.
        if (errno == E2BIG) continue;
        ok = false;
        break;
    }
    iconv_close(cd);
    return ok;
}

// State shared by all fonts of the process, reached through Lib() with Lock() held. The faces map
// keeps each opened face for good, so Font objects can hold plain pointers to them.
struct Library {
    FT_Library ft = nullptr;
    bool fontconfig = false;
    iconv_t decoder = reinterpret_cast<iconv_t>(-1);
    std::map<std::pair<std::string, int>, FT_Face> faces;
};

Library& Lib() {
    // Set up once, on first use. A part that fails to start is logged and left null or false, and
    // the functions that need it test for that, so the program runs on without fonts.
    static Library* lib = [] {
        auto* l = new Library;
        if (FT_Init_FreeType(&l->ft) != 0) {
            l->ft = nullptr;
            Note("GDI: FreeType cannot be started");
        }
        l->fontconfig = FcInit() == FcTrue;
        if (!l->fontconfig) Note("GDI: fontconfig cannot be started");
        // The byte order is named so that iconv writes no byte order mark; DecodeCp936 expects
        // exactly four bytes per character, lowest first.
        l->decoder = iconv_open("UTF-32LE", "CP936");
        return l;
    }();
    return *lib;
}

// Opens each file and face index once and then returns the shared face. A failed open is not
// remembered, so a later call for the same face tries again and logs again.
FT_Face OpenFace(const std::string& file, int index) {
    Library& lib = Lib();
    if (!lib.ft) return nullptr;
    auto key = std::make_pair(file, index);
    auto it = lib.faces.find(key);
    if (it != lib.faces.end()) return it->second;
    FT_Face face = nullptr;
    if (FT_New_Face(lib.ft, file.c_str(), index, &face) != 0) {
        Note("GDI: cannot open the face %s (%d)", file.c_str(), index);
        return nullptr;
    }
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    lib.faces.emplace(key, face);
    return face;
}

// Ties a GDI character set to the fontconfig language tag that tests coverage and to the script
// name that enumeration reports.
struct CharsetInfo {
    BYTE charset;
    const char* lang;
    const char* script;
};
constexpr CharsetInfo kCharsets[] = {
    {ANSI_CHARSET, "en", "Western"},
    {SHIFTJIS_CHARSET, "ja", "Japanese"},
    {GB2312_CHARSET, "zh-cn", "CHINESE_GB2312"},
    {CHINESEBIG5_CHARSET, "zh-tw", "CHINESE_BIG5"},
};

// The system's character set stands for DEFAULT_CHARSET.
const CharsetInfo* FindCharset(BYTE charset) {
    if (charset == DEFAULT_CHARSET) charset = GB2312_CHARSET;
    for (const CharsetInfo& c : kCharsets)
        if (c.charset == charset) return &c;
    // Null means a character set outside the table. Covers() then accepts every face, and
    // ListFamilies returns an empty list.
    return nullptr;
}

bool IsDoubleByteSet(BYTE charset) {
    return charset == DEFAULT_CHARSET || charset == SHIFTJIS_CHARSET || charset == GB2312_CHARSET ||
           charset == CHINESEBIG5_CHARSET;
}

// Western text needs the language's letters; the double-byte sets need the
// very territory (a traditional face does not cover simplified text).
bool Covers(FcPattern* font, const CharsetInfo* cs) {
    if (!cs) return true;
    FcLangSet* langs = nullptr;
    if (FcPatternGetLangSet(font, FC_LANG, 0, &langs) != FcResultMatch) return false;
    // The result tells an exact match from the same language in another territory. A face listing
    // just zh-tw is no match for zh-cn, while for the Western set a different territory of English
    // is enough.
    const FcLangResult r = FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>(cs->lang));
    return cs->charset == ANSI_CHARSET ? r != FcLangDifferentLang : r == FcLangEqual;
}

// Checks all the family names a face carries, ignoring case. A face often has both an English and
// a native name, and a request may use either.
bool HasFamily(FcPattern* font, const std::string& name) {
    FcChar8* value = nullptr;
    for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &value) == FcResultMatch; ++i)
        if (FcStrCmpIgnoreCase(value, reinterpret_cast<const FcChar8*>(name.c_str())) == 0) return true;
    return false;
}

std::string FirstString(FcPattern* font, const char* object) {
    FcChar8* value = nullptr;
    if (FcPatternGetString(font, object, 0, &value) != FcResultMatch) return {};
    return reinterpret_cast<const char*>(value);
}

int IntegerOf(FcPattern* font, const char* object, int fallback) {
    int value = fallback;
    if (FcPatternGetInteger(font, object, 0, &value) != FcResultMatch) return fallback;
    return value;
}

int FcWeightOf(LONG weight) {
    // Zero (FW_DONTCARE) and negative weights count as regular. Others go from the 1 to 1000 scale
    // to fontconfig's own: 700 becomes FC_WEIGHT_BOLD, which is 200.
    if (weight <= 0) return FC_WEIGHT_REGULAR;
    return FcWeightFromOpenType(std::min<LONG>(weight, 1000));
}

// The Chinese and Japanese system faces set their Western letters in half
// their cell, and text laid out in those sets relies on it: a face standing
// in for one should do the same where such a face is installed.
bool HalfWidthLatin(FcPattern* font) {
    FT_Face face = OpenFace(FirstString(font, FC_FILE), IntegerOf(font, FC_INDEX, 0));
    if (!face) return false;
    FT_Pos advance[2] = {};
    // Compares a narrow letter with a wide one: equal advances mean that the Latin letters share
    // one width. FT_LOAD_NO_SCALE reads them in font units, so no size has to be set on the shared
    // face.
    const FT_ULong probes[2] = {'i', 'M'};
    for (int k = 0; k < 2; ++k) {
        if (FT_Get_Char_Index(face, probes[k]) == 0 || FT_Load_Char(face, probes[k], FT_LOAD_NO_SCALE) != 0)
            return false;
        advance[k] = face->glyph->metrics.horiAdvance;
    }
    return advance[0] == advance[1];
}

// The outcome of a face search, holding copies and no fontconfig pointers, so it outlives the font
// set it came from. The weight and slant are those of the face found, which MakeFont compares with
// the request.
struct Resolved {
    bool ok = false;
    std::string file;
    int index = 0;
    int weight = FC_WEIGHT_REGULAR;
    int slant = FC_SLANT_ROMAN;
};

// The face for a request, chosen once per distinct request.
Resolved Resolve(const LOGFONTA& request, bool quiet) {
    // Holds failures as well as hits for the life of the process, so a repeated request neither
    // searches nor logs again. Callers hold Lock().
    static std::map<std::string, Resolved> cache;
    const size_t length = strnlen(request.lfFaceName, LF_FACESIZE);
    const bool terminated = length < LF_FACESIZE;
    const int weight = FcWeightOf(request.lfWeight);
    const bool italic = request.lfItalic != 0;

    // The key has just what affects the choice or the log line; height and width are absent
    // because they do not change the face. The quiet flag is part of it so that the stock font's
    // silent search does not swallow the message for a later ordinary request.
    std::string key(request.lfFaceName, length);
    key += terminated ? '\0' : '\1';
    key += static_cast<char>(request.lfCharSet);
    key += std::to_string(weight);
    key += italic ? 'i' : 'r';
    key += quiet ? 'q' : 'l';
    auto cached = cache.find(key);
    if (cached != cache.end()) return cached->second;

    Resolved result;
    if (!Lib().fontconfig) {
        cache.emplace(key, result);
        return result;
    }
    std::string name;
    // False for a name that is empty, fills all 32 bytes without a NUL, or is not valid in code
    // page 936. The search then goes by character set, weight and slant alone.
    const bool named =
        terminated && length > 0 && ConvertStrict("UTF-8", "CP936", request.lfFaceName, length, &name);
    const CharsetInfo* cs = FindCharset(request.lfCharSet);

    FcPattern* pattern = FcPatternCreate();
    if (named) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    if (cs) FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(cs->lang));
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcPatternAddInteger(pattern, FC_WEIGHT, weight);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // The configuration's rules are applied before the defaults, the order fontconfig expects
    // ahead of a sort or match.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult r = FcResultNoMatch;
    // Trimming is off: it would drop faces whose characters earlier faces already supply, and one
    // of those may be the first to cover the whole character set.
    FcFontSet* sorted = FcFontSort(nullptr, pattern, FcFalse, nullptr, &r);
    FcPatternDestroy(pattern);

    // Passes faces that can be scaled and have a file to open. A face that does not state whether
    // it is scalable is let through.
    const auto usable = [](FcPattern* font) {
        FcBool scalable = FcFalse;
        if (FcPatternGetBool(font, FC_SCALABLE, 0, &scalable) == FcResultMatch && !scalable) return false;
        return !FirstString(font, FC_FILE).empty();
    };
    FcPattern* chosen = nullptr;
    FcPattern* first = nullptr;
    // Walks the faces from best to worst match and stops at the first that covers the character
    // set. The first usable face is remembered as the last resort.
    for (int i = 0; sorted && i < sorted->nfont; ++i) {
        FcPattern* font = sorted->fonts[i];
        if (!usable(font)) continue;
        if (!first) first = font;
        if (Covers(font, cs)) {
            chosen = font;
            break;
        }
    }
    const bool coverage = chosen != nullptr;
    if (coverage && IsDoubleByteSet(request.lfCharSet) && !(named && HasFamily(chosen, name)) &&
        !HalfWidthLatin(chosen)) {
        for (int i = 0; i < sorted->nfont; ++i) {
            FcPattern* font = sorted->fonts[i];
            if (!usable(font) || !Covers(font, cs) || !HalfWidthLatin(font)) continue;
            chosen = font;
            break;
        }
    }
    if (!chosen) chosen = first;
    if (chosen) {
        result.ok = true;
        result.file = FirstString(chosen, FC_FILE);
        result.index = IntegerOf(chosen, FC_INDEX, 0);
        result.weight = IntegerOf(chosen, FC_WEIGHT, FC_WEIGHT_REGULAR);
        result.slant = IntegerOf(chosen, FC_SLANT, FC_SLANT_ROMAN);
        const std::string family = FirstString(chosen, FC_FAMILY);
        std::string shown;
        // The log line uses code page 936 like the requested name beside it. A family name that
        // cannot be spelled there is shown in UTF-8.
        if (!ConvertStrict("CP936", "UTF-8", family.data(), family.size(), &shown)) shown = family;
        // The tests run from the most to the least serious cause, so one request logs at most one
        // line. No line appears when the named face itself was found and covers the set.
        if (quiet) {
            // The stock font names no face.
        } else if (!coverage) {
            Note("CreateFontIndirectA: no installed face covers character set %d; using \"%s\"",
                 request.lfCharSet, shown.c_str());
        } else if (!terminated) {
            Note("CreateFontIndirectA: face name not terminated; using \"%s\"", shown.c_str());
        } else if (length == 0) {
            Note("CreateFontIndirectA: no face name for character set %d; using \"%s\"", request.lfCharSet,
                 shown.c_str());
        } else if (!named || !HasFamily(chosen, name)) {
            Note("CreateFontIndirectA: face \"%s\" for character set %d is not available; using \"%s\"",
                 std::string(request.lfFaceName, length).c_str(), request.lfCharSet, shown.c_str());
        }
    } else {
        Note("CreateFontIndirectA: no face is installed");
    }
    // The chosen pattern belongs to this set, so its values have been copied into the result
    // before the set is released.
    if (sorted) FcFontSetDestroy(sorted);
    cache.emplace(key, result);
    return result;
}

FT_Int32 LoadFlags(const Font* font) {
    // Monochrome fonts may use bitmaps embedded in the face; antialiased ones go without, so that
    // their glyphs come from outlines. Advance and RenderGlyph share these flags, or measured and
    // drawn widths could differ.
    return font->mono ? FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO : FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP;
}

FT_UInt GlyphIndex(const Font* font, char32_t code) {
    // Glyph 0 is the face's missing-character glyph, so an undecodable character is still measured
    // and drawn as something.
    return code == kNoChar ? 0 : FT_Get_Char_Index(font->face, code);
}

// Turns a chosen face into a sized font with its GDI metrics, or returns null when the face cannot
// be opened or sized. The caller owns the result and releases it with FreeFont.
Font* MakeFont(const LOGFONTA& request, const Resolved& resolved) {
    FT_Face face = OpenFace(resolved.file, resolved.index);
    if (!face) return nullptr;
    FT_Size size = nullptr;
    if (FT_New_Size(face, &size) != 0) return nullptr;
    // FT_Set_Char_Size below acts on the face's active size. Without this step it would rescale
    // another font that shares the face.
    FT_Activate_Size(size);

    auto font = std::make_unique<Font>();
    font->request = request;
    font->face = face;
    font->size = size;
    // Bold is imitated only when the face is lighter than demibold: a request for 700 met by a
    // regular face sets the flag, one met by a real bold face does not.
    font->bold = request.lfWeight >= 600 && resolved.weight < FC_WEIGHT_DEMIBOLD;
    font->oblique = request.lfItalic != 0 && resolved.slant == FC_SLANT_ROMAN;
    font->mono = request.lfQuality == NONANTIALIASED_QUALITY;

    // GDI's cell is the face's Windows ascent plus descent.
    const double units = face->units_per_EM > 0 ? face->units_per_EM : 1000.0;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    double ascent = 0;
    double descent = 0;
    // FreeType marks a missing OS/2 table with version 0xFFFF. The face's general ascender and
    // descender then step in, the latter negated because it is given as a negative number.
    if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
        ascent = os2->usWinAscent;
        descent = os2->usWinDescent;
    } else {
        ascent = face->ascender;
        descent = -face->descender;
    }
    // A face without any usable vertical metrics gets an 80 to 20 split of its em, which also
    // keeps the divisions by cellUnits below from dividing by zero.
    if (ascent + descent <= 0) {
        ascent = units * 0.8;
        descent = units * 0.2;
    }
    const double cellUnits = ascent + descent;

    // A negative height gives the em directly, a positive one the whole cell. With 1000 units per
    // em and a cell of 1250 units, -16 gives an em of 16 and 20 gives 20 * 1000 / 1250 = 16 as
    // well, while 0 gives 12.8.
    const long long height = request.lfHeight;
    double em = 0;
    if (height < 0)
        em = static_cast<double>(-height);
    else if (height > 0)
        em = static_cast<double>(height) * units / cellUnits;
    else
        em = kDefaultCellHeight * units / cellUnits;
    bool clamped = false;
    if (em > kMaxPixels) {
        Note("CreateFontIndirectA: height %d out of range; drawn at %d pixels", request.lfHeight,
             static_cast<int>(kMaxPixels));
        em = kMaxPixels;
        clamped = true;
    }
    em = std::max(em, 1.0);

    // The double-byte sets' average is the half-width character.
    const double natural =
        IsDoubleByteSet(request.lfCharSet) || !os2 || os2->version == 0xFFFF || os2->xAvgCharWidth <= 0
            ? em / 2
            : os2->xAvgCharWidth * em / units;
    const long long width = std::llabs(static_cast<long long>(request.lfWidth));
    // A requested width stretches the face horizontally in proportion to its natural average. With
    // an em of 16, a natural width of 8 and a request of 10, emX becomes 20 while the height stays
    // at 16.
    double emX = width == 0 ? em : em * static_cast<double>(width) / std::max(natural, 0.5);
    emX = std::clamp(emX, 1.0, kMaxPixels);
    // Sizes are in 64ths of a point, and at 72 dpi a point is a pixel, so an em of 16 pixels is
    // passed as 1024.
    if (FT_Set_Char_Size(face, std::lround(emX * 64), std::lround(em * 64), 72, 72) != 0) {
        FT_Done_Size(size);
        Note("GDI: the face %s cannot be sized", resolved.file.c_str());
        return nullptr;
    }

    TEXTMETRICA& tm = font->metrics;
    // A requested cell height is reported back exactly, free of rounding. After clamping it is
    // computed from the em in use, so that the metrics match what is drawn.
    const long cell =
        height > 0 && !clamped ? static_cast<long>(height) : std::lround(cellUnits * em / units);
    tm.tmHeight = static_cast<LONG>(std::max(cell, 1L));
    tm.tmAscent = static_cast<LONG>(std::lround(ascent * tm.tmHeight / cellUnits));
    // Taken as the remainder, so that ascent and descent add up to the height after rounding. For
    // a cell of 20 with 1000 of 1250 units above the baseline, the ascent is 16 and the descent 4.
    tm.tmDescent = tm.tmHeight - tm.tmAscent;
    tm.tmInternalLeading = std::max<LONG>(0, tm.tmHeight - static_cast<LONG>(std::lround(em)));
    tm.tmExternalLeading = 0;
    tm.tmAveCharWidth =
        width ? static_cast<LONG>(std::min<long long>(width, static_cast<long long>(kMaxPixels)))
              : std::max<LONG>(1, static_cast<LONG>(std::lround(natural)));
    const double bboxWidth = static_cast<double>(face->bbox.xMax - face->bbox.xMin) * emX / units;
    // The face's bounding box is scaled by the horizontal em, so a stretched font reports a wider
    // maximum. It is not allowed to fall below the average width.
    tm.tmMaxCharWidth = std::max<LONG>(tm.tmAveCharWidth, static_cast<LONG>(std::lround(bboxWidth)));
    tm.tmWeight = request.lfWeight > 0 ? request.lfWeight : FW_NORMAL;
    tm.tmOverhang = 0;
    tm.tmDigitizedAspectX = 96;
    tm.tmDigitizedAspectY = 96;
    tm.tmFirstChar = 0x20;
    tm.tmLastChar = 0xFF;
    tm.tmDefaultChar = 0x1F;
    tm.tmBreakChar = 0x20;
    tm.tmItalic = request.lfItalic ? 1 : 0;
    tm.tmUnderlined = request.lfUnderline ? 1 : 0;
    tm.tmStruckOut = request.lfStrikeOut ? 1 : 0;
    // Outline, TrueType; the low bit set means variable pitch.
    tm.tmPitchAndFamily = static_cast<BYTE>(0x06 | (FT_IS_FIXED_WIDTH(face) ? 0 : 1));
    tm.tmCharSet = request.lfCharSet == DEFAULT_CHARSET ? GB2312_CHARSET : request.lfCharSet;
    return font.release();
}

// Family names in order of preference for a character set: its own
// language, the same language elsewhere, English, then any.
std::vector<std::string> NamesFor(FcPattern* font, const char* object, const char* langObject,
                                  const CharsetInfo& cs) {
    std::vector<std::pair<int, std::string>> ranked;
    const std::string lang = cs.lang;
    const std::string primary = lang.substr(0, lang.find('-'));
    FcChar8* value = nullptr;
    // Name i belongs to language entry i of the parallel list. For zh-cn, a zh-cn name ranks 0, a
    // zh-tw name 1, an English name 2 and the rest 3.
    for (int i = 0; FcPatternGetString(font, object, i, &value) == FcResultMatch; ++i) {
        FcChar8* l = nullptr;
        const std::string valueLang = FcPatternGetString(font, langObject, i, &l) == FcResultMatch
                                          ? reinterpret_cast<const char*>(l)
                                          : "";
        int rank = 3;
        if (valueLang == lang)
            rank = 0;
        else if (valueLang.substr(0, valueLang.find('-')) == primary)
            rank = 1;
        else if (valueLang == "en")
            rank = 2;
        // The index is added so that names of equal rank keep the face's own order, for up to 1000
        // names.
        ranked.emplace_back(rank * 1000 + i, reinterpret_cast<const char*>(value));
    }
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> names;
    for (auto& r : ranked)
        names.push_back(std::move(r.second));
    return names;
}

// The first name that the code page can spell within the field.
bool PickName(const std::vector<std::string>& names, size_t field, std::string* out) {
    for (const std::string& n : names) {
        std::string converted;
        // Strictly less leaves room for the NUL: a 32-byte field takes 31 bytes, or 15 double-byte
        // characters. The callers copy size() + 1 bytes on the strength of this test.
        if (ConvertStrict("CP936", "UTF-8", n.data(), n.size(), &converted) && !converted.empty() &&
            converted.size() < field) {
            *out = converted;
            return true;
        }
    }
    return false;
}

} // namespace

// The one lock of the layer. The public GDI functions take it, and the functions here expect it to
// be held already, since they share Lib(), the Resolve cache and the active size of each face. It
// is not recursive, so code that holds it must not call a public GDI function that locks.
std::mutex& Lock() {
    static std::mutex lock;
    return lock;
}

// Splits a byte string into characters with their byte lengths. The lengths add up to count,
// invalid input included, which lets ExtTextOutA walk its per-byte dx array alongside.
std::vector<Char> DecodeCp936(const char* text, size_t count) {
    std::vector<Char> chars;
    iconv_t cd = Lib().decoder;
    for (size_t i = 0; i < count;) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            chars.push_back({c, 1});
            ++i;
            continue;
        }
        // A lead byte takes the next byte with it unless that is a NUL or the text ends there. A
        // pair without an equivalent thus still counts as one two-byte character, with the code
        // kNoChar.
        const int bytes = c >= 0x81 && c <= 0xFE && i + 1 < count && text[i + 1] != 0 ? 2 : 1;
        char32_t code = kNoChar;
        if (cd != reinterpret_cast<iconv_t>(-1)) {
            // Resets the shared decoder, so that nothing left over from an earlier failed
            // character affects this one.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            char in[2] = {text[i], bytes == 2 ? text[i + 1] : '\0'};
            char* ip = in;
            size_t inLeft = static_cast<size_t>(bytes);
            unsigned char out[8];
            char* op = reinterpret_cast<char*>(out);
            size_t outLeft = sizeof out;
            // Accepts one complete character, which is exactly four output bytes. The bytes D6 D0
            // come out as 2D 4E 00 00 and are put together as U+4E2D.
            if (iconv(cd, &ip, &inLeft, &op, &outLeft) != static_cast<size_t>(-1) && inLeft == 0 &&
                outLeft == sizeof out - 4)
                code = static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
        }
        chars.push_back({code, bytes});
        i += static_cast<size_t>(bytes);
    }
    return chars;
}

// Chooses a face and then sizes it. The choice is cached per request, while the Font is new on
// each call and belongs to the caller.
Font* NewFont(const LOGFONTA& request, bool quiet) {
    const Resolved resolved = Resolve(request, quiet);
    if (!resolved.ok) return nullptr;
    return MakeFont(request, resolved);
}

void FreeFont(Font* font) {
    if (!font) return;
    // Just the size is released. The face stays open in Lib().faces, where other fonts may be
    // using it.
    FT_Done_Size(font->size);
    delete font;
}

const LOGFONTA& FontRequest(const Font* font) {
    return font->request;
}

void FontMetrics(const Font* font, TEXTMETRICA* metrics) {
    *metrics = font->metrics;
}

// Returns the pen movement in whole pixels. A glyph that fails to load gets the average width, and
// that value is cached like any other.
int Advance(Font* font, char32_t code) {
    auto it = font->advances.find(code);
    if (it != font->advances.end()) return it->second;
    FT_Activate_Size(font->size);
    int advance = font->metrics.tmAveCharWidth;
    if (FT_Load_Glyph(font->face, GlyphIndex(font, code), LoadFlags(font)) == 0) {
        // Rounds from 64ths of a pixel to the nearest pixel: 544, or 8.5 pixels, gives (544 + 32)
        // >> 6 = 9.
        advance = static_cast<int>((font->face->glyph->advance.x + 32) >> 6);
        // Makes room for the one pixel of width that RenderGlyph adds when it imitates bold.
        if (font->bold) advance += 1;
    }
    font->advances.emplace(code, advance);
    return advance;
}

bool RenderGlyph(Font* font, char32_t code, Coverage* out) {
    FT_Activate_Size(font->size);
    FT_GlyphSlot slot = font->face->glyph;
    if (FT_Load_Glyph(font->face, GlyphIndex(font, code), LoadFlags(font)) != 0) return false;
    // A monochrome font may load a ready-made bitmap, which cannot be thickened or slanted this
    // way. For outlines, the strength of 64 is one pixel, applied horizontally only so that the
    // glyph keeps its height.
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        if (font->bold) FT_Outline_EmboldenXY(&slot->outline, 64, 0);
        if (font->oblique) {
            FT_Matrix shear{0x10000, 0x0366A, 0, 0x10000}; // about 12 degrees
            FT_Outline_Transform(&slot->outline, &shear);
        }
    }
    if (FT_Render_Glyph(slot, font->mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0) return false;
    const FT_Bitmap& bitmap = slot->bitmap;
    out->left = slot->bitmap_left;
    // FreeType measures up from the baseline, Coverage down from the top of the cell: with an
    // ascent of 16 and a bitmap top of 12, the glyph starts 4 rows down.
    out->top = font->metrics.tmAscent - slot->bitmap_top;
    out->width = static_cast<int>(bitmap.width);
    out->height = static_cast<int>(bitmap.rows);
    out->pixels.assign(static_cast<size_t>(out->width) * static_cast<size_t>(out->height), 0);
    // A blank such as the space has no pixels and counts as rendered, with nothing to draw.
    if (bitmap.pitch < 0 || !bitmap.buffer) return out->width == 0 || out->height == 0;
    for (int y = 0; y < out->height; ++y) {
        const unsigned char* row = bitmap.buffer + static_cast<size_t>(y) * static_cast<size_t>(bitmap.pitch);
        unsigned char* dst = out->pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(out->width);
        for (int x = 0; x < out->width; ++x) {
            // Monochrome rows hold eight pixels per byte, leftmost in the highest bit: pixel 10 is
            // bit 0x20 of byte 1. Both formats end up as coverage from 0 to 255, which is what
            // Blend takes.
            if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
                dst[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
            else if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY)
                dst[x] = bitmap.num_grays == 256
                             ? row[x]
                             : static_cast<unsigned char>(row[x] * 255 / (bitmap.num_grays - 1));
        }
    }
    return true;
}

std::vector<FamilyEntry> ListFamilies(const LOGFONTA& filter) {
    std::vector<FamilyEntry> entries;
    if (!Lib().fontconfig) return entries;
    std::vector<const CharsetInfo*> sets;
    // With DEFAULT_CHARSET each table entry is listed in turn, so a family appears once for every
    // character set it covers.
    if (filter.lfCharSet == DEFAULT_CHARSET) {
        for (const CharsetInfo& c : kCharsets)
            sets.push_back(&c);
    } else if (const CharsetInfo* c = FindCharset(filter.lfCharSet)) {
        sets.push_back(c);
    }
    const size_t length = strnlen(filter.lfFaceName, LF_FACESIZE);
    std::string wanted;
    // A name that is not valid in code page 936 can match no family, so the list is empty. An
    // empty name leaves wanted empty and lists all families.
    if (length > 0 && !ConvertStrict("UTF-8", "CP936", filter.lfFaceName, length, &wanted)) return entries;

    FcPattern* pattern = FcPatternCreate();
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // The listed fonts carry just the properties named here. One that is read further down,
    // directly or through Covers and NamesFor, must be in this list, or the fallback value would
    // be used unnoticed.
    FcObjectSet* objects =
        FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_FULLNAME, FC_FULLNAMELANG, FC_STYLE, FC_LANG, FC_WEIGHT,
                         FC_SLANT, FC_WIDTH, FC_FILE, FC_INDEX, FC_SPACING, nullptr);
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    if (!set) return entries;

    for (const CharsetInfo* cs : sets) {
        // One entry per family: its most regular face.
        std::map<std::string, std::pair<int, FcPattern*>> families;
        for (int i = 0; i < set->nfont; ++i) {
            FcPattern* font = set->fonts[i];
            if (!Covers(font, cs) || FirstString(font, FC_FILE).empty()) continue;
            if (!wanted.empty() && !HasFamily(font, wanted)) continue;
            std::string name;
            if (!PickName(NamesFor(font, FC_FAMILY, FC_FAMILYLANG, *cs), LF_FACESIZE, &name)) continue;
            // The distance from a regular, normal-width, upright face, lower being better. A bold
            // face (200 against 80) scores 120, and an italic one at least 1000, so an upright
            // bold is preferred to a regular italic.
            const int score = std::abs(IntegerOf(font, FC_WEIGHT, FC_WEIGHT_REGULAR) - FC_WEIGHT_REGULAR) +
                              std::abs(IntegerOf(font, FC_WIDTH, FC_WIDTH_NORMAL) - FC_WIDTH_NORMAL) +
                              (IntegerOf(font, FC_SLANT, FC_SLANT_ROMAN) != FC_SLANT_ROMAN ? 1000 : 0);
            auto it = families.find(name);
            // On equal scores the face found first is kept. The map also puts the families in byte
            // order of their code page 936 names.
            if (it == families.end() || score < it->second.first) families[name] = {score, font};
        }
        for (const auto& [name, best] : families) {
            FcPattern* font = best.second;
            FamilyEntry entry;
            LOGFONTA& lf = entry.description.elfLogFont;
            lf.lfHeight = static_cast<LONG>(kDefaultCellHeight);
            lf.lfWeight = FW_NORMAL;
            lf.lfCharSet = cs->charset;
            lf.lfOutPrecision = 3;  // stroke
            lf.lfClipPrecision = 2; // stroke
            lf.lfQuality = 1;       // draft
            lf.lfPitchAndFamily = IntegerOf(font, FC_SPACING, FC_PROPORTIONAL) == FC_MONO ? 1 : 2;
            std::memcpy(lf.lfFaceName, name.c_str(), name.size() + 1);

            // The face is already known, so it goes straight to MakeFont instead of through
            // Resolve, which might choose another and log a substitution.
            Resolved resolved;
            resolved.ok = true;
            resolved.file = FirstString(font, FC_FILE);
            resolved.index = IntegerOf(font, FC_INDEX, 0);
            resolved.weight = IntegerOf(font, FC_WEIGHT, FC_WEIGHT_REGULAR);
            resolved.slant = IntegerOf(font, FC_SLANT, FC_SLANT_ROMAN);
            // A temporary font at the default height supplies the real metrics and average width,
            // and is freed again at once.
            if (Font* sized = MakeFont(lf, resolved)) {
                entry.metrics = sized->metrics;
                lf.lfWidth = sized->metrics.tmAveCharWidth;
                FreeFont(sized);
            }
            std::string full;
            // A full name that is absent, too long or not representable is replaced by the family
            // name, which fits because its limit is the smaller 32 bytes.
            if (!PickName(NamesFor(font, FC_FULLNAME, FC_FULLNAMELANG, *cs), LF_FULLFACESIZE, &full))
                full = name;
            std::memcpy(entry.description.elfFullName, full.c_str(), full.size() + 1);
            std::string style;
            if (!PickName({FirstString(font, FC_STYLE)}, LF_FACESIZE, &style)) style = "Regular";
            std::memcpy(entry.description.elfStyle, style.c_str(), style.size() + 1);
            std::memcpy(entry.description.elfScript, cs->script, std::strlen(cs->script) + 1);
            entries.push_back(entry);
        }
    }
    // The entries hold copies of all their strings, so the patterns behind them can go.
    FcFontSetDestroy(set);
    return entries;
}

} // namespace platgdi
