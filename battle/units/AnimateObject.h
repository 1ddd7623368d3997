// The visual of a battle piece and the runner of its anime functions. A
// visual shows a sprite (units) or a 3D model (breakable objects) and plays
// its animations through anime functions: PlayAnime picks the function of the
// anime (from the visual's anime file, or the default one), and every battle
// step the runner polls the command it waits in front of and moves on when
// that command lets it go. Measurement runs a function on a copy of the visual
// without playing it, for the function's length and the times of its markers.
//
// Errors are log lines beginning "bUnit::"; nothing is thrown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "battle/core/AnimeId.h"
#include "battle/core/BattleObjects.h"
#include "battle/units/AnimeCommand.h"
#include "platform/d3dx9/math.h"

class ANIMEFILE;
class ANIMEFUNCTION;

// The direction a visual is seen from: the quadrant value and whether the
// picture is mirrored.
struct ANIMEDIRECTIONPAIR {
    int32_t value;
    bool mirrored;
};

class ANIMATEOBJECT_BASE : public ANIMATEOBJECT {
  public:
    explicit ANIMATEOBJECT_BASE(BATTLESYSTEM* battle);
    // Same binding, names, play state, file and function (a private copy of
    // an owned one), cursor at the same place; detached.
    ANIMATEOBJECT_BASE(const ANIMATEOBJECT_BASE& other);
    ANIMATEOBJECT_BASE& operator=(const ANIMATEOBJECT_BASE&) = delete;
    ~ANIMATEOBJECT_BASE() override;

    bool OnChannel1(const FRAMEMESSAGE* message) override { return OnStep(message); }

    // Clear, then Load; the name is kept on success. On failure the first
    // text goes into an empty error stream.
    virtual bool LoadByName(const char* name, const char* subName, bool bias, std::ostringstream* error);
    virtual bool HasVisual() const = 0;
    // Starts the anime's function; false when there is none or it ran out
    // at once (its anime could not begin).
    virtual bool PlayAnime(const ANIMEID& anime);
    virtual void Clear();
    virtual D3DXVECTOR3 GetPosition() = 0;
    virtual void SetPosition(const D3DXVECTOR3& position) = 0;
    virtual float GetAngle() = 0;
    virtual void SetAngle(float angle) = 0;
    virtual D3DXVECTOR2 GetScale() = 0;
    virtual void SetScale(float x, float y) = 0;
    virtual int32_t GetAlpha() = 0;
    virtual void SetAlpha(int32_t alpha) = 0;
    virtual int32_t GetSpriteOption() = 0;
    virtual void SetSpriteOption(int32_t value) = 0;
    virtual ANIMEDIRECTIONPAIR GetDirectionPair() = 0;
    virtual bool GetDepthAdjust() = 0;
    virtual void SetDepthAdjust(bool on) = 0;
    virtual double GetAnimeTime() = 0;
    virtual double GetAnimePosition() { return GetAnimeTime(); }
    virtual bool Load(const char* name, const char* subName, bool bias, std::ostringstream* error) = 0;
    // A copy for measurement: the same animation state, the same file and
    // function.
    virtual ANIMATEOBJECT_BASE* CloneVisual() = 0;
    // Runs commands from the start or after the cursor until one pauses;
    // false when the function ran out.
    virtual bool BeginCommand(bool fromStart);
    // The end of one pass of the shown animation.
    virtual bool OnLoopEnd(double overflow);
    virtual bool OnSpriteEvent(int32_t) { return true; }
    virtual bool IsVisible() = 0;
    virtual void SetVisible(bool on) = 0;
    virtual bool IsAnimating() = 0;
    virtual void EnableAnimeCallbacks(bool on) = 0;
    virtual std::string GetCurrentAnimeName() = 0;
    // Shows the anime from the position (seconds); false when refused.
    virtual bool StartAnime(const ANIMEID& anime, double position) = 0;
    virtual double GetPassLength() = 0;
    virtual bool MarkEvent(int32_t, double) { return true; }
    virtual const ANIMEMARKERTABLE& GetPassMarkers() = 0;
    virtual void Rewind() {}

    // The routines of codes 20 and 21.
    bool BeginAnime(const ANIMECMD_BEGINANIME& command, bool run);
    bool EndAnime();

    // ANIMATEOBJECT: measured lengths and marker times (kind 0: the current
    // function).
    double GetAnimeLength(const ANIMEID& anime) override;
    double GetAnimeLength(const char* name) override;
    void GetAnimeMarkers(const ANIMEID& anime, const int32_t markers[8],
                         std::vector<ANIMEMARKER>* out) override;
    // The cached list; valid until the next PlayAnime.
    const std::vector<ANIMEMARKER>& GetAnimeMarkers(const ANIMEID& anime, const int32_t markers[8]);

    // The function to measure and a temporary the caller deletes (either may
    // be null); measured when not yet, or always for a file of the sub name.
    std::pair<ANIMEFUNCTION*, ANIMEFUNCTION*> GetMeasuredFunction(const ANIMEID& anime);
    const std::vector<double>& FindMarker(int32_t marker, std::vector<double>& scratch, const ANIMEID& anime);

    // No function, cursor at the end, play state and marker cache cleared.
    void ClearFunction();
    // The function runs from now; an owned one is copied for this visual.
    void SetFunction(ANIMEFUNCTION* function, ANIMEFUNCTION* ownedFunction);

    const std::string& GetName() const { return name; }
    const std::string& GetVisualPath() const { return visualPath; }
    ANIMEFILE* GetFile() const { return file; }
    bool IsFileFromSubName() const { return fileFromSubName; }
    ANIMEFUNCTION* GetFunction() const { return function; }
    size_t GetCursor() const { return cursor; }
    bool IsRunnerIdle() const;
    ANIMEPLAYSTATE& PlayState() { return play; }
    const ANIMEPLAYSTATE& PlayState() const { return play; }
    // The function's name, or "" (for log lines).
    const char* FunctionName() const;
    const char* FilePath() const;

  protected:
    // The runner's step (channel 1).
    virtual bool OnStep(const FRAMEMESSAGE* message);
    // Takes the anime file for the name (or the sub name) from the battle's
    // library.
    void FindAnimeFile(const char* name, const char* subName);
    // The end of the cursor's list.
    size_t End() const;
    void Poll();

    std::string name;
    std::string visualPath;
    ANIMEPLAYSTATE play;
    ANIMEFILE* file = nullptr;
    bool fileFromSubName = false;
    ANIMEFUNCTION* function = nullptr;
    ANIMEFUNCTION* owned = nullptr;
    size_t cursor = 0;
    // Mask of markers -> case-folded anime name -> (marker, time) by time.
    std::map<uint32_t, std::map<std::string, std::vector<ANIMEMARKER>>> markerCache;
};

// The anime language's log lines: "bUnit::" + where + " Error: " + the text.
void AnimeLog_Error(const char* where, const char* format, ...) __attribute__((format(printf, 2, 3)));
