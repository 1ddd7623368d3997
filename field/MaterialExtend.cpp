/*
 * Turns a model's material text into a list of entries, one for each block, and looks them up by
 * kind and name. Parse opens a block and stores its name; ParseBody then feeds the settings to
 * RunKeyword until the next block keyword, which it puts back for Parse. CMaterialExtend::Assign
 * copies a found entry into a subset's own record. Animation textures are shared by reference
 * count, so copying, assigning and clearing an ExtendAnime must keep the counts in step with the
 * pointers held.
 */
#include "field/MaterialExtend.h"

#include "engine/data/File.h"
#include "engine/graphics/D3DTexture.h"
#include "platform/win32/mbstring.h"

namespace {

// 名前の指定がありません。
const char kMsgNoName[] =
    "\xC3\xFB\xC7\xB0\xA4\xCE\xD6\xB8\xB6\xA8\xA4\xAC\xA4\xA2\xA4\xEA\xA4\xDE\xA4\xBB\xA4\xF3\xA1\xA3";
// ブレンドの指定が間違ってます。%s
const char kMsgBlend[] = "\xA5\xD6\xA5\xEC\xA5\xF3\xA5\xC9\xA4\xCE\xD6\xB8\xB6\xA8\xA4\xAC\xE9g\xDF`"
                         "\xA4\xC3\xA4\xC6\xA4\xDE\xA4\xB9\xA1\xA3%s";
// レイヤーの指定が間違ってます。%s
const char kMsgLayer[] = "\xA5\xEC\xA5\xA4\xA5\xE4\xA9`\xA4\xCE\xD6\xB8\xB6\xA8\xA4\xAC\xE9g\xDF`"
                         "\xA4\xC3\xA4\xC6\xA4\xDE\xA4\xB9\xA1\xA3%s";
// トランスの指定が間違ってます。%s
const char kMsgTrans[] = "\xA5\xC8\xA5\xE9\xA5\xF3\xA5\xB9\xA4\xCE\xD6\xB8\xB6\xA8\xA4\xAC\xE9g\xDF`"
                         "\xA4\xC3\xA4\xC6\xA4\xDE\xA4\xB9\xA1\xA3%s";
// バンプの指定が間違ってます。%s
const char kMsgBump[] = "\xA5\xD0\xA5\xF3\xA5\xD7\xA4\xCE\xD6\xB8\xB6\xA8\xA4\xAC\xE9g\xDF`"
                        "\xA4\xC3\xA4\xC6\xA4\xDE\xA4\xB9\xA1\xA3%s";
// マルチレイヤ－の指定が間違ってます。%s
const char kMsgMulti[] = "\xA5\xDE\xA5\xEB\xA5\xC1\xA5\xEC\xA5\xA4\xA5\xE4\xA3\xAD\xA4\xCE\xD6\xB8\xB6\xA8"
                         "\xA4\xAC\xE9g\xDF`\xA4\xC3\xA4\xC6\xA4\xDE\xA4\xB9\xA1\xA3%s";
// スクロールの指定が間違ってます。%s
const char kMsgScroll[] = "\xA5\xB9\xA5\xAF\xA5\xED\xA9`\xA5\xEB\xA4\xCE\xD6\xB8\xB6\xA8\xA4\xAC\xE9g\xDF`"
                          "\xA4\xC3\xA4\xC6\xA4\xDE\xA4\xB9\xA1\xA3%s";
// アニメーションの指定が間違ってます。%s
const char kMsgAnime[] =
    "\xA5\xA2\xA5\xCB\xA5\xE1\xA9`\xA5\xB7\xA5\xE7\xA5\xF3\xA4\xCE\xD6\xB8\xB6\xA8\xA4\xAC\xE9g\xDF`"
    "\xA4\xC3\xA4\xC6\xA4\xDE\xA4\xB9\xA1\xA3%s";
// Ｚバイアスの指定が間違ってます。%s
const char kMsgZBias[] = "\xA3\xDA\xA5\xD0\xA5\xA4\xA5\xA2\xA5\xB9\xA4\xCE\xD6\xB8\xB6\xA8\xA4\xAC\xE9g\xDF`"
                         "\xA4\xC3\xA4\xC6\xA4\xDE\xA4\xB9\xA1\xA3%s";
// トレースの指定が間違ってます。%s
const char kMsgTrace[] = "\xA5\xC8\xA5\xEC\xA9`\xA5\xB9\xA4\xCE\xD6\xB8\xB6\xA8\xA4\xAC\xE9g\xDF`"
                         "\xA4\xC3\xA4\xC6\xA4\xDE\xA4\xB9\xA1\xA3%s";

int Clamp(int value, int low, int high) {
    return value < low ? low : value > high ? high : value;
}

} // namespace

