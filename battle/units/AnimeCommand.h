// The commands of the anime language: what an anime file's entry holds, one
// class per command code. A visual runs a function's commands in turn
// (Begin when the runner reaches one, Poll while the runner waits in front of
// one) and measures them without playing (Measure: the function's length and
// the times of its markers).
//
//   code  command           parameters
//   0     no-op
//   1     text              text
//   2     label             name
//   3     jump              label name (a jump back loops)
//   20    begin anime       anime name ("" = the one playing), keep flag
//   21    end anime
//   40    wait              pass count, seconds: whichever comes first
//   41    wait while playing   seconds on the play clock
//   60    wait while idle      seconds on the idle clock
//   70    marker            marker 0-7, offset in seconds
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "battle/core/AnimeId.h"

class ANIMATEOBJECT_BASE;

enum ANIMECMDCODE : int32_t {
    ANIMECMD_CODE_NOP = 0,
    ANIMECMD_CODE_TEXT = 1,
    ANIMECMD_CODE_LABEL = 2,
    ANIMECMD_CODE_JUMP = 3,
    ANIMECMD_CODE_BEGINANIME = 20,
    ANIMECMD_CODE_ENDANIME = 21,
    ANIMECMD_CODE_WAIT = 40,
    ANIMECMD_CODE_WAITCLOCK = 41,
    ANIMECMD_CODE_WAITIDLE = 60,
    ANIMECMD_CODE_MARKER = 70,
};

// A count at or above this waits for no pass count.
constexpr int32_t ANIMECMD_ANY_COUNT = 2147483647;

// Marker 0-7 -> times in seconds from the function's start.
using ANIMEMARKERTABLE = std::map<int32_t, std::vector<double>>;

// A function's measured length (NaN not measured, +infinity endless) and
// marker times.
struct ANIMETIMING {
    double length;
    ANIMEMARKERTABLE markers;

    ANIMETIMING();
};

// What a visual's runner is playing.
struct ANIMEPLAYSTATE {
    ANIMEID id;
    bool playing = false;
    bool endless = false;  // an endless wait or a backward jump was met
    int32_t loopCount = 0; // passes completed since the anime began
    double playClock = 0;  // seconds stepped while playing
    double idleClock = 0;  // seconds stepped while not playing

    // Everything back to its start.
    void Reset();
    // Playing off, count and clocks 0; the id and the endless flag stay.
    void Stop();
    // Playing the id (when its name is not empty) from count and clocks 0.
    void Start(const ANIMEID& anime);
};

// Where a command runs: positions in the running function's command list.
struct ANIMECMDCONTEXT {
    ANIMATEOBJECT_BASE* visual = nullptr;
    size_t first = 0;
    size_t running = 0;
    size_t next = 0; // the one after the running command, unless it changes it
    size_t end = 0;
};

class ANIMECMD {
  public:
    explicit ANIMECMD(int32_t code) : code(code) {}
    ANIMECMD(const ANIMECMD&) = default;
    ANIMECMD& operator=(const ANIMECMD&) = delete;
    virtual ~ANIMECMD() = default;

    virtual ANIMECMD* Clone() const = 0;
    // True when the runner must wait after it.
    virtual bool Begin(ANIMECMDCONTEXT& context);
    // False ends the measurement.
    virtual bool Measure(ANIMECMDCONTEXT& context, ANIMETIMING& timing);
    // True while the runner must go on waiting in front of it.
    virtual bool Poll(ANIMATEOBJECT_BASE* visual);

    const int32_t code;
};

// Codes 0, 1, 2: nothing happens when they run.
class ANIMECMD_NOP : public ANIMECMD {
  public:
    ANIMECMD_NOP() : ANIMECMD(ANIMECMD_CODE_NOP) {}
    ANIMECMD* Clone() const override { return new ANIMECMD_NOP(*this); }
    bool Begin(ANIMECMDCONTEXT&) override { return false; }
};

class ANIMECMD_STRING : public ANIMECMD {
  public:
    ANIMECMD_STRING(int32_t code, const char* text) : ANIMECMD(code), text(text ? text : "") {}
    bool Begin(ANIMECMDCONTEXT&) override { return false; }

    const std::string text;
};

class ANIMECMD_TEXT : public ANIMECMD_STRING {
  public:
    explicit ANIMECMD_TEXT(const char* text) : ANIMECMD_STRING(ANIMECMD_CODE_TEXT, text) {}
    ANIMECMD* Clone() const override { return new ANIMECMD_TEXT(*this); }
};

