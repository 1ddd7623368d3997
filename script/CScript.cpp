/*
 * Loads compiled scripts, runs them on a stack machine, and saves and restores that machine. A
 * file becomes a ScriptCode shared by reference count among the frames running it; each
 * ScriptFrame adds a position and the base of its locals in the one variable table, where the
 * globals come first. LoadGlobal fixes the initial globals, which later loads, resets and restores
 * depend on. Each step RunScripts runs the top frame, following calls and returns, until a
 * built-in or message returns false. Built-ins take their arguments from the value stack, and
 * FinishBuiltin replaces them with one result or rewinds the frame for a retry.
 */
#include "script/CScript.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "engine/core/Log.h"
#include "engine/data/File.h"
#include "engine/data/PathKind.h"
#include "platform/d3dx9/bytes.h"
#include "platform/win32/mbstring.h"
#include "platform/win32/memory.h"
#include "platform/win32/path.h"
#include "script/ScriptBuiltins.h"
#include "script/AdventureFrame.h"
#include "script/AdventureScene.h"
#include "script/MessageWindow.h"

CScript ScriptMachine;

void Script_RequestRetry() {
    // Only sets the request; it takes effect when the built-in returns and FinishBuiltin looks at
    // it.
    ScriptMachine.RequestRetry();
}

bool App_IsScriptIdle() {
    // A script that waits for a click or a timer still has its frame and therefore does not count
    // as idle.
    return !ScriptMachine.HasFrames();
}

namespace {

constexpr const char* kModule = "scrMain";
constexpr const char* kError = "error";
constexpr const char* kWarning = "warning";
// FindLabel's -1 seen as an unsigned position. It lies past any code, so running from it ends the
// frame instead of reading.
constexpr uint32_t kNoPosition = 0xFFFFFFFFu;
// The smallest file: the magic, the reserved word and five empty blocks.
constexpr DWORD kMinFileSize = 28;
// The smallest state block: length, magic, V, G, D, F and the retry flag.
constexpr uint32_t kMinStateSize = 21;
constexpr size_t kPathLimit = 519;

struct LocalBlock {
    // File_Load's block is released with LocalFree, and the owner built on this does so on every
    // early return too.
    void operator()(void* p) const { LocalFree(p); }
};

std::string Fold(const char* text, size_t length) {
    std::string key(length, '\0');
    Plat_MbsFold(text, length, key.data());
    return key;
}

uint32_t ReadU32(const uint8_t* p) {
    uint32_t v;
    // Copying the bytes allows any offset: the fields in a script file follow texts of any length
    // and are rarely aligned.
    std::memcpy(&v, p, 4);
    return v;
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    // The lowest byte goes first, so 0x12345678 is stored as 78 56 34 12.
    const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                          static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
    out.insert(out.end(), b, b + 4);
}

void PutText(std::vector<uint8_t>& out, const char* text, size_t length) {
    out.insert(out.end(), text, text + length);
    out.push_back(0);
}

// The length of the zero-terminated text at offset, or -1 when the limit
// comes first.
int64_t TextLength(const uint8_t* data, size_t offset, size_t limit) {
    if (offset >= limit) return -1;
    // Names in the code are short: a few bytes are looked at in place.
    const size_t near = std::min<size_t>(limit, offset + 16);
    for (size_t p = offset; p < near; ++p)
        if (data[p] == 0) return static_cast<int64_t>(p - offset);
    // The bytes looked at were all there were: with offset 4 and limit 10, near is 10 and no zero
    // can follow.
    if (near == limit) return -1;
    const void* zero = std::memchr(data + offset, 0, limit - offset);
    if (!zero) return -1;
    return static_cast<const uint8_t*>(zero) - (data + offset);
}

// strcmp's equality for the short names of labels, without the call.
inline bool SameText(const char* a, const char* b) {
    // When one text is the beginning of the other, its zero meets a different character and the
    // loop ends with false.
    while (*a == *b) {
        if (!*a) return true;
        ++a, ++b;
    }
    return false;
}

bool SameName(const std::string& a, const char* b) {
    // The exact comparison settles the usual case; only differing texts pay for the one that
    // ignores case.
    return std::strcmp(a.c_str(), b) == 0 || Plat_MbsICmp(a.c_str(), b) == 0;
}

// The blocks of a compiled file, checked against its size before anything is used.
struct ScriptLayout {
    size_t global, globalSize;
    size_t local, localSize;
    size_t code, codeSize;
    size_t jumps, jumpsSize;
    size_t labels, labelsSize;
};

// Reads a length and steps over the contents, leaving offset at the next block. With offset 8 and
// a length of 12, start becomes 12 and offset 24. The outputs count only when it returns true.
bool ReadBlock(const Plat_ByteReader& r, size_t& offset, size_t& start, size_t& length) {
    uint32_t n;
    if (!r.U32(offset, n)) return false;
    start = offset + 4;
    if (!r.Has(start, n)) return false;
    length = n;
    offset = start + n;
    return true;
}

// An entry is a name, its zero and a 32-bit position. JumpFile later walks the same bytes without
// checking them again, so anything cut off must be refused here.
bool LabelsWellFormed(const uint8_t* data, size_t start, size_t length) {
    const size_t end = start + length;
    size_t p = start;
    while (p < end) {
        const int64_t n = TextLength(data, p, end);
        if (n < 0) return false;
        p += static_cast<size_t>(n) + 1;
        // The zero was found before end, so p is at most end and the subtraction cannot wrap.
        if (end - p < 4) return false;
        p += 4;
    }
    return true;
}

bool ParseLayout(const uint8_t* data, size_t size, ScriptLayout& out) {
    const Plat_ByteReader r(data, size);
    // The first block follows the magic and the reserved word. The calls must stay in file order,
    // since each starts where the one before left offset.
    size_t offset = 8;
    return ReadBlock(r, offset, out.global, out.globalSize) &&
           ReadBlock(r, offset, out.local, out.localSize) && ReadBlock(r, offset, out.code, out.codeSize) &&
           ReadBlock(r, offset, out.jumps, out.jumpsSize) &&
           ReadBlock(r, offset, out.labels, out.labelsSize) &&
           LabelsWellFormed(data, out.labels, out.labelsSize);
}

// The integer an operand stands for, when it is one without side effects.
inline bool IntValue(const ScriptValue& v, const std::vector<int32_t>& vars, int32_t& out) {
    if (v.Kind() == SVK_INT) {
        out = static_cast<int32_t>(v.GetPayload());
        return true;
    }
    // A reference outside the table is refused rather than read; the caller then takes the slower
    // route through the value's own operators.
    if (v.Kind() == SVK_REF && v.GetPayload() < vars.size()) {
        out = vars[v.GetPayload()];
        return true;
    }
    return false;
}

std::vector<int32_t> Words(const uint8_t* data, size_t start, size_t length) {
    // Bytes that do not fill a word are dropped: a length of 10 gives two words.
    std::vector<int32_t> words(length / 4);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<int32_t>(ReadU32(data + start + 4 * i));
    return words;
}

// Whether a stored frame name lies inside the script folder.
bool InsideScriptFolder(const std::string& name) {
    // The path of a made-up name shows what the script folder looks like. If it came out as
    // "script\a.x", the folder part would be 7 bytes long.
    const std::string probe = File_MakePath(PATH_SCRIPT, "a");
    if (probe.empty()) return false;
    const size_t folder = static_cast<size_t>(PathFindFileNameA(probe.c_str()) - probe.c_str());
    // A name no longer than the folder part has no room left for a file.
    if (name.size() <= folder) return false;
    for (size_t i = 0; i < folder; ++i) {
        const char a = name[i], b = probe[i];
        // Either kind of separator matches the other, so a path stored with slashes still fits one
        // built with backslashes.
        if (Plat_IsPathSeparator(a) && Plat_IsPathSeparator(b)) continue;
        if (Plat_MbsNbICmp(&name[i], &probe[i], 1) != 0) return false;
    }
    // A matching beginning is not enough, as the rest could still climb out again with parent
    // steps.
    return !File_LeavesGameFolders(name.c_str() + folder);
}

// A stored frame's file under this install's script folder, by its bare name.
std::string SavedFrameLocalPath(const std::string& stored) {
    // The folder and the extension are both taken off: "old\script\ev01.scr" leaves "ev01", from
    // which the path is built anew.
    std::string base = PathFindFileNameA(stored.c_str());
    base.resize(static_cast<size_t>(PathFindExtensionA(base.c_str()) - base.c_str()));
    return File_MakePath(PATH_SCRIPT, base.c_str());
}

// A compiled file whose blocks all lie inside it; a missing file is not
// looked for in the archive's log.
bool WellFormedScriptFile(const std::string& path) {
    if (path.empty() || !File_Exists(path.c_str())) return false;
    DWORD size = 0;
    std::unique_ptr<void, LocalBlock> block(File_Load(path.c_str(), &size, 0));
    const auto* data = static_cast<const uint8_t*>(block.get());
    ScriptLayout layout{};
    // The order matters: the size test guarantees the magic can be read, and only then are the
    // blocks followed.
    return data && size >= kMinFileSize && std::memcmp(data, "SCR ", 4) == 0 &&
           ParseLayout(data, size, layout);
}

} // namespace

