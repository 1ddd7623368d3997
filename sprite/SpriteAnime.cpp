// SpriteAnime instances: playing the compiled operations, drawing pages and
// the program-wide list that the frame tick steps and draws.
//
// Callbacks may delete any instance, their own included, and make new ones at
// the same address; after each callback the instance is looked up again by
// handle before it is touched.
#include "sprite/SpriteAnime.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/Options.h"
#include "engine/data/PathKind.h"
#include "engine/graphics/D3DTexture.h"
#include "engine/media/DirectSound.h"
#include "sprite/SpriteCommon.h"

namespace {

// Built on first use, so an instance made during static initialisation still finds a list. Its
// order is the order of creation, in which instances are stepped and drawn.
std::vector<SpriteAnime*>& List() {
    static std::vector<SpriteAnime*> list;
    return list;
}

uint32_t NextSerial = 1;
int Switches[2] = {0, 0};

uint32_t TakeSerial() {
    // Serial 0 stands for no instance in SpriteAnime_Find, so the counter skips it when it wraps
    // after 0xFFFFFFFF.
    if (NextSerial == 0) NextSerial = 1;
    return NextSerial++;
}

// Time sums stay within 32 bits, however long a step or a page.
int32_t AddClamped(int32_t a, int64_t b) {
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{a} + b, INT32_MIN, INT32_MAX));
}

// Joins two operation words, low one first, into a float: 0x0000 and 0x3F80 give 1.0. Infinities
// and NaN become 0 so that they cannot spread into positions.
float Bits(uint16_t low, uint16_t high) {
    const uint32_t bits = static_cast<uint32_t>(low) | (static_cast<uint32_t>(high) << 16);
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return std::isfinite(value) ? value : 0.0f;
}

} // namespace

const std::vector<SpriteAnime*>& SpriteAnime_List() {
    return List();
}

// With no data and no operation start, Step returns at once and Draw shows nothing until Load and
// Play have succeeded.
SpriteAnime::SpriteAnime()
    : Data(nullptr), Flags(0), WorldPosition(0, 0, 0), ScreenPosition(0, 0, 0), MovePerPage(0, 0, 0),
      Elapsed(0), SegmentLength(0), SegmentTime(0), CurrentPage(-1), PageDuration(20), ListTime(0),
      MovingPages(0), MovedPages(0), ListActive(false), OperationStart(-1), ListCursor(-1),
      OperationCursor(-1), Bounds{}, Drawn(false), BlendMode(0), Scale(1, 1, 1), Colour(0xFFFFFFFF),
      Speed(1.0f), Filter(1), MeasureStep(0), ListPageCount(0), FirstPageShown(true), Serial(TakeSerial()) {
    List().push_back(this);
}

// The copy continues from the same point of the animation with the same hooks. It shares the data
// through a reference of its own, and a new serial keeps its handle distinct from the source's.
SpriteAnime::SpriteAnime(const SpriteAnime& other)
    : Data(other.Data), Flags(other.Flags), WorldPosition(other.WorldPosition),
      ScreenPosition(other.ScreenPosition), MovePerPage(other.MovePerPage), Elapsed(other.Elapsed),
      SegmentLength(other.SegmentLength), SegmentTime(other.SegmentTime), CurrentPage(other.CurrentPage),
      PageDuration(other.PageDuration), ListTime(other.ListTime), MovingPages(other.MovingPages),
      MovedPages(other.MovedPages), ListActive(other.ListActive), Name(other.Name),
      OperationStart(other.OperationStart), ListCursor(other.ListCursor),
      OperationCursor(other.OperationCursor), Bounds(other.Bounds), Drawn(other.Drawn),
      BlendMode(other.BlendMode), Scale(other.Scale), Colour(other.Colour), Speed(other.Speed),
      Filter(other.Filter), StepHook(other.StepHook), EndHook(other.EndHook), EventHook(other.EventHook),
      MeasureStep(other.MeasureStep), ListPageCount(other.ListPageCount),
      FirstPageShown(other.FirstPageShown), Serial(TakeSerial()) {
    if (Data) Data->AddRef();
    List().push_back(this);
}

SpriteAnime::~SpriteAnime() {
    if (Data) Data->Release();
    // Leaving the list is what makes SpriteAnime_Find fail for this handle, and so how Call
    // notices a deletion.
    std::erase(List(), this);
}

SpriteAnime* SpriteAnime::Clone() const {
    return new SpriteAnime(*this);
}