class ANIMECMD_LABEL : public ANIMECMD_STRING {
  public:
    explicit ANIMECMD_LABEL(const char* name) : ANIMECMD_STRING(ANIMECMD_CODE_LABEL, name) {}
    ANIMECMD* Clone() const override { return new ANIMECMD_LABEL(*this); }
};

class ANIMECMD_JUMP : public ANIMECMD_STRING {
  public:
    explicit ANIMECMD_JUMP(const char* label) : ANIMECMD_STRING(ANIMECMD_CODE_JUMP, label) {}
    ANIMECMD* Clone() const override { return new ANIMECMD_JUMP(*this); }
    bool Begin(ANIMECMDCONTEXT& context) override;
    bool Measure(ANIMECMDCONTEXT& context, ANIMETIMING& timing) override;
};

class ANIMECMD_BEGINANIME : public ANIMECMD {
  public:
    ANIMECMD_BEGINANIME(const char* name, bool keep)
        : ANIMECMD(ANIMECMD_CODE_BEGINANIME), anime(ANIMEID::FromName(name)), keep(keep) {}
    ANIMECMD* Clone() const override { return new ANIMECMD_BEGINANIME(*this); }
    bool Begin(ANIMECMDCONTEXT& context) override;
    bool Measure(ANIMECMDCONTEXT& context, ANIMETIMING& timing) override;
    bool Poll(ANIMATEOBJECT_BASE*) override { return false; }

    const ANIMEID anime;
    const bool keep; // go on from the shown position when the anime already shows
};

class ANIMECMD_ENDANIME : public ANIMECMD {
  public:
    ANIMECMD_ENDANIME() : ANIMECMD(ANIMECMD_CODE_ENDANIME) {}
    ANIMECMD* Clone() const override { return new ANIMECMD_ENDANIME(*this); }
    bool Begin(ANIMECMDCONTEXT& context) override;
    bool Measure(ANIMECMDCONTEXT& context, ANIMETIMING& timing) override;
    bool Poll(ANIMATEOBJECT_BASE*) override { return false; }
};

class ANIMECMD_WAIT : public ANIMECMD {
  public:
    // Seconds pass through single precision, as the file stores them.
    ANIMECMD_WAIT(int32_t count, float seconds)
        : ANIMECMD(ANIMECMD_CODE_WAIT), count(count), seconds(seconds) {}
    ANIMECMD* Clone() const override { return new ANIMECMD_WAIT(*this); }
    bool Begin(ANIMECMDCONTEXT& context) override;
    bool Measure(ANIMECMDCONTEXT& context, ANIMETIMING& timing) override;
    bool Poll(ANIMATEOBJECT_BASE* visual) override;

    const int32_t count;
    const double seconds;

  private:
    void TestEndless(ANIMATEOBJECT_BASE* visual) const;
};

// Code 41 (flag set) waits while the anime plays, 60 while none plays.
class ANIMECMD_WAITCLOCK : public ANIMECMD {
  public:
    ANIMECMD_WAITCLOCK(bool whilePlaying, float seconds)
        : ANIMECMD(whilePlaying ? ANIMECMD_CODE_WAITCLOCK : ANIMECMD_CODE_WAITIDLE),
          whilePlaying(whilePlaying), seconds(seconds) {}
    ANIMECMD* Clone() const override { return new ANIMECMD_WAITCLOCK(*this); }
    bool Begin(ANIMECMDCONTEXT& context) override;
    bool Measure(ANIMECMDCONTEXT& context, ANIMETIMING& timing) override;
    bool Poll(ANIMATEOBJECT_BASE* visual) override;

    const bool whilePlaying;
    const double seconds;

  private:
    void TestEndless(ANIMATEOBJECT_BASE* visual) const;
};

class ANIMECMD_MARKER : public ANIMECMD {
  public:
    ANIMECMD_MARKER(int32_t index, float offset)
        : ANIMECMD(ANIMECMD_CODE_MARKER), index(index), offset(offset) {}
    ANIMECMD* Clone() const override { return new ANIMECMD_MARKER(*this); }
    bool Begin(ANIMECMDCONTEXT&) override { return false; }
    bool Measure(ANIMECMDCONTEXT& context, ANIMETIMING& timing) override;

    const int32_t index;
    const double offset;
};

// Passes of a wait copied into a measurement at most; beyond them a wait
// only adds its length.
constexpr int32_t ANIMEMEASURE_MAX_ROUNDS = 10000;

// Adds a wait of `duration` (or an endless one) to the measured timing and,
// with copyMarkers, the visual's marker times of every pass that begins
// before the wait ends. passLength NaN: the visual's own. False only when the
// wait's end is not a number.
bool AnimeMeasureWait(ANIMECMDCONTEXT& context, ANIMETIMING& timing, double duration, bool copyMarkers,
                      double passLength);
