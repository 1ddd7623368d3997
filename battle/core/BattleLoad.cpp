/*
 * Turns a field number into a running battle. BATTLESYSTEM::Initialize formats the field info's
 * file name, finds the header record and from its name loads the board, map record, model,
 * collision and board mesh, then adds units and objects from the records after the header. The
 * order matters, since each step feeds the next: the board names the model and mesh files, and the
 * grid needs board and mesh. A failing step writes its cause and ends in one shared cleanup;
 * success attaches the camera and panels and installs the opening control.
 */
#include "battle/core/BattleLoad.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <sstream>
#include <string>

#include "battle/core/BattleSeams.h"
#include "battle/core/BattleSystem.h"
#include "battle/core/Controls.h"
#include "engine/app/App.h"
#include "engine/core/Log.h"
#include "engine/data/File.h"
#include "engine/data/PathKind.h"
#include "field/BoardData.h"
#include "field/BoardMesh.h"
#include "field/Collision.h"
#include "field/XModel.h"
#include "platform/d3d9/device_core.h"
#include "platform/win32/path.h"
#include "script/CScript.h"
#include "sprite/BillboardTexture.h"
#include "sprite/DeviceGuards.h"

namespace {

constexpr size_t kFileNameBuffer = 1024;
constexpr int kBoardMeshPrecision = 100;
constexpr D3DCOLOR kDefaultAmbient = 0xFF404040;

bool IsFlag(char c) {
    return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0';
}
bool IsIntegerConversion(char c) {
    return c == 'd' || c == 'i' || c == 'u' || c == 'o' || c == 'x' || c == 'X';
}

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// The folder and a name from data; empty when the name would leave the
// game's folders.
std::string Join(const std::string& folder, const char* name) {
    if (File_LeavesGameFolders(name)) {
        Log_Printf("path refused: %s", name);
        return std::string();
    }
    std::string out = folder;
    // An empty name adds no separator, so the result is then the folder itself; otherwise one is
    // added unless the folder is empty or already ends in one.
    if (!out.empty() && !IsSeparator(out.back()) && name[0]) out += '\\';
    return out + name;
}

// The path with the last component's extension replaced (or added).
std::string RenameExtension(const std::string& path, const char* extension) {
    if (path.empty()) return path;
    size_t start = 0;
    for (size_t i = 0; i < path.size(); ++i)
        if (IsSeparator(path[i])) start = i + 1;
    const size_t dot = path.find_last_of('.');
    // A dot before the last component belongs to a folder and is not cut. The new ending is
    // appended as given, without a dot of its own: "field01.x" with "sha.x" becomes
    // "field01sha.x", and "maps.a\field" becomes "maps.a\fieldsha.x".
    const size_t cut = dot != std::string::npos && dot >= start ? dot : path.size();
    return path.substr(0, cut) + extension;
}

} // namespace

// The format comes from data, so it is checked before snprintf sees it: at most one integer
// conversion with flags and a plain width. A second conversion would read an argument that is not
// passed, and "%s", "*", a precision, a length modifier or a lone "%" at the end are refused too.
// "%03d" with field 7 gives "007", and "%%" does not count as a conversion. On false, out is left
// untouched.
bool Battle_FieldInfoFileName(const char* format, int32_t field, std::string* out) {
    if (!format) return false;
    int conversions = 0;
    for (const char* p = format; *p; ++p) {
        if (*p != '%') continue;
        ++p;
        if (*p == '%') continue;
        while (IsFlag(*p))
            ++p;
        // A width beyond the name's buffer would only pad for a long while.
        int width = 0;
        while (*p >= '0' && *p <= '9') {
            width = width * 10 + (*p - '0');
            if (width >= static_cast<int>(kFileNameBuffer)) return false;
            ++p;
        }
        if (!IsIntegerConversion(*p) || ++conversions > 1) return false;
    }
    char buffer[kFileNameBuffer];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // Text around the number can still exceed the buffer; snprintf then cuts the name to 1023
    // characters and terminates it.
    std::snprintf(buffer, sizeof buffer, format, field);
#pragma GCC diagnostic pop
    *out = buffer;
    return true;
}