int SpriteAnime::Load(const char* name) {
    SpriteAnimeData* data = SpriteAnimeData::Find(name);
    if (!data && name) data = SpriteAnimeData::Load(File_MakePath(PATH_SPRITE, name), name);
    if (!data) return 0;
    // The old data is released only once new data is in hand, so a failed load changes nothing.
    // The pointer is kept as this instance's reference, which the destructor releases.
    if (Data) Data->Release();
    Data = data;
    Scale = D3DXVECTOR3(1, 1, 1);
    Colour = 0xFFFFFFFF;
    Filter = 1;
    return 1;
}

int SpriteAnime::Play(const char* name, int32_t flags, int32_t milliseconds) {
    const int32_t start = Data ? Data->FindAnime(name) : -1;
    if (start < 0) return 0;
    Name = name;
    OperationStart = OperationCursor = start;
    CurrentPage = -1;
    PageDuration = 20;
    MovePerPage = D3DXVECTOR3(0, 0, 0);
    // Replaces the flags entirely: without SPRITEANIME_RUNNING among them the step below does
    // nothing.
    Flags = flags;
    Speed = 1.0f;
    Elapsed = SegmentLength = SegmentTime = ListTime = MovingPages = MovedPages = 0;
    ListActive = false;
    ListPageCount = 0;
    FirstPageShown = true;
    // Even 0 milliseconds makes Step take in the first page list, so a page can be shown straight
    // away. A result of 0 can therefore also mean that a callback ended the step, perhaps deleting
    // the instance.
    return Step(milliseconds);
}

SpriteAnime::Flow SpriteAnime::Call(const SpriteAnimeHook& hook, int32_t value) {
    if (!hook.Function) return Flow::Go;
    // The handle is taken before the call because afterwards this may point to freed memory. Only
    // when the lookup succeeds may the caller touch a member again.
    const SpriteAnimeHandle self = Handle();
    const int32_t answer = hook.Function(this, value, hook.User);
    if (!SpriteAnime_Find(self)) return Flow::Deleted;
    return answer == 0 ? Flow::Stop : Flow::Go;
}

SpriteAnime::Flow SpriteAnime::FireEvent(uint16_t code) {
    const Flow flow = Call(EventHook, code);
    if (flow == Flow::Stop) {
        // An event callback that answers 0 asks for the instance to be deleted. Callers get
        // Deleted in both cases and must return without using the object.
        delete this;
        return Flow::Deleted;
    }
    return flow;
}

// KGX data moves the world position by the exact fraction. KGA data moves the screen position by
// whole pixels, truncated toward zero: a move of 10 over 4 pages is 2.5 each and shifts 2 pixels
// per page. The mirror flags reverse the direction of the latter only.
void SpriteAnime::MoveOneStep() {
    if (Data && Data->Kgx) {
        WorldPosition += MovePerPage;
        return;
    }
    ScreenPosition.x += (Flags & SPRITEANIME_MIRRORX ? -1.0f : 1.0f) * std::trunc(MovePerPage.x);
    ScreenPosition.y += (Flags & SPRITEANIME_MIRRORY ? -1.0f : 1.0f) * std::trunc(MovePerPage.y);
}

// Plays out what is left of the current page list at once: events fire,
// sounds are skipped, each page is shown and moves.
SpriteAnime::Flow SpriteAnime::RunRestOfList() {
    while (ListActive) {
        const uint16_t word = Data->Op(ListCursor);
        if (word == SAOP_EVENT) {
            const uint16_t code = Data->Op(ListCursor + 1);
            // The cursor moves past the event before it fires, since the callback may delete the
            // instance or start another animation on it.
            ListCursor += 2;
            if (const Flow flow = FireEvent(code); flow != Flow::Go) return flow;
        } else if (word == SAOP_SOUND) {
            ListCursor += 2;
        } else if (word < SAOP_FIRST_MARKER) {
            CurrentPage = word;
            ++ListCursor;
            if (MovedPages < MovingPages) {
                MoveOneStep();
                ++MovedPages;
            }
        } else {
            ListActive = false;
        }
    }
    return Flow::Go;
}

