// The player of one bound billboard: the label being played on two clocks,
// the page on show, the tracks (the main share and any extra shares drawn
// with it) and the moves and rotations that pages start.
//
// The label's clock runs with every step; the shown time follows it page by
// page. Without fast-forward a page is never skipped and at most one page
// change happens per core frame: a long step shows the next page only, and the
// shown time lags behind the clock. With fast-forward every page passed is
// applied at once. A label that does not loop plays once, reports its end once
// and stays on its last page; a looping label starts again with the overflow.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "platform/d3dx9/math.h"
#include "sprite/BillboardAnime.h"

class Billboard;
class BillboardCore;
class BillboardShare;
class BillboardTexture;
struct ShareAnime;
struct SharePage;
struct BillboardDrawLists;

// One share drawn by a player, with the texture each of its images uses: the
// share's own unless an owner replaced it.
class BillboardTrack {
  public:
    explicit BillboardTrack(BillboardShare* share);
    // Takes the same share, with the share's own textures.
    BillboardTrack(const BillboardTrack& other);
    BillboardTrack& operator=(const BillboardTrack&) = delete;
    ~BillboardTrack();

    BillboardShare* GetShare() const { return Share; }
    int32_t GetImageCount() const { return static_cast<int32_t>(Textures.size()); }
    // Null outside the images or for an image without texture.
    BillboardTexture* GetTexture(int32_t image) const;

    // The image shows file instead (null: no texture). The name in use
    // already changes nothing. 0 when no texture can be had for file.
    int Replace(int32_t image, const char* file);
    // The image shows the share's texture again.
    int Restore(int32_t image);
    void RestoreAll();

  private:
    BillboardShare* Share;
    std::vector<BillboardTexture*> Textures; // one reference each
};

// A move or rotation started by a page: it spreads its change over its time
// span of the label clock, adding each step's share to the billboard.
class BillboardCommand {
  public:
    // start NaN: begins when its turn comes, from the value the billboard
    // then has.
    BillboardCommand(Billboard* billboard, const D3DXVECTOR3& startValue, const D3DXVECTOR3& change,
                     double start, double end);
    BillboardCommand(const BillboardCommand&) = delete;
    BillboardCommand& operator=(const BillboardCommand&) = delete;
    virtual ~BillboardCommand() = default;

    // Steps to the label clock; true once the whole change is applied.
    virtual bool StepTo(double seconds, double clock, double length);
    // Adds fraction of the change to the billboard.
    virtual void ApplyFraction(double fraction) = 0;
    // The billboard's value the command changes.
    virtual D3DXVECTOR3 ReadCurrent() const = 0;

    // Applies what is left up to its end at once.
    void Finish(double clock);
    // The command's turn has come.
    virtual void OnTaken() {}
    bool IsApplying() const { return Applying; }
    bool IsRunning() const { return Running; }

  protected:
    Billboard* Owner;
    double Start;
    double End;
    double StartValue[3];
    double Change[3];
    double Duration = 0;
    double LastApplied = 0;
    bool Applying = false;
    bool NotBegun = true;
    bool Running = false;

  private:
    void Begin(double clock);
};

class BillboardMoveCommand : public BillboardCommand {
  public:
    using BillboardCommand::BillboardCommand;
    void ApplyFraction(double fraction) override;
    D3DXVECTOR3 ReadCurrent() const override;
    // A 2D billboard's mirrored axes move the other way.
    void RefreshMirror();
    void OnTaken() override { RefreshMirror(); }
    const float* GetMirror() const { return Mirror; }

  private:
    float Mirror[3] = {1, 1, 1};
};

class BillboardRotateCommand : public BillboardCommand {
  public:
    using BillboardCommand::BillboardCommand;
    void ApplyFraction(double fraction) override;
    D3DXVECTOR3 ReadCurrent() const override;
};

// The commands of one kind: they run one after another.
template <class Command> struct BillboardCommandQueue {
    std::deque<std::unique_ptr<Command>> Pending;
    std::unique_ptr<Command> Running;

    void Clear() {
        Pending.clear();
        Running.reset();
    }
    // A page's command; the first of a page replaces every command before it.
    void Add(bool firstOfPage, Billboard* billboard, const D3DXVECTOR3& value, const AnimeEvent& event);
    void Step(double seconds, double clock, double length);
    void Finish(double clock) {
        if (Running) Running->Finish(clock);
    }
};

class BillboardPlayer {
  public:
    // A player of share (one reference) with its main track; lastStep is the
    // core's step counter, so a player made during an advance is not stepped
    // by it.
    BillboardPlayer(BillboardCore* core, BillboardShare* share, uint32_t lastStep);
    // For a duplicate: the same main share and a copy of each extra track,
    // with the shares' own textures.
    BillboardPlayer(const BillboardPlayer& source, uint32_t lastStep);
    BillboardPlayer& operator=(const BillboardPlayer&) = delete;
    virtual ~BillboardPlayer();

