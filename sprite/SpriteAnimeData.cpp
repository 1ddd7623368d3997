// SpriteAnime's file data: its reader of the KGA/KGX layout and its compiler
// of animation texts to operation words.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <new>

#include "engine/core/Log.h"
#include "engine/data/File.h"
#include "engine/data/PathKind.h"
#include "engine/graphics/D3DTexture.h"
#include "engine/media/DirectSound.h"
#include "platform/win32/file.h"
#include "platform/win32/mbstring.h"
#include "platform/win32/memory.h"
#include "sprite/SpriteAnime.h"
#include "sprite/SpriteCommon.h"
#include "sprite/SpriteParse.h"

namespace {

// The limit in words is 32768, shared by the records of one buffer and not granted to each
// animation. Emit and SpriteAnime_Compile both test against it.
constexpr std::size_t kOpsWords = SPRITEANIME_OPS_BYTES / 2;
// Stricter than the buffer limit by one word: a lone record filling all 32768 words would be 65536
// bytes, which its length word cannot hold, so 32767 words (65534 bytes) is the longest.
constexpr std::size_t kRecordBytes = 0xFFFF; // a record's length is one word
constexpr float kPageLimit = static_cast<float>(SAOP_FIRST_MARKER);

// Non-owning list: the constructor enters an object and the destructor takes it out, so Find meets
// only living data.
std::vector<SpriteAnimeData*>& DataList() {
    static std::vector<SpriteAnimeData*> list;
    return list;
}

// What the archive says of a file, and for a loose one its size and time:
// a failed file is tried again only once this changes.
struct FileStamp {
    FileInfo info{};
    uint64_t size = 0;
    uint64_t writeTime = 0;
    bool operator==(const FileStamp& o) const {
        return info.exists == o.info.exists && info.packed == o.info.packed && info.size == o.info.size &&
               size == o.size && writeTime == o.writeTime;
    }
};

// Size and time stay 0 for packed or missing files. A missing file thus has a stamp of its own,
// and its appearance changes the stamp and allows another try.
FileStamp StampOf(const char* path) {
    FileStamp stamp;
    File_GetInfo(path, &stamp.info);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (stamp.info.exists && !stamp.info.packed && GetFileAttributesExA(path, GetFileExInfoStandard, &data)) {
        stamp.size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        stamp.writeTime = (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                          data.ftLastWriteTime.dwLowDateTime;
    }
    return stamp;
}

// Files that could not be loaded, by path: the mascot is asked for every
// frame, and a stand picture as often as a script shows it.
std::map<std::string, FileStamp>& FailedFiles() {
    static std::map<std::string, FileStamp> failed;
    return failed;
}

// ---- Compiler ----

bool IsSeparator(char c) {
    // The cast matters where char is signed: bytes from 0x80 up would be negative, pass as
    // separators and be skipped, instead of ending the animation. A zero byte does count as a
    // separator.
    return static_cast<unsigned char>(c) < '!' || c == ',';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// One pass over one animation's text, appending operations to the caller's buffer. Run reads the
// command letters; Move and PageList read the arguments and leave p on the first character they do
// not use.
class Compiler {
  public:
    Compiler(std::vector<uint16_t>& ops, const char* text, std::size_t length, bool kgx,
             SpriteAnimeSoundLoader loadSound, void* user)
        : ops(ops), p(text), end(text + length), kgx(kgx), loadSound(loadSound), user(user) {}

    // Compiles the commands; false when the buffer's limit is passed.
    bool Run() {
        // Marks where the operations start, behind the length word and the name, so that dropping
        // them keeps the record's head.
        const std::size_t body = ops.size();
        while (p < end) {
            if (IsSeparator(*p)) {
                ++p;
                continue;
            }
            const char command = Lower(*p);
            if (command == 'm') {
                ++p;
                Move();
            } else if (command == 's') {
                ++p;
                Emit(SAOP_SPEED);
                Emit(static_cast<uint16_t>(static_cast<int16_t>(Clamp(Number(), -32768.0f, 32767.0f))));
            } else if (command == 'p') {
                ++p;
                PageList();
            } else {
                // Anything else ends the animation at once.
                ops.resize(body);
                break;
            }
            if (overflow) return false;
        }
        return !overflow;
    }

  private:
    // At the limit the word is dropped and only the flag is set, which may leave half an operation
    // behind. That is harmless because Run then answers false and SpriteAnime_Compile cuts the
    // whole record off.
    void Emit(uint16_t word) {
        if (ops.size() >= kOpsWords) {
            overflow = true;
            return;
        }
        ops.push_back(word);
    }
    // Low word first, and a reader must join them in that order: 1.0 has the bits 0x3F800000 and
    // is stored as 0x0000, 0x3F80.
    void EmitFloat(float value) {
        uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        Emit(static_cast<uint16_t>(bits & 0xFFFF));
        Emit(static_cast<uint16_t>(bits >> 16));
    }
    static float Clamp(float v, float low, float high) { return v < low ? low : (v > high ? high : v); }

    void SkipSeparators() {
        while (p < end && IsSeparator(*p))
            ++p;
    }
    // A number: optional "-", digits, optional "." and digits. Where none
    // stands the value is 0 and nothing is read.
    bool ReadNumber(float* out) {
        *out = 0;
        // A plus sign is left unread, so the number is 0 and Run later meets the sign as an
        // unknown command, which empties the animation.
        if (p >= end || *p == '+') return false;
        float value = 0;
        const char* next = ParseFloat(p, &value, end);
        if (!next) return false;
        p = next;
        *out = std::isfinite(value) ? value : 0.0f;
        return true;
    }
    // A missing number counts as 0 without using up the next command: "m 5 p 1" moves by 5,0 and
    // then reads the page list.
    float Number() {
        SkipSeparators();
        float value = 0;
        ReadNumber(&value);
        return value;
    }

    // Arguments are raw words and may equal operation codes: in KGA "m -1,0" stores 0xFFFF for x,
    // the same word as SAOP_END. Readers must therefore step over a move by its fixed width, two
    // or six words, and never search for markers in it.
    void Move() {
        Emit(SAOP_MOVE);
        if (kgx) {
            for (int i = 0; i < 3; ++i)
                EmitFloat(Number());
        } else {
            for (int i = 0; i < 2; ++i)
                Emit(static_cast<uint16_t>(static_cast<int16_t>(Clamp(Number(), -32768.0f, 32767.0f))));
        }
    }

    // Page numbers that would read as operation words are left out.
    void AddPage(int64_t page) {
        // The clamped ends fall outside this range on purpose: page 70000 is clamped to 65280
        // (0xFF00) and dropped here, not turned into some other page.
        if (page >= 0 && page < SAOP_FIRST_MARKER) Emit(static_cast<uint16_t>(page));
    }

    void PageList() {
        Emit(SAOP_PAGES);
        // A list opening with a range starts after page 0: "p -3" gives pages 1, 2 and 3.
        int64_t last = 0;
        while (!overflow) {
            SkipSeparators();
            if (p >= end) break;
            const char c = *p;
            float value = 0;
            if (IsDigit(c)) {
                ReadNumber(&value);
                // Clamping before the cast keeps huge values within the integer's range; a
                // fraction is cut off, so 2.9 is page 2.
                last = static_cast<int64_t>(Clamp(value, -1.0f, kPageLimit));
                AddPage(last);
            } else if (c == '-') {
                ++p;
                if (!ReadNumber(&value)) continue;
                const int64_t to = static_cast<int64_t>(Clamp(value, -1.0f, kPageLimit));
                // "3-5-7" gives 3, 4, 5, 6, 7, as each range goes on from the end of the one
                // before. A falling range adds nothing but still moves that end: after "5-3", "-6"
                // adds 4, 5 and 6.
                for (int64_t page = std::max<int64_t>(last + 1, 0); page <= to && !overflow; ++page)
                    AddPage(page);
                last = to;
            } else if (IsLetter(c) && !std::strchr("mnps", Lower(c))) {
                ++p;
                Emit(SAOP_EVENT);
                // The letter's case is lost: "c" and "C" both become event 2.
                Emit(static_cast<uint16_t>(Lower(c) - 'a'));
            } else if (c == '(') {
                const char* close =
                    static_cast<const char*>(std::memchr(p + 1, ')', static_cast<std::size_t>(end - p - 1)));
                if (!close) {
                    // Without a closing bracket the rest of the text is swallowed, but the list is
                    // still closed and what was compiled so far is kept.
                    p = end;
                    break;
                }
                const std::string name(p + 1, close);
                p = close + 1;
                // A sound that cannot be loaded leaves no words in the list; the animation
                // compiles on without it.
                const int32_t sound = loadSound ? loadSound(name, user) : -1;
                if (sound >= 0) {
                    Emit(SAOP_SOUND);
                    Emit(static_cast<uint16_t>(sound));
                }
            } else {
                // The letters m, p and s start the next command here. The letter n, or any other
                // character, is unknown to Run and empties the animation.
                break; // read again as a command
            }
        }
        Emit(SAOP_LISTEND);
    }

    std::vector<uint16_t>& ops;
    const char* p;
    const char* end;
    bool kgx;
    SpriteAnimeSoundLoader loadSound;
    void* user;
    bool overflow = false;
};

} // namespace

// For the name "walk" and the text "p 1-3" the record is the length, three name words (five bytes
// padded to six), SAOP_PAGES, 1, 2, 3, SAOP_LISTEND and SAOP_END: ten words, so the length word
// holds 20.
bool SpriteAnime_Compile(std::vector<uint16_t>& ops, const std::string& name, const char* text,
                         std::size_t length, bool kgx, SpriteAnimeSoundLoader loadSound, void* user) {
    const std::size_t start = ops.size();
    std::string padded = name;
    padded.push_back('\0');
    if (padded.size() % 2) padded.push_back('\0');
    // Room for the least possible record: length word, name and SAOP_END.
    bool fits = start + 1 + padded.size() / 2 + 1 <= kOpsWords;
    if (fits) {
        ops.push_back(0); // the length, once known
        for (std::size_t i = 0; i < padded.size(); i += 2)
            ops.push_back(static_cast<uint16_t>(static_cast<unsigned char>(padded[i]) |
                                                (static_cast<unsigned char>(padded[i + 1]) << 8)));
        // A terminated copy: the number reader looks at the byte after a number.
        const std::string copy(text ? text : "", text ? length : 0);
        Compiler compiler(ops, copy.c_str(), copy.size(), kgx, loadSound, user);
        // Run may fill the buffer to the last word, so one free word is still required for
        // SAOP_END.
        fits = compiler.Run() && ops.size() < kOpsWords;
    }
    if (fits) ops.push_back(SAOP_END);
    const std::size_t bytes = (ops.size() - start) * 2;
    if (!fits || bytes > kRecordBytes) {
        // Takes back the length word and name as well, so that earlier records still end exactly
        // at the buffer's end, as WalkRecords needs.
        ops.resize(start);
        return false;
    }
    ops[start] = static_cast<uint16_t>(bytes);
    return true;
}

// ---- Data ----

SpriteAnimeData::SpriteAnimeData()
    : RefCount(1), ImageCount(0), PieceCount(0), PageCount(0), AnimeCount(0), SoundCount(0), Kgx(false),
      HasPoints(false) {
    DataList().push_back(this);
}

SpriteAnimeData::~SpriteAnimeData() {
    for (D3DTexture* texture : Textures)
        if (texture) texture->Release();
    for (DSSound* sound : Sounds)
        if (sound) sound->Release();
    std::erase(DataList(), this);
}

int32_t SpriteAnimeData::Release() {
    // The last release deletes the object, which must not be touched after an answer of 0.
    if (--RefCount > 0) return RefCount;
    delete this;
    return 0;
}

SpriteAnimeData* SpriteAnimeData::Find(const char* name) {
    if (!name) return nullptr;
    for (SpriteAnimeData* data : DataList())
        if (Plat_MbsICmp(data->Name.c_str(), name) == 0) {
            data->AddRef();
            return data;
        }
    return nullptr;
}

// Does not look for data already loaded under the name; a caller that wants to share must try Find
// first, or a second copy enters the list.
SpriteAnimeData* SpriteAnimeData::Load(const char* path, const char* name) {
    const bool named = path && *path;
    FileStamp stamp;
    if (named) {
        // Taken before reading, so a file replaced during the read no longer matches the
        // remembered stamp and is tried again.
        stamp = StampOf(path);
        const auto it = FailedFiles().find(path);
        if (it != FailedFiles().end() && it->second == stamp) return nullptr; // logged the first time
    }
    DWORD size = 0;
    void* block = named ? File_Load(path, &size, 0) : nullptr;
    SpriteAnimeData* data = LoadFromMemory(path, name, static_cast<const BYTE*>(block), block ? size : 0);
    if (block) LocalFree(block);
    if (named) {
        if (data)
            FailedFiles().erase(path);
        else
            FailedFiles()[path] = stamp;
    }
    return data;
}

void SpriteAnimeData::ForgetFailures() {
    // Needed when the cause lay outside the animation file, such as a missing image: the stamps do
    // not cover images.
    FailedFiles().clear();
}

SpriteAnimeData* SpriteAnimeData::LoadFromMemory(const char* path, const char* name, const BYTE* bytes,
                                                 DWORD size) {
    SpriteAnimeData* data = new SpriteAnimeData();
    data->Name = name ? name : "";
    bool ok = false;
    if (bytes && path) {
        try {
            ok = data->Read(path, bytes, size);
        } catch (const std::bad_alloc&) {
            ok = false;
        }
    }
    if (!ok) {
        Log_Printf("can't load sprite anime. (%s)", name ? name : "");
        // Drops the constructor's reference, so textures and sounds loaded before the failure are
        // released and the object leaves the list.
        data->Release();
        return nullptr;
    }
    return data;
}

namespace {

// Walks the records: the name and first operation of each, until the walker answers true.
template <class Visit> void WalkRecords(const std::vector<uint16_t>& ops, Visit visit) {
    std::size_t at = 0;
    while (at < ops.size()) {
        const std::size_t words = ops[at] / 2;
        // A length below two words would stall or misread the walk, and one past the buffer would
        // overrun it; both end the walk.
        if (words < 2 || at + words > ops.size()) return;
        std::string label;
        std::size_t i = at + 1;
        for (; i < at + words; ++i) {
            const char lo = static_cast<char>(ops[i] & 0xFF);
            const char hi = static_cast<char>(ops[i] >> 8);
            if (!lo) break;
            label.push_back(lo);
            if (!hi) break;
            label.push_back(hi);
        }
        // Both breaks leave i on the word holding the terminator, so the operations start one
        // further. For "walk" in the first record that is word 4.
        if (visit(label, static_cast<int32_t>(i + 1))) return;
        at += words;
    }
}

} // namespace

int32_t SpriteAnimeData::FindAnime(const char* name) const {
    int32_t found = -1;
    if (name)
        WalkRecords(Ops, [&](const std::string& label, int32_t first) {
            if (Plat_MbsICmp(label.c_str(), name) != 0) return false;
            // Among animations of the same name the first in the file wins.
            found = first;
            return true;
        });
    return found;
}

std::vector<std::string> SpriteAnimeData::AnimeNames() const {
    std::vector<std::string> names;
    WalkRecords(Ops, [&](const std::string& label, int32_t) {
        names.push_back(label);
        return false;
    });
    return names;
}

namespace {

struct SoundTarget {
    SpriteAnimeData* data;
};

int32_t LoadScriptSound(const std::string& name, void* user) {
    SpriteAnimeData* data = static_cast<SoundTarget*>(user)->data;
    // The limit counts for the whole file, and a name used twice takes two places, as nothing
    // compares names.
    if (data->SoundCount >= SPRITEANIME_SOUNDS) return -1;
    DSSound* sound = nullptr;
    if (FAILED(DS_LoadSound(File_MakePath(PATH_SOUND, name.c_str()), &sound, DSBCAPS_CTRLVOLUME, 0)) ||
        !sound) {
        if (sound) sound->Release();
        return -1;
    }
    data->Sounds.push_back(sound);
    // The answer is the sound's place in Sounds. Failed loads take no place, so count and list
    // stay in step.
    return data->SoundCount++;
}

} // namespace

bool SpriteAnimeData::Read(const char* path, const BYTE* bytes, DWORD size) {
    const Plat_ByteReader r(bytes, size);
    KgaHeader h;
    if (!Kga_ReadHeader(r, h)) return false;
    Kgx = h.kgx;
    ImageCount = h.images;
    PieceCount = h.pieces;
    PageCount = h.pages;
    AnimeCount = h.animes;
    // Version 3 takes the later tables' places from the header. For other versions the tables
    // follow one another, and cursor must be left at the end of each.
    const bool tables = h.version == 3;
    std::size_t cursor = Kga_FirstTable(h);

    // Images, from the animation file's own folder.
    const char* slash = std::max(std::strrchr(path, '\\'), std::strrchr(path, '/'));
    const std::string folder(path, slash ? static_cast<std::size_t>(slash - path + 1) : 0);
    if (!Kga_HasRecords(r, cursor, h.images, KGA_IMAGE_RECORD_SIZE)) return false;
    for (int i = 0; i < h.images; ++i, cursor += KGA_IMAGE_RECORD_SIZE) {
        std::string image;
        int32_t blend = 0;
        if (!Kga_ReadName(r, cursor, KGA_IMAGE_NAME_SIZE, image) ||
            !r.I32(cursor + KGA_IMAGE_NAME_SIZE, blend))
            return false;
        // Tested on the bare name before the folder is put in front and any loading is tried; one
        // such name refuses the whole file.
        if (File_LeavesGameFolders(image.c_str())) {
            Log_Printf("path refused: %s", image.c_str());
            return false;
        }
        BlendModes.push_back(blend);
        // Stored even when null, to keep one entry per image beside BlendModes; the destructor
        // skips nulls.
        Textures.push_back(Sprite_LoadTexture((folder + image).c_str()));
        if (!Textures.back()) return false;
    }

    if (tables) cursor = h.pointTable;
    HasPoints = h.version > 0;
    if (!Kga_ReadPoints(r, h, cursor, Points)) return false;

    // Pieces; each must name an image and a page of the file.
    if (tables) cursor = h.pieceTable;
    if (!Kga_HasRecords(r, cursor, h.pieces, KGA_PIECE_RECORD_SIZE)) return false;
    PagePieces.resize(h.pages > 0 ? static_cast<std::size_t>(h.pages) : 0);
    for (int i = 0; i < h.pieces; ++i, cursor += KGA_PIECE_RECORD_SIZE) {
        const KgaPieceRecord piece = Kga_ReadPiece(r, cursor);
        if (piece.page >= PagePieces.size() || piece.image >= Textures.size()) return false;
        // Must come before the push below: the size is the index the piece is about to get. File
        // order thereby becomes drawing order within a page.
        PagePieces[piece.page].push_back(static_cast<int32_t>(Pieces.size()));
        Pieces.push_back(
            SpriteAnimePiece{piece.page, piece.image, piece.offsetX, piece.offsetY,
                             RECT{piece.x, piece.y, piece.x + piece.width, piece.y + piece.height}});
    }

    // Animations, compiled one after another into the operation buffer.
    if (tables) cursor = h.animeTable;
    if (!Kga_HasRecords(r, cursor, h.animes, KGA_ANIME_RECORD_SIZE)) return false;
    SoundTarget target{this};
    for (int i = 0; i < h.animes; ++i, cursor += KGA_ANIME_RECORD_SIZE) {
        std::string name;
        uint16_t textOffset = 0, textLength = 0;
        if (!Kga_ReadAnime(r, cursor, name, textOffset, textLength)) return false;
        if (!SpriteAnime_Compile(Ops, name, reinterpret_cast<const char*>(bytes) + textOffset, textLength,
                                 Kgx, LoadScriptSound, &target))
            return false;
    }
    Ops.shrink_to_fit();
    return true;
}