// Counts the pages ahead without playing them, as the segment length and the share of a move per
// page both depend on the total. Events and sounds take two words and no time: five pages of 20 ms
// with an event among them last 100 ms.
void SpriteAnime::TakePageList() {
    int32_t pages = 0;
    int32_t at = OperationCursor + 1;
    for (uint16_t word; (word = Data->Op(at)) != SAOP_LISTEND && word != SAOP_END;) {
        if (word == SAOP_EVENT || word == SAOP_SOUND) {
            at += 2;
        } else {
            ++pages;
            ++at;
        }
    }
    ListCursor = OperationCursor + 1;
    ListActive = true;
    FirstPageShown = false;
    ListPageCount = pages;
    SegmentLength =
        static_cast<int32_t>(std::clamp<int64_t>(int64_t{pages} * PageDuration, INT32_MIN, INT32_MAX));
    // A move left from an earlier segment carries on at the same shift per page, unless a move
    // operation after this list replaces it.
    MovingPages = (MovePerPage.x != 0 || MovePerPage.y != 0 || MovePerPage.z != 0) ? pages : 0;
    // The list terminator is stepped over, but the end marker is left in place for Segments to
    // find.
    OperationCursor = Data->Op(at) == SAOP_LISTEND ? at + 1 : at;
}

// The operand is three floats in six words for KGX and two signed words for KGA. It is the total
// for the preceding list: a move of 30 after five pages becomes 6 per page.
void SpriteAnime::TakeMove() {
    D3DXVECTOR3 move(0, 0, 0);
    const int32_t at = OperationCursor + 1;
    if (Data->Kgx) {
        move = D3DXVECTOR3(Bits(Data->Op(at), Data->Op(at + 1)), Bits(Data->Op(at + 2), Data->Op(at + 3)),
                           Bits(Data->Op(at + 4), Data->Op(at + 5)));
        OperationCursor = at + 6;
    } else {
        move = D3DXVECTOR3(static_cast<int16_t>(Data->Op(at)), static_cast<int16_t>(Data->Op(at + 1)), 0);
        OperationCursor = at + 2;
    }
    // A move with no page list before it has no pages to spread over: it stays still.
    const bool still = (move.x == 0 && move.y == 0 && move.z == 0) || ListPageCount <= 0;
    MovePerPage = still ? D3DXVECTOR3(0, 0, 0) : move / static_cast<float>(ListPageCount);
    MovingPages = still ? 0 : ListPageCount;
}

// The segment passes of a step: each finishes the current page list and
// takes the next speed, page list and move.
SpriteAnime::Flow SpriteAnime::Segments(int32_t milliseconds) {
    // A step of 0 forces one pass even if the current list has time left. Otherwise a pass needs
    // the segment time to exceed its length; an equal time waits for the next step.
    bool once = milliseconds == 0;
    bool restarted = false;
    int64_t sinceRestart = 0; // time the passes consumed since the last restart
    while (once || SegmentLength < SegmentTime) {
        once = false;
        if (const Flow flow = RunRestOfList(); flow != Flow::Go) return flow;
        // Makes up the shifts still owed, so the segment's whole move is done before the count
        // restarts.
        for (; MovedPages < MovingPages; ++MovedPages)
            MoveOneStep();
        MovedPages = 0;
        if (milliseconds != 0) {
            // The overshoot belongs to the next segment: a time of 130 in a segment of 100 leaves
            // 30 for both clocks.
            SegmentTime = AddClamped(SegmentTime, -int64_t{SegmentLength});
            ListTime = SegmentTime;
            sinceRestart += SegmentLength;
        }

        if (Data->Op(OperationCursor) == SAOP_END) {
            // A loop whose pass takes no time would run for ever within one step.
            if (restarted && sinceRestart <= 0) break;
            // Called before the clocks are reset, so the hook can still read the full Elapsed
            // time, as RecordEnd does. Its argument is the time left over after the end. An answer
            // of 0 leaves the step here, before any restart.
            if (const Flow flow = Call(EndHook, SegmentTime); flow != Flow::Go) return flow;
            OperationCursor = OperationStart;
            // A repeat starts with the leftover time already on its clocks, so loops do not drift
            // with the step size.
            Elapsed = ListTime = SegmentTime;
            PageDuration = 20;
            SegmentLength = 0;
            restarted = true;
            sinceRestart = 0;
            if (!(Flags & SPRITEANIME_LOOP)) {
                Flags &= ~SPRITEANIME_RUNNING;
                return Flow::Ended;
            }
        }
        // The order matters: the page duration must be known before TakePageList computes the
        // length, and the page count before TakeMove divides by it. Each is taken at most once per
        // pass, and a speed holds until the next one or a restart.
        if (Data->Op(OperationCursor) == SAOP_SPEED) {
            PageDuration = static_cast<int16_t>(Data->Op(OperationCursor + 1));
            OperationCursor += 2;
        }
        if (Data->Op(OperationCursor) == SAOP_PAGES) {
            TakePageList();
        } else {
            MovingPages = 0;
            ListActive = false;
            ListPageCount = 0;
        }
        if (Data->Op(OperationCursor) == SAOP_MOVE) TakeMove();
    }
    return Flow::Go;
}