// ScriptCode

void ScriptCode::IndexLabels() {
    folded.clear();
    // The cached lookups point into the old labels and would answer with stale positions.
    for (RecentLabel& r : recent)
        r = RecentLabel();
    for (const auto& [name, position] : labels)
        folded.emplace(Fold(name.data(), name.size()), position);
}

int32_t ScriptCode::FindLabel(const char* name) {
    // No label means the start of the code. A label that does not exist gives -1 instead, so
    // callers can tell the two apart.
    if (!name || !name[0]) return 0;
    for (const RecentLabel& r : recent) {
        // An empty name marks a slot not used yet. The cache compares the exact spelling, so
        // another spelling of the same label goes through the folded index and gets a slot of its
        // own.
        if (!r.name.empty() && SameText(r.name.c_str(), name)) {
            Message_OnLabel(name, r.position);
            return r.position;
        }
    }
    // Short names fold on the stack.
    const size_t length = std::strlen(name);
    char buffer[64];
    std::string longKey;
    char* key = buffer;
    // The key carries its length and needs no terminating zero, so a name of exactly 64 bytes
    // still fits the stack buffer.
    if (length > sizeof buffer) {
        longKey.resize(length);
        key = longKey.data();
    }
    Plat_MbsFold(name, length, key);
    const auto it = folded.find(std::string_view(key, length));
    if (it == folded.end()) return -1;
    // The slots are filled in turn, so a new label pushes out the one that was stored longest ago.
    RecentLabel& slot = recent[recentNext++ % std::size(recent)];
    slot.name.assign(name, length);
    slot.position = it->second;
    Message_OnLabel(name, it->second);
    return it->second;
}

namespace {

// Handlers of the interpreter beyond the opcodes' own (0-13): runs of
// instructions that scripts use all the time, each run as one step.
enum ScriptRun : uint8_t {
    // These numbers go on from the plain handlers and index kHandlers in Run, so a new run needs
    // its label at the same place in that table.
    SRUN_COMPARE_JUMP = 14, // push a, push b, compare, jump on false or true
    SRUN_BINARY = 15,       // push a, push b, operator 9-24
    SRUN_STEP = 16,         // push variable, increment or decrement, pop
    SRUN_ASSIGN = 17,       // push variable, push b, assign, pop
    // The back edge of a counting loop: a step, then a jump.
    SRUN_STEP_JUMP = 18,
    SRUN_COMPOUND = 19,      // push variable, push b, compound assignment, pop
    SRUN_ASSIGN_BINARY = 20, // push variable, a binary run, assignment or compound assignment, pop
    SRUN_TEST_JUMP = 21,     // a binary run, push c, compare, jump on false or true
};
constexpr uint32_t kPushSize = 6; // opcode, operand kind, 32 bits
// Two pushes take 12 bytes, an operator 2, a jump 5 and a pop 1. This run is 12 + 2 + 5 = 19 bytes
// long, a binary run 14, an assigned binary run 23 and a test with a jump 27.
constexpr uint32_t kCompareJumpSize = 2 * kPushSize + 2 + 5;
constexpr uint32_t kBinarySize = 2 * kPushSize + 2;
constexpr uint32_t kStepSize = kPushSize + 2 + 1;
constexpr uint32_t kAssignSize = 2 * kPushSize + 2 + 1;
constexpr uint32_t kStepJumpSize = kStepSize + 5;
constexpr uint32_t kAssignBinarySize = kPushSize + kBinarySize + 2 + 1;
constexpr uint32_t kTestJumpSize = kBinarySize + kPushSize + 2 + 5;

// The operator of a compound assignment's operation, or 0 for none.
uint8_t CompoundOperator(uint8_t op) {
    // Zero can stand for none because the binary operators start at 9.
    switch (op) {
    case SOP_MUL_ASSIGN:
        return SOP_MUL;
    case SOP_DIV_ASSIGN:
        return SOP_DIV;
    case SOP_MOD_ASSIGN:
        return SOP_MOD;
    case SOP_ADD_ASSIGN:
        return SOP_ADD;
    case SOP_SUB_ASSIGN:
        return SOP_SUB;
    case SOP_SHL_ASSIGN:
        return SOP_SHL;
    case SOP_SHR_ASSIGN:
        return SOP_SHR;
    case SOP_AND_ASSIGN:
        return SOP_AND;
    case SOP_OR_ASSIGN:
        return SOP_OR;
    case SOP_XOR_ASSIGN:
        return SOP_XOR;
    default:
        return 0;
    }
}

// A push of a literal, a variable or a local: an integer without side effects.
bool PushesInteger(const uint8_t* p) {
    return p[0] == SOC_PUSH && (p[1] == 6 || p[1] == 11 || p[1] == 12);
}
bool PushesVariable(const uint8_t* p) {
    return p[0] == SOC_PUSH && (p[1] == 11 || p[1] == 12);
}

// A binary run at c: two pushes of integers and an operator 9-24.
bool IsBinaryRun(const uint8_t* c, size_t left) {
    // The length is tested first, so none of the later reads can pass the end of the code.
    return left >= kBinarySize && PushesInteger(c) && PushesInteger(c + kPushSize) && c[12] == SOC_OPERATOR &&
           c[13] >= SOP_MUL && c[13] <= SOP_OR;
}

// Picks the handler for the bytes at c. Longer runs are tried before the shorter ones they
// contain, and whatever fits no run gets its opcode's own handler. Each length test comes before
// the bytes it covers are read; left is at least 1 here.
uint8_t HandlerAt(const uint8_t* c, size_t left) {
    const uint8_t plain = c[0] < 13 ? c[0] : 13;
    // The pop throws the result away, so the four forms of increment and decrement differ only in
    // direction and can share one handler.
    if (left >= kStepSize && PushesVariable(c) && c[6] == SOC_OPERATOR && c[7] <= SOP_PRE_DEC &&
        c[8] == SOC_POP)
        return left >= kStepJumpSize && c[kStepSize] == SOC_JUMP ? SRUN_STEP_JUMP : SRUN_STEP;
    // The target's push is at 0 to 5, the binary run at 6 to 19, the assignment at 20 and 21, the
    // pop at 22.
    if (left >= kAssignBinarySize && PushesVariable(c) && IsBinaryRun(c + kPushSize, left - kPushSize) &&
        c[20] == SOC_OPERATOR && (c[21] == SOP_ASSIGN || CompoundOperator(c[21])) && c[22] == SOC_POP)
        return SRUN_ASSIGN_BINARY;
    // The binary run is at 0 to 13, the third push at 14 to 19, the comparison at 20 and 21, the
    // jump at 22 with its index in 23 to 26.
    if (left >= kTestJumpSize && IsBinaryRun(c, left) && PushesInteger(c + kBinarySize) &&
        c[20] == SOC_OPERATOR && c[21] >= SOP_LT && c[21] <= SOP_NE &&
        (c[22] == SOC_JUMP_FALSE || c[22] == SOC_JUMP_TRUE))
        return SRUN_TEST_JUMP;
    if (left < kBinarySize || !PushesInteger(c) || !PushesInteger(c + kPushSize) || c[12] != SOC_OPERATOR)
        return plain;
    const uint8_t op = c[13];
    // Comparisons lie within the operator range tested below, so the form with a jump has to be
    // recognised first.
    if (op >= SOP_LT && op <= SOP_NE && left >= kCompareJumpSize &&
        (c[14] == SOC_JUMP_FALSE || c[14] == SOC_JUMP_TRUE))
        return SRUN_COMPARE_JUMP;
    if (op >= SOP_MUL && op <= SOP_OR) return SRUN_BINARY;
    // Without the pop the assigned reference is still wanted on the stack, as in a chained
    // assignment, and the plain handlers must run.
    if (op == SOP_ASSIGN && left >= kAssignSize && PushesVariable(c) && c[14] == SOC_POP) return SRUN_ASSIGN;
    if (CompoundOperator(op) && left >= kAssignSize && PushesVariable(c) && c[14] == SOC_POP)
        return SRUN_COMPOUND;
    return plain;
}

// Operators 9-24 on two integers; false for a comparison, whose result is a bool.
inline bool IntOperator(uint8_t op, int32_t a, int32_t b, uint32_t& r) {
    // Unsigned arithmetic wraps where signed overflow would be undefined: 2147483647 + 1 gives
    // -2147483648.
    const uint32_t ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
    switch (op) {
    case SOP_MUL:
        r = ua * ub;
        return true;
    case SOP_DIV:
        r = static_cast<uint32_t>(Script_IntDivide(a, b));
        return true;
    case SOP_MOD:
        r = static_cast<uint32_t>(Script_IntRemainder(a, b));
        return true;
    case SOP_ADD:
        r = ua + ub;
        return true;
    case SOP_SUB:
        r = ua - ub;
        return true;
    case SOP_SHL:
        // Only the low five bits of the count are used, so a shift by 33 shifts by 1.
        r = ua << (b & 31);
        return true;
    case SOP_SHR:
        // The shift works on the signed value and keeps its sign: -8 shifted by 1 gives -4.
        r = static_cast<uint32_t>(a >> (b & 31));
        return true;
    case SOP_AND:
        r = ua & ub;
        return true;
    case SOP_XOR:
        r = ua ^ ub;
        return true;
    case SOP_OR:
        r = ua | ub;
        return true;
    case SOP_LT:
        r = a < b;
        return false;
    case SOP_GT:
        r = a > b;
        return false;
    case SOP_LE:
        r = a <= b;
        return false;
    case SOP_GE:
        r = a >= b;
        return false;
    case SOP_EQ:
        r = a == b;
        return false;
    // Of the operators 9-24 only SOP_NE is left for the default; callers must not pass anything
    // outside that range.
    default:
        r = a != b;
        return false;
    }
}

// Operators 9-24 on two integers, the common case, written over the left
// operand; the same results as the operators of the values.
inline bool IntBinary(uint8_t op, ScriptValue& second, const ScriptValue& top,
                      const std::vector<int32_t>& vars) {
    int32_t a, b;
    // Both operands are read before anything is written, so a false return leaves them as they
    // were for ScriptValue_Binary.
    if (!IntValue(second, vars, a) || !IntValue(top, vars, b)) return false;
    uint32_t r = 0;
    const int32_t type = IntOperator(op, a, b, r) ? SVT_INT32 : SVT_BOOL;
    second.SetNumber(type, r, SVK_INT);
    return true;
}

} // namespace

