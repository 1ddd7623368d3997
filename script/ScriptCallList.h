// The battle's queue of candidate event-script calls: each request names a
// call and an alternative, with variables to preset and a progress callback
// (stages 0 begin, 1 started, 2 done, 3 failed).
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

struct ScriptCall {
    std::string path; // empty: the list's default path; relative: under the script folder
    std::string label;
    std::vector<std::pair<uint32_t, int32_t>> presets; // variable index, value
    int32_t result = 0;     // handed to the caller when this call is carried out
    uint8_t battleDraw = 0; // sets the adventure layer's battle-drawing flag
};

struct ScriptCallRequest;
using ScriptCallCallback = void (*)(int stage, int started, const ScriptCall& call, ScriptCallRequest& request);

struct ScriptCallRequest {
    ScriptCall primary;
    ScriptCall alternative; // present when its label is not empty
    uint8_t acceptAnyway = 0;
    ScriptCallCallback callback = nullptr;
    uintptr_t user = 0;
};

class ScriptCallList {
  public:
    bool Add(const ScriptCallRequest& request);
    // Tries the queued requests in order until one is carried out (true);
    // each is removed as it is tried.
    bool Run(bool enable, int32_t* result);
    bool TryCall(const ScriptCall& call, ScriptCallRequest& request, bool mustStart, int32_t* result);

    std::string defaultPath;
    uint8_t Started() const { return started; }
    size_t Pending() const { return queue.size(); }

  private:
    std::deque<ScriptCallRequest> queue;
    uint8_t started = 0;
};