int SpriteAnime::Step(int32_t milliseconds) {
    // Cleared before the early return, so an instance that is stopped is still drawn again each
    // frame.
    Drawn = false;
    if (!Data || OperationStart < 0 || !(Flags & SPRITEANIME_RUNNING)) return 1;
    // Time is scaled by Speed, so 20 ms at 1.5 counts as 30. The result is kept between 1 and 1e9:
    // a negative speed cannot run time backwards, and one too slow for a whole millisecond still
    // advances by 1.
    const int64_t scaled =
        static_cast<int64_t>(std::clamp(static_cast<double>(Speed) * milliseconds, 0.0, 1e9));
    const int32_t c = static_cast<int32_t>(std::max<int64_t>(scaled, 1));
    Elapsed = AddClamped(Elapsed, c);
    SegmentTime = AddClamped(SegmentTime, c);
    ListTime = AddClamped(ListTime, c);

    switch (Segments(milliseconds)) {
    case Flow::Deleted:
    case Flow::Stop:
        // The instance may be gone, so nothing after this point may run. A result of 0 warns the
        // caller of the same.
        return 0;
    case Flow::Ended:
        return 1;
    case Flow::Go:
        break;
    }

    // The hook gets the scaled time, not the caller's. It runs after the segments are settled but
    // before pages advance, and is skipped in the step that ends the animation.
    if (Call(StepHook, c) != Flow::Go) return 0;

    // Pages whose time has come; the first page of a new list at once.
    while (ListActive && (!FirstPageShown || ListTime > PageDuration)) {
        // Events and sounds written ahead of a page wait until that page is due, then run in file
        // order.
        uint16_t word = Data->Op(ListCursor);
        while (word == SAOP_EVENT || word == SAOP_SOUND) {
            const uint16_t value = Data->Op(ListCursor + 1);
            ListCursor += 2;
            if (word == SAOP_EVENT) {
                if (FireEvent(value) != Flow::Go) return 0;
            } else if (Data && value < Data->Sounds.size()) {
                DSSound* sound = Data->Sounds[value];
                // DirectSound volumes run from -10000 for silence to 0 for full, so a SoundVolume
                // of 0 is silent and 10000 is full.
                sound->SetVolume(SoundVolume - 10000);
                sound->Play(0);
            }
            word = Data->Op(ListCursor);
        }
        if (word >= SAOP_FIRST_MARKER) {
            ListActive = false;
            break;
        }
        // The first page of a list costs no time; each later one uses up a duration. With 45 ms on
        // the clock and pages of 20, the first shows at once and two more follow, leaving 5.
        if (FirstPageShown) ListTime = AddClamped(ListTime, -int64_t{PageDuration});
        FirstPageShown = true;
        CurrentPage = word;
        ++ListCursor;
        if (MovedPages < MovingPages) {
            MoveOneStep();
            ++MovedPages;
        }
        // Looking one word ahead closes the list along with its last page. An event after that
        // page keeps the list open until another duration has passed or RunRestOfList plays it.
        if (Data->Op(ListCursor) == SAOP_LISTEND) {
            ListActive = false;
            break;
        }
    }
    return 1;
}

