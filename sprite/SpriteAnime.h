// The light player of KGA/KGX animation files for flat screen pictures: the
// stand pictures and mascot of the adventure scenes and the marks of the
// battle menus. Each file is read once into a reference-counted
// SpriteAnimeData whose animations are compiled to 16-bit operations; any
// number of SpriteAnime instances play from it, in screen pixels, with their
// own page timing, per-page moves, event letters and sounds. The frame tick
// steps every instance and draws the visible ones nobody drew yet.
//
// Compiled animation record (words):
//   length in bytes (this word, the name and all operations)
//   the name, zero-terminated, padded to an even length
//   operations, ended by SAOP_END:
//     SAOP_SPEED n                 each page of the following lists lasts n ms
//     SAOP_PAGES items SAOP_LISTEND  pages (below SAOP_FIRST_MARKER),
//                                  SAOP_EVENT e (letter e, 0 for "a"), SAOP_SOUND s
//     SAOP_MOVE x y                KGA: two int16; KGX: three float32 (six words)
//
// Script text (letters in either case; characters below "!" and "," between
// commands are skipped; numbers: optional "-", digits, optional "." and digits):
//   m x,y (KGA) / m x,y,z (KGX)   move over the page list before it
//   s n                            milliseconds per page
//   p items                        page numbers, "-n" (every page after the last
//                                  one added up to n), letters other than
//                                  m, n, p, s (events), "(name)" (a sound of the
//                                  sound folder); anything else ends the list
//   anything else ends the animation and drops what it compiled to
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/math.h"
#include "platform/win32/types.h"
#include "sprite/KgaLayout.h"

class D3DTexture;
class DSSound;
class SpriteAnime;

// Play flags.
constexpr int32_t SPRITEANIME_VISIBLE = 0x1;
constexpr int32_t SPRITEANIME_MIRRORX = 0x2;
constexpr int32_t SPRITEANIME_MIRRORY = 0x4;
constexpr int32_t SPRITEANIME_RUNNING = 0x8;
constexpr int32_t SPRITEANIME_LOOP = 0x10;
constexpr int32_t SPRITEANIME_PLAY = 25; // visible, running, loop

// Operation words.
constexpr uint16_t SAOP_END = 0xFFFF;
constexpr uint16_t SAOP_SPEED = 0xFFFE;
constexpr uint16_t SAOP_PAGES = 0xFFFD;
constexpr uint16_t SAOP_MOVE = 0xFFFC;
constexpr uint16_t SAOP_FIRST_MARKER = 0xFF00; // pages lie below
constexpr uint16_t SAOP_LISTEND = 0xFF01;
constexpr uint16_t SAOP_EVENT = 0xFF03;
constexpr uint16_t SAOP_SOUND = 0xFF04;

// What one file's compiled animations may take together, and its sounds.
constexpr std::size_t SPRITEANIME_OPS_BYTES = 65536;
constexpr int32_t SPRITEANIME_SOUNDS = 64;

// Loads a sound named in a script; its index, or -1 when none is added.
using SpriteAnimeSoundLoader = int32_t (*)(const std::string& name, void* user);

// Appends one animation's record to ops. False when the record would pass the
// buffer's limit (ops keeps what it held before).
bool SpriteAnime_Compile(std::vector<uint16_t>& ops, const std::string& name, const char* text,
                         std::size_t length, bool kgx, SpriteAnimeSoundLoader loadSound, void* user);

struct SpriteAnimePiece {
    uint16_t Page;
    int32_t Image;
    int32_t OffsetX, OffsetY; // the piece's place on its page
    RECT Source;              // in image pixels
};

// One file's data, shared by name (without case) among instances.
class SpriteAnimeData {
  public:
    SpriteAnimeData(const SpriteAnimeData&) = delete;
    SpriteAnimeData& operator=(const SpriteAnimeData&) = delete;

