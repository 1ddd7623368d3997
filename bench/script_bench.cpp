// The script machine beside Lua 5.4 on loops as each language's own writers
// write them: counting, calling a routine, formatting a text each turn, and a
// second set (sums of remainders, a branch each turn, nested counting). The
// Lua side uses numeric for loops, locals and return values; the machine's
// side is what its assembler text reads like, with its file loaded once (a
// frame of each file is kept at the bottom of the stack, so every run shares
// the code in memory, as calls within a running file do). Both give their
// result and each checks the other's. After warm-up the two take turns, Lua
// first in every other pair, on this thread's processor clock; the counters
// give both medians and the ratio (machine / Lua).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "bench/BesidePeer.h"
#include "engine/app/App.h"
#include "engine/data/PathKind.h"
#include "platform/win32/debug.h"
#include "platform/win32/folders.h"
#include "script/CScript.h"
#include "script/ScriptBuiltins.h"
#include "script/ScriptSeams.h"
#include "tests/fixtures/ScriptFiles.h"

namespace {

constexpr int kTurns = 100000;
constexpr int kFormatBuiltin = 35;
constexpr uint32_t kResultVar = 2; // where a loop leaves its number
constexpr uint32_t kCallVar = 1;   // what the called routine counts in

std::string g_text; // the last formatted text

// A printf-style formatter over script values by their type: a float as a
// double, a text as a string, anything else as a 32-bit integer.
bool FormatText(ScriptArgList args, float) {
    if (args.empty()) return true;
    const char* format = args[0].GetText();
    char out[4096];
    size_t used = 0;
    size_t next = 1;
    for (const char* p = format ? format : ""; *p && used < sizeof out - 1;) {
        if (*p != '%' || p[1] == '%' || next >= args.size()) {
            out[used++] = *p;
            p += (*p == '%' && p[1] == '%') ? 2 : 1;
            continue;
        }
        const char* end = p + 1;
        while (*end && !std::strchr("diouxXeEfgGcs", *end))
            ++end;
        if (!*end) break;
        char spec[32];
        const size_t n = std::min<size_t>(static_cast<size_t>(end - p + 1), sizeof spec - 1);
        std::memcpy(spec, p, n);
        spec[n] = '\0';
        const ScriptValue& v = args[next++];
        int wrote;
        if (v.Type() == SVT_FLOAT)
            wrote = std::snprintf(out + used, sizeof out - used, spec, static_cast<double>(v.ToFloat()));
        else if (v.Type() == SVT_TEXT)
            wrote = std::snprintf(out + used, sizeof out - used, spec, v.GetText());
        else
            wrote = std::snprintf(out + used, sizeof out - used, spec, v.ToInt32());
        if (wrote > 0) used = std::min(sizeof out - 1, used + static_cast<size_t>(wrote));
        p = end + 1;
    }
    out[used] = '\0';
    g_text.assign(out, used);
    return true;
}

enum class Result { Number, Called, Text };

struct Workload {
    const char* name;
    const char* script; // assembler text
    const char* lua;    // a chunk that returns a function of n
    Result result;      // where the machine leaves its result
};

// The loop's end: local 0 (the counter) or local 1 (a sum) into the result variable.
#define STORE_LOCAL(n) "push var 2\npush local " #n "\nassign\npop\n"

const Workload kWorkloads[] = {
    {"count",
     ".local 0\n"
     "top: push local 0\npush int 100000\nlt\njf done\n"
     "push local 0\npostinc\npop\njump top\n"
     "done: pop\n" STORE_LOCAL(0) "end\n",
     "return function(n) local c = 0 for i = 1, n do c = c + 1 end return c end", Result::Number},
    {"call",
     ".local 0\n"
     "top: push local 0\npush int 100000\nlt\njf done\n"
     "call \"*\" \"f\"\n"
     "push local 0\npostinc\npop\njump top\n"
     "done: pop\nend\n"
     "f: push var 1\npostinc\npop\nend\n"
     ".label f f\n",
     "local function f(g) return g + 1 end\n"
     "return function(n) local g = 0 for i = 1, n do g = f(g) end return g end",
     Result::Called},
    {"format",
     ".local 0\n"
     "top: push local 0\npush int 100000\nlt\njf done\n"
     "push text \"item %d of %s\"\npush local 0\npush text \"list\"\nbuiltin 35 3\npop\n"
     "push local 0\npostinc\npop\njump top\n"
     "done: pop\nend\n",
     "return function(n) local s for i = 0, n - 1 do s = string.format('item %d of %s', i, 'list') end "
     "return s end",
     Result::Text},
    // The second set.
    {"sum",
     ".local 0 0\n"
     "top: push local 0\npush int 100000\nlt\njf done\n"
     "push local 1\npush local 0\npush int 7\nmod\nadd=\npop\n"
     "push local 0\npostinc\npop\njump top\n"
     "done: pop\n" STORE_LOCAL(1) "end\n",
     "return function(n) local s = 0 for i = 0, n - 1 do s = s + i % 7 end return s end", Result::Number},
    {"branch",
     ".local 0 0 0\n"
     "top: push local 0\npush int 100000\nlt\njf done\n"
     "push local 0\npush int 3\nmod\npush int 0\neq\njf other\n"
     "push local 1\npostinc\npop\njump next\n"
     "other: pop\npush local 2\npostinc\npop\n"
     "next: push local 0\npostinc\npop\njump top\n"
     "done: pop\n"
     "push var 2\npush local 1\npush int 1000\nmul\npush local 2\nadd\nassign\npop\nend\n",
     "return function(n) local a, b = 0, 0 for i = 0, n - 1 do if i % 3 == 0 then a = a + 1 else b = b + 1 "
     "end end return a * 1000 + b end",
     Result::Number},
    {"nested",
     ".local 0 0 0\n"
     "outer: push local 0\npush int 250\nlt\njf done\n"
     "push local 1\npush int 0\nassign\npop\n"
     "inner: push local 1\npush int 400\nlt\njf next\n"
     "push local 2\npostinc\npop\n"
     "push local 1\npostinc\npop\njump inner\n"
     "next: pop\npush local 0\npostinc\npop\njump outer\n"
     "done: pop\npush var 2\npush local 2\nassign\npop\nend\n",
     "return function(n) local c = 0 for i = 1, 250 do for j = 1, n // 250 do c = c + 1 end end return c end",
     Result::Number},
};

std::filesystem::path g_root;
size_t g_keepers = 0; // frames kept at the bottom of the stack

std::string ScriptPath(const Workload& w) {
    return File_MakePath(PATH_SCRIPT, w.name);
}

void Setup() {
    g_root = std::filesystem::temp_directory_path() / ("quorin_script_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(g_root / "prog" / "script");
    std::filesystem::create_directories(g_root / "user");
    Plat_OverrideFolders((g_root / "prog").string(), (g_root / "user").string(), (g_root / "cfg").string());
    Plat_SetDebugOutputSink([](const char*, void*) {}, nullptr);
    auto write = [](const std::string& name, const std::string& bytes) {
        FILE* f = std::fopen((g_root / "prog" / "script" / (name + ".scr")).c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    };
    // The machine's globals come from a global file, as in the game.
    write("global", Fixture::ScriptBytes(".global 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n"));
    if (!ScriptMachine.LoadGlobal(File_MakePath(PATH_SCRIPT, "global"))) std::abort();
    ScriptBuiltins[kFormatBuiltin] = FormatText;
    GameMode = GAMEMODE_NONE;
    for (const Workload& w : kWorkloads) {
        write(w.name, Fixture::ScriptBytes(w.script));
        // Loaded once: this frame is never run, and every run shares its code.
        if (!ScriptMachine.Load(ScriptPath(w).c_str(), nullptr)) std::abort();
    }
    g_keepers = ScriptMachine.Frames().size();
    // A run's end goes back to this mode, where nothing goes on to the frame below.
    GameMode = GAMEMODE_NONE;
}

void RunMachine(const Workload& w) {
    if (!ScriptMachine.Load(ScriptPath(w).c_str(), nullptr)) std::abort();
    while (ScriptMachine.Frames().size() > g_keepers)
        ScriptMachine.RunScripts(0.0f);
}

std::string MachineResult(const Workload& w) {
    switch (w.result) {
    case Result::Number:
        return std::to_string(ScriptMachine.GetVar(kResultVar));
    case Result::Called:
        return std::to_string(ScriptMachine.GetVar(kCallVar));
    default:
        return g_text;
    }
}

struct Lua {
    lua_State* L = nullptr;
    int functions[std::size(kWorkloads)] = {};
    std::string result;
    Lua() {
        L = luaL_newstate();
        luaL_openlibs(L);
        for (size_t i = 0; i < std::size(kWorkloads); ++i) {
            if (luaL_loadstring(L, kWorkloads[i].lua) != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK)
                std::abort();
            functions[i] = luaL_ref(L, LUA_REGISTRYINDEX);
        }
    }
    ~Lua() { lua_close(L); }
    void Run(size_t i) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, functions[i]);
        lua_pushinteger(L, kTurns);
        if (lua_pcall(L, 1, 1, 0) != LUA_OK) std::abort();
        size_t n = 0;
        const char* text = lua_tolstring(L, -1, &n); // numbers become their decimal text
        result.assign(text ? text : "", n);
        lua_pop(L, 1);
    }
};

Lua& TheLua() {
    static Lua lua;
    return lua;
}

void BM_MachineBesideLua(benchmark::State& state) {
    const auto i = static_cast<size_t>(state.range(0));
    const Workload& w = kWorkloads[i];
    Lua& lua = TheLua();
    std::string disagreement;
    bool check = false;
    auto setUp = [&] {
        // The pair before must have come to the same result.
        if (check && disagreement.empty() && MachineResult(w) != lua.result)
            disagreement = "the machine gave " + MachineResult(w) + ", Lua " + lua.result;
        check = true;
        ScriptMachine.SetVar(kResultVar, 0);
        ScriptMachine.SetVar(kCallVar, 0);
        g_text.clear();
    };
    RunBesidePeer(
        state, 3, PeerClock::Thread, "ms", setUp, [&] { RunMachine(w); }, [&] { lua.Run(i); });
    setUp();
    state.SetLabel(w.name);
    state.SetItemsProcessed(state.iterations() * kTurns);
    if (!disagreement.empty()) state.SkipWithError(disagreement.c_str());
}
BENCHMARK(BM_MachineBesideLua)
    ->DenseRange(0, std::size(kWorkloads) - 1)
    ->UseManualTime()
    ->Iterations(25)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    Setup();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(g_root, ec);
    return 0;
}