void SpriteAnime::Draw() {
    // Starts inside out so that the minimum and maximum below can widen it piece by piece.
    Bounds = RECT{9999, 9999, 0, 0};
    if (Data && CurrentPage >= 0 && static_cast<std::size_t>(CurrentPage) < Data->PagePieces.size()) {
        for (int32_t index : Data->PagePieces[static_cast<std::size_t>(CurrentPage)]) {
            const SpriteAnimePiece& piece = Data->Pieces[static_cast<std::size_t>(index)];
            D3DTexture* texture = Data->Textures[static_cast<std::size_t>(piece.Image)];
            int32_t mode = Data->BlendModes[static_cast<std::size_t>(piece.Image)];
            // A mode of 2 or 3 on the image wins; otherwise the instance's own mode decides, with
            // alpha blending for other values.
            if (mode != 2 && mode != 3) mode = BlendMode;
            if (mode == 2)
                Sprite_SetBlend(D3DBLEND_ONE, D3DBLEND_ONE);
            else if (mode == 3)
                Sprite_SetBlend(D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR);
            else
                Sprite_SetBlend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);

            const float width = static_cast<float>(piece.Source.right - piece.Source.left);
            const float height = static_cast<float>(piece.Source.bottom - piece.Source.top);
            // Offset and size both scale about the screen position: offset 10, width 20, scale 2
            // and position 100 span 120 to 160.
            const FRect dest(static_cast<float>(piece.OffsetX) * Scale.x + ScreenPosition.x,
                             static_cast<float>(piece.OffsetY) * Scale.y + ScreenPosition.y,
                             (static_cast<float>(piece.OffsetX) + width) * Scale.x + ScreenPosition.x,
                             (static_cast<float>(piece.OffsetY) + height) * Scale.y + ScreenPosition.y);
            FRect src(piece.Source);
            // Swapping source edges flips each piece within its own rectangle; the layout of the
            // pieces stays as it was.
            if (Flags & SPRITEANIME_MIRRORX) std::swap(src.left, src.right);
            if (Flags & SPRITEANIME_MIRRORY) std::swap(src.top, src.bottom);
            if (Filter) Sprite_SetFilter(static_cast<D3DTEXTUREFILTERTYPE>(Filter));
            texture->DrawRect(&dest, &src, Colour);

            const auto clampInt = [](float v) { return static_cast<LONG>(std::clamp(v, -1e9f, 1e9f)); };
            // A negative scale puts left beyond right, hence the inner minimum and maximum. The
            // clamp keeps the conversion to LONG in range.
            Bounds.left = std::min(Bounds.left, clampInt(std::min(dest.left, dest.right)));
            Bounds.top = std::min(Bounds.top, clampInt(std::min(dest.top, dest.bottom)));
            Bounds.right = std::max(Bounds.right, clampInt(std::max(dest.left, dest.right)));
            Bounds.bottom = std::max(Bounds.bottom, clampInt(std::max(dest.top, dest.bottom)));
        }
    }
    // Set even when no piece was drawn, so SpriteAnime_DrawPending passes this instance over until
    // its next step.
    Drawn = true;
}

void SpriteAnime::SetVisible(bool on) {
    Flags = on ? (Flags | SPRITEANIME_VISIBLE) : (Flags & ~SPRITEANIME_VISIBLE);
}

void SpriteAnime::SetRunning(bool on) {
    Flags = on ? (Flags | SPRITEANIME_RUNNING) : (Flags & ~SPRITEANIME_RUNNING);
}

void SpriteAnime::SetPosition(int x, int y) {
    ScreenPosition = D3DXVECTOR3(static_cast<float>(x), static_cast<float>(y), 0);
}

void SpriteAnime::SetPositionZ(float x, float y, float z) {
    ScreenPosition = D3DXVECTOR3(x, y, z);
}

void SpriteAnime::GetPosition(int* x, int* y) const {
    // Converting a float beyond the range of int is undefined, so it is clamped first.
    if (x) *x = static_cast<int>(std::clamp(ScreenPosition.x, -2e9f, 2e9f));
    if (y) *y = static_cast<int>(std::clamp(ScreenPosition.y, -2e9f, 2e9f));
}

void SpriteAnime::SetScale(float x, float y) {
    Scale.x = x;
    Scale.y = y;
}

RECT SpriteAnime::GetBounds() const {
    // Without data the right and bottom lie before the left and top, which marks the rectangle as
    // empty.
    return Data ? Bounds : RECT{0, 0, -1, -1};
}

int SpriteAnime::GetPointCount(int32_t page) const {
    if (page < 0) page = CurrentPage;
    if (!Data || !Data->HasPoints || page < 0 || static_cast<std::size_t>(page) >= Data->Points.size())
        return 0;
    return static_cast<int>(Data->Points[static_cast<std::size_t>(page)].size());
}

int SpriteAnime::GetPoint(int* x, int* y, int32_t index, int32_t page) const {
    // Resolved here as well because the page indexes the lists below. GetPointCount answers 0 for
    // missing data or a bad page, so the index test covers those cases too.
    if (page < 0) page = CurrentPage;
    if (index < 0 || index >= GetPointCount(page)) return 0;
    const KgaPoint& p = Data->Points[static_cast<std::size_t>(page)][static_cast<std::size_t>(index)];
    if (x) *x = p.x;
    if (y) *y = p.y;
    return 1;
}