// The tests run upwards through the ids, so the second needs no lower bound. Every id below the
// first breakable counts as a unit, negative ones included.
int32_t Battle_FieldInfoKind(int32_t id) {
    if (id < Battle::FIELDINFO_BREAKABLE_FIRST) return FIELDINFO_UNIT;
    if (id <= Battle::FIELDINFO_BREAKABLE_LAST) return FIELDINFO_BREAKABLE;
    if (id == Battle::FIELDINFO_SECRET_ITEM) return FIELDINFO_SECRET_ITEM_KIND;
    return FIELDINFO_OUT_OF_RANGE;
}

// The first header wins. The 64-bit result holds any uint32_t index beside the -1 for "none",
// which is also the answer for null records.
int64_t Battle_FieldInfoHeader(const Battle::FieldInfo* records, uint32_t count) {
    for (uint32_t i = 0; records && i < count; ++i)
        if (records[i].id == Battle::FIELDINFO_HEADER) return i;
    return -1;
}

const D3DLIGHT9& Battle_DefaultLight() {
    static const D3DLIGHT9 light = [] {
        D3DLIGHT9 l{};
        l.Type = D3DLIGHT_DIRECTIONAL;
        l.Diffuse = {1, 1, 1, 1};
        // Pitch -40 and yaw 120 degrees as a direction: x = 0.766 * -0.5 = -0.383, y = -0.643, z =
        // 0.766 * 0.866 = 0.663. That is already of length 1 but for rounding, which the
        // normalizing takes out.
        const double a = -40.0 * M_PI / 180.0, b = 120.0 * M_PI / 180.0;
        D3DXVECTOR3 d(static_cast<float>(std::cos(a) * std::cos(b)), static_cast<float>(std::sin(a)),
                      static_cast<float>(std::cos(a) * std::sin(b)));
        D3DXVec3Normalize(&d, &d);
        l.Direction = {d.x, d.y, d.z};
        return l;
    }();
    return light;
}

FIELDPATHS Battle_FieldPaths(const char* boardName, const char* fieldModel, const char* boardMesh) {
    FIELDPATHS paths;
    std::string folder = File_MakePath(PATH_MESH_MAP, boardName);
    // The folder is the path less its file part.
    size_t cut = 0;
    // Tells a separator at index 0 from no separator at all, as cut is 0 in both cases.
    bool found = false;
    for (size_t i = 0; i < folder.size(); ++i)
        if (IsSeparator(folder[i])) {
            cut = i;
            found = true;
        }
    paths.folder = found ? folder.substr(0, cut) : std::string();
    paths.field = Join(paths.folder, fieldModel);
    paths.boardMesh = Join(paths.folder, boardMesh);
    paths.collision = RenameExtension(paths.field, "sha.x");
    // Each file stands in for the other when it is missing. With neither on disk both paths end up
    // as the collision path, so the caller's load fails and reports that name. The mesh has to be
    // settled first, because the next line copies it.
    if (paths.boardMesh.empty() || !File_Exists(paths.boardMesh.c_str())) paths.boardMesh = paths.collision;
    if (paths.collision.empty() || !File_Exists(paths.collision.c_str())) paths.collision = paths.boardMesh;
    return paths;
}

