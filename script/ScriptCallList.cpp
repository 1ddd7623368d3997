/*
 * Queues script calls and starts them in order. Each Run takes requests off the front until one is
 * accepted and leaves the rest for later; a disabled Run leaves the queue untouched.
 */
#include "script/ScriptCallList.h"

#include "engine/data/PathKind.h"
#include "platform/win32/path.h"
#include "script/CScript.h"
#include "script/AdventureScene.h"

bool ScriptCallList::Add(const ScriptCallRequest& request) {
    queue.push_back(request);
    return true;
}

bool ScriptCallList::Run(bool enable, int32_t* result) {
    if (!enable) {
        if (result) *result = 0;
        return false;
    }
    started = 0;
    while (!queue.empty()) {
        // Taken off before it is tried, so a refused request is dropped and a callback may add new
        // ones.
        ScriptCallRequest request = std::move(queue.front());
        queue.pop_front();
        const bool alternative = !request.alternative.label.empty();
        if (TryCall(request.primary, request, alternative, result)) return true;
        if (alternative && TryCall(request.alternative, request, false, result)) return true;
    }
    if (result) *result = 0;
    return false;
}

// The callback hears 0 before the attempt, then either 3 for a refusal or 1 and 2 around the
// presets.
bool ScriptCallList::TryCall(const ScriptCall& call, ScriptCallRequest& request, bool mustStart,
                             int32_t* result) {
    if (request.callback) request.callback(0, 1, call, request);
    std::string path = call.path.empty() ? defaultPath : call.path;
    if (PathIsRelativeA(path.c_str())) path = File_MakePath(PATH_SCRIPT, path.c_str());
    // A battle event always names its label: without one the script would
    // run from its start, which is a scene and not the event.
    const bool began = !call.label.empty() && StartScript(path.c_str(), call.label.c_str());
    // A primary call with an alternative must really start; acceptAnyway counts only for the last
    // choice.
    if (!began && (mustStart || !request.acceptAnyway)) {
        if (request.callback) request.callback(3, 0, call, request);
        return false;
    }
    const int state = began ? 1 : 0;
    if (request.callback) request.callback(1, state, call, request);
    // Set only after acceptance, so a refused primary leaves no values behind for its alternative.
    for (const auto& [index, value] : call.presets)
        ScriptMachine.SetVar(index, value);
    if (call.battleDraw) Adventure_SetBattleShown(1);
    started = 1;
    if (result) *result = call.result;
    if (request.callback) request.callback(2, state, call, request);
    return true;
}