// ---- The instance list ----

SpriteAnime* SpriteAnime_Create(const char* name) {
    SpriteAnime* anime = new SpriteAnime();
    if (!anime->Load(name)) {
        // The constructor has already listed the instance, so a failed load must delete it or it
        // would be stepped with the rest.
        delete anime;
        return nullptr;
    }
    return anime;
}

SpriteAnime* SpriteAnime_Delete(SpriteAnime* anime) {
    delete anime;
    return nullptr;
}

SpriteAnime* SpriteAnime_Find(SpriteAnimeHandle handle) {
    if (handle.Serial == 0) return nullptr;
    for (SpriteAnime* anime : List())
        if (anime->Handle() == handle) return anime;
    return nullptr;
}

void SpriteAnime_UpdateAll(int32_t milliseconds) {
    // With no time passing, instances are only marked undrawn, so a paused scene still appears in
    // the next drawing pass.
    if (milliseconds <= 0) {
        for (SpriteAnime* anime : List())
            anime->Drawn = false;
        return;
    }
    // Instances made during the pass wait for the next one; deleted ones are skipped.
    std::vector<SpriteAnimeHandle> pass;
    pass.reserve(List().size());
    for (SpriteAnime* anime : List())
        pass.push_back(anime->Handle());
    for (SpriteAnimeHandle handle : pass)
        if (SpriteAnime* anime = SpriteAnime_Find(handle)) anime->Step(milliseconds);
}

void SpriteAnime_DrawPending() {
    // Draw calls no hooks, so the list can be walked directly here, without the handles an update
    // needs.
    for (SpriteAnime* anime : List())
        if (anime->Data && anime->IsVisible() && !anime->Drawn) anime->Draw();
}

namespace {

// Stores the end time through the address passed as user data. Clearing MeasureStep stops the
// measuring loop, and answering 0 makes Step return before the animation can restart.
int32_t RecordEnd(SpriteAnime* anime, int32_t, uintptr_t user) {
    *reinterpret_cast<int32_t*>(user) = anime->Elapsed;
    anime->MeasureStep = 0;
    return 0;
}

} // namespace

// Measures by playing a clone to its end, which leaves the given instance as it was. Five pages of
// 20 ms measured with step 1 end at 101, since the opening step of 0 counts as 1, and give 100. A
// step of 10 also ends at 101 but gives 91, so small steps are more exact.
int32_t SpriteAnime_GetDuration(SpriteAnime* anime, const char* name, int32_t step) {
    if (!anime || !anime->Data || anime->Data->FindAnime(name) < 0) return 0;
    step = std::max(step, 1);
    SpriteAnime* clone = anime->Clone();
    int32_t end = 0;
    // The clone inherits the hooks, and a trial run must not trigger the owner's callbacks.
    clone->SetStepCallback(nullptr, 0);
    clone->SetEventCallback(nullptr, 0);
    clone->SetEndCallback(RecordEnd, reinterpret_cast<uintptr_t>(&end));
    clone->MeasureStep = step;
    const int savedVolume = SoundVolume;
    // The volume is shared by the whole program, so it is silenced for the run and put back
    // afterwards.
    SoundVolume = 0;
    if (clone->Play(name, SPRITEANIME_PLAY, 0))
        while (clone->MeasureStep > 0 && clone->Step(step)) {
        }
    SoundVolume = savedVolume;
    delete clone;
    // An animation that ends within its first step lasts no time.
    return std::max(end - step, 0);
}

int SpriteAnime_Count() {
    return static_cast<int>(List().size());
}

void SpriteAnime_DeleteAll() {
    // Each destructor removes its own entry, which is what brings the loop to an end.
    while (!List().empty())
        delete List().back();
}

// Has the form of a hook: set as one, it deletes the instance, and Call then finds the handle gone
// and reports Deleted.
int32_t SpriteAnime_DeleteSelf(SpriteAnime* anime, int32_t, uintptr_t) {
    delete anime;
    return 0;
}

int SpriteAnime_SetSwitch(int which, int value) {
    // An unknown switch answers 0, which looks the same as a switch whose old value was 0.
    if (which < 0 || which > 1) return 0;
    const int old = Switches[which];
    Switches[which] = value;
    return old;
}

int SpriteAnime_GetSwitch(int which) {
    return which < 0 || which > 1 ? 0 : Switches[which];
}