bool BATTLESYSTEM::Initialize(int field, int voiceA, int voiceB) {
    // Refused before any member changes, so a call at the wrong time leaves the battle's state as
    // it was.
    if (gameMode.Saved() != GAMEMODE_NONE) return false;
    fieldNumber = field;
    voiceFlags[0] = voiceA != 0;
    voiceFlags[1] = voiceB != 0;

    std::ostringstream cause;
    std::string infoName;
    std::string mapName;
    // The steps run in a lambda so that every early return reaches the same cleanup below. The
    // names and the cause live outside it because the error message needs them afterwards.
    const bool loaded = [&]() -> bool {
        const char* format = Battle_Text(0);
        if (!Battle_FieldInfoFileName(format, field, &infoName)) {
            cause << "Field info cannot be loaded. (" << format << ")";
            return false;
        }
        std::unique_ptr<Kessap::KDB<Battle::FieldInfo>> info(Battle_OpenFieldInfo(infoName.c_str()));
        Battle::FieldInfo* records = info ? info->Records() : nullptr;
        if (!records) {
            cause << "Field info cannot be loaded. (" << infoName << ")";
            return false;
        }
        const uint32_t count = info->Count();
        const int64_t header = Battle_FieldInfoHeader(records, count);
        if (header < 0) {
            cause << "A field header does not exist. (" << infoName << ")";
            return false;
        }
        // The header must be followed by at least one record: with 5 records and the header at
        // index 4, 5 >= 5 fails the load.
        if (header + 1 >= count) {
            cause << "There is no unit info into field info. (" << infoName << ")";
            return false;
        }
        mapName = std::string(Battle::FieldText(records[header].name));

        auto* board = new (std::nothrow) CBoardData();
        if (!board) {
            cause << "Can't create board data.";
            return false;
        }
        if (!board->Load(File_MakePath(PATH_MESH_BMD, mapName.c_str()))) {
            delete board;
            cause << "Board data cannot be loaded.";
            return false;
        }
        if (!board->IsValid()) {
            delete board;
            cause << "Board data invalid.";
            return false;
        }
        // Up to here each failure had to delete the board itself; from now on the member holds it
        // and later returns leave it alone.
        boardData = board;

        const Battle::BTMAP_RECORD* map = Battle_FindMap(mapName.c_str());
        if (!map) {
            cause << "Map info cannot be loaded. (" << mapName << ")";
            return false;
        }
        mapInfo = map;

        {
            // The guard lasts until the end of this block, so it spans the model, collision and
            // board mesh loads.
            TextureScaleGuard reduce(0, 1);
            const FIELDPATHS paths =
                Battle_FieldPaths(mapName.c_str(), board->GetFieldModelName(), board->GetBoardMeshName());
            auto* model = new (std::nothrow) CXModel();
            if (!model) {
                cause << "Can't create field.";
                return false;
            }
            fieldModel = model;
            if (paths.field.empty() || !model->Load(paths.field.c_str(), &fieldEnv, nullptr)) {
                cause << "A field map cannot be loaded. (" << paths.field << ")";
                return false;
            }
            model->SetDrawCallback(Battle_FieldDrawCallback, this);
            // Load was handed fieldEnv; if lighting is still off afterwards, the field gets a dark
            // grey ambient and the default directional light.
            if (!fieldEnv.Lighting) {
                fieldEnv.SetAmbient(kDefaultAmbient);
                fieldEnv.SetLight(Battle_DefaultLight());
                fieldEnv.SetLighting(1);
            }
            // Taken after the defaults are filled in, so the copy holds them too.
            envCopy = fieldEnv;
            shake = SHAKEREQUEST();
            shakeOffset = D3DXVECTOR3(0, 0, 0);

            if (Collision_Load(paths.collision.c_str()) < 0) {
                cause << "Collision cannot be loaded. (" << paths.collision << ")";
                return false;
            }
            auto* mesh = new (std::nothrow) CBoardMesh();
            if (!mesh) {
                cause << "Can't create boardMesh.";
                return false;
            }
            boardMesh = mesh;
            const float* size = board->GetCellSize();
            const D3DXVECTOR3 step(size[0], size[1], size[2]);
            if (FAILED(mesh->Load(paths.boardMesh.c_str(), &step, kBoardMeshPrecision))) {
                cause << "Board mesh cannot be loaded. (" << paths.boardMesh << ")";
                return false;
            }
            grid.SetMapInfo(mapInfo, boardData, boardMesh);
            const auto [columns, rows] = board->GetGridSize();
            mapBounds = {mapInfo, columns, rows};
        }
        {
            TextureScaleGuard reduce(0, 1);
            battleTexture = BillboardTextureManager::Instance().Acquire(
                File_MakePath(PATH_BMP, Battle_Text(12)), 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, 1);
        }
        if (!BattleSeam.BtlThinkInitialize(field)) {
            cause << "Can't Initialize think.";
            return false;
        }
        thinkReady = true;
        BattleSeam.Effect_ResetForBattle();

        ReserveUnits(static_cast<size_t>(count) * 2);
        // Starts just past the header; records in front of it are not read.
        for (uint32_t i = static_cast<uint32_t>(header) + 1; i < count; ++i) {
            const Battle::FieldInfo& record = records[i];
            switch (Battle_FieldInfoKind(record.id)) {
            case FIELDINFO_UNIT:
                // AddUnit is given the cause to fill in, so a failure returns without adding text
                // here. The other two kinds work the same way.
                if (BTLUNIT* unit = AddUnit(record, &cause, false, 0))
                    unit->SetState(3, true);
                else
                    return false;
                break;
            case FIELDINFO_BREAKABLE:
                if (BREAKABLE* object = AddBreakable(record, &cause, false))
                    object->Show();
                else
                    return false;
                break;
            case FIELDINFO_SECRET_ITEM_KIND:
                if (!AddSecretItemFromFieldInfo(record, &cause)) return false;
                break;
            default:
                cause << " out range race ID. Race:" << record.id;
                return false;
            }
        }
        // Sorting waits until all records are in, so it covers the whole field at once.
        SortUnits();
        SortBreakables();
        unitStates.Push();
        BattleSeam.Effect_LoadBattleTextures();
        // Everything is loaded: what the driver would do in the busiest
        // frame is done while the battle is still loading.
        Plat_D3DWarmDriver();
        // The last step that can fail: the battle mode is entered with everything else already
        // loaded.
        if (!gameMode.Enter(GAMEMODE_BATTLE)) {
            cause << "Can't initialize process.";
            return false;
        }
        return true;
    }();

    if (!loaded) {
        cause << " Field:" << field << " FieldInfo:" << infoName << " MapName:" << mapName;
        Log_Printf("%s%s Error: %s", "bMain::", "BATTLESYSTEM::Initialize", cause.str().c_str());
        // The grid lets go of the map, board and mesh, and mapInfo falls back to the default
        // record so that it never stays null or tied to the failed field.
        grid.SetMapInfo(nullptr, nullptr, nullptr);
        mapInfo = &Battle::DefaultMapRecord;
        gameMode.Leave();
        return false;
    }

    camera.ResetHold();
    camera.Attach(&dispatcher);
    Battle_ResetVoiceBarks();
    // The opening view is taken from the field's own environment, so this has to follow the
    // model's load.
    const CameraParam& start = fieldEnv.Camera;
    camera.angles.Jump(ANGLEPAIR{start.Yaw, start.Pitch});
    camera.distance.Jump(start.Distance);
    camera.lookAt.Jump(start.LookAt);
    camera.light.Jump(*fieldEnv.LightScale());
    popups.Attach(&dispatcher);
    marks.Attach(&dispatcher);
    cursor.Attach(&dispatcher);
    panel.Attach(&dispatcher);
    freezeRequest = false;
    // No script may be running, and a std::string must not be assigned from null.
    const char* running = ScriptMachine.CurrentScriptName();
    scriptCalls.defaultPath = running ? running : "";
    // BtText 16-20 name the opening's and the sides' event labels; a table
    // cut short or emptied leaves those events without a script.
    std::string unlabelled;
    // Each missing entry adds a space and its number, so 17 and 19 read "at 17 19:" in the
    // warning.
    for (int entry = 16; entry <= 20; ++entry)
        if (!Battle_HasEventLabel(entry)) unlabelled.append(" ").append(std::to_string(entry));
    if (!unlabelled.empty())
        Log_Printf("%s%s Warning: BtText has no event label at%s: those events run no script.",
                   "bMain::", "BATTLESYSTEM::Initialize", unlabelled.c_str());
    // Installed once the camera, cursor and panel are attached and the scripts' default path is
    // set, so the opening starts on a complete battle.
    SetControl(new OPENINGCONTROL(this), false);
    panel.CenterCursor();
    cursor.NotifyRules(true);
    return true;
}