    // The data loaded for that file name, with a reference for the caller; null when none is.
    static SpriteAnimeData* Find(const char* name);
    // Reads the file at path for the name; null (logged) when it is refused.
    // A refused file is remembered: asked for again unchanged, it is refused
    // at once without reading or logging.
    static SpriteAnimeData* Load(const char* path, const char* name);
    // Every file is read again at its next load.
    static void ForgetFailures();
    // The same from a file already in memory; images are looked up beside path.
    static SpriteAnimeData* LoadFromMemory(const char* path, const char* name, const BYTE* bytes, DWORD size);

    int32_t AddRef() { return ++RefCount; }
    int32_t Release();

    // The word index of the named animation's first operation, or -1.
    int32_t FindAnime(const char* name) const;
    // The names of the compiled animations in file order.
    std::vector<std::string> AnimeNames() const;
    // The operation word at an index; SAOP_END past the buffer.
    uint16_t Op(int64_t index) const {
        return index >= 0 && static_cast<std::size_t>(index) < Ops.size()
                   ? Ops[static_cast<std::size_t>(index)]
                   : SAOP_END;
    }

    int32_t RefCount;
    std::string Name; // the file name it was loaded for
    int32_t ImageCount, PieceCount, PageCount, AnimeCount;
    int32_t SoundCount;
    bool Kgx;
    bool HasPoints;                               // false: no point table
    std::vector<std::vector<KgaPoint>> Points;    // per page
    std::vector<D3DTexture*> Textures;            // per image
    std::vector<int32_t> BlendModes;              // per image, as stored
    std::vector<DSSound*> Sounds;                 // loaded from the scripts
    std::vector<SpriteAnimePiece> Pieces;         // in file order
    std::vector<std::vector<int32_t>> PagePieces; // per page: its pieces in drawing order
    std::vector<uint16_t> Ops;

  private:
    SpriteAnimeData();
    ~SpriteAnimeData();
    bool Read(const char* path, const BYTE* data, DWORD size);
};

// Event, end and step callbacks: instance, value (letter code, segment time,
// step milliseconds), user value. An answer of 0 stops the step; for the event
// callback it also deletes the instance.
using SpriteAnimeCallback = int32_t (*)(SpriteAnime* anime, int32_t value, uintptr_t user);

struct SpriteAnimeHook {
    SpriteAnimeCallback Function = nullptr;
    uintptr_t User = 0;
};

// Names an instance for as long as it lives; never names a later one.
struct SpriteAnimeHandle {
    uint32_t Serial = 0;
    bool operator==(const SpriteAnimeHandle&) const = default;
};

class SpriteAnime {
  public:
    SpriteAnime();
    virtual ~SpriteAnime();
    SpriteAnime& operator=(const SpriteAnime&) = delete;

    // 1, or 0 when the file cannot be read.
    int Load(const char* name);
    // 1, or 0 when the file has no animation of that name (the instance stays
    // as it was) or the first step stopped it.
    int Play(const char* name, int32_t flags, int32_t milliseconds);
    // 1, or 0 when a callback stopped it; the instance may then be deleted.
    int Step(int32_t milliseconds);
    void Draw();
    // A copy with another reference on the data, in the instance list.
    SpriteAnime* Clone() const;

    void SetVisible(bool on);
    bool IsVisible() const { return Flags & SPRITEANIME_VISIBLE; }
    void SetRunning(bool on);
    void SetPosition(int x, int y);
    void SetPositionZ(float x, float y, float z);
    void GetPosition(int* x, int* y) const;
    void SetScale(float x, float y);
    void SetFilter(int32_t filter) { Filter = filter; }
    int32_t GetElapsed() const { return Elapsed; }
    void SetStepCallback(SpriteAnimeCallback function, uintptr_t user) { StepHook = {function, user}; }
    void SetEndCallback(SpriteAnimeCallback function, uintptr_t user) { EndHook = {function, user}; }
    void SetEventCallback(SpriteAnimeCallback function, uintptr_t user) { EventHook = {function, user}; }
    const char* GetName() const { return Name.c_str(); }
    // (0, 0, -1, -1) without data.
    RECT GetBounds() const;
    // Page -1 is the current one; 0 for a page without points or outside the file.
    int GetPointCount(int32_t page) const;
    int GetPoint(int* x, int* y, int32_t index, int32_t page) const;
    bool IsLoaded() const { return Data != nullptr; }
    SpriteAnimeHandle Handle() const { return {Serial}; }

