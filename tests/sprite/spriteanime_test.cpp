/*
 * Tests sprite animations from the text of an animation to the quads it draws. The compiler tests
 * call SpriteAnime_Compile directly and compare operation words; the others write animation files
 * into the fixture's folders, create instances by name and drive them with Play and Step, watching
 * callbacks, sounds and recorded draw calls. Play already advances the time by 1 ms, so an
 * expected elapsed time is one more than the steps added up. Instances of one file share its Data,
 * and both the instances and the remembered load failures outlive a test unless TearDown clears
 * them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/Options.h"
#include "engine/media/DirectSound.h"
#include "platform/dsound/dsound.h"
#include "platform/win32/backend.h"
#include "sprite/SpriteAnime.h"
#include "tests/engine/D3DFixture.h"
#include "tests/fixtures/KgaWriter.h"
#include "tests/fixtures/TestWindow.h"
#include "tests/fixtures/WaveWriter.h"

namespace {

// ---- Compiler ----

// The record's operations after its length word and name.
std::vector<uint16_t> Compiled(const std::string& text, bool kgx = false,
                               SpriteAnimeSoundLoader loader = nullptr, void* user = nullptr) {
    // A record begins with its length in bytes, counting the length word itself, then the name
    // padded to whole words. The name "ab" takes one word and its terminator another, so three
    // words precede the operations. The empty text gives four words and a length of 8.
    std::vector<uint16_t> ops;
    EXPECT_TRUE(SpriteAnime_Compile(ops, "ab", text.data(), text.size(), kgx, loader, user)) << text;
    // A failed EXPECT does not stop the function, so a record too short for the three leading
    // words must leave here before they are read.
    if (ops.size() < 3) return {};
    EXPECT_EQ(ops[0], ops.size() * 2) << text;
    EXPECT_EQ(ops[1], 'a' | ('b' << 8));
    EXPECT_EQ(ops[2], 0); // the terminator and its padding
    return std::vector<uint16_t>(ops.begin() + 3, ops.end());
}

using Ops = std::vector<uint16_t>;
// Short aliases let each expected list below be read beside its text. Plain numbers between them
// are operands.
constexpr uint16_t E = SAOP_END, S = SAOP_SPEED, P = SAOP_PAGES, M = SAOP_MOVE, L = SAOP_LISTEND,
                   V = SAOP_EVENT, SND = SAOP_SOUND;

// A range is written out page by page, and one without a start begins at 1. A falling range such
// as 5-3 adds nothing beyond its first page. A letter becomes an event numbered from a = 0 to z =
// 25, whatever its case, and spaces inside a page list do not end it. Move values lose their
// fraction toward zero, so -1.9 becomes -1, stored as 0xFFFF.
TEST(SpriteAnimeCompiler, TextsBecomeOperationWords) {
    struct Case {
        const char* text;
        Ops ops;
    } cases[] = {
        {"s100 p1,2 m40,0", {S, 100, P, 1, 2, L, M, 40, 0, E}},
        {"p1-4,6", {P, 1, 2, 3, 4, 6, L, E}},
        {"p-3", {P, 1, 2, 3, L, E}},
        {"P1a2", {P, 1, V, 0, 2, L, E}},
        {"p 1 Z 3", {P, 1, V, 25, 3, L, E}},
        {"p5-3 p2", {P, 5, L, P, 2, L, E}},
        {"s-5 m-1.9,2.9", {S, 0xFFFB, M, 0xFFFF, 2, E}},
        {"p1(abc", {P, 1, L, E}}, // an unclosed sound name ends the text
        {"p1 n2", {E}},           // "n" is no command here: the animation ends empty
        {"p1 +2", {E}},           // neither is "+"
        {"", {E}},
        // Pages that would read as operation words are left out.
        {"p65280,65535,1", {P, 1, L, E}},
        {"p65277-70000", {P, 65277, 65278, 65279, L, E}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Compiled(c.text), c.ops) << c.text;
}

// Page list and move make 11 words: the list takes three, the move operation one, three floats two
// words each, and the end one.
TEST(SpriteAnimeCompiler, KgxMovesAreThreeFloats) {
    const Ops ops = Compiled("p1 m1.5,-2,3", true);
    ASSERT_EQ(ops.size(), 11u);
    EXPECT_EQ(ops[3], M);
    float v[3];
    for (int i = 0; i < 3; ++i) {
        // Each float is split with its low half first, so value i lies in words 4 + 2i and 5 + 2i.
        const uint32_t bits = ops[4 + 2 * i] | (static_cast<uint32_t>(ops[5 + 2 * i]) << 16);
        std::memcpy(&v[i], &bits, sizeof(float));
    }
    EXPECT_EQ(v[0], 1.5f);
    EXPECT_EQ(v[1], -2.0f);
    EXPECT_EQ(v[2], 3.0f);
    EXPECT_EQ(ops.back(), E);
}

// The loader's answer becomes the operand of the sound operation. A negative answer leaves the
// operation out, and the page list goes on as if the sound had not been written.
TEST(SpriteAnimeCompiler, SoundsTheLoaderTakesAreMarked) {
    struct Loader {
        std::vector<std::string> names;
        static int32_t Load(const std::string& name, void* user) {
            auto* self = static_cast<Loader*>(user);
            // The name is noted before the answer is chosen, so refused sounds are seen to have
            // been asked for as well.
            self->names.push_back(name);
            return name == "missing" ? -1 : static_cast<int32_t>(self->names.size() - 1);
        }
    } loader;
    EXPECT_EQ(Compiled("p1(step)2(missing)3", false, Loader::Load, &loader), (Ops{P, 1, SND, 0, 2, 3, L, E}));
    EXPECT_EQ(loader.names, (std::vector<std::string>{"step", "missing"}));
}

// Pages 0 to 40000 alone need 80002 bytes and are refused. Pages 0 to 30000 need 60002 and fit
// once, but not twice. A refused text must leave the operations already held untouched, hence the
// comparison of sizes.
TEST(SpriteAnimeCompiler, AFileHoldsAtMost65536BytesOfOperations) {
    std::vector<uint16_t> ops;
    const std::string huge = "p0-40000";
    EXPECT_FALSE(SpriteAnime_Compile(ops, "a", huge.data(), huge.size(), false, nullptr, nullptr));
    EXPECT_TRUE(ops.empty());
    const std::string big = "p0-30000";
    ASSERT_TRUE(SpriteAnime_Compile(ops, "a", big.data(), big.size(), false, nullptr, nullptr));
    const size_t held = ops.size();
    EXPECT_FALSE(SpriteAnime_Compile(ops, "b", big.data(), big.size(), false, nullptr, nullptr));
    EXPECT_EQ(ops.size(), held);
}

// ---- Reader and player ----

class SpriteAnimeTest : public D3DFixture {
  protected:
    void SetUp() override {
        D3DFixture::SetUp();
        Plat_UseTestWindowBackend();
        // The volume is a global that some tests change, so it is kept here and put back in
        // TearDown.
        savedVolume = SoundVolume;
        PutPng("sprite/a.png", 64, 64, 0xFFFFFFFF);
    }
    void TearDown() override {
        // Instances go first, while the sound device and the base fixture their data was loaded
        // with still exist. Failures are forgotten so that a name refused in one test can be
        // loaded in the next.
        SpriteAnime_DeleteAll();
        SpriteAnimeData::ForgetFailures();
        // The window is null unless StartSound ran, and sound is shut down just in that case.
        if (window) {
            DS_Delete();
            SoundDriver_Clear();
            DestroyWindow(window);
            // Windows does not unregister a class while a window of it exists, so this has to
            // follow DestroyWindow.
            UnregisterClassA("quorin", nullptr);
        }
        SoundVolume = savedVolume;
        D3DFixture::TearDown();
    }
    // The window is stored before anything can fail, so TearDown cleans up after a partial start
    // too. A failed ASSERT in here ends this helper but not the test that called it.
    void StartSound() {
        window = TestWindow_Create(DefWindowProcA);
        ASSERT_TRUE(Plat_DsoundUseOfflineBackend());
        ASSERT_EQ(DS_Create(window, nullptr), S_OK);
        folders->Put("sound/step.wav",
                     Fixture::MakeWave({}, Fixture::Pcm16(std::vector<int16_t>(2205, 100))));
    }

    void PutKga(const std::string& name, const Fixture::KgaWriter& writer) const {
        const std::vector<BYTE> bytes = writer.Build();
        folders->Put("sprite/" + name, bytes);
    }
    // A file of four pages, each one piece of the 64 x 64 picture, with the animations given.
    Fixture::KgaWriter Pages(const std::vector<Fixture::KgaAnime>& animes,
                             const std::string& magic = "KGA4") const {
        Fixture::KgaWriter w(magic);
        w.images = {{"a.png", 0}};
        w.pages = 4;
        // Each page shows another 8 x 16 part of the picture: page 0 starts at x = 0, page 3 at x
        // = 24.
        for (uint16_t page = 0; page < 4; ++page)
            w.pieces.push_back({0, page, static_cast<int16_t>(page * 8), 0, 8, 16, 0, 0});
        w.animes = animes;
        return w;
    }
    // Writes the file as t.kga and creates its first instance. Tests get further instances of the
    // same file with SpriteAnime_Create("t"). The caller does not have to delete the result, since
    // TearDown deletes what is left.
    SpriteAnime* Make(const std::vector<Fixture::KgaAnime>& animes, const std::string& magic = "KGA4") {
        PutKga("t.kga", Pages(animes, magic));
        SpriteAnime* anime = SpriteAnime_Create("t");
        EXPECT_NE(anime, nullptr);
        return anime;
    }

    // Records callbacks: (kind, value, current page at the call).
    struct Calls {
        // The kind is 'e' for an event and 'x' for the end of a pass. The page is taken during the
        // callback, which shows whether the instance had already moved on.
        struct Call {
            char kind;
            int32_t value;
            int32_t page;
            bool operator==(const Call&) const = default;
        };
        std::vector<Call> calls;
        // What the callbacks return to the player: 1 lets the instance live, 0 has it deleted.
        int32_t answer = 1;
        static int32_t Event(SpriteAnime* a, int32_t v, uintptr_t u) { return Add(a, v, u, 'e'); }
        static int32_t End(SpriteAnime* a, int32_t v, uintptr_t u) { return Add(a, v, u, 'x'); }
        static int32_t Add(SpriteAnime* a, int32_t v, uintptr_t u, char kind) {
            auto* self = reinterpret_cast<Calls*>(u);
            self->calls.push_back({kind, v, a->CurrentPage});
            return self->answer;
        }
        // The instance keeps the bare address of this object as the user value, so the object must
        // stay in place for as long as the instance may still be stepped.
        void Attach(SpriteAnime* anime) {
            anime->SetEventCallback(Event, reinterpret_cast<uintptr_t>(this));
            anime->SetEndCallback(End, reinterpret_cast<uintptr_t>(this));
        }
        size_t Count(char kind) const {
            size_t n = 0;
            for (const Call& c : calls)
                n += c.kind == kind;
            return n;
        }
    };

    HWND window = nullptr;
    int savedVolume = 10000;
};

// The third letter of the magic decides whether the file counts as Kgx. The second Create asks for
// "V" and shares the Data of "v", so names are compared without case. Both instances are deleted
// in each round, which lets the next version under the same name be read afresh.
TEST_F(SpriteAnimeTest, EveryVersionLoadsAndOneFileIsSharedByName) {
    for (const char* magic : {"KGA2", "KGA3", "KGA4", "KGA5", "KGX0", "KGX3", "KGX4", "KGX5"}) {
        PutKga("v.kga", Pages({{"idle", "p0"}}, magic));
        SpriteAnime* anime = SpriteAnime_Create("v");
        ASSERT_NE(anime, nullptr) << magic;
        EXPECT_EQ(anime->Data->Kgx, magic[2] == 'X') << magic;
        EXPECT_EQ(anime->Data->PageCount, 4);
        EXPECT_EQ(anime->Scale, D3DXVECTOR3(1, 1, 1));
        EXPECT_EQ(anime->Filter, 1);
        SpriteAnime* again = SpriteAnime_Create("V");
        EXPECT_EQ(again->Data, anime->Data);
        EXPECT_EQ(anime->Data->RefCount, 2);
        SpriteAnime_Delete(again);
        SpriteAnime_Delete(anime);
    }
    EXPECT_EQ(SpriteAnime_Count(), 0);
}

TEST_F(SpriteAnimeTest, MalformedFilesAreRefusedWithALogLine) {
    struct Case {
        const char* what;
        std::vector<BYTE> bytes;
    };
    std::vector<Case> cases;
    // Every spoiled case starts from a well-formed file, or its bytes, and changes one thing, so a
    // refusal can be put down to that change.
    auto base = [&] { return Pages({{"idle", "p0"}}); };
    {
        std::vector<BYTE> b = base().Build();
        std::memcpy(b.data(), "KGA9", 4);
        cases.push_back({"another magic", b});
    }
    {
        Fixture::KgaWriter w = base();
        // The pages are numbered 0 to 3, so 4 is the first number out of range.
        w.pieces.push_back({0, 4, 0, 0, 8, 8, 0, 0});
        cases.push_back({"a piece on the page after the last", w.Build()});
    }
    {
        Fixture::KgaWriter w = base();
        // The file lists a single image, number 0; image 1 is the first it lacks.
        w.pieces.push_back({1, 0, 0, 0, 8, 8, 0, 0});
        cases.push_back({"a piece of an image the file lacks", w.Build()});
    }
    {
        Fixture::KgaWriter w = base();
        // The count in the file is overridden while just four pieces are written.
        w.pieceCount = 500;
        cases.push_back({"more pieces than the file holds", w.Build()});
    }
    {
        std::vector<BYTE> b = base().Build();
        b.resize(40);
        cases.push_back({"cut short", b});
    }
    {
        Fixture::KgaWriter w = base();
        w.images[0].name = "missing.png";
        cases.push_back({"an image that cannot be loaded", w.Build()});
    }
    {
        Fixture::KgaWriter w = base();
        w.images[0].name = "..\\..\\a.png";
        cases.push_back({"an image outside the game's folders", w.Build()});
    }
    {
        Fixture::KgaWriter w = base();
        w.images[0].name = std::string(300, 'x');
        cases.push_back({"an image name without its end", w.Build()});
    }
    {
        std::vector<Fixture::KgaField> layout;
        std::vector<BYTE> b = base().Build(&layout);
        // The layout filled in by Build tells where the field lies, so the offset can be patched
        // without a fixed position in the test.
        Fixture::PutU16(b, Fixture::KgaFieldOffset(layout, "anime 0 text offset"), 0xFFF0);
        cases.push_back({"an animation text past the end", b});
    }
    {
        Fixture::KgaWriter w = base();
        // Each text alone stays below 65536 bytes with its 60002 bytes of pages. The limit holds
        // for all animations of a file together, so the second one breaks it.
        w.animes.push_back({"a", "p0-30000"});
        w.animes.push_back({"b", "p0-30000"});
        cases.push_back({"more operations than the player holds", w.Build()});
    }
    for (const Case& c : cases) {
        folders->ClearLog();
        // Each case is another file under the same name, written within the
        // clock's step of the last.
        SpriteAnimeData::ForgetFailures();
        folders->Put("sprite/bad.kga", std::string(c.bytes.begin(), c.bytes.end()));
        // A local instance is used in place of Create, because Create answers null on failure and
        // would leave no object to ask whether it is loaded.
        SpriteAnime anime;
        EXPECT_EQ(anime.Load("bad"), 0) << c.what;
        EXPECT_FALSE(anime.IsLoaded()) << c.what;
        EXPECT_TRUE(folders->Logged("can't load sprite anime. (bad)")) << c.what;
    }
    EXPECT_EQ(SpriteAnime_Create("no such file"), nullptr);
}

// The mascot is asked for every frame: a file that failed is not read or
// logged again until it changes.
TEST_F(SpriteAnimeTest, AFailedFileIsRefusedAtOnceUntilItChanges) {
    Fixture::KgaWriter w = Pages({{"idle", "p0"}});
    w.images[0].name = "missing.png";
    PutKga("mascot.kga", w);
    folders->ClearLog();
    EXPECT_EQ(SpriteAnime_Create("mascot"), nullptr);
    // The first failure must end with the sprite's own line; whatever the image loader logs comes
    // before it.
    const std::vector<std::string> first = folders->Lines();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.back(), "can't load sprite anime. (mascot)");
    folders->ClearLog();
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ(SpriteAnime_Create("mascot"), nullptr);
    EXPECT_TRUE(folders->Lines().empty());

    // A missing file is remembered the same way.
    EXPECT_EQ(SpriteAnime_Create("absent"), nullptr);
    folders->ClearLog();
    EXPECT_EQ(SpriteAnime_Create("absent"), nullptr);
    EXPECT_TRUE(folders->Lines().empty());

    // Mended, it loads; and so does the one that has appeared since.
    w.images[0].name = "a.png";
    // Besides the mended image name the file gains an animation. Playing "blink" below then proves
    // that the new content was read.
    w.animes.push_back({"blink", "p1"});
    PutKga("mascot.kga", w);
    PutKga("absent.kga", Pages({{"idle", "p0"}}));
    SpriteAnime* mascot = SpriteAnime_Create("mascot");
    ASSERT_NE(mascot, nullptr);
    EXPECT_EQ(mascot->Play("blink", SPRITEANIME_PLAY, 0), 1);
    EXPECT_NE(SpriteAnime_Create("absent"), nullptr);
    EXPECT_TRUE(folders->Lines().empty());
}

TEST_F(SpriteAnimeTest, PointsOfBothForms) {
    Fixture::KgaWriter two = Pages({{"idle", "p0"}}, "KGA3");
    // In this form a page has two words, each with x in the low half and y in the high half, so
    // 0x00020001 is the point (1, 2). A word of 0x7FFF7FFF stands for no point.
    two.pointWords = {{0x00020001u, 0x7FFF7FFFu}, {0x7FFF7FFFu, 0x00040003u}};
    PutKga("two.kga", two);
    SpriteAnime* anime = SpriteAnime_Create("two");
    ASSERT_NE(anime, nullptr);
    EXPECT_EQ(anime->GetPointCount(0), 1);
    EXPECT_EQ(anime->GetPointCount(1), 0); // a first word of none hides the second
    int x = 0, y = 0;
    // The third argument picks the point and the fourth the page. Page 0 has one point, so index 1
    // on it fails below.
    EXPECT_EQ(anime->GetPoint(&x, &y, 0, 0), 1);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 2);
    EXPECT_EQ(anime->GetPoint(&x, &y, 1, 0), 0);
    // A page beyond the file's four has no points and is no error.
    EXPECT_EQ(anime->GetPointCount(9), 0);

    Fixture::KgaWriter counted = Pages({{"idle", "p2"}}, "KGA4");
    // Here the points are a list per page, so the third page can hold three where the older form
    // has room for two.
    counted.points = {{}, {}, {{-5, 6}, {7, 8}, {9, 10}}};
    PutKga("counted.kga", counted);
    SpriteAnime* other = SpriteAnime_Create("counted");
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(other->Play("IDLE", SPRITEANIME_PLAY, 0), 1);
    EXPECT_EQ(other->GetPointCount(-1), 3); // the current page
    EXPECT_EQ(other->GetPoint(&x, &y, 0, -1), 1);
    EXPECT_EQ(x, -5);
}

// Play looks the name up before it changes anything: on failure the old animation, its name and
// its page stay as they were.
TEST_F(SpriteAnimeTest, PlayOfAMissingNameLeavesTheInstance) {
    SpriteAnime* anime = Make({{"idle", "p1"}});
    ASSERT_EQ(anime->Play("idle", SPRITEANIME_PLAY, 0), 1);
    EXPECT_EQ(anime->Play("walk", SPRITEANIME_PLAY, 0), 0);
    EXPECT_STREQ(anime->GetName(), "idle");
    EXPECT_EQ(anime->CurrentPage, 1);
}

// s100 p1,2 m40,0: 20 pixels per page, each page 100 ms.
TEST_F(SpriteAnimeTest, MovesSpreadOverTheListsPages) {
    SpriteAnime* anime = Make({{"walk", "s100 p1,2 m40,0"}});
    Calls calls;
    calls.Attach(anime);
    anime->SetPosition(100, 50);
    // Without the loop flag the animation runs once. Play enters the first page at once and
    // applies that page's share of the move, so x is 120 before any Step.
    ASSERT_EQ(anime->Play("walk", SPRITEANIME_VISIBLE | SPRITEANIME_RUNNING, 0), 1);
    int x = 0, y = 0;
    anime->GetPosition(&x, &y);
    EXPECT_EQ(anime->CurrentPage, 1);
    EXPECT_EQ(x, 120);
    EXPECT_EQ(anime->Step(100), 1);
    anime->GetPosition(&x, &y);
    EXPECT_EQ(anime->CurrentPage, 2);
    EXPECT_EQ(x, 140);
    EXPECT_EQ(y, 50);
    EXPECT_EQ(calls.Count('x'), 0u);
    EXPECT_EQ(anime->Step(100), 1);
    EXPECT_EQ(calls.calls, (std::vector<Calls::Call>{{'x', 1, 2}}));
    EXPECT_FALSE(anime->Flags & SPRITEANIME_RUNNING); // no loop: it stops on its last page
    EXPECT_EQ(anime->CurrentPage, 2);
    // The instance has stopped, so further time neither moves it nor reports the end a second
    // time.
    anime->Step(100);
    EXPECT_EQ(calls.Count('x'), 1u);

    // Mirrored in x the same move goes left.
    ASSERT_EQ(anime->Play("walk", SPRITEANIME_RUNNING | SPRITEANIME_MIRRORX, 0), 1);
    anime->GetPosition(&x, &y);
    // The new run starts from where the last one ended, at 140, and the first page's share of 20
    // is now subtracted.
    EXPECT_EQ(x, 140 - 20);
}

TEST_F(SpriteAnimeTest, KgxMovesTheWorldPosition) {
    SpriteAnime* anime = Make({{"fly", "s50 p0,1 m1,2,3"}}, "KGX4");
    ASSERT_EQ(anime->Play("fly", SPRITEANIME_RUNNING, 0), 1);
    // The move is shared by two pages, (0.5, 1, 1.5) each. After 50 ms the second page is entered
    // and the full (1, 2, 3) has been applied.
    anime->Step(50);
    EXPECT_EQ(anime->WorldPosition, D3DXVECTOR3(1, 2, 3));
    EXPECT_EQ(anime->ScreenPosition, D3DXVECTOR3(0, 0, 0));
}

TEST_F(SpriteAnimeTest, TimeAdvancesAtLeastOneMillisecondAndLoopsRestart) {
    SpriteAnime* anime = Make({{"blink", "s50 p0,1"}});
    Calls calls;
    calls.Attach(anime);
    ASSERT_EQ(anime->Play("blink", SPRITEANIME_PLAY, 0), 1);
    EXPECT_EQ(anime->GetElapsed(), 1);
    // A step of 0 still counts as 1 ms, so time moves from 1 to 2.
    anime->Step(0);
    EXPECT_EQ(anime->GetElapsed(), 2);
    std::vector<int32_t> pages;
    for (int i = 0; i < 4; ++i) {
        anime->Step(50);
        pages.push_back(anime->CurrentPage);
    }
    EXPECT_EQ(pages, (std::vector<int32_t>{1, 0, 1, 0}));
    // A step of 0 ms finishes the segment it is in: that one ended the first pass.
    EXPECT_EQ(calls.Count('x'), 3u);
    EXPECT_TRUE(anime->Flags & SPRITEANIME_RUNNING);
    // The steps add up to 202 ms with the first one in Play. The value stays below the 100 ms of
    // one pass because each restart takes the finished pass off.
    EXPECT_LT(anime->GetElapsed(), 100);
}

// The end callback fires on the first step of an animation that compiled to
// nothing; a loop whose pass takes no time ends the step instead of hanging.
TEST_F(SpriteAnimeTest, EmptyAndTimelessLoopsEndTheirStep) {
    // The first text starts with no known command and compiles to nothing; the other two have
    // pages that last 0 ms or a negative time.
    SpriteAnime* anime = Make({{"empty", "x p1"}, {"zero", "s0 p1,2"}, {"back", "s-100 p1,2,3"}});
    Calls calls;
    calls.Attach(anime);
    ASSERT_EQ(anime->Play("empty", SPRITEANIME_VISIBLE | SPRITEANIME_RUNNING, 0), 1);
    EXPECT_EQ(calls.Count('x'), 1u);
    EXPECT_FALSE(anime->Flags & SPRITEANIME_RUNNING);

    for (const char* name : {"empty", "zero", "back"}) {
        calls.calls.clear();
        ASSERT_EQ(anime->Play(name, SPRITEANIME_PLAY, 0), 1) << name;
        EXPECT_EQ(anime->Step(16), 1) << name;
        EXPECT_EQ(anime->Step(1000), 1) << name;
        // Play and the two steps make three chances to finish a pass. More than three ends would
        // mean that a single step went round the loop repeatedly.
        EXPECT_GE(calls.Count('x'), 2u) << name;
        EXPECT_LE(calls.Count('x'), 3u) << name;
    }
}

TEST_F(SpriteAnimeTest, EventsFireJustBeforeTheirPage) {
    // The letter b after the space still belongs to the page list, as its second event, although
    // no page follows it.
    SpriteAnime* anime = Make({{"hit", "s100 p1a2 b"}});
    Calls calls;
    calls.Attach(anime);
    ASSERT_EQ(anime->Play("hit", SPRITEANIME_VISIBLE | SPRITEANIME_RUNNING, 0), 1);
    EXPECT_TRUE(calls.calls.empty());
    anime->Step(100);
    // The event a is reported while page 1 is still current; the instance changes to page 2 after
    // the callback returns.
    EXPECT_EQ(calls.calls, (std::vector<Calls::Call>{{'e', 0, 1}}));
    EXPECT_EQ(anime->CurrentPage, 2);
    // An event after the list's last page fires when the list is finished.
    anime->Step(100);
    EXPECT_EQ(calls.calls[1], (Calls::Call{'e', 1, 2}));
}

TEST_F(SpriteAnimeTest, AnEventAnsweredZeroDeletesTheInstanceOnce) {
    SpriteAnime* anime = Make({{"hit", "s100 p1a2"}});
    // The handle is taken beforehand because the pointer is of no use once the instance is
    // deleted. Looking the handle up tells whether it still exists.
    const SpriteAnimeHandle handle = anime->Handle();
    Calls calls;
    calls.Attach(anime);
    calls.answer = 0;
    ASSERT_EQ(anime->Play("hit", SPRITEANIME_PLAY, 0), 1);
    EXPECT_EQ(anime->Step(100), 0);
    EXPECT_EQ(SpriteAnime_Find(handle), nullptr);

    // A callback that deletes its instance itself is not deleted again.
    SpriteAnime* other = SpriteAnime_Create("t");
    other->SetEventCallback(
        [](SpriteAnime* a, int32_t, uintptr_t) -> int32_t { return SpriteAnime_DeleteSelf(a, 0, 0); }, 0);
    ASSERT_EQ(other->Play("hit", SPRITEANIME_PLAY, 0), 1);
    // Step has to notice that the instance vanished during the callback and answer 0 without
    // touching it again.
    EXPECT_EQ(other->Step(100), 0);
    EXPECT_EQ(SpriteAnime_Count(), 0);
}

// The pass must bear a list that changes under it: the third instance is deleted before its turn
// and a new one is added while the first is being stepped.
TEST_F(SpriteAnimeTest, UpdateAllStepsThoseListedAtItsStartAndSkipsTheDeleted) {
    SpriteAnime* first = Make({{"a", "s10 p0,1,2,3"}});
    SpriteAnime* second = SpriteAnime_Create("t");
    SpriteAnime* third = SpriteAnime_Create("t");
    struct Scene {
        SpriteAnime* victim;
        // Handles are kept and not pointers, so each new instance is looked up afresh when it is
        // checked.
        std::vector<SpriteAnimeHandle> made;
    } scene{third, {}};
    for (SpriteAnime* a : {first, second})
        ASSERT_EQ(a->Play("a", SPRITEANIME_PLAY, 0), 1);
    // The first deletes the third and makes a new one on each step.
    first->SetStepCallback(
        [](SpriteAnime*, int32_t, uintptr_t user) -> int32_t {
            auto* s = reinterpret_cast<Scene*>(user);
            // The result replaces the pointer and has to be null, or the second pass would delete
            // the same instance again.
            if (s->victim) s->victim = SpriteAnime_Delete(s->victim);
            SpriteAnime* fresh = SpriteAnime_Create("t");
            fresh->Play("a", SPRITEANIME_PLAY, 0);
            s->made.push_back(fresh->Handle());
            return 1;
        },
        reinterpret_cast<uintptr_t>(&scene));
    SpriteAnime_UpdateAll(10);
    // 1 ms from Play and 10 from the pass make 11. The second instance gets its full step although
    // the list changed before its turn.
    EXPECT_EQ(first->GetElapsed(), 11);
    EXPECT_EQ(second->GetElapsed(), 11);
    ASSERT_EQ(scene.made.size(), 1u);
    EXPECT_EQ(SpriteAnime_Find(scene.made[0])->GetElapsed(), 1); // waits for the next pass
    SpriteAnime_UpdateAll(10);
    EXPECT_EQ(SpriteAnime_Find(scene.made[0])->GetElapsed(), 11);
}

TEST_F(SpriteAnimeTest, SoundsPlayWithTheirPageAndStopAtSixtyFour) {
    StartSound();
    SoundVolume = 8000;
    std::string many = "p0";
    // Each mention takes a slot of its own even though the sound is the same. The 70 here and the
    // one in "step" exceed the table, so the count stops at its size and the file still loads.
    for (int i = 0; i < 70; ++i)
        many += "(step)";
    SpriteAnime* anime = Make({{"step", "s100 p1(step)2"}, {"many", many}});
    ASSERT_NE(anime, nullptr);
    EXPECT_EQ(anime->Data->SoundCount, SPRITEANIME_SOUNDS);
    // Slot 0 belongs to "step", the first animation compiled.
    DSSound* sound = anime->Data->Sounds[0];
    ASSERT_EQ(anime->Play("step", SPRITEANIME_PLAY, 0), 1);
    // The sound stands between pages 1 and 2, so it is silent while page 1 shows and starts as
    // page 2 is entered.
    EXPECT_EQ(Sound_GetStatus(sound) & DSBSTATUS_PLAYING, 0u);
    anime->Step(100);
    EXPECT_NE(Sound_GetStatus(sound) & DSBSTATUS_PLAYING, 0u);
    LONG volume = 0;
    sound->buffer->GetVolume(&volume);
    // DirectSound measures volume as attenuation in hundredths of a decibel, with 0 as full
    // volume. The setting of 8000 therefore becomes -2000.
    EXPECT_EQ(volume, 8000 - 10000);
}

TEST_F(SpriteAnimeTest, DurationIsMeasuredOnASilentClone) {
    SpriteAnime* anime = Make({{"three", "s100 p1,2,3"}, {"empty", "x"}});
    anime->SetPosition(10, 10);
    SoundVolume = 7000;
    EXPECT_EQ(SpriteAnime_GetDuration(anime, "three", 1), 300);
    // The clone starts at 1 ms and ends on the first step past 300, at 301. Less one step this
    // gives 301 - 10 = 291, and 301 - 1 = 300 for steps of 1 ms, so small steps measure more
    // exactly.
    EXPECT_EQ(SpriteAnime_GetDuration(anime, "three", 10), 291); // the clone's end time less one step
    EXPECT_EQ(SpriteAnime_GetDuration(anime, "empty", 16), 0);
    EXPECT_EQ(SpriteAnime_GetDuration(anime, "none", 1), 0);
    // Measuring must leave no trace: the volume is as before, the clone and its reference to the
    // data are gone, and the instance asked about has not started to play.
    EXPECT_EQ(SoundVolume, 7000);
    EXPECT_EQ(SpriteAnime_Count(), 1);
    EXPECT_EQ(anime->Data->RefCount, 1);
    EXPECT_EQ(anime->CurrentPage, -1);
}

// ---- Drawing ----

struct DrawnQuad {
    float left, top, right, bottom;
    float uLeft, uRight;
    DWORD src, dest, minFilter;
};

DrawnQuad QuadOf(const Plat_NullDrawRecord& draw) {
    // Vertex 0 is taken as the upper left corner and vertex 3 as the lower right, so these two
    // describe the whole quad. The draw must hold at least four vertices. Blend and filter states
    // are those recorded with this draw, not the device's current ones.
    ScreenVertex v[4];
    std::memcpy(v, draw.vertices.data(), sizeof v);
    return DrawnQuad{v[0].x,
                     v[0].y,
                     v[3].x,
                     v[3].y,
                     v[0].u,
                     v[3].u,
                     draw.state.renderStates[D3DRS_SRCBLEND],
                     draw.state.renderStates[D3DRS_DESTBLEND],
                     draw.state.samplerStates[0][D3DSAMP_MINFILTER]};
}

TEST_F(SpriteAnimeTest, PiecesDrawScaledAndMirroredAtThePosition) {
    Fixture::KgaWriter w("KGA4");
    // The same picture is listed three times with the modes 0, 2 and 3, so each piece below shows
    // another blending.
    w.images = {{"a.png", 0}, {"a.png", 2}, {"a.png", 3}};
    w.pages = 1;
    w.pieces = {{0, 0, 8, 0, 16, 32, 4, 6}, {1, 0, 0, 0, 8, 8, 0, 0}, {2, 0, 0, 0, 8, 8, 0, 0}};
    w.animes = {{"idle", "p0"}};
    PutKga("d.kga", w);
    SpriteAnime* anime = SpriteAnime_Create("d");
    ASSERT_NE(anime, nullptr);
    anime->Draw();
    // Before Play the bounds are an inverted rectangle, with left at 9999 and right at -1, so they
    // contain no point.
    EXPECT_EQ(anime->GetBounds().left, 9999); // nothing shown before Play
    ASSERT_EQ(anime->Play("idle", SPRITEANIME_PLAY | SPRITEANIME_MIRRORX, 0), 1);
    anime->SetPosition(100, 200);
    anime->SetScale(2, 1);
    anime->SetFilter(D3DTEXF_LINEAR);
    // Earlier draws stay in the record, so the new ones are counted from here.
    const size_t from = Null()->Draws().size();
    anime->Draw();
    ASSERT_EQ(Null()->Draws().size(), from + 3);
    const DrawnQuad first = QuadOf(Null()->Draws()[from]);
    // The piece's offset of 4 and its right edge at 4 + 16 = 20 are both scaled by 2. Mirroring
    // swaps the texture's edges but does not move the quad. The half pixel lines texels up with
    // pixel centres in Direct3D 9.
    EXPECT_FLOAT_EQ(first.left, 100 + 4 * 2 - 0.5f);
    EXPECT_FLOAT_EQ(first.right, 100 + 20 * 2 - 0.5f);
    EXPECT_FLOAT_EQ(first.top, 200 + 6 - 0.5f);
    EXPECT_FLOAT_EQ(first.bottom, 200 + 38 - 0.5f);
    EXPECT_FLOAT_EQ(first.uLeft, 24.0f / 64); // mirrored: the source's right edge on the left
    EXPECT_FLOAT_EQ(first.uRight, 8.0f / 64);
    EXPECT_EQ(first.src, DWORD{D3DBLEND_SRCALPHA});
    EXPECT_EQ(first.minFilter, DWORD{D3DTEXF_LINEAR});
    const DrawnQuad additive = QuadOf(Null()->Draws()[from + 1]);
    EXPECT_EQ(additive.src, DWORD{D3DBLEND_ONE});
    EXPECT_EQ(additive.dest, DWORD{D3DBLEND_ONE});
    const DrawnQuad darken = QuadOf(Null()->Draws()[from + 2]);
    EXPECT_EQ(darken.src, DWORD{D3DBLEND_ZERO});
    EXPECT_EQ(darken.dest, DWORD{D3DBLEND_INVSRCCOLOR});
    // The bounds enclose all three pieces without the half pixel. The first covers 108 to 140 by
    // 206 to 238, the two small ones start at the position itself, which gives the left and top of
    // 100 and 200.
    const RECT bounds = anime->GetBounds();
    EXPECT_EQ(bounds.left, 100);
    EXPECT_EQ(bounds.top, 200);
    EXPECT_EQ(bounds.right, 140);
    EXPECT_EQ(bounds.bottom, 238);

    // The instance's own mode blends pieces whose image mode is neither 2 nor 3.
    anime->BlendMode = 2;
    anime->Draw();
    // Draw from + 3 is the first piece again, now in the second Draw. Its image has mode 0, so the
    // instance's mode decides.
    EXPECT_EQ(QuadOf(Null()->Draws()[from + 3]).src, DWORD{D3DBLEND_ONE});

    SpriteAnime empty;
    EXPECT_EQ(empty.GetBounds().right, -1);
}

TEST_F(SpriteAnimeTest, PendingDrawingShowsEachVisibleInstanceOncePerFrame) {
    SpriteAnime* shown = Make({{"idle", "p0"}});
    SpriteAnime* hidden = SpriteAnime_Create("t");
    ASSERT_EQ(shown->Play("idle", SPRITEANIME_PLAY, 0), 1);
    // Running without the visible flag: this instance is stepped but must add no draw to the
    // counts below.
    ASSERT_EQ(hidden->Play("idle", SPRITEANIME_RUNNING, 0), 1);
    const size_t from = Null()->Draws().size();
    SpriteAnime_DrawPending();
    SpriteAnime_DrawPending();
    // The second call finds the instance already marked as drawn in this frame and adds nothing.
    EXPECT_EQ(Null()->Draws().size(), from + 1);
    SpriteAnime_UpdateAll(0); // a frame without time only clears the marks
    EXPECT_EQ(shown->GetElapsed(), 1);
    SpriteAnime_DrawPending();
    EXPECT_EQ(Null()->Draws().size(), from + 2);
    // A stopped instance stays on show.
    shown->SetRunning(false);
    SpriteAnime_UpdateAll(16);
    SpriteAnime_DrawPending();
    EXPECT_EQ(Null()->Draws().size(), from + 3);
}

TEST_F(SpriteAnimeTest, CloneSharesTheDataAndPlaysOnItsOwn) {
    SpriteAnime* anime = Make({{"walk", "s10 p0,1,2,3"}});
    ASSERT_EQ(anime->Play("walk", SPRITEANIME_PLAY, 0), 1);
    SpriteAnime* clone = anime->Clone();
    EXPECT_EQ(clone->Data, anime->Data);
    EXPECT_EQ(anime->Data->RefCount, 2);
    EXPECT_FALSE(clone->Handle() == anime->Handle());
    // 20 ms at 10 ms a page take the clone from page 0 to page 2, while the instance it was copied
    // from stays on page 0.
    clone->Step(20);
    EXPECT_EQ(clone->CurrentPage, 2);
    EXPECT_EQ(anime->CurrentPage, 0);
    SpriteAnime_Delete(clone);
    // Deleting the clone gives back one reference; the data stays for the remaining instance.
    EXPECT_EQ(anime->Data->RefCount, 1);
}

// Each set answers the value it replaces, starting from 0, and switch 1 is untouched by changes to
// switch 0.
TEST(SpriteAnimeSwitches, SettersAnswerTheOldValue) {
    EXPECT_EQ(SpriteAnime_SetSwitch(0, 5), 0);
    EXPECT_EQ(SpriteAnime_SetSwitch(0, 7), 5);
    EXPECT_EQ(SpriteAnime_GetSwitch(0), 7);
    EXPECT_EQ(SpriteAnime_GetSwitch(1), 0);
    // The switches are not tied to a fixture, so the value is put back for tests that run later.
    SpriteAnime_SetSwitch(0, 0);
}

} // namespace