    void SetBillboard(Billboard* billboard) { Owner = billboard; }
    Billboard* GetBillboard() const { return Owner; }

    // Starts a label: 0 (logged) without a billboard, for a null label or one
    // the share lacks. The current label at the current clock with flags -1
    // (or the flags in force) changes nothing.
    int SetAnime(const char* label, int32_t flags, double seconds);
    // One core advance (the core's frame counter grants the page permit once
    // per frame); 0 when the player stopped, also when its billboard was
    // deleted meanwhile.
    int Advance(double seconds, uint32_t frameCounter, bool stepAllowed, double* lag);
    // Jumps from the label's start; quiet also keeps events and callbacks back.
    int Seek(double seconds, bool quiet);
    int Restart();

    // Tracks.
    const std::vector<std::unique_ptr<BillboardTrack>>& GetTracks() const { return Tracks; }
    // The track of share; the main track for null.
    BillboardTrack* FindTrack(const BillboardShare* share) const;
    // Refused (false) for a share that already has a track.
    bool AddTrack(BillboardShare* share);
    // Never the main track.
    bool RemoveTrack(const BillboardShare* share);
    // Drops every track and makes the main one again.
    void ResetTracks();
    int ReplaceImage(int32_t image, const char* file, const BillboardShare* share);
    int ReplaceImageAll(int32_t image, const char* file);
    int ReplaceImageByName(const char* imageName, const char* file, const BillboardShare* share);
    int ReplaceImageByNameAll(const char* imageName, const char* file);
    int RestoreImage(int32_t image, const BillboardShare* share);
    int RestoreImageAll(int32_t image);
    int RestoreImageByName(const char* imageName, const BillboardShare* share);
    int RestoreImageByNameAll(const char* imageName);
    int RestoreImages(const BillboardShare* share);
    int RestoreImagesAll();

    // The draw items of the page on show in every track (both passes with
    // glow), with the vertices, indices and pieces they need counted.
    void AddDrawItems(BillboardDrawLists& lists);

    // The display flags that changed (mirror bits refresh a running move).
    void OnFlagsChanged(uint16_t changed);

    // Queries.
    int32_t GetStoreAnimeCount() const;
    const char* GetStoreAnime(int32_t n) const;
    int IsExistAnime(const char* label) const;
    const AnimeEventTable* GetEventTable() const;
    BillboardCore* GetCore() const { return Core; }
    BillboardShare* GetShare() const { return Share; }
    ShareAnime* GetLabel() const { return Label; }
    double GetShownTime() const { return ShownTime; }
    double GetClock() const { return Clock; }
    double GetLength() const { return Length; }
    int32_t GetPageIndex() const { return PageIndex; }
    int32_t GetPageDuration() const { return PageDuration; }
    const SharePage* GetPage() const { return Page; }
    int32_t GetFrameIndex() const { return FrameIndex; }
    uint32_t GetLastStep() const { return LastStep; }
    void SetLastStep(uint32_t step) { LastStep = step; }
    const BillboardMoveCommand* GetRunningMove() const { return Moves.Running.get(); }
    std::size_t GetQueuedMoves() const { return Moves.Pending.size(); }
    std::size_t GetQueuedRotations() const { return Rotations.Pending.size(); }

  private:
    // Internal results: the step went on (1), stopped (0), or the billboard
    // (and with it this player) was deleted.
    static constexpr int Gone = -1;

    int Step(double seconds);
    int ApplyFrame(const std::vector<AnimeFrame>& frames, std::size_t index, double seconds);
    void ShowPage(const AnimeFrame& frame);
    int EndOfFrames(const std::vector<AnimeFrame>& frames);
    int SeekInternal(double seconds, bool quiet);
    int RestartInternal();
    int AdvanceInternal(double seconds, uint32_t frameCounter, bool stepAllowed, double* lag);
    void StepCommands(double seconds);
    void ClearCommands();
    void FinishCommands();
    const std::vector<AnimeFrame>* Frames() const;
    int32_t Flavour() const;
    std::string MessageLabel() const;

    BillboardCore* Core;
    BillboardShare* Share;
    Billboard* Owner = nullptr;
    std::vector<std::unique_ptr<BillboardTrack>> Tracks;
    int32_t PageIndex = -1;
    int32_t PageDuration = 200;
    const SharePage* Page = nullptr;
    ShareAnime* Label = nullptr;
    uint32_t LastStep;
    double ShownTime = 0;
    double Clock = 0;
    double Length = 0;
    int32_t FrameIndex = -1; // the compiled frame applied, -1 none
    uint32_t PermitFrame = 0;
    BillboardCommandQueue<BillboardMoveCommand> Moves;
    BillboardCommandQueue<BillboardRotateCommand> Rotations;
    int SeekDepth = 0;
};