void ScriptCode::IndexHandlers() {
    // There is one entry per byte, not per instruction, because a jump may land at any offset,
    // even in the middle of a run. Entries for operand bytes are filled too but matter only if a
    // jump leads there.
    handlers.resize(code.size());
    for (size_t p = 0; p < code.size(); ++p)
        handlers[p] = HandlerAt(code.data() + p, code.size() - p);
}

const char* ScriptCode::LabelAtOrBefore(uint32_t position) const {
    int32_t best = 0;
    const char* result = nullptr;
    for (const auto& [name, p] : labels) {
        // The nearest label wins: with labels at 0, 40 and 90, position 60 gives the one at 40.
        // Since best starts at 0, negative positions are passed over, and among equal positions
        // the last one visited is taken.
        if (p >= best && static_cast<uint32_t>(p) <= position) {
            result = name.c_str();
            best = p;
        }
    }
    return result;
}

// Loading

CScript::~CScript() {
    Clear();
}

// Fills code from the file and returns the label's position, or -1 when the file is unusable or
// the label unknown. As a side effect it may add the file's globals to the variable table, so it
// has to run before LoadCode takes the base of the locals.
int32_t CScript::JumpFile(ScriptCode* code, const char* path, const char* label) {
    if (!path) path = "";
    code->codeBase = 0;
    fileDamaged = false;
    DWORD size = 0;
    std::unique_ptr<void, LocalBlock> block(File_Load(path, &size, 0));
    if (!block || size < kMinFileSize) {
        Log_Printf("%s:%s: JumpFile: out of memory. \"%s\"", kModule, kError, path);
        // A file that could not be loaded at all is not called damaged; one that loaded but is too
        // short is. The file instructions use the flag to decide whether to tell the player.
        fileDamaged = block != nullptr;
        return -1;
    }
    const auto* data = static_cast<const uint8_t*>(block.get());
    ScriptLayout layout{};
    if (std::memcmp(data, "SCR ", 4) != 0 || !ParseLayout(data, size, layout)) {
        Log_Printf("%s:%s: JumpFile: invalid header. (%08x) \"%s\"", kModule, kError, ReadU32(data), path);
        fileDamaged = true;
        return -1;
    }
    // Added to code positions in the log, to relate them to places in the file.
    code->codeBase = static_cast<uint32_t>(layout.local + layout.localSize);

    const size_t globalCount = layout.globalSize / 4;
    // Until LoadGlobal has filled globalInit, a file may still bring globals of its own.
    if (globalInit.empty()) {
        if (globalCount > 0) {
            std::vector<int32_t> globals = Words(data, layout.global, layout.globalSize);
            if (vars.empty()) {
                vars = std::move(globals);
            } else {
                // New globals go in front of everything, so each frame's locals move up by their
                // number: with 10 globals added, a base of 5 becomes 15.
                for (ScriptFrame* f : frames)
                    f->localBase += static_cast<int32_t>(globalCount);
                vars.insert(vars.begin(), globals.begin(), globals.end());
                Log_Printf("%s:%s: JumpFile: addition global-data. \"%s\"", kModule, kWarning, path);
            }
        }
    } else if (layout.globalSize != 0) {
        // Once the globals are fixed, those of a later file are reported and ignored; the file
        // itself still loads.
        Log_Printf("%s:%s: JumpFile: conflicting global-data. \"%s\"", kModule, kError, path);
    }

    if (layout.localSize / 4 > 0) code->locals = Words(data, layout.local, layout.localSize);
    if (layout.codeSize > 0) code->code.assign(data + layout.code, data + layout.code + layout.codeSize);
    // The handlers are worked out from the code bytes and must follow their assignment.
    code->IndexHandlers();
    if (layout.jumpsSize / 4 > 0) code->jumps = Words(data, layout.jumps, layout.jumpsSize);
    if (layout.labelsSize > 0) {
        code->labels.clear();
        const size_t end = layout.labels + layout.labelsSize;
        size_t p = layout.labels;
        while (p < end) {
            // ParseLayout has already checked the label block, so the length cannot be -1 here.
            const size_t n = static_cast<size_t>(TextLength(data, p, end));
            std::string name(reinterpret_cast<const char*>(data + p), n);
            p += n + 1;
            code->labels.emplace(std::move(name), static_cast<int32_t>(ReadU32(data + p)));
            p += 4;
        }
        code->IndexLabels();
    }
    // Everything needed has been copied out, so the file's block can go before the label is looked
    // up.
    block.reset();
    // LoadCode finds shared code by this name, both by its pointer and by its text.
    code->fileName = path;
    return code->FindLabel(label);
}

bool CScript::LoadCode(ScriptFrame* frame, const char* path, const char* label) {
    if (!path) path = "";
    ScriptCode* shared = nullptr;
    // A call within the running file passes that file's own name: the same
    // text, nearly always the top frame's. Frames of one name share one code,
    // so which of them is found makes no difference.
    for (auto it = frames.rbegin(); it != frames.rend() && !shared; ++it)
        if ((*it)->code->fileName.c_str() == path) shared = (*it)->code;
    // When the pointers differ the texts decide, ignoring case, so a file that is already running
    // is not read a second time.
    for (ScriptFrame* f : frames) {
        if (shared) break;
        if (SameName(f->code->fileName, path)) shared = f->code;
    }
    if (shared) {
        // The label is resolved before the count goes up, so an unknown one leaves the shared code
        // untouched.
        frame->position = static_cast<uint32_t>(shared->FindLabel(label));
        if (frame->position == kNoPosition) return false;
        ++shared->refCount;
        frame->code = shared;
    } else {
        auto* code = new (std::nothrow) ScriptCode;
        if (!code) {
            Log_Printf("%s:%s: LoadCode: out of memory. \"%s\"", kModule, kError, path);
            return false;
        }
        frame->position = static_cast<uint32_t>(JumpFile(code, path, label));
        if (frame->position == kNoPosition) {
            delete code;
            return false;
        }
        frame->code = code;
    }
    // Taken after JumpFile, which may have added globals, and before the locals are appended: with
    // 100 variables in the table, local 2 of this frame becomes variable 102.
    frame->localBase = static_cast<int32_t>(vars.size());
    // Most files have a handful of locals: no block copy for those.
    for (int32_t v : frame->code->locals)
        vars.push_back(v);
    // The frame joins the list only when everything has succeeded; until then a failure has
    // nothing to undo in it.
    frames.push_back(frame);
    return true;
}