    SpriteAnimeData* Data;
    int32_t Flags;
    D3DXVECTOR3 WorldPosition;  // moved by KGX moves
    D3DXVECTOR3 ScreenPosition; // x, y in screen pixels; moved by KGA moves
    D3DXVECTOR3 MovePerPage;
    int32_t Elapsed;       // ms since the animation (or its last loop) started
    int32_t SegmentLength; // ms: pages of the current list x page duration
    int32_t SegmentTime;   // ms toward the end of the current segment
    int32_t CurrentPage;   // -1 none
    int32_t PageDuration;  // ms
    int32_t ListTime;      // ms into the current page list
    int32_t MovingPages;
    int32_t MovedPages;
    bool ListActive;
    std::string Name;        // of the animation playing
    int32_t OperationStart;  // word index of its first operation, -1 none
    int32_t ListCursor;      // next item of the current page list
    int32_t OperationCursor; // next operation after the current page list
    RECT Bounds;             // covered by the last drawing
    bool Drawn;
    int32_t BlendMode; // for pieces whose image mode is not 2 or 3
    D3DXVECTOR3 Scale;
    D3DCOLOR Colour;
    float Speed;
    int32_t Filter; // 0 keeps the device's
    SpriteAnimeHook StepHook;
    SpriteAnimeHook EndHook;
    SpriteAnimeHook EventHook;
    int32_t MeasureStep; // ms while SpriteAnime_GetDuration measures

  protected:
    SpriteAnime(const SpriteAnime& other);

  private:
    // Go on; stopped by a callback; the instance is gone; the animation ended without looping.
    enum class Flow { Go, Stop, Deleted, Ended };
    Flow Segments(int32_t milliseconds);
    Flow RunRestOfList();
    Flow FireEvent(uint16_t code);
    Flow Call(const SpriteAnimeHook& hook, int32_t value);
    void TakePageList();
    void TakeMove();
    void MoveOneStep();

    int32_t ListPageCount; // pages of the current list
    bool FirstPageShown;   // of the current list
    uint32_t Serial;
};

// Makes an instance and loads the file (sprite folder, ".kga" by default); null when it cannot.
SpriteAnime* SpriteAnime_Create(const char* name);
// Deletes the instance; always null.
SpriteAnime* SpriteAnime_Delete(SpriteAnime* anime);
SpriteAnime* SpriteAnime_Find(SpriteAnimeHandle handle);
// Steps every instance (0 only clears the drawn marks).
void SpriteAnime_UpdateAll(int32_t milliseconds);
// Draws every visible instance with data that nobody drew in this frame.
void SpriteAnime_DrawPending();
// The animation's length in ms as stepped by `step` ms, measured on a silent clone.
int32_t SpriteAnime_GetDuration(SpriteAnime* anime, const char* name, int32_t step);
int SpriteAnime_Count();
void SpriteAnime_DeleteAll();
// An end callback that deletes its instance.
int32_t SpriteAnime_DeleteSelf(SpriteAnime* anime, int32_t value, uintptr_t user);
// Two program-wide switches (0 and 1) that the player itself does not consult.
int SpriteAnime_SetSwitch(int which, int value);
int SpriteAnime_GetSwitch(int which);
// Every instance in list order.
const std::vector<SpriteAnime*>& SpriteAnime_List();
