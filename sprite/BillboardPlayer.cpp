/*
 * Plays one animation label for a billboard and keeps the tracks of textures shown with it. Time
 * enters through Advance, Seek or SetAnime and reaches Step, which finds the frame for Clock.
 * ApplyFrame shows that frame's page, raises its events and queues moves and rotations, which
 * StepCommands applies to the owner bit by bit; EndOfFrames stops the label or starts it over.
 * Calls to the owner can delete the billboard, so the internal methods pass Gone up and touch no
 * member after it. Outside fast forward a page change uses up a permit, which a new frame counter
 * renews.
 */
#include "sprite/BillboardPlayer.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Constants.h"
#include "engine/core/Log.h"
#include "platform/win32/mbstring.h"
#include "sprite/Billboard.h"
#include "sprite/BillboardCore.h"
#include "sprite/BillboardShare.h"
#include "sprite/BillboardTexture.h"

namespace {

// Whether the billboard behind a handle survived a call out of the player.
// Only a change of the core's lists can have deleted it.
class Watch {
  public:
    // Make it before the call out: it copies the core and the handle, so Gone can ask without
    // touching a billboard that may be deleted.
    explicit Watch(Billboard* billboard)
        : core(billboard->GetCore()), handle(billboard->GetHandle()), changes(core->GetChangeCounter()) {}
    bool Gone() const { return core->GetChangeCounter() != changes && !core->IsAlive(handle); }

  private:
    // Has to stay declared before changes: members are initialised in declaration order, and
    // changes is read through core.
    BillboardCore* core;
    BillboardHandle handle;
    uint32_t changes;
};

bool Has(uint8_t state, uint8_t bit) {
    return (state & bit) != 0;
}

} // namespace

// ---- BillboardTrack ---------------------------------------------------------

BillboardTrack::BillboardTrack(BillboardShare* share) : Share(share) {
    Share->AddRef();
    Textures.reserve(Share->Images.size());
    // One slot per image, empty ones included, so that an image index of the share is also the
    // slot's index.
    for (const ShareImage& image : Share->Images) {
        if (image.Texture) image.Texture->AddRef();
        Textures.push_back(image.Texture);
    }
}

// Built from the share alone, so a copy starts with the share's own images and not with the other
// track's replacements.
BillboardTrack::BillboardTrack(const BillboardTrack& other) : BillboardTrack(other.Share) {}

BillboardTrack::~BillboardTrack() {
    for (BillboardTexture* texture : Textures)
        if (texture) texture->Release();
    Share->Release();
}

BillboardTexture* BillboardTrack::GetTexture(int32_t image) const {
    if (image < 0 || image >= GetImageCount()) return nullptr;
    return Textures[static_cast<std::size_t>(image)];
}

// Returns 1 if the slot already holds the named file, now holds it, or was emptied on request
// (file null). Returns 0 for a bad index or a texture that can't be had; in the latter case the
// slot stays empty, as the old texture has already been released.
int BillboardTrack::Replace(int32_t image, const char* file) {
    if (image < 0 || image >= GetImageCount()) return 0;
    BillboardTexture*& slot = Textures[static_cast<std::size_t>(image)];
    if (slot && file && Plat_MbsICmp(slot->GetKey().Name.c_str(), file) == 0) return 1;
    if (slot) {
        slot->Release();
        slot = nullptr;
    }
    if (!file) return 1;
    // The share's load options with the new name.
    BillboardTextureKey options;
    options.Format = D3DFMT_UNKNOWN;
    if (const BillboardTexture* own = Share->GetImageTexture(image)) options = own->GetKey();
    // Stored without AddRef and released later like the other textures: the slot takes over the
    // reference that comes from Acquire.
    slot = BillboardTextureManager::Instance().Acquire(file, options.Flags, options.Usage, options.Format,
                                                       options.Pool, options.Filter);
    return slot ? 1 : 0;
}

int BillboardTrack::Restore(int32_t image) {
    if (image < 0 || image >= GetImageCount()) return 0;
    BillboardTexture*& slot = Textures[static_cast<std::size_t>(image)];
    BillboardTexture* own = Share->GetImageTexture(image);
    // Referenced before the slot is released, since both may be the same texture. A share without
    // a texture for this image leaves the slot empty.
    if (own) own->AddRef();
    if (slot) slot->Release();
    slot = own;
    return 1;
}