// The vector copy duplicates bare pointers, so each non-null frame gets one more reference;
// without it both destructors would release the same one.
ExtendAnime::ExtendAnime(const ExtendAnime& other) : Textures(other.Textures), CycleTime(other.CycleTime) {
    for (D3DTexture* t : Textures)
        if (t) IncrementRefCount(t);
}

ExtendAnime& ExtendAnime::operator=(const ExtendAnime& other) {
    // Assigning an object to itself has to stop here, because ReleaseAll would empty the very list
    // that is about to be copied.
    if (this == &other) return *this;
    // New references are taken before the old ones go. A texture in both lists with a count of 2
    // goes to 3 and back to 2, and so stays alive throughout.
    for (D3DTexture* t : other.Textures)
        if (t) IncrementRefCount(t);
    ReleaseAll();
    Textures = other.Textures;
    CycleTime = other.CycleTime;
    return *this;
}

ExtendAnime::~ExtendAnime() {
    ReleaseAll();
}

void ExtendAnime::ReleaseAll() {
    for (D3DTexture*& t : Textures) {
        // Frames are null until their texture is loaded, so a partly loaded list can be released
        // too.
        if (t) t->Release();
        t = nullptr;
    }
    Textures.clear();
}

// The count must not be negative, as the cast would turn it into a huge size. RunKeyword passes 0
// to 256; 0 leaves an empty list.
void ExtendAnime::Reset(int count, float cycleTime) {
    ReleaseAll();
    Textures.assign(static_cast<size_t>(count), nullptr);
    CycleTime = cycleTime;
}

ExtendEntry::ExtendEntry(int blockKeyword)
    : Kind(blockKeyword == EXTEND_MATERIAL ? EXTEND_KIND_MATERIAL : EXTEND_KIND_TEXTURE) {}

// Blend and Layer are not taken over, and the record's HomeGroup, SavedColors and FadeState stay
// as they are. The animation assignment takes its own texture references, so the record may
// outlive the entry.
void CMaterialExtend::Assign(const ExtendEntry& entry) {
    Flags = entry.Flags;
    ZBias = entry.ZBias;
    Bump = entry.Bump;
    Multi = entry.Multi;
    Scroll = entry.Scroll;
    Fade = entry.Fade;
    Anime = entry.Anime;
}

CXFileExtend::CXFileExtend() : CExtendReader("CXFileExtend") {}

// Searches from the front, so a later block of the same kind and name is not found. Each entry is
// allocated on its own, so a returned pointer stays good when the list grows, but not after the
// reader is destroyed.
const ExtendEntry* CXFileExtend::Find(int kind, const char* name) const {
    if (!name) return nullptr;
    for (const auto& entry : Entries)
        if (entry->Kind == kind && Plat_MbsICmp(entry->Name.c_str(), name) == 0) return entry.get();
    return nullptr;
}

bool CXFileExtend::Parse(char* first) {
    for (char* token = first; token; token = NextToken()) {
        const int keyword = ExtendKeyword_Find(token);
        if (keyword != EXTEND_TEXTURE && keyword != EXTEND_MATERIAL) return Error(EXTEND_MSG_SYNTAX, token);
        // Added before its name and settings are read because ParseBody works on the last entry. A
        // block that fails halfway thus stays in the list with what it had so far.
        Entries.push_back(std::make_unique<ExtendEntry>(keyword));
        // The name is whatever token follows, a keyword included.
        const char* name = NextToken();
        if (!name) return Error("%s", kMsgNoName);
        Entries.back()->Name = name;
        // A null token here means the text ended after the name; ParseBody accepts that as a block
        // with default settings.
        if (!ParseBody(NextToken())) return false;
    }
    return true;
}

