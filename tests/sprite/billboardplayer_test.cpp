// The animation player on the fake clock: pages on the label clock without
// skipping, one page change per core frame, fast-forward, loops and ends,
// seeking, moves and rotations, sounds, and billboards deleted from inside
// their own callbacks.
#include <cmath>
#include <new>

#include "sprite/BillboardSound.h"
#include "tests/sprite/SpriteFixture.h"

namespace {

constexpr int32_t Loop = BILLBOARD_DEFAULT_FLAGS;                      // visible, playing, loop
constexpr int32_t Once = BILLBOARD_VISIBLE | BILLBOARD_PLAYING;        // no loop
// The default flags already hold the loop, so a label played with Fast wraps round as well as
// catching up.
constexpr int32_t Fast = BILLBOARD_DEFAULT_FLAGS | BILLBOARD_FAST_FORWARD;

// What the callbacks saw.
struct Heard {
    // Letter indices in the order heard: 0 for A, 1 for B, 2 for C.
    std::vector<int32_t> events;
    // Seconds by which each reported end was overrun.
    std::vector<double> ends;
    int steps = 0;
    // What OnEnd returns; 0 keeps the step from starting the label again even when rearm is set.
    int endResult = 1;
    bool rearm = false;
    bool deleteOnEvent = false;
    bool deleteOnEnd = false;
    bool deleteOnStep = false;
};

// The user value is the address of a Heard, which must live as long as the billboard can still
// call back. The letter is recorded before Destroy, and b is not touched after it.
int OnEvent(Billboard* b, int32_t letter, uintptr_t user) {
    auto* heard = reinterpret_cast<Heard*>(user);
    heard->events.push_back(letter);
    if (heard->deleteOnEvent) b->Destroy();
    return 1;
}

int OnEnd(Billboard* b, double overflow, uintptr_t user) {
    auto* heard = reinterpret_cast<Heard*>(user);
    heard->ends.push_back(overflow);
    // Deleting comes before rearm and returns at once, because b no longer exists for
    // SetPlayingRaw.
    if (heard->deleteOnEnd) {
        b->Destroy();
        return 1;
    }
    if (heard->rearm) b->SetPlayingRaw(true);
    return heard->endResult;
}

// Counts steps, not pages: one call covers a whole step however many pages it passes. Returning 1
// lets the step go on; 0 would skip it.
int OnStep(Billboard* b, double, uintptr_t user) {
    auto* heard = reinterpret_cast<Heard*>(user);
    ++heard->steps;
    if (heard->deleteOnStep) {
        b->Destroy();
        return 1;
    }
    return 1;
}

class BillboardPlayerTest : public SpriteFixture {
  protected:
    void SetUp() override {
        SpriteFixture::SetUp();
        // S gives the milliseconds a page lasts, so "run" is four pages of 100 ms, 0.4 s in all,
        // and "second" lasts 4 s. A letter before a page number is that page's event, and a name
        // in brackets is its sound. M and R spread a move or a rotation in degrees over the page's
        // time.
        PutAnime("walk.kga", Pages("KGA4", 6,
                                   {{"run", "S100 P0 1 2 3"},
                                    {"lettered", "S100 P0 A1 B2 C3"},
                                    {"second", "S1000 P0 1 A2 3"},
                                    {"glide", "S1000 P0 M48,0"},
                                    {"turn", "S1000 P0 R0,0,90"},
                                    {"steps", "S100 P0 (step)1 2"},
                                    {"same", "S100 P4 4 4A 5"}}));
        PutAnime("ghost.kgx", Pages("KGX4", 2, {{"glide", "S1000 P0 M48,0,0"}}));
        PutSound("step", 50);
    }

