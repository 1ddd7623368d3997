// The action control playing a command's timelines: 40 queues of 25 mixed
// items (waits, display changes, light envelopes, turns, visibility, unit
// animes, pop-up counters, camera turns), each queue one unit's, stepped for
// 600 battle steps, beside the floor: a plain vector of the same items, each
// begun when its start has come and then updated every step until it is
// done, without queues, step stamps, run states or the unit lock.
#include <benchmark/benchmark.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "battle/core/Battle.h"
#include "battle/core/BattleSeams.h"
#include "battle/core/BattleSystem.h"
#include "battle/core/Controls.h"
#include "battle/core/TimelineItems.h"
#include "bench/BesidePeer.h"
#include "engine/core/Log.h"
#include "tests/fixtures/BattleFakes.h"
#include "tests/fixtures/BattleTables.h"
#include "tests/fixtures/NullDevice.h"

namespace {

constexpr int kQueues = 40;
constexpr int kItems = 25;
// 600 steps of 1/60 s make 10 s, the length of a queue: 25 items of 0.4 s each.
constexpr int kSteps = 600;
constexpr double kStep = 1.0 / 60.0;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Item j of a unit's queue: one after the other, 0.4 s each.
ANIMEITEM* MakeItem(BATTLESYSTEM* battle, BTLUNIT* unit, int j) {
    // Item 10 runs from 4.0 to 4.4 s and falls in case 2, a light item with its inner times at 4.1
    // and 4.3 s. The caller owns the item returned.
    const double start = j * 0.4, end = start + 0.4;
    switch (j % 8) {
    case 0:
        return new ANIMEWAITITEM(unit, start, end);
    case 1:
        return new ANIMEDISPLAYITEM(unit, 0, 3, start, end);
    case 2:
        return new ANIMELIGHTITEM(j % 16 == 2, 0.5f, start, start + 0.1, end - 0.1, end);
    case 3:
        return ANIMETURNITEM::ToDirection(unit, j % 4, start);
    case 4:
        return ANIMEUNITCALLITEM::Visible(unit, true, start);
    case 5:
        return new ANIMEUNITANIMEITEM(unit, ANIMEID::FromKind(ANIMEKIND_STAND), start, end, false);
    case 6:
        return new ANIMEPOPUPITEM(0, j, start);
    default:
        (void)battle;
        return new ANIMECAMERAITEM(0.1f * static_cast<float>(j), kNaN, kNaN, 0.2, kNaN, start, end);
    }
}

void BM_ActionControl40QueuesOf25Items(benchmark::State& state) {
    LogEnabled = 0;
    Fixture_CreateNullDevice(800, 600);
    BattleSeam_Reset();
    Fixture::FakeRules::Install(nullptr, nullptr);
    BATTLESYSTEM* battle = Battle_Instance(BATTLE_INSTANCE_CREATE);
    std::vector<BTLUNIT*> units;
    // The 40 units fill a block of 10 x 4 cells, one unit to a cell.
    for (int i = 0; i < kQueues; ++i)
        units.push_back(battle->AddUnit(Fixture::FieldRecord(i + 1, 0, "", {1, 0, 0, i % 10, i / 10})));

    FRAMEMESSAGE message;
    message.logicActive = message.timeRuns = true;
    message.stepLength = kStep;
    struct FloorEntry {
        ANIMEITEM* item;
        bool begun;
    };
    std::vector<FloorEntry> floor;
    ACTIONCONTROL* control = nullptr;

    // Finished items were already deleted and their entries set to null, which delete accepts, so
    // only the remaining ones are freed here.
    auto clearFloor = [&] {
        for (FloorEntry& e : floor)
            delete e.item;
        floor.clear();
    };
    // Playing uses the items up, so both sides are rebuilt from nothing. Old controls are popped
    // and freed before the director is cleared and its queues are filled again.
    auto setUp = [&] {
        while (battle->PopControl(nullptr)) {
        }
        battle->FreeRetiredControls();
        battle->director.Clear();
        for (int q = 0; q < kQueues; ++q) {
            ANIMEQUEUE* queue = battle->director.NewQueue();
            for (int j = 0; j < kItems; ++j)
                queue->Add(MakeItem(battle, units[q], j));
        }
        battle->SetControlKind(CONTROLKIND_ACTION, true);
        // The earlier control has been freed by now, so the pointer must be fetched again. The
        // cast holds because the action kind was set just above.
        control = static_cast<ACTIONCONTROL*>(battle->GetControl());
        clearFloor();
        // The floor gets items of its own, made by the same calls, because an item carries its run
        // state and is deleted when done.
        for (int q = 0; q < kQueues; ++q)
            for (int j = 0; j < kItems; ++j)
                floor.push_back({MakeItem(battle, units[q], j), false});
    };
    RunBesidePeer(
        state, 2, PeerClock::Thread, "ms", setUp,
        [&] {
            for (int s = 0; s < kSteps; ++s)
                control->OnChannel1(&message);
        },
        [&] {
            double now = 0;
            ANIMEDIRECTOR none;
            // The context points at now, so the items see the time move on without a new context
            // for each step.
            const ANIMECONTEXT context{nullptr, battle, &none, &now, &message};
            for (int s = 0; s < kSteps; ++s) {
                now += kStep;
                for (FloorEntry& e : floor) {
                    ANIMEITEM* item = e.item;
                    // All 1000 entries are visited in every step, and those finished or not yet
                    // due are passed over. Item 1 of a queue starts at 0.4 s, so it is skipped for
                    // the first 23 steps.
                    if (!item || now < item->start) continue;
                    // The state is set before Begin and Update so that both can read it. An item
                    // past its end still gets an Update, and that call's result decides whether it
                    // is removed.
                    item->state = now < item->end ? ANIMESTATE_RUNNING : ANIMESTATE_END_REACHED;
                    bool alive = true;
                    if (!e.begun) {
                        e.begun = true;
                        alive = item->Begin(context);
                    }
                    // When Begin returns false the item is deleted at once, without an Update.
                    if (!alive || !item->Update(context)) {
                        delete item;
                        e.item = nullptr;
                    }
                }
            }
        });
    // The leftover items were given pointers to the battle's units, so they are freed before the
    // battle is deleted.
    clearFloor();
    Battle_Instance(BATTLE_INSTANCE_DELETE);
    BattleSeam_Reset();
    D3D_DestroyAll();
}
BENCHMARK(BM_ActionControl40QueuesOf25Items)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace
