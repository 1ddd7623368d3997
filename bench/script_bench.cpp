// The script machine beside Lua 5.4 on the same three loops: counting, calling
// a routine, and formatting a text each turn. Both run in this process, taking
// turns after a warm-up; the medians and their ratio (machine / Lua) are
// printed first, then the loops run once more as Google Benchmark cases.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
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

struct Workload {
    const char* name;
    const char* script; // assembler text
    const char* lua;    // a chunk that returns a function of n
};

const Workload kWorkloads[] = {
    {"count",
     ".local 0\n"
     "top: push local 0\npush int 100000\nlt\njf done\n"
     "push local 0\npostinc\npop\njump top\n"
     "done: pop\nend\n",
     "return function(n) local i = 0 while i < n do i = i + 1 end return i end"},
    {"call",
     ".local 0\n"
     "top: push local 0\npush int 100000\nlt\njf done\n"
     "call \"*\" \"f\"\n"
     "push local 0\npostinc\npop\njump top\n"
     "done: pop\nend\n"
     "f: push var 1\npostinc\npop\nend\n"
     ".label f f\n",
     "local g = 0\n"
     "local function f() g = g + 1 end\n"
     "return function(n) local i = 0 while i < n do f() i = i + 1 end return g end"},
    {"format",
     ".local 0\n"
     "top: push local 0\npush int 100000\nlt\njf done\n"
     "push text \"item %d of %s\"\npush local 0\npush text \"list\"\nbuiltin 35 3\npop\n"
     "push local 0\npostinc\npop\njump top\n"
     "done: pop\nend\n",
     "local s\n"
     "return function(n) local i = 0 while i < n do s = string.format('item %d of %s', i, 'list') i = i + 1 "
     "end return s end"},
};

std::filesystem::path g_root;

void Setup() {
    g_root = std::filesystem::temp_directory_path() / ("quorin_script_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(g_root / "prog" / "script");
    std::filesystem::create_directories(g_root / "user");
    Plat_OverrideFolders((g_root / "prog").string(), (g_root / "user").string(), (g_root / "cfg").string());
    Plat_SetDebugOutputSink([](const char*, void*) {}, nullptr);
    for (const Workload& w : kWorkloads) {
        const std::string bytes = Fixture::ScriptBytes(w.script);
        FILE* f = std::fopen((g_root / "prog" / "script" / (std::string(w.name) + ".scr")).c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    // The machine's globals come from a global file, as in the game.
    const std::string global = Fixture::ScriptBytes(".global 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n");
    FILE* f = std::fopen((g_root / "prog" / "script" / "global.scr").c_str(), "wb");
    std::fwrite(global.data(), 1, global.size(), f);
    std::fclose(f);
    if (!ScriptMachine.LoadGlobal(File_MakePath(PATH_SCRIPT, "global"))) std::abort();
    ScriptBuiltins[kFormatBuiltin] = FormatText;
    GameMode = GAMEMODE_NONE;
}

void RunMachine(const Workload& w) {
    const std::string path = File_MakePath(PATH_SCRIPT, w.name);
    if (!ScriptMachine.Load(path.c_str(), nullptr)) std::abort();
    while (ScriptMachine.HasFrames())
        ScriptMachine.RunScripts(0.0f);
}

struct Lua {
    lua_State* L = nullptr;
    int functions[std::size(kWorkloads)] = {};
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
        lua_pop(L, 1);
    }
};

Lua& TheLua() {
    static Lua lua;
    return lua;
}

template <class F> double Seconds(F&& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Warm-up, then the two take turns; the medians compare.
void CompareAlternating() {
    constexpr int kWarmUp = 3;
    constexpr int kRounds = 21;
    std::printf("%-8s %14s %14s %8s\n", "loop", "machine (ms)", "Lua (ms)", "ratio");
    for (size_t i = 0; i < std::size(kWorkloads); ++i) {
        const Workload& w = kWorkloads[i];
        for (int r = 0; r < kWarmUp; ++r) {
            RunMachine(w);
            TheLua().Run(i);
        }
        std::vector<double> machine, lua;
        for (int r = 0; r < kRounds; ++r) {
            machine.push_back(Seconds([&] { RunMachine(w); }));
            lua.push_back(Seconds([&] { TheLua().Run(i); }));
        }
        const double m = Median(machine), l = Median(lua);
        std::printf("%-8s %14.3f %14.3f %8.2f\n", w.name, m * 1e3, l * 1e3, m / l);
    }
    std::fflush(stdout);
}

void BM_Machine(benchmark::State& state) {
    const Workload& w = kWorkloads[static_cast<size_t>(state.range(0))];
    for (auto _ : state)
        RunMachine(w);
    state.SetLabel(w.name);
    state.SetItemsProcessed(state.iterations() * kTurns);
}
BENCHMARK(BM_Machine)->DenseRange(0, std::size(kWorkloads) - 1)->Unit(benchmark::kMillisecond);

void BM_Lua(benchmark::State& state) {
    const auto i = static_cast<size_t>(state.range(0));
    for (auto _ : state)
        TheLua().Run(i);
    state.SetLabel(kWorkloads[i].name);
    state.SetItemsProcessed(state.iterations() * kTurns);
}
BENCHMARK(BM_Lua)->DenseRange(0, std::size(kWorkloads) - 1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    Setup();
    CompareAlternating();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(g_root, ec);
    return 0;
}