    // A billboard of walk.kga on a label.
    Billboard* Make(const char* label, int32_t flags, Heard* heard = nullptr, const char* file = "walk") {
        // The -1 given to SetAnime below keeps the flags passed here, which the tests with Once
        // rely on. Without a Heard no callbacks are set, and a failed load returns null after
        // recording the failure.
        Billboard* b = Billboard_Load(new Billboard, file, flags);
        EXPECT_NE(b, nullptr);
        if (!b) return nullptr;
        if (heard) {
            b->SetEventCallback(&OnEvent, reinterpret_cast<uintptr_t>(heard));
            b->SetEndCallback(&OnEnd, reinterpret_cast<uintptr_t>(heard));
            b->SetStepCallback(&OnStep, reinterpret_cast<uintptr_t>(heard));
        }
        EXPECT_EQ(b->SetAnime(label, -1, 0), 1);
        return b;
    }
    // One frame of the tick.
    static void Frame(double seconds) { core().Update(seconds, 0, 0); }
};

TEST_F(BillboardPlayerTest, PlaybackTable) {
    struct Step {
        double seconds;
        bool newFrame; // a new core frame (else a second advance within the frame)
        int32_t page;
        // The time of the animation as shown, which can stay behind the clock while pages are
        // still owed.
        double shown;
        double clock;
    };
    struct Case {
        const char* what;
        int32_t flags;
        std::vector<Step> steps;
    };
    // In the first case the clock jumps to 0.35 s, inside page 3, but page 1 is shown at its
    // start, 0.1 s, then page 2 at 0.2 s. Page 3 follows at 0.21 s with the clock at 0.37, so a
    // lag of 0.16 s remains. In the loop case 0.35 + 0.1 = 0.45 wraps at the length of 0.4 to
    // 0.05, whereas without loop both times are held at 0.4.
    const Case cases[] = {
        {"a long step shows the next page only",
         Loop,
         {{0.35, true, 1, 0.1, 0.35}, {0.01, true, 2, 0.2, 0.36}, {0.01, true, 3, 0.21, 0.37}}},
        {"one page change per core frame",
         Loop,
         {{0.15, true, 1, 0.15, 0.15}, {0.1, false, 1, 0.25, 0.25}, {0.01, true, 2, 0.26, 0.26}}},
        {"fast-forward applies every page passed", Fast, {{0.35, true, 3, 0.35, 0.35}, {0.1, false, 3, 0.45, 0.45}}},
        {"a loop starts again with its overflow",
         Loop,
         {{0.15, true, 1, 0.15, 0.15},
          {0.1, true, 2, 0.25, 0.25},
          {0.1, true, 3, 0.35, 0.35},
          {0.1, true, 0, 0.05, 0.05},
          {0.1, true, 1, 0.15, 0.15}}},
        {"a label without loop stays on its last page",
         Once,
         {{0.15, true, 1, 0.15, 0.15},
          {0.1, true, 2, 0.25, 0.25},
          {0.1, true, 3, 0.35, 0.35},
          {0.1, true, 3, 0.4, 0.4},
          {0.25, true, 3, 0.4, 0.4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Billboard* b = Make("run", c.flags);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->GetPageIndex(), 0);
        EXPECT_NEAR(b->GetAnimeLength(), 0.4, 1e-9);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            const Step& s = c.steps[i];
            // Advance alone does not begin a core frame, so a billboard that has already changed
            // page in this frame may not change again, though its times still move on.
            if (s.newFrame)
                Frame(s.seconds);
            else
                core().Advance(s.seconds, 0);
            EXPECT_EQ(b->GetPageIndex(), s.page);
            EXPECT_NEAR(b->GetAnimeTime(), s.shown, 1e-9);
            EXPECT_NEAR(b->GetClockTime(), s.clock, 1e-9);
            EXPECT_NEAR(b->GetAnimeLag(), s.clock - s.shown, 1e-9);
        }
        // Removes the billboard so that the next case's frames do not step it too.
        b->Destroy();
    }
}

TEST_F(BillboardPlayerTest, EventsFireOncePerPageEntered) {
    Heard heard;
    Billboard* b = Make("lettered", Fast, &heard);
    Frame(0.25); // fast-forward: pages 1 and 2 at once
    EXPECT_EQ(heard.events, (std::vector<int32_t>{0, 1}));
    Frame(0.1);
    EXPECT_EQ(heard.events, (std::vector<int32_t>{0, 1, 2}));
    // Two frames make two steps, although three pages were entered.
    EXPECT_EQ(heard.steps, 2);
    const AnimeEventTable& table = b->GetEventTable();
    ASSERT_EQ(table.size(), 3u);
    // The table holds 0.2 s for A, the end of page 1, though the event itself fires on entering
    // that page at 0.1 s.
    EXPECT_NEAR(table.at(0)[0], 0.2, 1e-9);
    EXPECT_NEAR(b->GetPageSeconds(), 0.1, 1e-9);
}

TEST_F(BillboardPlayerTest, AnEndIsReportedOnceWithItsOverflow) {
    Heard heard;
    Billboard* b = Make("lettered", Once, &heard);
    Frame(0.15);
    Frame(0.1);
    Frame(0.1);
    EXPECT_EQ(heard.events, (std::vector<int32_t>{0, 1, 2}));
    Frame(0.08);
    ASSERT_EQ(heard.ends.size(), 1u);
    // The clock has run 0.15 + 0.1 + 0.1 + 0.08 = 0.43 s on a label of 0.4 s.
    EXPECT_NEAR(heard.ends[0], 0.03, 1e-9);
    // The last page's event is not heard again at the end.
    EXPECT_EQ(heard.events, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_FALSE(b->IsPlaying());
    EXPECT_EQ(b->GetPageIndex(), 3);
    const int steps = heard.steps;
    Frame(0.1);
    EXPECT_EQ(heard.steps, steps); // no longer stepped
    EXPECT_EQ(heard.ends.size(), 1u);

    // Playing again reports the end again at the next step.
    b->SetPlaying(true);
    // SetPlaying does not rewind: the label still stands at its end, so a single frame reaches the
    // end again and stops it.
    Frame(0.1);
    EXPECT_EQ(heard.ends.size(), 2u);
    EXPECT_FALSE(b->IsPlaying());
}

TEST_F(BillboardPlayerTest, AnEndCallbackThatPlaysAgainRestartsTheLabel) {
    Heard heard;
    heard.rearm = true;
    Billboard* b = Make("lettered", Once, &heard);
    // The clock passes 0.4 s in the second frame, but the end waits until pages 2 and 3 have each
    // had their frame.
    for (int i = 0; i < 4; ++i) // one page a frame, then the end
        Frame(0.25);
    ASSERT_EQ(heard.ends.size(), 1u);
    EXPECT_TRUE(b->IsPlaying());
    EXPECT_EQ(b->GetPageIndex(), 0);
    // The restart begins at 0 and drops the overflow, unlike a loop, which carries it over.
    EXPECT_NEAR(b->GetAnimeTime(), 0, 1e-9);
    Frame(0.15);
    EXPECT_EQ(b->GetPageIndex(), 1);

    // A 0 from the callback stops the step on the last page.
    Heard stop;
    stop.endResult = 0;
    stop.rearm = true;
    Billboard* c = Make("run", Once, &stop);
    for (int i = 0; i < 4; ++i)
        Frame(0.25);
    EXPECT_EQ(stop.ends.size(), 1u);
    EXPECT_EQ(c->GetPageIndex(), 3);
    // The callback's SetPlayingRaw still holds; only the restart was refused.
    EXPECT_TRUE(c->IsPlaying());
}

// Plays again from the end hook: the end callback is not called.
class RearmingBillboard : public Billboard {
  public:
    // Runs before the end callback. Playing again from here counts as handling the end, so the
    // label restarts and the callback is passed over.
    void OnAnimeEnd(double overflow) override {
        overflows.push_back(overflow);
        SetPlayingRaw(true);
    }
    std::vector<double> overflows;
};

TEST_F(BillboardPlayerTest, AnEndHookThatPlaysAgainSkipsTheEndCallback) {
    Heard heard;
    auto* b = new RearmingBillboard;
    ASSERT_EQ(b->Load("walk", Once), 1);
    b->SetEndCallback(&OnEnd, reinterpret_cast<uintptr_t>(&heard));
    ASSERT_EQ(b->SetAnime("run", -1, 0), 1);
    for (int i = 0; i < 4; ++i)
        Frame(0.25);
    EXPECT_EQ(b->overflows.size(), 1u);
    EXPECT_TRUE(heard.ends.empty());
    EXPECT_EQ(b->GetPageIndex(), 0);
}

TEST_F(BillboardPlayerTest, SettingTheCurrentLabelAtItsTimeChangesNothing) {
    Heard heard;
    Billboard* b = Make("lettered", Loop, &heard);
    Frame(0.15);
    // Labels match without regard to case. With the clock's own time nothing is restarted, so
    // event A is not sent a second time, and the label keeps the file's spelling.
    EXPECT_EQ(b->SetAnime("LETTERED", -1, b->GetClockTime()), 1);
    EXPECT_EQ(b->GetPageIndex(), 1);
    EXPECT_NEAR(b->GetClockTime(), 0.15, 1e-9);
    EXPECT_EQ(heard.events.size(), 1u);
    EXPECT_STREQ(b->GetAnimeLabel(), "lettered");
    // Another time starts it again.
    EXPECT_EQ(b->SetAnime("lettered", -1, 0), 1);
    EXPECT_EQ(b->GetPageIndex(), 0);
}

TEST_F(BillboardPlayerTest, AQuietSeekSendsNoEventsOrSounds) {
    Heard heard;
    Billboard* b = Make("run", Loop, &heard);
    // The seek wraps 5.5 s to 5.5 - 4 = 1.5 s, inside page 1. On the way it passes page 2 with its
    // letter A, so an empty event list shows that the seek was quiet.
    ASSERT_EQ(b->SetAnime("second", Loop, 5.5), 1); // 4 s long
    EXPECT_EQ(b->GetPageIndex(), 1);
    EXPECT_NEAR(b->GetAnimeTime(), 1.5, 1e-9);
    EXPECT_TRUE(heard.events.empty());
    // The states of a quiet seek must end with it; left on, they would silence the events and
    // sounds of later frames.
    EXPECT_FALSE(b->IsFastForward());
    EXPECT_EQ(b->GetState() & (BILLBOARD_QUIET | BILLBOARD_SILENT), 0);

    // 0.25 s lies in page 2, so the seek has passed page 1 and its sound.
    ASSERT_EQ(b->SetAnime("steps", Loop, 0.25), 1);
    EXPECT_EQ(b->GetPageIndex(), 2);
    EXPECT_TRUE(core().GetSoundCache().GetSounds().empty());

    // A seek that is not quiet fires the events passed, but still no sound.
    ASSERT_EQ(b->SetAnime("lettered", Loop, 0), 1);
    // One seek passes pages 1 to 3 at once, without the fast-forward flag and without waiting for
    // core frames.
    ASSERT_EQ(b->SeekAnime(0.35), 1);
    EXPECT_EQ(heard.events, (std::vector<int32_t>{0, 1, 2}));
    ASSERT_EQ(b->SetAnime("steps", Loop, 0), 1);
    ASSERT_EQ(b->SeekAnime(0.15), 1);
    EXPECT_TRUE(core().GetSoundCache().GetSounds().empty());
}

TEST_F(BillboardPlayerTest, PagesPlayTheirSoundsUnlessMuted) {
    Billboard* b = Make("steps", Loop);
    Frame(0.15);
    ASSERT_EQ(core().GetSoundCache().GetSounds().size(), 1u);
    EXPECT_FALSE(core().GetSoundCache().GetSounds()[0]->IsFree());
    // Empties the cache so that the check after muting cannot see the first sound.
    core().ClearSounds();
    b->SetMute(true);
    // Time 0 differs from the clock's 0.15 s, so the label really starts again and enters page 1
    // once more.
    ASSERT_EQ(b->SetAnime("steps", -1, 0), 1);
    Frame(0.15);
    EXPECT_TRUE(core().GetSoundCache().GetSounds().empty());
}

TEST_F(BillboardPlayerTest, MovesFollowTheMirrorOfAScreenBillboard) {
    Billboard* b = Make("glide", Once);
    b->SetRenderPosition(D3DXVECTOR3(100, 50, 0));
    b->SetMirrorX(true);
    Frame(0.5);
    // Half of the 48 pixels is 24, taken leftwards by the mirror: 100 - 24 = 76.
    EXPECT_NEAR(b->GetPosition().x, 76, 1e-3);
    b->SetMirrorX(false); // a running move follows a mirror change
    Frame(0.25);
    // Unmirrored, the next quarter adds 12 pixels to the right: 76 + 12 = 88. The part already
    // moved is not turned round.
    EXPECT_NEAR(b->GetPosition().x, 88, 1e-3);
    // Only 0.25 s of the move is left, so this frame adds the last 12 pixels and no more.
    Frame(0.5); // past the end: the rest of the move
    EXPECT_NEAR(b->GetPosition().x, 100, 1e-3);
    EXPECT_NEAR(b->GetPosition().y, 50, 1e-3);

    // Scaled by the uniform scale; a 3D billboard's moves turn with its direction.
    Billboard* ghost = Make("glide", Once, nullptr, "ghost");
    ghost->SetScale(2);
    ghost->SetDirection(static_cast<float>(M_PI / 2));
    // The whole move is made in one frame: 48 x 2 = 96, and the quarter turn takes it from +x to
    // -z.
    Frame(1.5);
    EXPECT_NEAR(ghost->GetPosition().x, 0, 1e-3);
    EXPECT_NEAR(ghost->GetPosition().z, -96, 1e-3);
}

TEST_F(BillboardPlayerTest, RotationsWrapAndSeeksCatchUp) {
    Billboard* b = Make("turn", Once);
    Frame(0.5);
    EXPECT_NEAR(b->GetRotation().z, M_PI / 4, 1e-5);
    // The label starts again and its first 0.75 s is added to the present angle: 45 + 67.5
    // degrees.
    ASSERT_EQ(b->SetAnime("turn", -1, 0.75), 1); // a quiet seek moves it on too
    EXPECT_NEAR(b->GetRotation().z, M_PI / 4 + 3 * M_PI / 8, 1e-5);
    b->SetRotation(0, 0, -1.0f);
    EXPECT_NEAR(b->GetRotation().z, 2 * M_PI - 1, 1e-5);
}

TEST_F(BillboardPlayerTest, StepsOnlyWhilePlayingAndForItsUpdateNumber) {
    Heard heard;
    Billboard* b = Make("run", Loop, &heard);
    b->SetUpdateNo(2);
    Frame(0.15);
    EXPECT_EQ(heard.steps, 0);
    EXPECT_EQ(b->GetPageIndex(), 0);
    core().Update(0.15, 1, 2);
    EXPECT_EQ(heard.steps, 1);
    EXPECT_EQ(b->GetPageIndex(), 1);
    b->SetPlaying(false);
    core().Update(0.15, 1, 2);
    EXPECT_EQ(heard.steps, 1);
    // Time that passes while a billboard is not stepped is lost, not caught up: only one of the
    // three 0.15 s updates counts.
    EXPECT_NEAR(b->GetClockTime(), 0.15, 1e-9);
}

TEST_F(BillboardPlayerTest, AStepCallbackOfZeroSkipsTheStep) {
    Billboard* b = Make("run", Loop);
    // A refused step drops its time as well, so the clock stays at 0.
    b->SetStepCallback([](Billboard*, double, uintptr_t) { return 0; }, 0);
    Frame(0.15);
    EXPECT_NEAR(b->GetClockTime(), 0, 1e-9);
    EXPECT_EQ(b->GetPageIndex(), 0);
}

TEST_F(BillboardPlayerTest, ABillboardDeletedInItsOwnCallbackStopsAtOnce) {
    for (int which = 0; which < 3; ++which) {
        SCOPED_TRACE(which);
        Heard heard;
        // Each pass deletes from one callback only: the event, then the end, then the step.
        heard.deleteOnEvent = which == 0;
        heard.deleteOnEnd = which == 1;
        heard.deleteOnStep = which == 2;
        Billboard* other = Make("run", Loop);
        // The pointer is not kept, since the billboard goes during the frames below. The end pass
        // uses Once so that the label comes to an end: three frames for pages 1 to 3 and a fourth
        // for the end, within the limit of six.
        Make("lettered", which == 1 ? Once : Fast, &heard);
        ASSERT_EQ(core().GetBillboards().size(), 2u);
        for (int i = 0; i < 6 && core().GetBillboards().size() == 2; ++i)
            Frame(0.3);
        EXPECT_EQ(core().GetBillboards().size(), 1u);
        EXPECT_EQ(core().GetBillboards()[0], other);
        // One more frame checks that the core still steps the survivor after the deletion.
        Frame(0.1);
        other->Destroy();
    }
}

// Billboards built in one place, so that a billboard made after one is
// deleted takes the deleted one's address.
class SameAddressBillboard : public Billboard {
  public:
    // Every object gets the same storage, so only one may exist at a time; a second made earlier
    // would overwrite the first.
    static void* operator new(std::size_t size) {
        EXPECT_LE(size, sizeof(Storage));
        return &Storage;
    }
    // Nothing is given back, because Storage is static and is used again by the next object.
    static void operator delete(void*) {}

    alignas(Billboard) static inline unsigned char Storage[sizeof(Billboard) + 64];
};

struct Replacement {
    Billboard* made = nullptr;
};

int DeleteAndReplace(Billboard* b, int32_t, uintptr_t user) {
    auto* replacement = reinterpret_cast<Replacement*>(user);
    // Makes one replacement only; a further call returns before it could destroy a billboard
    // again.
    if (replacement->made) return 1;
    // Destroy must come first, as the new billboard is built in the storage of the old one.
    b->Destroy();
    replacement->made = Billboard_Load(new SameAddressBillboard, "walk", Loop);
    replacement->made->SetAnime("lettered", -1, 0);
    return 1;
}

TEST_F(BillboardPlayerTest, ANewBillboardAtTheDeletedOnesAddressIsNotTakenForIt) {
    Replacement replacement;
    Billboard* b = Billboard_Load(new SameAddressBillboard, "walk", Fast);
    ASSERT_NE(b, nullptr);
    b->SetEventCallback(&DeleteAndReplace, reinterpret_cast<uintptr_t>(&replacement));
    ASSERT_EQ(b->SetAnime("lettered", -1, 0), 1);
    // Fast-forward over 0.35 s would take the old billboard through pages 1 to 3 in this one step,
    // but A on page 1 already deletes it.
    Frame(0.35); // event A deletes it; the replacement stands where it stood
    ASSERT_NE(replacement.made, nullptr);
    // b is only compared as an address here; the object it pointed to is gone.
    EXPECT_EQ(static_cast<void*>(replacement.made), static_cast<void*>(b));
    ASSERT_EQ(core().GetBillboards().size(), 1u);
    // The deleted billboard's step went no further: its later pages never
    // reached the new billboard, which waits on its own first page.
    EXPECT_EQ(replacement.made->GetPageIndex(), 0);
    // The new billboard is not stepped in the update that created it, so none of the 0.35 s
    // reaches its clock.
    EXPECT_NEAR(replacement.made->GetClockTime(), 0, 1e-9);
    replacement.made->Destroy();
}

} // namespace