void BillboardTrack::RestoreAll() {
    for (int32_t i = 0; i < GetImageCount(); ++i)
        Restore(i);
}

// ---- Commands ---------------------------------------------------------------

BillboardCommand::BillboardCommand(Billboard* billboard, const D3DXVECTOR3& startValue,
                                   const D3DXVECTOR3& change, double start, double end)
    : Owner(billboard), Start(start),
      End(end), StartValue{startValue.x, startValue.y, startValue.z}, Change{change.x, change.y, change.z} {}

void BillboardCommand::Begin(double clock) {
    NotBegun = false;
    Running = true;
    // A NaN Start belongs to a command without a start time of its own: it starts at the clock of
    // its first step, from where the owner stands then.
    if (std::isnan(Start)) {
        Start = clock;
        const D3DXVECTOR3 now = ReadCurrent();
        StartValue[0] = now.x;
        StartValue[1] = now.y;
        StartValue[2] = now.z;
    }
    // Negative when a waiting command's turn comes after its End. With Start 500 and End 400 the
    // span is -100, and Finish gets (400 - 500) / -100 = 1, the whole change.
    Duration = End - Start;
    LastApplied = Start;
}

bool BillboardCommand::StepTo(double seconds, double clock, double length) {
    if (seconds <= 0) return false;
    if (NotBegun) Begin(clock);
    if (clock < Start) return false;
    if (clock < End && clock < length) {
        // Duration is above 0 here, since Start <= clock < End.
        ApplyFraction((clock - LastApplied) / Duration);
        LastApplied = clock;
        return false;
    }
    Finish(clock);
    return true;
}

void BillboardCommand::Finish(double clock) {
    // A command finished before its first step has no Duration or LastApplied yet, and the
    // fraction needs both.
    if (NotBegun) Begin(clock);
    // A command without a span gives its whole change at once.
    ApplyFraction(Duration != 0 ? (End - LastApplied) / Duration : (LastApplied == End ? 0.0 : 1.0));
    LastApplied = End;
    Running = false;
}

// Mirroring turns 2D moves only. While Applying is set the signs stay as they are, so the move's
// own change of position can't alter them halfway.
void BillboardMoveCommand::RefreshMirror() {
    if (Applying || Owner->Is3D()) return;
    const uint16_t flags = Owner->GetFlags();
    Mirror[0] = (flags & BILLBOARD_MIRROR_X) ? -1.0f : 1.0f;
    Mirror[1] = (flags & BILLBOARD_MIRROR_Y) ? -1.0f : 1.0f;
    Mirror[2] = 1.0f;
}

// Adds to the owner's present position instead of setting a computed one, so changes made by
// others between steps are kept. A change of 100 at fraction 0.25 and scale 2 moves by 50, or by
// -50 under an X mirror in 2D. In 3D the step is turned as a direction, without the matrix's
// translation.
void BillboardMoveCommand::ApplyFraction(double fraction) {
    Applying = true;
    const double scale = fraction * Owner->GetScale();
    D3DXVECTOR3 delta(static_cast<float>(Change[0] * scale), static_cast<float>(Change[1] * scale),
                      static_cast<float>(Change[2] * scale));
    if (Owner->Is3D()) {
        D3DXVECTOR3 turned;
        D3DXVec3TransformNormal(&turned, &delta, &Owner->GetDirectionMatrix());
        Owner->SetWorldPosition(Owner->GetPosition() + turned);
    } else {
        delta.x *= Mirror[0];
        delta.y *= Mirror[1];
        delta.z *= Mirror[2];
        Owner->SetRenderPosition(Owner->GetPosition() + delta);
    }
    Applying = false;
}

D3DXVECTOR3 BillboardMoveCommand::ReadCurrent() const {
    return Owner->GetPosition();
}