ScriptFrame* CScript::LoadFrame(const char* operation, const char* path, const char* label) {
    ScriptFrame* frame = nullptr;
    if (spareFrames.empty()) {
        frame = new (std::nothrow) ScriptFrame;
    } else {
        // A spare frame is reset before use, so no code, position or base of its former call
        // remains.
        frame = spareFrames.back();
        spareFrames.pop_back();
        *frame = ScriptFrame();
    }
    if (!frame) {
        Log_Printf("%s:%s: %s: out of memory. \"%s\"", kModule, kError, operation, path ? path : "");
        return nullptr;
    }
    if (!LoadCode(frame, path, label)) {
        // The frame never reached the list, so this neither releases code nor removes locals; it
        // only puts the object aside for reuse.
        DeleteFrame(frame);
        return nullptr;
    }
    return frame;
}

bool CScript::Load(const char* path, const char* label) {
    if (!LoadFrame("Load", path, label)) return false;
    // The mode changes only after the load has succeeded, so a failure leaves the running script's
    // mode alone.
    EnterScriptMode(path, label);
    return true;
}

bool CScript::LoadGlobal(const char* path) {
    ScriptFrame* frame = LoadFrame("LoadGlobal", path, nullptr);
    if (!frame) return false;
    // The frame was wanted only for the globals its loading brings in, and it goes before the
    // table is copied.
    DeleteFrame(frame);
    globalInit = vars;
    return true;
}

void CScript::DeleteFrame(ScriptFrame* frame) {
    if (!frame) return;
    // Mostly the top frame goes.
    const auto it = std::find(frames.rbegin(), frames.rend(), frame);
    // A frame whose load failed is not in the list and has no code to give back.
    if (it != frames.rend()) {
        // The frame must still be in the list here, as SubLocal compares it with the top frame.
        ReleaseCode(frame);
        // The base of the next reverse iterator is the forward iterator to this same frame.
        frames.erase(std::next(it).base());
    }
    // Calls make and drop frames all the time: a few are kept for reuse.
    if (spareFrames.size() < 16)
        spareFrames.push_back(frame);
    else
        delete frame;
}

void CScript::ReleaseCode(ScriptFrame* frame) {
    ScriptCode* code = frame->code;
    // The locals go first because their number is read from the code, which may be deleted on the
    // next line.
    SubLocal(frame);
    if (--code->refCount <= 0) delete code;
    frame->code = nullptr;
}

int CScript::SubLocal(ScriptFrame* frame) {
    const ScriptCode* code = frame->code;
    const size_t count = code->locals.size();
    if (count == 0) return 0;
    const size_t n = std::min({count, globalInit.size(), vars.size()});
    if (n != count) {
        Log_Printf("%s:%s: SubLocal: (%d != %d) \"%s\"", kModule, kError, static_cast<int>(n),
                   static_cast<int>(count), code->fileName.c_str());
        return 0;
    }
    // A jump to another file removes the old frame after the new one was
    // loaded: its own locals go, and the frames above keep theirs.
    const int64_t base = frame->localBase;
    if (base >= 0 && static_cast<size_t>(base) + n <= vars.size()) {
        const size_t end = static_cast<size_t>(base) + n;
        const bool top = end == vars.size();
        if (top) {
            vars.resize(static_cast<size_t>(base)); // the top frame's, the common case
        } else {
            // Only the locals of frames above may close the gap, their bases
            // moving with them. Variables a script wrote past the table keep
            // their indices: the locals then stay where they are, unused.
            size_t above = 0;
            for (const ScriptFrame* f : frames)
                if (f != frame && f->localBase >= static_cast<int64_t>(end)) above += f->code->locals.size();
            // Entries above that belong to no frame would be moved to wrong indices, so the gap
            // stays. With base 100, 3 locals and 105 variables, a frame above owning 2 locals
            // accounts for all 105 - 103 entries, and 100 to 102 may go.
            if (above != vars.size() - end) return 0;
            vars.erase(vars.begin() + base, vars.begin() + static_cast<int64_t>(end));
        }
        // The top frame with the top locals: no frame's locals lie above them.
        if (!(top && !frames.empty() && frames.back() == frame))
            for (ScriptFrame* f : frames)
                if (f != frame && f->localBase >= static_cast<int64_t>(end))
                    f->localBase -= static_cast<int32_t>(n);
    } else {
        vars.resize(vars.size() - n);
    }
    return static_cast<int>(n);
}

// Variables

bool CScript::GrowTo(uint32_t index, const char* operation) {
    Log_Printf("%s:%s: %s: index(%d)", kModule, kError, operation, static_cast<int32_t>(index));
    // The limit keeps a stray index from asking for a huge table. Below it the table grows with
    // zeros, so a script may use variables past the ones its file declares, at the price of a log
    // line.
    if (index >= SCRIPT_VARIABLE_LIMIT) return false;
    vars.resize(static_cast<size_t>(index) + 1, 0);
    return true;
}

int32_t CScript::GetVarSlow(uint32_t index) {
    // Reading an index past the table grows it just as writing does, and the new variable reads as
    // zero.
    return GrowTo(index, "GetVar") ? vars[index] : 0;
}

void CScript::SetVarSlow(uint32_t index, int32_t value) {
    if (GrowTo(index, "SetVar")) vars[index] = value;
}

int32_t CScript::JumpToLabel(const char* name) {
    if (frames.empty()) return -1;
    ScriptFrame* top = frames.back();
    const int32_t p = top->code->FindLabel(name);
    // An unknown label leaves the position alone, so the script goes on where it was; an empty
    // name jumps to the start.
    if (p != -1) top->position = static_cast<uint32_t>(p);
    return p;
}

const char* CScript::CurrentScriptName() const {
    return frames.empty() ? nullptr : frames.back()->code->fileName.c_str();
}

void CScript::ResetGlobals() {
    // Only the globals at the front get their initial values back; locals behind them keep theirs.
    const size_t n = std::min(globalInit.size(), vars.size());
    std::copy(globalInit.begin(), globalInit.begin() + static_cast<int64_t>(n), vars.begin());
}

void CScript::ResetScript() {
    ResetGlobals();
    // Going from the top down, each frame's locals are normally the last entries of the table, and
    // removing them moves nothing else.
    while (!frames.empty())
        DeleteFrame(frames.back());
    stack.clear();
    retry = 0;
    // Run notes this count before a built-in and compares it afterwards; that is how it learns
    // that the frame and the arguments no longer exist.
    ++resetCount;
}

void CScript::Clear() {
    for (ScriptFrame* f : frames) {
        // The locals are not taken out one frame at a time, since the whole table is cleared
        // below.
        if (--f->code->refCount <= 0) delete f->code;
        delete f;
    }
    frames.clear();
    for (ScriptFrame* f : spareFrames)
        delete f;
    spareFrames.clear();
    vars.clear();
    globalInit.clear();
    stack.clear();
    retry = 0;
    ++resetCount;
}

// The state block

bool CScript::GetData(std::vector<uint8_t>& out) const {
    const size_t start = out.size();
    // The length is not known yet; this zero is overwritten at the end.
    PutU32(out, 0);
    out.insert(out.end(), {'S', 'C', 'R', 'M'});
    PutU32(out, static_cast<uint32_t>(vars.size()));
    for (int32_t v : vars)
        PutU32(out, static_cast<uint32_t>(v));
    // Only the number of globals is stored, not their initial values. SetData uses it to tell
    // where the globals end and the locals begin among the saved variables.
    PutU32(out, static_cast<uint32_t>(globalInit.size()));
    PutU32(out, static_cast<uint32_t>(stack.size()));
    for (const ScriptValue& v : stack) {
        out.push_back(static_cast<uint8_t>(v.Kind()));
        out.push_back(static_cast<uint8_t>(v.Type()));
        PutU32(out, v.GetPayload());
        PutText(out, v.TextValue().c_str(), v.TextValue().size());
    }
    PutU32(out, static_cast<uint32_t>(frames.size()));
    for (const ScriptFrame* f : frames) {
        PutText(out, f->code->fileName.data(), f->code->fileName.size());
        PutU32(out, f->position);
    }
    // A save made while a built-in was asking to be repeated has to keep that request.
    out.push_back(retry);
    const auto length = static_cast<uint32_t>(out.size());
    std::memcpy(out.data() + start, &length, 4);
    return true;
}

