// 200 battle units on the OpenGL device under Xvfb: each a unit with its
// sprite visual running anime functions (a walk that waits two passes, then
// stands for ever), stepped on the battle's channels (the units' fades,
// offsets and placement, the runners, the ground-circle depth offsets) and
// drawn, one frame per iteration; beside the same 200 directional sprites
// driven straight by the sprite system in the same run (moved, advanced and
// drawn). Both on this thread's processor clock. The aim: at most 1.15 times
// the sprites' own cost.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "battle/core/BattleSystem.h"
#include "battle/units/BattleUnit.h"
#include "battle/units/RulesData.h"
#include "battle/units/SpriteVisual.h"
#include "bench/BesidePeer.h"
#include "engine/core/Log.h"
#include "engine/graphics/D3DApplication.h"
#include "sprite/BillExtend.h"
#include "sprite/BillboardCore.h"
#include "tests/fixtures/ArchiveFolders.h"
#include "tests/fixtures/BattleTables.h"
#include "tests/fixtures/GlWindow.h"
#include "tests/fixtures/ImageWriter.h"
#include "tests/fixtures/KccWriter.h"
#include "tests/fixtures/KgaWriter.h"
#include "tests/fixtures/RulesRecords.h"

namespace {

// Builds both crowds once in one static scene, then hands two frame functions to RunBesidePeer.
// The two crowds live in the same BillboardCore and are told apart only by number: 1 for the
// units' sprites, 2 for the hand-driven ones. Ours steps the frame counter and Peer only reads it,
// so both restart their walk on the same count. Both end in the same Draw, and what differs is how
// the sprites are moved and played before it.
constexpr int kUnits = 200;
constexpr UINT kWidth = 800, kHeight = 600;
constexpr double kStep = 1.0 / 60.0;

// The units are declared after the battle and so are destroyed before it. Each was constructed
// with the battle's pointer and attached to its dispatcher, so keep that order.
struct Scene {
    std::unique_ptr<ArchiveFolders> folders;
    HWND window = nullptr;
    std::unique_ptr<BATTLESYSTEM> battle;
    std::vector<std::unique_ptr<BATTLEUNIT>> units;
    std::vector<BillExtend*> sprites;
    std::vector<D3DXVECTOR3> places; // where the units stand, as the sprites' own
    // Counts the frames of Ours; Peer uses the same value to time its restarts.
    int frame = 0;

    // Returns false at the first step that fails, leaving the scene half built; the benchmark then
    // skips. The data files come first, since the tables, the units and the sprites are all made
    // from them.
    bool Open() {
        folders = std::make_unique<ArchiveFolders>("units_bench");
        LogEnabled = 0;
        folders->Put("sprite/body.png", WritePngSolid(64, 64, 0xC0C0C0C0));
        Fixture::KgaWriter w("KGX4");
        w.images = {{"body.png", 0}};
        w.pages = 4;
        // Four pieces of 16 by 48 lie side by side in the 64-pixel image: piece 3 starts at x = 48
        // and ends at 64. The offsets are half the width and the full height.
        for (uint16_t p = 0; p < 4; ++p)
            w.pieces.push_back({0, p, static_cast<int16_t>(p * 16), 0, 16, 48, -8, -48});
        w.animes = {{"STAND", "S100 P0 1"}, {"WALK", "S100 P0 1 2 3"}};
        const std::vector<BYTE> kgx = w.Build();
        folders->Put("sprite/ch001.kgx", kgx);
        Fixture::KccWriter anime;
        // The last value, 1e30, is far beyond what steps of 1/60 can add up to, so the function
        // stays in its standing part until PlayAnime starts it again.
        anime.AddEntry("WALK").commands = {
            {20, {Fixture::KccParam::String("WALK"), Fixture::KccParam::Int(0)}},
            {40, {Fixture::KccParam::Int(2), Fixture::KccParam::Float(5.0f)}},
            {20, {Fixture::KccParam::String("STAND"), Fixture::KccParam::Int(0)}},
            {41, {Fixture::KccParam::Float(1e30f)}}};
        const std::vector<BYTE> kcc = anime.Build();
        folders->Put("data/ch001.kcc", kcc);
        std::vector<std::string> texts(10);
        texts[2] = ".kcc";
        // With the number 1 this pattern gives ch001.kgx, the file put in the folder above.
        texts[5] = "ch%03d.kgx";
        if (!Fixture::WriteDataFile(folders->Prog(), "BtText.dat", Fixture::TextImage(texts)) ||
            !Fixture::WriteDataFile(folders->Prog(), "BtConfig.dat", Fixture::ConfigImage({})))
            return false;
        // Must follow the writing of both files, or the tables would not hold these texts.
        Fixture::ReloadBattleTables();

        window = GlWindow_Create("unitsbench", kWidth, kHeight);
        D3DPRESENT_PARAMETERS pp = GlWindow_PresentParameters(window, kWidth, kHeight);
        if (!window || !D3D_CreateApplication() ||
            FAILED(D3DApp->SetDevice(window, &pp, 0, D3DDEVTYPE_HAL, 0x44)))
            return false;
        const D3DXVECTOR3 eye(0, 30, -60), at(0, 0, 0), up(0, 1, 0);
        D3D_SetCamera(&eye, &at, &up);
        D3D_SetProjection(D3DX_PI / 4, static_cast<float>(kWidth) / kHeight, 1, 300);
        D3DApp->Device->SetRenderState(D3DRS_LIGHTING, FALSE);

        battle = std::make_unique<BATTLESYSTEM>();
        RaceInfo race = Fixture::RaceRecord(7, 1);
        race.size = 1;
        race.upperHeight = 3;
        // Lays the units out in 10 rows of 20, with numbers from 1 to 200. Unit index 0 gets (-10,
        // -5) and index 199 gets (9, 4); i % 4 spreads them over four directions.
        for (int i = 0; i < kUnits; ++i) {
            const int32_t number = i + 1;
            UnitInfo info = Fixture::UnitRecord(number, 7, UNITFLAG_PARTY);
            info.hp = 10;
            // Stored under the unit's number before the unit is made: the constructor is passed
            // the number but not this record.
            BtlThinkUnits[number] = info;
            std::ostringstream error;
            auto unit = std::make_unique<BATTLEUNIT>(
                battle.get(), Fixture::FieldRecord(7, 0, "u", {0, 1, i % 4, i % 20 - 10, i / 20 - 5}), race,
                number, 0, &error);
            if (!unit->HasSprite()) return false;
            // From here on the channels fired in Ours reach this unit.
            unit->Attach(&battle->dispatcher);
            unit->SetState(3, true);
            // The cast is unchecked: it holds only while the unit's visual is an
            // ANIMATEOBJECT_BILLBOARD, and it comes after the HasSprite test.
            BillExtend* sprite = static_cast<ANIMATEOBJECT_BILLBOARD*>(unit->GetSpriteVisual())->GetSprite();
            // Number 1 puts the unit's sprite in the group that Ours advances and draws, and keeps
            // it out of Peer's.
            sprite->SetUpdateNo(1);
            sprite->SetRenderNo(1);
            units.push_back(std::move(unit));

            BillExtend* peer = static_cast<BillExtend*>(Billboard_Load(new BillExtend, "ch001.kgx", 0x2031));
            if (!peer) return false;
            peer->SetController(new BillDirectionController);
            peer->SetWorldVertices(true);
            peer->SetUpdateNo(2);
            peer->SetRenderNo(2);
            peer->SetPlaying(true);
            // The same quarter turns as the units' i % 4: index 3 faces 3 * 1.5707964, about 4.71
            // radians.
            peer->SetDirection(static_cast<float>(i % 4) * 1.5707964f);
            sprites.push_back(peer);
            D3DXVECTOR3 at;
            // The peer's place is read from the finished unit rather than computed again, so both
            // crowds cover the same part of the screen.
            units.back()->GetDisplayAnchor(&at);
            places.push_back(D3DXVECTOR3(at.x, at.y + 0.2f, at.z));
        }
        return true;
    }

