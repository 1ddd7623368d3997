// The battle's system procedures (the battle's 310-432, the camp's 200-256
// and the weather's 100-103) called through the system procedure table with
// arbitrary arguments, mixed with frames of the program and key presses, in
// the sample game's battle on field 1 that the computer plays on both sides.
// A call comes only when a script could make it: not while the adventure
// waits for a camp window, a picture or a modal window. The scene's script
// stops when its battle has ended, so that the calls and frames after it meet
// the game between two battles. After the input the battle plays on to its
// end (or for the input's number of frames), and the game is reset as for a
// new game.
//
// The input: a seed of the generator, the frame budget after the input (16
// frames a step, at most 256 steps), then operations to the end, each an
// operation byte and what it takes:
//   0, 1 a call: the procedure (u16: its number, or for a number that is
//        none of them an index into them) and
//        (operation >> 2) % 8 arguments, each a kind (byte) and its value:
//        0 an integer, 1 a float, 2 a text of any bytes (a length byte
//        first), 3 a small integer, 4 the name of a piece on the board (byte;
//        "*" and "" among them), 5 the number of a unit on the board (byte),
//        6 a float out of a list of troublesome ones (byte), 7 a column or
//        row of the board or one just off it (byte)
//   2    1 + (operation >> 2) frames of a step (byte: 2 ms, 1/60, 1/30, 1/15 s)
//   3    a key pressed for a frame: (operation >> 2) picks Enter, Escape, an
//        arrow, Space, Tab or the left Control
// Frames of the operations and after them count together against 1500, and
// the computer's decisions against 300: the input ends at either.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "fuzz/battle_fuzz_common.h"
#include "battle/core/Grid.h"
#include "script/ScriptBuiltins.h"
#include "script/ScriptValue.h"

namespace {

std::vector<int> g_procedures;

bool Prepare() {
    if (!BattleFuzz::Setup("battleprocs_fuzz")) return false;
    for (int n = 0; n < SYSTEM_PROCEDURE_COUNT; ++n) {
        const bool battle = (n >= 100 && n <= 103) || (n >= 200 && n <= 256) || (n >= 310 && n <= 432);
        if (battle && SystemProcedures[n]) g_procedures.push_back(n);
    }
    return !g_procedures.empty();
}

const float kTroublesome[] = {
    std::numeric_limits<float>::quiet_NaN(),
    std::numeric_limits<float>::infinity(),
    -std::numeric_limits<float>::infinity(),
    1e20f,
    -3.37e36f,
    3.4e38f,
    -1e9f,
    1e9f, // the battle's "not given"
    999999999.0f,
    2147483648.0f,
    -2147483904.0f,
    1e-40f,
    -0.0f,
    0.5f,
};

// The names of what stands on the board, and two that name nothing.
std::string PieceName(uint8_t pick) {
    std::vector<std::string> names{"*", ""};
    if (BATTLESYSTEM* battle = Battle_Get())
        for (BTLUNIT* unit : battle->GetUnits())
            names.emplace_back(Battle::FieldText(unit->GetFieldInfo().name));
    names.emplace_back("Barrel");
    return names[pick % names.size()];
}

int32_t UnitNumber(uint8_t pick) {
    std::vector<int32_t> numbers{0};
    if (BATTLESYSTEM* battle = Battle_Get())
        for (BTLUNIT* unit : battle->GetUnits())
            numbers.push_back(unit->GetUnitNumber());
    return numbers[pick % numbers.size()];
}

ScriptValue Argument(FuzzInput& in) {
    const uint8_t kind = in.Take<uint8_t>() % 8;
    switch (kind) {
    case 0:
    case 1:
    case 2:
    case 3:
        return FuzzScriptArgument(in, kind, 40);
    case 4: {
        const std::string name = PieceName(in.Take<uint8_t>());
        return ScriptValue::Text(name.data(), name.size());
    }
    case 5:
        return ScriptValue::Literal(UnitNumber(in.Take<uint8_t>()));
    case 6:
        return ScriptValue::Float(
            kTroublesome[in.Take<uint8_t>() % (sizeof kTroublesome / sizeof kTroublesome[0])]);
    default: {
        // A column or row of the board, or one just off it.
        int32_t size = 8;
        if (BATTLESYSTEM* battle = Battle_Get())
            size = std::max(battle->grid.GetWidth(), battle->grid.GetHeight());
        return ScriptValue::Literal(in.Take<uint8_t>() % (size + 2) - 1);
    }
    }
}

// Whether a script could run now: the adventure runs none while it waits
// for a camp window, a picture or a modal window.
bool ScriptMayRun() {
    if (Adv.blockingCount != 0) return false;
    for (const UIWindow* w : UI_WindowList())
        if (w && (w->GetFlags() & UIWND_MODAL)) return false;
    return true;
}

constexpr int kKeys[] = {DIK_RETURN, DIK_ESCAPE, DIK_UP,  DIK_DOWN,    DIK_LEFT,
                         DIK_RIGHT,  DIK_SPACE,  DIK_TAB, DIK_LCONTROL};
constexpr double kSteps[] = {FRAME_STEP_MIN, 1.0 / 60, 1.0 / 30, FRAME_STEP_MAX};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = Prepare();
    if (!ready) __builtin_trap();
    FuzzInput in(data, size);
    const BattleFuzz::Head head = BattleFuzz::TakeHead(in);

    int frames = 0;
    if (BattleFuzz::Start(head.seed)) {
        bool battle = true;
        for (int op = 0; op < 512 && !in.Empty() && !BattleFuzz::OutOfDecisions(); ++op) {
            // What the scene goes on with after its battle is the story's:
            // it stops there, and the procedures meet the game between two
            // battles.
            if (battle && !Battle_Get()) ScriptMachine.ResetScript();
            battle = Battle_Get() != nullptr;
            const uint8_t code = in.Take<uint8_t>();
            switch (code % 4) {
            case 0:
            case 1: {
                const uint16_t asked = in.Take<uint16_t>();
                const bool known =
                    std::find(g_procedures.begin(), g_procedures.end(), asked) != g_procedures.end();
                const int number = known ? asked : g_procedures[asked % g_procedures.size()];
                std::vector<ScriptValue> args{ScriptValue::Literal(number)};
                for (int n = (code >> 2) % 8; n > 0; --n)
                    args.push_back(Argument(in));
                if (ScriptMayRun()) CallSystem(ScriptArgList(args), static_cast<float>(FRAME_STEP_MAX));
                break;
            }
            case 2: {
                const double step = kSteps[in.Take<uint8_t>() % 4];
                for (int n = 1 + (code >> 2); n > 0 && frames < BattleFuzz::kFrameLimit; --n, ++frames)
                    BattleFuzz::Frame(step);
                break;
            }
            default:
                if (frames + 2 <= BattleFuzz::kFrameLimit) {
                    BattleFuzz::Tap(kKeys[(code >> 2) % (sizeof kKeys / sizeof kKeys[0])], 1.0 / 60);
                    frames += 2;
                }
                break;
            }
        }
        BattleFuzz::PlayOn(std::min(head.frames, BattleFuzz::kFrameLimit - frames));
    }
    BattleFuzz::Finish();
    return 0;
}