bool CScript::LoadSavedFrame(const std::string& stored) {
    // First the bare script name under this install's script folder, so a
    // save survives a moved program folder.
    const std::string path = SavedFrameLocalPath(stored);
    // A successful Load puts the new frame on top, where SetData then sets its position.
    if (!path.empty() && Load(path.c_str(), nullptr)) return true;
    // The stored name is outside input: only a file inside the script folder.
    if (!InsideScriptFolder(stored)) {
        Log_Printf("path refused: %s", stored.c_str());
        return false;
    }
    return Load(stored.c_str(), nullptr);
}

bool CScript::SavedFrameLoadable(const std::string& stored) const {
    // Tries the same two places in the same order as LoadSavedFrame but changes nothing, so a save
    // can be tested while a script runs.
    if (WellFormedScriptFile(SavedFrameLocalPath(stored))) return true;
    return InsideScriptFolder(stored) && WellFormedScriptFile(stored);
}

bool CScript::SetData(const uint8_t* block, size_t size, bool full) {
    // The reset comes before any check, so a refused block also leaves the machine without frames.
    // With full set, all frames, the stack and the locals come back; otherwise the globals, the
    // top frame from its start and that frame's locals.
    ResetScript();
    uint32_t length = 0;
    if (!block || size < 4) {
        Log_Printf("%s:%s: SetData: invalid arg. size(%d)", kModule, kError, static_cast<int>(size));
        return false;
    }
    std::memcpy(&length, block, 4);
    if (length < kMinStateSize) {
        Log_Printf("%s:%s: SetData: invalid arg. size(%d)", kModule, kError, static_cast<int32_t>(length));
        return false;
    }
    // The reader ends at the smaller of the stated length and the bytes really given, so neither
    // can lead a read past the block.
    const Plat_ByteReader r(block, std::min<size_t>(length, size));
    if (r.Size() < kMinStateSize) {
        Log_Printf("%s:%s: SetData: block cut off. offset(%d) size(%d)", kModule, kError,
                   static_cast<int>(r.Size()), static_cast<int32_t>(length));
        return false;
    }
    uint32_t magic = 0;
    r.U32(4, magic);
    if (std::memcmp(block + 4, "SCRM", 4) != 0) {
        Log_Printf("%s:%s: SetData: invalid header. (%08x)", kModule, kError, magic);
        return false;
    }
    size_t at = 8;
    // Frames and values may already be loaded when the block turns out too short, so the machine
    // is emptied again instead of being left half restored.
    auto cutOff = [&]() {
        Log_Printf("%s:%s: SetData: block cut off. offset(%d) size(%d)", kModule, kError,
                   static_cast<int>(at), static_cast<int32_t>(length));
        ResetScript();
        return false;
    };
    auto u32 = [&](uint32_t& v) {
        // The offset moves only after a successful read, so the log message names the place where
        // the data ended.
        if (!r.U32(at, v)) return false;
        at += 4;
        return true;
    };
    auto text = [&](std::string& out) {
        const int64_t n = TextLength(r.Data(), at, r.Size());
        if (n < 0) return false;
        out.assign(reinterpret_cast<const char*>(r.Data() + at), static_cast<size_t>(n));
        at += static_cast<size_t>(n) + 1;
        return true;
    };

    uint32_t savedCount = 0;
    // The count comes from the save, so it is held against the remaining bytes before any memory
    // is taken for it.
    if (!u32(savedCount) || !r.Has(at, static_cast<size_t>(savedCount) * 4)) return cutOff();
    const std::vector<int32_t> saved = Words(r.Data(), at, static_cast<size_t>(savedCount) * 4);
    at += saved.size() * 4;

    uint32_t g = 0;
    if (!u32(g)) return cutOff();
    const size_t globals = globalInit.size();
    if (g != globals)
        Log_Printf("%s:%s: SetData: the number of global-data is different. (%d != %d)", kModule, kWarning,
                   static_cast<int>(globals), static_cast<int32_t>(g));
    // The table is cut to the globals before any frame is loaded, so the first frame's locals
    // start right behind them.
    vars.resize(globals, 0);
    if (g != 0) {
        // Saves and scripts may disagree on the number of globals: with 100 saved and 120 now, the
        // first 100 are restored and the other 20 keep their initial values.
        const size_t n = std::min({static_cast<size_t>(g), globals, saved.size()});
        std::copy(saved.begin(), saved.begin() + static_cast<int64_t>(n), vars.begin());
    }

    uint32_t valueCount = 0;
    if (!u32(valueCount)) return cutOff();
    for (uint32_t i = 0; i < valueCount; ++i) {
        uint8_t kind = 0, type = 0;
        uint32_t payload = 0;
        std::string t;
        if (!r.U8(at, kind) || !r.U8(at + 1, type)) return cutOff();
        at += 2;
        if (!u32(payload) || !text(t)) return cutOff();
        // A partial restore still has to read through the values to reach the frames stored behind
        // them.
        if (!full) continue;
        ScriptValue v;
        v.SetRaw(type, payload, kind);
        if (!t.empty()) v.SetText(t.data(), t.size());
        stack.push_back(std::move(v));
    }

    uint32_t frameCount = 0;
    if (!u32(frameCount)) return cutOff();
    std::string last;
    for (uint32_t i = 0; i < frameCount; ++i) {
        std::string name;
        uint32_t position = 0;
        if (!text(name) || !u32(position)) return cutOff();
        if (full) {
            if (!LoadSavedFrame(name)) {
                ResetScript();
                return false;
            }
            // The load put the frame at the start of its code; the saved position takes its place.
            frames.back()->position = position;
        }
        // Frames are stored from the bottom up, so after the loop this is the name of the top one.
        last = std::move(name);
    }
    uint8_t retryFlag = 0;
    if (!r.U8(at, retryFlag)) return cutOff();
    if (!full && frameCount > 0) {
        if (!LoadSavedFrame(last)) {
            ResetScript();
            return false;
        }
        // The script starts over from its beginning, with its variables restored below.
        frames.back()->position = 0;
    }

    if (vars.size() > globals) {
        const size_t f = vars.size() - globals;
        const size_t s = saved.size() > g ? saved.size() - g : 0;
        const size_t n = std::min(f, s);
        // Of several frames the top one's locals were written last: a partial
        // restore takes those, not the bottom frame's. A single frame's locals
        // follow the globals, whatever the script wrote past the table.
        const size_t from = full || frameCount == 1 ? g : saved.size() - n;
        if (n > 0)
            std::copy(saved.begin() + static_cast<int64_t>(from),
                      saved.begin() + static_cast<int64_t>(from + n),
                      vars.begin() + static_cast<int64_t>(globals));
        // This line needs a frame and has one: entries past the globals can only come from the
        // frame loaded above.
        if (!full) frames.back()->localBase = static_cast<int32_t>(globals);
        if (f != s)
            Log_Printf("%s:%s: SetData: the number of local-data is different. (%d != %d) \"%s\"", kModule,
                       kWarning, static_cast<int>(f), static_cast<int>(s), CurrentScriptName());
    }
    // The reset at the start cleared the flag, and nothing may set it before the whole block has
    // proved readable.
    retry = retryFlag;
    return true;
}

// The interpreter

const char* CScript::CallPath(const ScriptCode& running, const char* name, char* buffer) const {
    // An empty name or one starting with "*" stays within the running file, so its own name is
    // returned and the buffer is not used.
    if (!name[0] || name[0] == '*') return running.fileName.c_str();
    if (File_LeavesGameFolders(name)) {
        Log_Printf("path refused: %s", name);
        return nullptr;
    }
    const char* file = running.fileName.c_str();
    const char* fileName = PathFindFileNameA(file);
    // The new name takes over the folder and the extension of the running file: "b" called from
    // "script\a.scr" gives "script\b.scr".
    std::string path(file, static_cast<size_t>(fileName - file));
    path += name;
    path += PathFindExtensionA(fileName);
    // The buffer must hold kPathLimit bytes and a zero; a longer path is cut.
    const size_t n = std::min(path.size(), kPathLimit);
    std::memcpy(buffer, path.data(), n);
    buffer[n] = '\0';
    return buffer;
}