// Adds to the present rotation as a move adds to the position, but neither scale nor mirroring
// enters.
void BillboardRotateCommand::ApplyFraction(double fraction) {
    Applying = true;
    const D3DXVECTOR3& now = Owner->GetRotation();
    Owner->SetRotation(static_cast<float>(now.x + Change[0] * fraction),
                       static_cast<float>(now.y + Change[1] * fraction),
                       static_cast<float>(now.z + Change[2] * fraction));
    Applying = false;
}

D3DXVECTOR3 BillboardRotateCommand::ReadCurrent() const {
    return Owner->GetRotation();
}

// ---- BillboardPlayer: life and tracks ---------------------------------------

BillboardPlayer::BillboardPlayer(BillboardCore* core, BillboardShare* share, uint32_t lastStep)
    : Core(core), Share(share), LastStep(lastStep) {
    // The player keeps its own reference beside the track's. Track 0 belongs to the player's own
    // share: FindTrack returns it for null, and RemoveTrack passes over it.
    Share->AddRef();
    Tracks.push_back(std::make_unique<BillboardTrack>(Share));
}

BillboardPlayer::BillboardPlayer(const BillboardPlayer& source, uint32_t lastStep)
    : BillboardPlayer(source.Core, source.Share, lastStep) {
    // Starts at 1 because the delegated constructor made track 0. The source's label, clock and
    // commands are not taken over.
    for (std::size_t i = 1; i < source.Tracks.size(); ++i) {
        Tracks.push_back(std::make_unique<BillboardTrack>(*source.Tracks[i]));
        Tracks.back()->GetShare()->ParseCloth();
    }
}

BillboardPlayer::~BillboardPlayer() {
    ClearCommands();
    Tracks.clear();
    Share->Release();
}

BillboardTrack* BillboardPlayer::FindTrack(const BillboardShare* share) const {
    if (!share) return Tracks.empty() ? nullptr : Tracks.front().get();
    for (const auto& track : Tracks)
        if (track->GetShare() == share) return track.get();
    return nullptr;
}

bool BillboardPlayer::AddTrack(BillboardShare* share) {
    // A share has at most one track, so FindTrack can stop at the first match.
    if (!share || FindTrack(share)) return false;
    Tracks.push_back(std::make_unique<BillboardTrack>(share));
    return true;
}