bool CXFileExtend::ParseBody(char* first) {
    for (char* token = first; token; token = NextToken()) {
        const int keyword = ExtendKeyword_Find(token);
        if (keyword == EXTEND_TEXTURE || keyword == EXTEND_MATERIAL) {
            // Put back so that the loop in Parse reads it again as the start of the next block.
            // Without this the block keyword would be lost and its name taken for a keyword.
            UngetToken();
            return true;
        }
        if (!RunKeyword(keyword, *Entries.back())) return false;
    }
    return true;
}

// A flag keyword sets its bit before it reads its arguments, so a wrong
// argument leaves the bit set; optional arguments are stored as they are read.
bool CXFileExtend::RunKeyword(int keyword, ExtendEntry& entry) {
    int n = 0;
    float f = 0.0f;
    ArgResult r = ARG_ABSENT;
    switch (keyword) {
    case EXTEND_BLEND: {
        // Indexed by the word's distance from EXTEND_WORD_COPY, so it must follow the order of the
        // words. A table is needed because the blend values skip 5: the sixth word, at index 5,
        // gives EXTEND_BLEND_ALPHA2, which is 6.
        static constexpr int kBlendOfWord[] = {EXTEND_BLEND_COPY, EXTEND_BLEND_ALPHA, EXTEND_BLEND_ADD,
                                               EXTEND_BLEND_SUB,  EXTEND_BLEND_ANTI,  EXTEND_BLEND_ALPHA2,
                                               EXTEND_BLEND_MASK, EXTEND_BLEND_COPYM, EXTEND_BLEND_COPYA,
                                               EXTEND_BLEND_MULTI};
        const char* token = NextToken();
        if (!token) return Error(kMsgBlend, "null");
        const int word = ExtendKeyword_Find(token);
        if (word < EXTEND_WORD_COPY || word > EXTEND_WORD_MULTI) return Error(kMsgBlend, token);
        entry.Blend = kBlendOfWord[word - EXTEND_WORD_COPY];
        return true;
    }
    case EXTEND_LAYER:
        if (!ArgInt(n, kMsgLayer)) return false;
        // A layer outside 0 to 31 is an error, unlike the fade alpha and bump strength, which are
        // clamped.
        if (n < 0 || n > EXTEND_LAYER_MAX) return Error(kMsgLayer, Current);
        entry.Layer = n;
        return true;
    case EXTEND_POKET:
        entry.Flags |= EXTEND_FLAG_POKET;
        return true;
    case EXTEND_CLIP:
        entry.Flags |= EXTEND_FLAG_CLIP;
        return true;
    case EXTEND_TRANS:
        entry.Flags |= EXTEND_FLAG_TRANS;
        // Optional arguments are read in a fixed order, and the first absent one ends the keyword
        // successfully, while a wrong one fails. The number 6 alone sets DistanceFactor to 6 and
        // leaves MinAlpha and Mode as they were; to give a mode, the two before it must be given
        // too.
        if ((r = OptNumber(f, kMsgTrans)) != ARG_GIVEN) return r == ARG_ABSENT;
        entry.Fade.DistanceFactor = f;
        if ((r = OptInt(n, kMsgTrans)) != ARG_GIVEN) return r == ARG_ABSENT;
        // Given as a byte and stored as a fraction; 300 is taken as 255.
        entry.Fade.MinAlpha = static_cast<float>(Clamp(n, 0, 255)) * EXTEND_COLOR_UNIT;
        if ((r = OptInt(n, kMsgTrans)) != ARG_GIVEN) return r == ARG_ABSENT;
        entry.Fade.Mode = n;
        return true;
    case EXTEND_WATER:
        entry.Flags |= EXTEND_FLAG_WATER;
        return true;
    case EXTEND_REFLECT:
        entry.Flags |= EXTEND_FLAG_REFLECT;
        return true;
    case EXTEND_BUMP:
        entry.Flags |= EXTEND_FLAG_BUMP;
        if (!ArgFileName(entry.Bump.Name, kMsgBump)) return false;
        // The strength is optional and stays at 255 unless an earlier keyword in the block changed
        // it.
        if ((r = OptInt(n, kMsgBump)) != ARG_GIVEN) return r == ARG_ABSENT;
        entry.Bump.Strength = Clamp(n, 0, 255);
        return true;
    case EXTEND_MULTI:
        entry.Flags |= EXTEND_FLAG_MULTI;
        if (!ArgFileName(entry.Multi.Name, kMsgMulti)) return false;
        if ((r = OptNumber(f, kMsgMulti)) != ARG_GIVEN) return r == ARG_ABSENT;
        entry.Multi.UScale = f;
        if ((r = OptNumber(f, kMsgMulti)) != ARG_GIVEN) return r == ARG_ABSENT;
        entry.Multi.VScale = f;
        return true;
    case EXTEND_SCROLL:
        // Only the mode is required. The numbers 1 and 0.5 set mode 1 and USpeed 0.5, leaving
        // VSpeed and Period unchanged. No flag bit is involved, so the mode itself is what tells a
        // scrolling entry apart.
        if (!ArgInt(n, kMsgScroll)) return false;
        if (n < 0 || n > 2) return Error(kMsgScroll, Current);
        entry.Scroll.Mode = n;
        if ((r = OptNumber(f, kMsgScroll)) != ARG_GIVEN) return r == ARG_ABSENT;
        entry.Scroll.USpeed = f;
        if ((r = OptNumber(f, kMsgScroll)) != ARG_GIVEN) return r == ARG_ABSENT;
        entry.Scroll.VSpeed = f;
        if ((r = OptNumber(f, kMsgScroll)) != ARG_GIVEN) return r == ARG_ABSENT;
        entry.Scroll.Period = f;
        return true;
    case EXTEND_ANIME: {
        if (!ArgInt(n, kMsgAnime)) return false;
        // A negative count means nothing; a huge one would load thousands of textures.
        if (n < 0) return Error(kMsgAnime, Current);
        // Read before the frames are reset, so a wrong cycle time leaves the earlier frames in
        // place.
        if (!ArgNumber(f, kMsgAnime)) return false;
        // Makes empty slots only and loads no texture. A count of 300 is cut to 256.
        entry.Anime.Reset(n > EXTEND_ANIME_MAX_FRAMES ? EXTEND_ANIME_MAX_FRAMES : n, f);
        return true;
    }
    case EXTEND_ZBIAS:
        // Brought into range instead of refused: 20 becomes 16 and -3 becomes 0.
        if (!ArgNumber(f, kMsgZBias)) return false;
        // NaN ("1.#QNAN") counts as no bias.
        entry.ZBias = !(f > 0.0f) ? 0.0f : f > EXTEND_ZBIAS_MAX ? EXTEND_ZBIAS_MAX : f;
        return true;
    case EXTEND_TRACE: {
        // Three integers are required, one for each bit, and a zero doesn't clear a bit set
        // earlier. The numbers 1, 0 and 1 add 0x1000 and 0x4000.
        static constexpr int kTraceBits[3] = {EXTEND_FLAG_TRACE1, EXTEND_FLAG_TRACE2, EXTEND_FLAG_TRACE3};
        for (int bit : kTraceBits) {
            if (!ArgInt(n, kMsgTrace)) return false;
            if (n != 0) entry.Flags |= bit;
        }
        return true;
    }
    case EXTEND_EFFECT_ONLY:
        entry.Flags |= EXTEND_FLAG_EFFECT_ONLY;
        return true;
    case EXTEND_NORMAL_LIGHT:
        entry.Flags |= EXTEND_FLAG_NORMAL_LIGHT;
        return true;
    default:
        // Environment keywords, argument words, unknown words and numbers.
        return Error(EXTEND_MSG_SYNTAX, Current ? Current : "null");
    }
}

// The result is the caller's own reader or null, so it must not be freed as a second object; after
// null the reader still belongs to the caller.
CXFileExtend* XFileExtend_Load(CXFileExtend* reader, const char* modelPath) {
    if (!reader || !modelPath) return nullptr;
    const std::string path = ExtendText_Path(modelPath, "");
    if (!File_Exists(path.c_str())) return nullptr;
    return reader->Load(path.c_str()) ? reader : nullptr;
}