bool CScript::EndFrame(ScriptFrame* frame, bool explicitEnd) {
    // The name outlives the frame for the adventure layer's call.
    ScriptCode* code = frame->code;
    ++code->refCount;
    // The frame is gone before EndScript runs, so that call sees the machine as it will go on and
    // may load or reset scripts itself. Only the held code is used afterwards.
    DeleteFrame(frame);
    const bool result = EndScript(code->fileName.c_str(), explicitEnd);
    if (--code->refCount <= 0) delete code;
    return result;
}

bool CScript::FinishBuiltin(ScriptFrame* frame, uint32_t start, uint32_t count, bool result,
                            uint64_t resets) {
    // A built-in that reset the machine left nothing of this frame or its arguments.
    if (resets != resetCount) return result;
    // The arguments stay on the stack and the position goes back to the opcode, so the next step
    // finds everything as it was for the first call.
    if (retry) {
        // The same call again belongs to the next step, whatever the built-in answered.
        frame->position = start;
        return false;
    }
    // The arguments go and one empty value takes their place, so the stack changes by the same
    // amount whichever built-in ran. The smaller of the two numbers is used in case the stack has
    // shrunk meanwhile.
    stack.resize(stack.size() - std::min<size_t>(count, stack.size()));
    stack.emplace_back();
    return result;
}

bool CScript::RunCode(ScriptFrame* frame, float elapsed) {
    // Without chaining, the run comes back at the first built-in, message, file change or frame
    // end.
    return Run(frame, elapsed, false);
}

