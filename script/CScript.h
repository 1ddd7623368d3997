// The script machine: compiled "SCR " files, the code shared between the
// frames that run it, the frame stack, the table of 32-bit variables (the
// globals, then each frame's locals in frame order), the value stack and the
// interpreter. Its log lines carry the module "scrMain".
//
// Compiled script file, little-endian, lengths in bytes:
//   0  "SCR "        4  reserved (never read)
//   8  G, then G bytes of global initial values (G / 4 values)
//      L, then L bytes of local initial values
//      C, then C bytes of code
//      J, then J bytes of jump table (J / 4 code positions)
//      N, then N bytes of labels: a zero-terminated name and a 32-bit position each
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "script/ScriptValue.h"

// One compiled file in memory, shared by the frames that run it.
struct ScriptCode {
    int32_t refCount = 1;
    uint32_t codeBase = 0; // file offset of the code-length word, for log lines
    std::string fileName;  // empty until loading has finished
    std::vector<int32_t> locals;
    std::vector<uint8_t> code;
    std::vector<int32_t> jumps;
    std::map<std::string, int32_t> labels; // byte order of the names; the first of a name wins
    // For each code byte, the interpreter's handler of an instruction that
    // starts there; runs of common instructions get one handler for the run.
    std::vector<uint8_t> handlers;

    // 0 for an empty name, -1 when missing. Letter case is ignored (the
    // double-byte characters of the code page compare as units); of names
    // that differ only in case the first in byte order matches.
    int32_t FindLabel(const char* name);
    // The label at the highest position not above position (the last in
    // table order among equals), or null.
    const char* LabelAtOrBefore(uint32_t position) const;

  private:
    friend class CScript;
    void IndexLabels();
    void IndexHandlers();
    struct FoldedHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    // case-folded name -> position
    std::unordered_map<std::string, int32_t, FoldedHash, std::equal_to<>> folded;
    // The names last looked up as written, with their positions: calls in a
    // loop ask for the same few labels again and again.
    struct RecentLabel {
        std::string name;
        int32_t position = -1;
    };
    RecentLabel recent[4];
    uint32_t recentNext = 0;
};

// One running script.
struct ScriptFrame {
    uint32_t position = 0xFFFFFFFFu; // next instruction; all bits set: none
    ScriptCode* code = nullptr;
    int32_t localBase = -1;
};

// The arguments of a built-in: the top entries of the value stack, the first
// pushed first. Valid until the stack next changes.
using ScriptArgList = std::span<ScriptValue>;

// Reserved variables that the built-ins and the shell share with scripts.
enum ScriptReservedVar : uint32_t {
    SCRIPT_VAR_RESULT = 9,
    SCRIPT_VAR_CHOICE = 10,
    SCRIPT_VAR_MUSIC = 11,
    SCRIPT_VAR_BATTLE_CONTROL = 12,
    SCRIPT_VAR_CHAPTER = 25,
    SCRIPT_VAR_SECTION = 26,
};

// Indices from here on are no variables: they read 0 and drop writes.
constexpr uint32_t SCRIPT_VARIABLE_LIMIT = 0x100000;

// Instruction opcodes.
enum ScriptOpcode : uint8_t {
    SOC_PUSH = 0,
    SOC_POP = 1,
    SOC_OPERATOR = 2,
    SOC_END = 3,
    SOC_JUMP = 4,
    SOC_JUMP_FALSE = 5,
    SOC_JUMP_TRUE = 6,
    SOC_CASE_JUMP = 7,
    SOC_GOTO_LABEL = 8,
    SOC_JUMP_FILE = 9,
    SOC_CALL_FILE = 10,
    SOC_MESSAGE = 11,
    SOC_BUILTIN = 12,
};

class CScript {
  public:
    CScript() = default;
    CScript(const CScript&) = delete;
    CScript& operator=(const CScript&) = delete;
    ~CScript();

    // Loading (paths are complete file names).
    int32_t JumpFile(ScriptCode* code, const char* path, const char* label);
    bool LoadCode(ScriptFrame* frame, const char* path, const char* label);
    bool Load(const char* path, const char* label);
    bool LoadGlobal(const char* path);
    void DeleteFrame(ScriptFrame* frame);

    // Variables. An index beyond the table grows it (one log line); indices
    // from SCRIPT_VARIABLE_LIMIT on read 0 and drop the write, with the line.
    int32_t GetVar(uint32_t index) {
        if (index < vars.size()) [[likely]]
            return vars[index];
        return GetVarSlow(index);
    }
    void SetVar(uint32_t index, int32_t value) {
        if (index < vars.size()) [[likely]] {
            vars[index] = value;
            return;
        }
        SetVarSlow(index, value);
    }

    int32_t JumpToLabel(const char* name);
    const char* CurrentScriptName() const;
    void ResetGlobals();
    void ResetScript();

    // The state block "SCRM".
    bool GetData(std::vector<uint8_t>& out) const;
    bool SetData(const uint8_t* block, size_t size, bool full);
    // Whether SetData would find a well-formed script for a stored frame
    // name; reads the candidates without loading them or logging.
    bool SavedFrameLoadable(const std::string& stored) const;

    // The interpreter.
    bool RunCode(ScriptFrame* frame, float elapsed);
    bool RunScripts(float elapsed);
    void RequestRetry() { retry = 1; }

    // Inspection, for the debug window, the save layer and tests.
    const std::vector<int32_t>& Variables() const { return vars; }
    const std::vector<int32_t>& GlobalInitialValues() const { return globalInit; }
    const std::vector<ScriptFrame*>& Frames() const { return frames; }
    std::vector<ScriptValue>& Stack() { return stack; }
    uint8_t RetryFlag() const { return retry; }
    bool HasFrames() const { return !frames.empty(); }

    // Instructions left before the step yields; 0 runs without bound. Only
    // the fuzzers' build of the interpreter (QUORIN_FUZZING) counts them; the
    // member is there in every build so that the class has one layout.
    uint64_t fuzzBudget = 0;

    // Back to the state before the first load (no globals either); the
    // program never needs this, tests and fuzzers start from it.
    void Clear();

  private:
    int32_t GetVarSlow(uint32_t index);
    void SetVarSlow(uint32_t index, int32_t value);
    bool GrowTo(uint32_t index, const char* operation);
    int SubLocal(ScriptFrame* frame);
    void ReleaseCode(ScriptFrame* frame);
    ScriptFrame* LoadFrame(const char* operation, const char* path, const char* label);
    bool LoadSavedFrame(const std::string& stored);
    bool FinishBuiltin(ScriptFrame* frame, uint32_t start, uint32_t count, bool result, uint64_t resets);
    const char* CallPath(const ScriptCode& running, const char* name, char* buffer) const;
    bool EndFrame(ScriptFrame* frame, bool explicitEnd);
    // RunCode; with chain, then the next top frame, as long as RunCode would give true.
    bool Run(ScriptFrame* frame, float elapsed, bool chain);

    std::vector<int32_t> vars;
    std::vector<int32_t> globalInit;
    std::vector<ScriptFrame*> frames;
    std::vector<ScriptFrame*> spareFrames;
    std::vector<ScriptValue> stack;
    uint8_t retry = 0;
    uint64_t resetCount = 0;  // frames deleted wholesale while a built-in ran
    bool fileDamaged = false; // the last JumpFile read a file that is no whole script
};

// The program's one machine.
extern CScript ScriptMachine;

// Built-ins call this when the same instruction must run again at the next step.
void Script_RequestRetry();
// True when no script frame is left.
bool App_IsScriptIdle();