bool BillboardPlayer::RemoveTrack(const BillboardShare* share) {
    for (std::size_t i = 1; i < Tracks.size(); ++i)
        if (Tracks[i]->GetShare() == share) {
            Tracks.erase(Tracks.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
    return false;
}

// Drops added tracks and replaced images alike. The player's own reference keeps the share alive
// between the two lines.
void BillboardPlayer::ResetTracks() {
    Tracks.clear();
    Tracks.push_back(std::make_unique<BillboardTrack>(Share));
}

int BillboardPlayer::ReplaceImage(int32_t image, const char* file, const BillboardShare* share) {
    BillboardTrack* track = FindTrack(share);
    return track ? track->Replace(image, file) : 0;
}

int BillboardPlayer::ReplaceImageAll(int32_t image, const char* file) {
    int any = 0;
    // The |= below has no short cut, so a success in one track does not keep the next from being
    // tried.
    for (const auto& track : Tracks)
        any |= track->Replace(image, file);
    return any;
}

int BillboardPlayer::ReplaceImageByName(const char* imageName, const char* file,
                                        const BillboardShare* share) {
    BillboardTrack* track = FindTrack(share);
    return track ? track->Replace(track->GetShare()->FindImage(imageName), file) : 0;
}

int BillboardPlayer::ReplaceImageByNameAll(const char* imageName, const char* file) {
    int any = 0;
    // The name is looked up for each track, as it can have a different index in another share.
    for (const auto& track : Tracks)
        any |= track->Replace(track->GetShare()->FindImage(imageName), file);
    return any;
}

int BillboardPlayer::RestoreImage(int32_t image, const BillboardShare* share) {
    BillboardTrack* track = FindTrack(share);
    return track ? track->Restore(image) : 0;
}

int BillboardPlayer::RestoreImageAll(int32_t image) {
    int any = 0;
    for (const auto& track : Tracks)
        any |= track->Restore(image);
    return any;
}

int BillboardPlayer::RestoreImageByName(const char* imageName, const BillboardShare* share) {
    BillboardTrack* track = FindTrack(share);
    return track ? track->Restore(track->GetShare()->FindImage(imageName)) : 0;
}

int BillboardPlayer::RestoreImageByNameAll(const char* imageName) {
    int any = 0;
    for (const auto& track : Tracks)
        any |= track->Restore(track->GetShare()->FindImage(imageName));
    return any;
}

int BillboardPlayer::RestoreImages(const BillboardShare* share) {
    BillboardTrack* track = FindTrack(share);
    if (!track) return 0;
    track->RestoreAll();
    return 1;
}

int BillboardPlayer::RestoreImagesAll() {
    for (const auto& track : Tracks)
        track->RestoreAll();
    return Tracks.empty() ? 0 : 1;
}

// The running move stores its mirror signs, so they are taken anew here and a flip in the middle
// of a move turns the rest of it.
void BillboardPlayer::OnFlagsChanged(uint16_t changed) {
    if ((changed & (BILLBOARD_MIRROR_X | BILLBOARD_MIRROR_Y)) && Moves.Running) Moves.Running->RefreshMirror();
}

// ---- BillboardPlayer: queries -----------------------------------------------

int32_t BillboardPlayer::GetStoreAnimeCount() const {
    if (!Owner) {
        Log_Printf("Billboard::GetStoreAnimeCount(): error. no initialize");
        return 0;
    }
    return Share->GetAnimeCount();
}

const char* BillboardPlayer::GetStoreAnime(int32_t n) const {
    if (!Owner) {
        Log_Printf("Billboard::GetStoreAnime(): error. no initialize");
        return nullptr;
    }
    return Share->GetAnimeName(n);
}

int BillboardPlayer::IsExistAnime(const char* label) const {
    if (!Owner) {
        Log_Printf("Billboard::IsExistAnime(): error. no initialize");
        return 0;
    }
    return Share->FindAnime(label) ? 1 : 0;
}

const AnimeEventTable* BillboardPlayer::GetEventTable() const {
    return Label ? &Label->Anime.GetEventTable() : nullptr;
}

int32_t BillboardPlayer::Flavour() const {
    return Share->Is3D ? ANIME_FLAVOUR_KGX : ANIME_FLAVOUR_KGA;
}

std::string BillboardPlayer::MessageLabel() const {
    return "Billboard::SetAnime(" + (Owner ? Owner->GetName() : std::string()) + "): error.";
}

// Compiles the label at first use into the share's record, so players of the same share use one
// result. Null means no label is set; a label can still give an empty list, which has to be tested
// separately.
const std::vector<AnimeFrame>* BillboardPlayer::Frames() const {
    if (!Label) return nullptr;
    if (!Label->Anime.IsCompiled()) Label->Anime.Parse(Flavour(), MessageLabel().c_str());
    return &Label->Anime.GetFrames();
}

// ---- BillboardPlayer: playing -----------------------------------------------

int BillboardPlayer::SetAnime(const char* label, int32_t flags, double seconds) {
    if (!Owner) {
        Log_Printf("Billboard::SetAnime(): error. no initialize");
        return 0;
    }
    if (!label) {
        Log_Printf("%s no label", MessageLabel().c_str());
        return 0;
    }
    ShareAnime* record = Share->FindAnime(label);
    if (!record) {
        Log_Printf("%s unknown label (%s)", MessageLabel().c_str(), label);
        return 0;
    }
    // Asking again for the label already playing, at the same clock and without a change of flags,
    // must not restart it or raise its events again.
    if (seconds == Clock && (flags == -1 || flags == Owner->GetFlags()) && Label &&
        Plat_MbsICmp(Label->Label.c_str(), label) == 0)
        return 1;

    Label = record;
    ShownTime = 0;
    Clock = 0;
    Length = 0;
    FrameIndex = -1;
    ClearCommands();
    // Called for its side effect: the label is compiled before its duration is read.
    Frames();
    Length = Label->Anime.GetDuration();
    if (flags != -1) Owner->SetFlags(flags);

    // A new label shows its first page at once, even after a page change in
    // this frame.
    Owner->SetStateBits(BILLBOARD_PAGE_PERMIT, true);
    const Watch watch(Owner);
    double lag = 0;
    // A step of 0 enters the first frame without the owner's step calls and without moving any
    // command.
    if (AdvanceInternal(0, Core->GetFrameCounter(), true, &lag) == Gone || watch.Gone()) return 0;
    if (seconds > 0 && SeekInternal(seconds, true) == Gone) return 0;
    return 1;
}

int BillboardPlayer::Advance(double seconds, uint32_t frameCounter, bool stepAllowed, double* lag) {
    const int result = AdvanceInternal(seconds, frameCounter, stepAllowed, lag);
    // Gone is a signal between the internal methods; outside callers get 0 for it.
    return result == Gone ? 0 : result;
}

int BillboardPlayer::AdvanceInternal(double seconds, uint32_t frameCounter, bool stepAllowed, double* lag) {
    if (!Owner) return 0;
    // One permit per frame counter: after a page change, a second call in the same frame finds it
    // used up and the next page waits.
    if (frameCounter != PermitFrame) {
        Owner->SetStateBits(BILLBOARD_PAGE_PERMIT, true);
        PermitFrame = frameCounter;
    }
    const std::vector<AnimeFrame>* frames = Frames();
    if (!frames || frames->empty()) return 0;

    Billboard* owner = Owner;
    if (stepAllowed) {
        if (seconds > 0 && !Has(owner->GetState(), BILLBOARD_QUIET)) {
            const Watch watch(owner);
            const int go = owner->CallStep(seconds);
            if (watch.Gone()) return Gone;
            // A 0 from CallStep holds the animation for this call, as the clock has not moved yet.
            if (!go) return 1;
        }
        const int stepped = Step(seconds);
        // On a 0 the commands and OnStep are left out, but Clock has already taken the seconds, so
        // the time is not lost.
        if (stepped != 1) return stepped;
        // The lag is how far the clock runs ahead of what is shown. The caller's value can only
        // grow, so one variable can gather the largest over several calls.
        if ((owner->GetFlags() & BILLBOARD_REPORT_LAG) && lag) *lag = std::max(*lag, Clock - ShownTime);
        StepCommands(seconds);
    }
    if (seconds != 0) owner->OnStep(seconds, stepAllowed);
    return 1;
}

int BillboardPlayer::Seek(double seconds, bool quiet) {
    const int result = SeekInternal(seconds, quiet);
    return result == Gone ? 0 : result;
}

int BillboardPlayer::Restart() {
    const int result = RestartInternal();
    return result == Gone ? 0 : result;
}

int BillboardPlayer::RestartInternal() {
    ShownTime = 0;
    Clock = 0;
    FrameIndex = -1;
    ClearCommands();
    if (Owner) Owner->SetStateBits(BILLBOARD_PAGE_PERMIT, true);
    return Step(0);
}

int BillboardPlayer::SeekInternal(double seconds, bool quiet) {
    const std::vector<AnimeFrame>* frames = Frames();
    if (!Owner || !frames || frames->empty()) return 1;
    if (seconds <= 0 || Length <= 0) return RestartInternal();
    ShownTime = 0;
    Clock = 0;
    FrameIndex = -1;
    Billboard* owner = Owner;
    // Under fast forward Step applies the frames passed on the way, so their moves count. The
    // state bits hold back sounds and, when quiet, also letters and the end calls.
    owner->PushFastForward();
    owner->SetStateBits(BILLBOARD_SILENT | BILLBOARD_PAGE_PERMIT, true);
    if (quiet) owner->SetStateBits(BILLBOARD_QUIET, true);
    // A counter and not a flag, since a looping label can seek again from within Step.
    ++SeekDepth;
    const int result = Step(seconds);
    // Returns without restoring the depth or the owner's bits, because neither object may be
    // touched any more.
    if (result == Gone) return Gone;
    --SeekDepth;
    owner->SetStateBits(BILLBOARD_QUIET | BILLBOARD_SILENT, false);
    owner->PopFastForward();
    return result;
}

// Returns 1 when the step is done, 0 when a page change has to wait or the end callback says stop,
// and Gone when the billboard was deleted.
int BillboardPlayer::Step(double seconds) {
    ShownTime += seconds;
    Clock += seconds;
    const std::vector<AnimeFrame>* compiled = Frames();
    if (!compiled) return 1;
    const std::vector<AnimeFrame>& frames = *compiled;
    if (FrameIndex >= 0 && static_cast<std::size_t>(FrameIndex) < frames.size()) {
        const AnimeFrame& applied = frames[static_cast<std::size_t>(FrameIndex)];
        // Both ends count as inside, so at exactly the end the old frame still holds, and its
        // events are not raised again.
        if (applied.start <= Clock && Clock <= applied.end) return 1;
    }
    if (frames.empty()) {
        FrameIndex = -1;
        return 1;
    }

    Billboard* owner = Owner;
    for (std::size_t i = static_cast<std::size_t>(FrameIndex + 1); i < frames.size(); ++i) {
        const AnimeFrame& frame = frames[i];
        const bool fastForward = (owner->GetFlags() & BILLBOARD_FAST_FORWARD) != 0;
        // Frames passed under fast forward ask for no permit, so many pages can go by in one call.
        if (Clock > frame.end && fastForward) {
            ShownTime = Clock;
            if (ApplyFrame(frames, i, seconds) == Gone) return Gone;
            continue;
        }
        const int32_t shownPage =
            FrameIndex >= 0 ? frames[static_cast<std::size_t>(FrameIndex)].page : PageIndex;
        if (frame.page != shownPage) {
            // FrameIndex is unchanged, so the next call that has a permit tries this same frame
            // again.
            if (!Has(owner->GetState(), BILLBOARD_PAGE_PERMIT)) return 0;
            owner->SetStateBits(BILLBOARD_PAGE_PERMIT, false);
        }
        // Without fast forward a late clock still enters frames one at a time. If the clock goes
        // from 50 to 250 and the next frame runs from 100 to 200, that frame is shown, ShownTime
        // becomes 100 and the lag is 150.
        if (Clock > frame.end) ShownTime = frame.start;
        // The frame the clock is in: later frames wait for their time.
        return ApplyFrame(frames, i, seconds);
    }
    return EndOfFrames(frames);
}

int BillboardPlayer::EndOfFrames(const std::vector<AnimeFrame>& frames) {
    Billboard* owner = Owner;
    // Leaving the last page counts as a page change and waits for a permit like one.
    if (!Has(owner->GetState(), BILLBOARD_PAGE_PERMIT)) return 0;
    owner->SetStateBits(BILLBOARD_PAGE_PERMIT, false);
    // Moves and rotations still running end where the label ends.
    FinishCommands();
    // Comes before the end calls, so that a label started by them keeps the commands it queues.
    ClearCommands();

    const AnimeFrame& last = frames.back();
    if (!(owner->GetFlags() & BILLBOARD_LOOP)) {
        const double overflow = std::max(0.0, Clock - last.end);
        ShownTime = last.end;
        Clock = last.end;
        owner->SetPlayingRaw(false);
        // The last page stays on show; its commands ran when it was entered.
        FrameIndex = static_cast<int32_t>(frames.size() - 1);
        ShowPage(last);
        if (Has(owner->GetState(), BILLBOARD_QUIET)) return 1;

        const ShareAnime* label = Label;
        const double shown = ShownTime;
        const Watch watch(owner);
        owner->OnAnimeEnd(overflow);
        if (watch.Gone()) return Gone;
        // The handler may have set the owner playing again. If label and time are untouched, the
        // label plays once more from its start and CallEnd is skipped.
        const bool rearmed = owner->IsPlayingRaw() && Label == label && ShownTime == shown;
        if (!rearmed) {
            const int go = owner->CallEnd(overflow);
            if (watch.Gone()) return Gone;
            if (!go) return 0;
            // CallEnd can ask for another round in the same way. If it left the owner stopped,
            // chose another label or moved the time, that state stands.
            if (!owner->IsPlayingRaw() || Label != label || ShownTime != shown) return 1;
        }
    }
    // A loop carries the excess over: with an end of 300, a seek to 750 goes on to 450 and then to
    // 150. Without an excess the label restarts at 0.
    if (ShownTime > last.end) return SeekInternal(ShownTime - last.end, false);
    return RestartInternal();
}

// A frame whose page the share does not have shows nothing, but still gets a duration, 200.
void BillboardPlayer::ShowPage(const AnimeFrame& frame) {
    Page = Share->GetPage(frame.page);
    if (Page) {
        PageIndex = frame.page;
        PageDuration = frame.duration;
    } else {
        PageIndex = -1;
        PageDuration = 200;
    }
}

int BillboardPlayer::ApplyFrame(const std::vector<AnimeFrame>& frames, std::size_t index, double seconds) {
    const AnimeFrame& frame = frames[index];
    // Set before the events, so that a callback already finds the entered frame.
    FrameIndex = static_cast<int32_t>(index);
    ShowPage(frame);

    Billboard* owner = Owner;
    bool firstMove = true, firstRotate = true;
    for (const AnimeEvent& event : frame.events) {
        switch (event.kind) {
        case ANIME_EVENT_LETTER: {
            if (Has(owner->GetState(), BILLBOARD_QUIET)) break;
            // Two calls out follow, each able to delete the billboard; without the check after
            // each, the next access would reach freed memory.
            const Watch watch(owner);
            owner->OnEvent(event.value);
            if (watch.Gone()) return Gone;
            owner->CallEvent(event.value);
            if (watch.Gone()) return Gone;
            break;
        }
        case ANIME_EVENT_SOUND: {
            if (Has(owner->GetState(), BILLBOARD_SILENT) || (owner->GetFlags() & BILLBOARD_MUTE)) break;
            const std::vector<std::string>& strings = Label->Anime.GetStrings();
            if (event.value < 0 || static_cast<std::size_t>(event.value) >= strings.size()) break;
            // The position is taken at the moment of playing, so a 3D billboard's sound starts
            // where the billboard is now.
            DS3DBUFFER* parameters = owner->GetSound3DParameters();
            if (parameters && owner->Is3D()) {
                D3DXVECTOR3 position;
                owner->GetWorldPosition(&position);
                parameters->vPosition = {position.x, position.y, position.z};
            }
            Core->PlaySound(strings[static_cast<std::size_t>(event.value)].c_str(), nullptr, parameters);
            break;
        }
        case ANIME_EVENT_MOVE:
            // The page's first move clears what earlier pages left, and later ones queue behind
            // it. Rotations have a flag of their own, so a page with only moves leaves running
            // rotations alone.
            Moves.Add(firstMove, owner, owner->GetPosition(), event);
            firstMove = false;
            break;
        case ANIME_EVENT_ROTATE:
            Rotations.Add(firstRotate, owner, owner->GetRotation(), event);
            firstRotate = false;
            break;
        default:
            break;
        }
    }
    // While seeking, movements keep up with the frames passed.
    if (SeekDepth > 0) StepCommands(seconds);
    return 1;
}

template <class Command>
void BillboardCommandQueue<Command>::Add(bool firstOfPage, Billboard* billboard, const D3DXVECTOR3& value,
                                         const AnimeEvent& event) {
    // ApplyFrame adds a page's commands in one go, so the first is still in Pending when the
    // second arrives, and only the first gets the event's start time.
    if (firstOfPage) Clear();
    // Behind another command it starts when its turn comes.
    const double start = Pending.empty() ? event.start : SPRITE_NOT_GIVEN_DOUBLE;
    Pending.push_back(std::make_unique<Command>(billboard, value, event.vector, start, event.end));
}

template <class Command> void BillboardCommandQueue<Command>::Step(double seconds, double clock, double length) {
    // Takes at most one command per call. When one finishes, the next is taken on the following
    // call and, having no start time, begins at that later clock.
    if (!Running && !Pending.empty()) {
        Running = std::move(Pending.front());
        Pending.pop_front();
        Running->OnTaken();
    }
    if (Running && Running->StepTo(seconds, clock, length)) Running.reset();
}

void BillboardPlayer::StepCommands(double seconds) {
    Moves.Step(seconds, Clock, Length);
    Rotations.Step(seconds, Clock, Length);
}

void BillboardPlayer::FinishCommands() {
    Moves.Finish(Clock);
    Rotations.Finish(Clock);
}

void BillboardPlayer::ClearCommands() {
    Moves.Clear();
    Rotations.Clear();
}