bool CScript::Run(ScriptFrame* frame, float elapsed, bool chain) {
    // Where RunCode would return true, a chained run goes on with the top frame.
#define GO_ON(result)                                                                                        \
    do {                                                                                                     \
        const bool goOn = (result);                                                                          \
        if (!goOn || !chain || frames.empty()) return goOn;                                                  \
        frame = frames.back();                                                                               \
        goto enter;                                                                                          \
    } while (0)
enter:
    // All the values below are fetched again on each entry, because a call, a return or a load may
    // have put another frame on top.
    ScriptCode* code = frame->code;
    // A frame without a valid position cannot run; it is dropped and the step ends.
    if (frame->position == kNoPosition) {
        Log_Printf("%s:%s: RunCode: invalid position. \"%s\"", kModule, kError, code->fileName.c_str());
        DeleteFrame(frame);
        return false;
    }
    // The dispatch reads one handler per code byte, so a table of another size would be read out
    // of range.
    if (code->handlers.size() != code->code.size()) code->IndexHandlers();
    const uint8_t* c = code->code.data();
    const uint8_t* handlers = code->handlers.data();
    const uint32_t size = static_cast<uint32_t>(code->code.size());
    const std::vector<int32_t>& jumps = code->jumps;
    const char* name = code->fileName.c_str();
    uint32_t pos = frame->position;
    auto where = [&](uint32_t p) { return p + code->codeBase; };
    // Ends the step but keeps the frame, at the position reached so far.
    auto stop = [&]() {
        frame->position = pos;
        return false;
    };
    // Bytes left from p on, for the operand checks.
    auto left = [&](uint32_t p) { return p < size ? size - p : 0u; };

    // Each handler dispatches the next instruction itself: one indirect jump
    // per handler predicts far better than a single shared one.
    static void* const kHandlers[22] = {
        &&op_push,       &&op_pop,       &&op_operator,       &&op_end,       &&op_jump,  &&op_jcond,
        &&op_jcond,      &&op_case,      &&op_goto,           &&op_file,      &&op_file,  &&op_message,
        &&op_builtin,    &&op_unknown,   &&run_compare_jump,  &&run_binary,   &&run_step, &&run_assign,
        &&run_step_jump, &&run_compound, &&run_assign_binary, &&run_test_jump};
    uint32_t at = 0;
    uint8_t opcode = 0;
#ifdef QUORIN_FUZZING
// Counts steps down so that a generated script that loops forever still ends; a budget of zero
// sets no limit.
#define SCRIPT_BUDGET()                                                                                      \
    if (fuzzBudget && --fuzzBudget == 0) return stop();
#else
#define SCRIPT_BUDGET()
#endif
// Keeps the start of the instruction in at, for retries, logs and cut-off code, and moves pos past
// the opcode. The jump goes by the handler table and not by the opcode, which is how a run gets
// chosen.
#define NEXT()                                                                                               \
    do {                                                                                                     \
        if (pos >= size) goto end_of_code;                                                                   \
        SCRIPT_BUDGET()                                                                                      \
        at = pos;                                                                                            \
        opcode = c[pos++];                                                                                   \
        goto* kHandlers[handlers[at]];                                                                       \
    } while (0)
    // A run counts as its instructions; with fewer steps left it runs them one by one.
#ifdef QUORIN_FUZZING
#define RUN_STEPS(n)                                                                                         \
    do {                                                                                                     \
        if (fuzzBudget && fuzzBudget < (n)) goto plain;                                                      \
        if (fuzzBudget) fuzzBudget -= (n)-1;                                                                 \
    } while (0)
#else
#define RUN_STEPS(n)
#endif
    // The integer a push of a literal, a variable or a local stands for;
    // a variable outside the table takes the instruction-by-instruction way.
    auto pushed = [&](const uint8_t* p, int32_t& out) {
        uint32_t v = ReadU32(p + 2);
        if (p[1] == 6) {
            out = static_cast<int32_t>(v);
            return true;
        }
        // A local is numbered within its file: local 2 of a frame with base 100 is variable 102.
        if (p[1] == 12) v += static_cast<uint32_t>(frame->localBase);
        if (v >= vars.size()) return false;
        out = vars[v];
        return true;
    };
    auto variable = [&](const uint8_t* p, uint32_t& index) {
        index = ReadU32(p + 2);
        if (p[1] == 12) index += static_cast<uint32_t>(frame->localBase);
        return index < vars.size();
    };

    NEXT();
    {
    op_push : {
        if (left(pos) < 1) goto cut;
        const uint8_t k = c[pos];
        // These kinds carry 32 bits and kind 10 a zero-terminated text; anything else stops the
        // step.
        if (k == 6 || k == 9 || k == 11 || k == 12) {
            if (left(pos + 1) < 4) goto cut;
            const uint32_t v = ReadU32(c + pos + 1);
            if (k == 6)
                stack.emplace_back(SVT_LITERAL, v, SVK_INT);
            else if (k == 9)
                stack.emplace_back(SVT_FLOAT, v, SVK_FLOAT);
            else if (k == 11)
                stack.emplace_back(SVT_REF, v, SVK_REF);
            else
                stack.emplace_back(SVT_REF, v + static_cast<uint32_t>(frame->localBase), SVK_REF);
            pos += 5;
        } else if (k == 10) {
            const int64_t n = TextLength(c, pos + 1, size);
            if (n < 0) goto cut;
            stack.push_back(
                ScriptValue::Text(reinterpret_cast<const char*>(c + pos + 1), static_cast<size_t>(n)));
            // The kind byte, the text and its zero: a text of 3 bytes moves the position on by 5.
            pos += 1 + static_cast<uint32_t>(n) + 1;
        } else {
            ++pos;
            Log_Printf("%s:%s: RunCode: push(%d) [%08X] \"%s\"", kModule, kError, k, where(pos - 1), name);
            return stop();
        }
        NEXT();
    }
    op_pop:
        if (stack.empty()) {
            Log_Printf("%s:%s: RunCode: pop [%08X] \"%s\"", kModule, kError, where(pos), name);
            return stop();
        }
        stack.pop_back();
        NEXT();
    op_operator : {
        if (stack.empty()) {
            Log_Printf("%s:%s: RunCode: ope(1:%d) [%08X] \"%s\"", kModule, kError, opcode, where(at), name);
            return stop();
        }
        if (left(pos) < 1) goto cut;
        const uint8_t op = c[pos];
        ScriptValue& top = stack.back();
        if (op <= SOP_COMPLEMENT) {
            ++pos;
            // The common case, a counter within the table, is done in place. The stack keeps the
            // old value and the variable gets the new one: from 5, an increment leaves 5 on the
            // stack and stores 6.
            if (op <= SOP_POST_DEC && top.Kind() == SVK_REF && top.GetPayload() < vars.size()) {
                int32_t& v = vars[top.GetPayload()];
                const uint32_t old = static_cast<uint32_t>(v);
                v = static_cast<int32_t>(op == SOP_POST_INC ? old + 1u : old - 1u);
                top.SetNumber(SVT_INT32, old, SVK_INT);
                NEXT();
            }
            switch (op) {
            case SOP_POST_INC:
                top = top.PostIncrement();
                break;
            case SOP_POST_DEC:
                top = top.PostDecrement();
                break;
            case SOP_PRE_INC:
                top.PreIncrement();
                break;
            case SOP_PRE_DEC:
                top.PreDecrement();
                break;
            case SOP_PLUS:
                top = top.Plus();
                break;
            case SOP_NEGATE:
                top = top.Negate();
                break;
            case SOP_NOT:
                top = top.Not();
                break;
            default:
                top = top.Complement();
                break;
            }
            NEXT();
        }
        if (op == SOP_CAST) {
            // A cast has one byte more than other operators, the type to cast to.
            if (left(pos) < 2) goto cut;
            const uint8_t t = c[pos + 1];
            pos += 2;
            if (t < SVT_BOOL || t > SVT_FLOAT) {
                Log_Printf("%s:%s: RunCode: ope(cast:%d) [%08X] \"%s\"", kModule, kError, t, where(pos - 1),
                           name);
                return stop();
            }
            top = top.Cast(t);
            NEXT();
        }
        if (stack.size() < 2) {
            Log_Printf("%s:%s: RunCode: ope(2:%d) [%08X] \"%s\"", kModule, kError, op, where(pos), name);
            return stop();
        }
        ++pos;
        // The value below the top is the left operand. The result is written over it, and the top
        // is popped at the end.
        ScriptValue& second = stack[stack.size() - 2];
        if (op >= SOP_MUL && op <= SOP_OR) {
            // Two integers take the short way; anything else, such as a text, a float or a
            // reference outside the table, goes through the values' own operators.
            if (!IntBinary(op, second, top, vars)) second = ScriptValue_Binary(op, second, top);
        } else if (op == SOP_ASSIGN) {
            const int32_t t = top.Type();
            // An integer is stored directly as its 32 bits. The reference stays on the stack after
            // the pop below, so the result can be assigned further.
            if (second.Kind() == SVK_REF && second.GetPayload() < vars.size() && t >= SVT_LITERAL &&
                t <= SVT_UINT32)
                vars[second.GetPayload()] = static_cast<int32_t>(top.GetPayload());
            else
                second.Assign(top);
        } else if (op >= SOP_MUL_ASSIGN && op <= SOP_XOR_ASSIGN) {
            int32_t b;
            if (second.Kind() == SVK_REF && second.GetPayload() < vars.size() && IntValue(top, vars, b)) {
                // An integer into a variable: the operation of the two integers, stored.
                int32_t& v = vars[second.GetPayload()];
                uint32_t r = 0;
                // The right side was read into b beforehand, so adding a variable to itself uses
                // its old value for both operands.
                IntOperator(CompoundOperator(op), v, b, r);
                v = static_cast<int32_t>(r);
            } else {
                second.CompoundAssign(op, top);
            }
        } else {
            Log_Printf("%s:%s: RunCode: ope(Y ?(%d) X) [%08X] \"%s\"", kModule, kError, op, where(pos - 1),
                       name);
            return stop();
        }
        stack.pop_back();
        NEXT();
    }
    op_end:
        frame->position = pos;
        GO_ON(EndFrame(frame, true));
    op_jump : {
        if (left(pos) < 4) goto cut;
        // The operand is an index into the file's jump table, which holds the code positions; it
        // is not an offset itself.
        const uint32_t index = ReadU32(c + pos);
        if (index >= jumps.size()) {
            Log_Printf("%s:%s: RunCode: jump(%d) [%08X] \"%s\"", kModule, kError, static_cast<int32_t>(index),
                       where(pos), name);
            pos += 4;
            return stop();
        }
        pos = static_cast<uint32_t>(jumps[index]);
        NEXT();
    }
    op_jcond : {
        const bool onTrue = opcode == SOC_JUMP_TRUE;
        if (stack.empty()) {
            Log_Printf(onTrue ? "%s:%s: RunCode: tjump [%08X] \"%s\"" : "%s:%s: RunCode: fjump [%08X] \"%s\"",
                       kModule, kError, where(at), name);
            return stop();
        }
        if (left(pos) < 4) goto cut;
        const ScriptValue& test = stack.back();
        // A reference is judged by the variable it names, since its own payload is just an index.
        const bool truth = (test.Type() == SVT_REF ? static_cast<uint32_t>(GetVar(test.GetPayload()))
                                                   : test.GetPayload()) != 0;
        if (truth != onTrue) {
            pos += 4;
            // A jump not taken uses up the tested value.
            stack.pop_back();
            NEXT();
        }
        const uint32_t index = ReadU32(c + pos);
        if (index >= jumps.size()) {
            Log_Printf(onTrue ? "%s:%s: RunCode: tjump(%d) [%08X] \"%s\""
                              : "%s:%s: RunCode: fjump(%d) [%08X] \"%s\"",
                       kModule, kError, static_cast<int32_t>(index), where(pos), name);
            pos += 4;
            return stop();
        }
        pos = static_cast<uint32_t>(jumps[index]);
        // A jump taken leaves a plain bool in its place, so the code at the target finds one value
        // more than the code that falls through.
        stack.back() = ScriptValue::Bool(onTrue ? 1 : 0);
        NEXT();
    }
    op_case : {
        if (stack.size() < 2) {
            Log_Printf("%s:%s: RunCode: ejump [%08X] \"%s\"", kModule, kError, where(at), name);
            return stop();
        }
        if (left(pos) < 4) goto cut;
        // The value being tested lies below the case's value. A mismatch drops only the case's
        // value and keeps the other for the next comparison; a match drops both.
        const bool match = stack[stack.size() - 2].Equal(stack.back()).ToBool();
        if (!match) {
            pos += 4;
            stack.pop_back();
            NEXT();
        }
        const uint32_t index = ReadU32(c + pos);
        if (index >= jumps.size()) {
            Log_Printf("%s:%s: RunCode: ejump(%d) [%08X] \"%s\"", kModule, kError,
                       static_cast<int32_t>(index), where(pos), name);
            pos += 4;
            return stop();
        }
        pos = static_cast<uint32_t>(jumps[index]);
        stack.pop_back();
        stack.pop_back();
        NEXT();
    }
    op_goto : {
        const int64_t n = TextLength(c, pos, size);
        if (n < 0) goto cut;
        const char* label = reinterpret_cast<const char*>(c + pos);
        pos += static_cast<uint32_t>(n) + 1;
        frame->position = pos;
        // An unknown label gives -1, which as an unsigned position lies past the code, so the next
        // dispatch ends the script. An empty label goes back to the start.
        pos = static_cast<uint32_t>(code->FindLabel(label));
        NEXT();
    }
    op_file : {
        const int64_t n1 = TextLength(c, pos, size);
        if (n1 < 0) goto cut;
        const int64_t n2 = TextLength(c, pos + static_cast<uint32_t>(n1) + 1, size);
        if (n2 < 0) goto cut;
        const char* file = reinterpret_cast<const char*>(c + pos);
        const char* label = file + n1 + 1;
        pos += static_cast<uint32_t>(n1 + 1 + n2 + 1);
        frame->position = pos;
        // The code stays alive through the load even when its frame goes.
        ++code->refCount;
        char buffer[kPathLimit + 1];
        // Passing the running file's own name pointer lets LoadCode recognise it without comparing
        // texts.
        const char* path = !file[0] || file[0] == '*' ? name : CallPath(*code, file, buffer);
        bool loaded = false;
        // A flag left by an earlier load must not be taken for this one's.
        fileDamaged = false;
        if (opcode == SOC_JUMP_FILE) {
            // The running script's mode ends only once its successor exists: a
            // failed jump leaves the frame running in its own mode.
            loaded = path && LoadFrame("Load", path, label);
            if (loaded) {
                // The old script's end is reported before the new mode begins, although the new
                // frame is already loaded.
                EndScript(name, false);
                EnterScriptMode(path, label);
            }
        } else {
            loaded = path && Load(path, label);
        }
        // A scene file cut short or corrupt: the player is told, and the game
        // may have gone back to the title, leaving nothing of this frame.
        if (!loaded && fileDamaged && Adventure_SceneUnreadable(name)) {
            if (--code->refCount <= 0) delete code;
            return false;
        }
        if (--code->refCount <= 0) delete code;
        // The old frame goes last and lies below its successor, which is the case where SubLocal
        // closes a gap in the middle of the table. After a failed jump it stays, and the script
        // goes on behind the instruction.
        if (loaded && opcode == SOC_JUMP_FILE) DeleteFrame(frame);
        // The top frame runs next: the called file after a call, the successor after a jump. A
        // caller's position already lies behind the instruction, so it resumes there.
        GO_ON(true);
    }
    op_message : {
        const int64_t n = TextLength(c, pos, size);
        if (n < 0) goto cut;
        const char* text = reinterpret_cast<const char*>(c + pos);
        pos += static_cast<uint32_t>(n) + 1;
        // Stored before the message is shown, so the next step starts behind it and does not show
        // it twice.
        frame->position = pos;
        GO_ON(Message_Show(text));
    }
    op_builtin : {
        if (left(pos) < 5) goto cut;
        const uint32_t number = ReadU32(c + pos);
        const uint8_t count = c[pos + 4];
        pos += 5;
        if (count > stack.size()) {
            Log_Printf("%s:%s: RunCode: arg(%d) stack(%d) [%08X] \"%s\"", kModule, kError, count,
                       static_cast<int>(stack.size()), where(pos), name);
            return stop();
        }
        ScriptArgList args =
            count ? ScriptArgList(stack.data() + stack.size() - count, count) : ScriptArgList();
        // Cleared so that only a request made during this call counts.
        retry = 0;
        frame->position = pos;
        const uint64_t resets = resetCount;
        const bool result = CallBuiltin(number, args, elapsed);
        // Passes the opcode's own position, so that a retry repeats the whole instruction.
        GO_ON(FinishBuiltin(frame, at, count, result, resets));
    }
    op_unknown:
        Log_Printf("%s:%s: RunCode: code(%d) [%08X] \"%s\"", kModule, kError, opcode, where(at), name);
        return stop();

    // Runs: the same effect as their instructions one by one, which any
    // case off the common path takes instead.
    run_compare_jump : {
        const uint8_t* p = c + at;
        int32_t a, b;
        // Each run checks all it needs before changing anything, so it can still leave to the
        // plain handlers.
        if (!pushed(p, a) || !pushed(p + kPushSize, b)) goto plain;
        uint32_t truth = 0;
        IntOperator(p[13], a, b, truth);
        const bool onTrue = p[14] == SOC_JUMP_TRUE;
        if ((truth != 0) != onTrue) {
            RUN_STEPS(4);
            pos = at + kCompareJumpSize;
            NEXT();
        }
        const uint32_t index = ReadU32(p + 15);
        // The plain jump handler reports a bad index; the run leaves that to it.
        if (index >= jumps.size()) goto plain;
        RUN_STEPS(4);
        // A jump taken leaves the test on the stack.
        stack.emplace_back(SVT_BOOL, onTrue ? 1u : 0u, SVK_INT);
        pos = static_cast<uint32_t>(jumps[index]);
        NEXT();
    }
    run_binary : {
        const uint8_t* p = c + at;
        int32_t a, b;
        if (!pushed(p, a) || !pushed(p + kPushSize, b)) goto plain;
        RUN_STEPS(3);
        uint32_t r = 0;
        // A comparison yields a bool and all other operators an integer, as IntBinary does.
        const int32_t type = IntOperator(p[13], a, b, r) ? SVT_INT32 : SVT_BOOL;
        stack.emplace_back(type, r, SVK_INT);
        pos = at + kBinarySize;
        NEXT();
    }
    run_step : {
        const uint8_t* p = c + at;
        uint32_t index;
        if (!variable(p, index)) goto plain;
        RUN_STEPS(3);
        const uint32_t old = static_cast<uint32_t>(vars[index]);
        // The old value would only have been pushed and popped, so it never reaches the stack.
        vars[index] = static_cast<int32_t>(p[7] == SOP_POST_INC || p[7] == SOP_PRE_INC ? old + 1u : old - 1u);
        pos = at + kStepSize;
        NEXT();
    }
    run_assign : {
        const uint8_t* p = c + at;
        uint32_t index;
        int32_t b;
        if (!variable(p, index) || !pushed(p + kPushSize, b)) goto plain;
        RUN_STEPS(4);
        vars[index] = b;
        pos = at + kAssignSize;
        NEXT();
    }
    run_step_jump : {
        const uint8_t* p = c + at;
        uint32_t index;
        // The jump's index follows its opcode, which stands right behind the step's 9 bytes.
        const uint32_t target = ReadU32(p + kStepSize + 1);
        if (!variable(p, index) || target >= jumps.size()) goto plain;
        RUN_STEPS(4);
        const uint32_t old = static_cast<uint32_t>(vars[index]);
        vars[index] = static_cast<int32_t>(p[7] == SOP_POST_INC || p[7] == SOP_PRE_INC ? old + 1u : old - 1u);
        pos = static_cast<uint32_t>(jumps[target]);
        NEXT();
    }
    run_compound : {
        const uint8_t* p = c + at;
        uint32_t index;
        int32_t b;
        if (!variable(p, index) || !pushed(p + kPushSize, b)) goto plain;
        RUN_STEPS(4);
        uint32_t r = 0;
        // Nothing goes onto the stack, because the run ends with the pop that would take the
        // result off.
        IntOperator(CompoundOperator(p[13]), vars[index], b, r);
        vars[index] = static_cast<int32_t>(r);
        pos = at + kAssignSize;
        NEXT();
    }
    run_assign_binary : {
        const uint8_t* p = c + at;
        uint32_t index;
        int32_t a, b;
        if (!variable(p, index) || !pushed(p + kPushSize, a) || !pushed(p + 2 * kPushSize, b)) goto plain;
        RUN_STEPS(6);
        uint32_t r = 0;
        IntOperator(p[19], a, b, r);
        // A compound assignment combines the variable with the inner result: with the variable at
        // 10, adding 2 x 3 gives 6 first and then 16.
        if (p[21] != SOP_ASSIGN) {
            const uint32_t value = r;
            IntOperator(CompoundOperator(p[21]), vars[index], static_cast<int32_t>(value), r);
        }
        vars[index] = static_cast<int32_t>(r);
        pos = at + kAssignBinarySize;
        NEXT();
    }
    run_test_jump : {
        const uint8_t* p = c + at;
        int32_t a, b, d;
        if (!pushed(p, a) || !pushed(p + kPushSize, b) || !pushed(p + kBinarySize, d)) goto plain;
        uint32_t value = 0, truth = 0;
        IntOperator(p[13], a, b, value);
        // The inner result is the left side of the comparison: 6 and 3 joined by a bitwise AND
        // give 2, which is then compared with the third operand.
        IntOperator(p[21], static_cast<int32_t>(value), d, truth);
        const bool onTrue = p[22] == SOC_JUMP_TRUE;
        if ((truth != 0) != onTrue) {
            RUN_STEPS(6);
            pos = at + kTestJumpSize;
            NEXT();
        }
        const uint32_t target = ReadU32(p + 23);
        if (target >= jumps.size()) goto plain;
        RUN_STEPS(6);
        stack.emplace_back(SVT_BOOL, onTrue ? 1u : 0u, SVK_INT);
        pos = static_cast<uint32_t>(jumps[target]);
        NEXT();
    }
    plain:
        // The first instruction of the run is done alone. pos still stands just behind its opcode,
        // and the following ones then dispatch through their own handlers.
        goto* kHandlers[opcode < 13 ? opcode : 13];
    }
#undef NEXT
#undef SCRIPT_BUDGET
#undef RUN_STEPS

cut:
    // A cut-off instruction ends the code where it starts.
    pos = at;
end_of_code:

    // End of the code.
    frame->position = pos;
    // Running off the end is a normal finish only with an empty stack. Values left over mean that
    // pushes and pops did not balance, so the frame is dropped without EndScript and the step
    // ends.
    if (stack.empty()) GO_ON(EndFrame(frame, false));
    Log_Printf("%s:%s: RunCode: invalid finish. stack(%d) [%08X] \"%s\"", kModule, kError,
               static_cast<int>(stack.size()), where(pos), name);
    DeleteFrame(frame);
    return false;
}

#undef GO_ON

bool CScript::RunScripts(float elapsed) {
    // Frames are followed through calls and returns within this one step, until something has to
    // wait or none is left. The result is not passed on: the caller gets false either way.
    if (!frames.empty()) Run(frames.back(), elapsed, true);
    return false;
}