    // Every unit starts its walk again now and then, as actions would.
    void Ours() {
        ++frame;
        // The counter is stepped first, so walks start on frames 1, 121, 241 and so on, the very
        // first frame included.
        if (frame % 120 == 1)
            for (auto& unit : units)
                unit->PlayAnime(ANIMEID::FromName("WALK"));
        FRAMEMESSAGE message;
        message.stepLength = kStep;
        message.timeRuns = true;
        BillboardCore& core = BillboardCore::Instance();
        core.Advance(kStep, 1);
        battle->dispatcher.FireChannel1(&message);
        // Channel 3 is fired inside the scene and before Render, so what the units change there is
        // in this frame's draw items.
        Draw(1, [&] { battle->dispatcher.FireChannel3(); });
    }

    // The sprites moved and played by hand: the same labels, places and draws.
    void Peer() {
        if (frame % 120 == 1)
            for (BillExtend* sprite : sprites)
                sprite->SetAnime("WALK", 0x2033, 0);
        // The places stay the same, yet they are set on every frame so that the peer also pays for
        // moving its sprites.
        for (size_t i = 0; i < sprites.size(); ++i)
            sprites[i]->SetWorldPosition(places[i]);
        BillboardCore::Instance().Advance(kStep, 2);
        Draw(2, [] {});
    }

    // Clears, runs the given step inside the scene, then gathers and draws only the sprites with
    // this render number. Both sides go through it, so clearing and presenting weigh equally on
    // each.
    template <class Before> void Draw(int32_t renderNo, Before before) {
        IDirect3DDevice9* device = D3DApp->Device;
        BillboardCore& core = BillboardCore::Instance();
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        device->BeginScene();
        before();
        core.Render(renderNo);
        core.DrawLists(0xFF, renderNo);
        device->EndScene();
        D3DApp->Present(nullptr, nullptr, nullptr, nullptr);
    }
};

void BM_UnitsBesideSprites(benchmark::State& state) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        state.SkipWithError("no DISPLAY");
        return;
    }
    // Static, so the scene is opened at most once per process; a later call reuses it, or the
    // first failure.
    static Scene scene;
    static const bool ready = scene.Open();
    if (!ready) {
        state.SkipWithError("the units could not be made or no OpenGL 3.3 device");
        return;
    }
    RunBesidePeer(
        state, 20, PeerClock::Thread, "ms", [] {}, [&] { scene.Ours(); }, [&] { scene.Peer(); });
}
// 240 frames are two whole cycles of 120, so the measured stretch holds two restarts wherever in
// the cycle it begins.
BENCHMARK(BM_UnitsBesideSprites)->UseManualTime()->Iterations(240)->Unit(benchmark::kMillisecond);

} // namespace
