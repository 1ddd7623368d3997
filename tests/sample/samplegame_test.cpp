// The built sample game, read the way the game reads it: game00.dat copied
// into a throw-away program folder and opened through the archive, its
// pictures decoded into textures, its animation files, layouts and title
// tables loaded by the engine's own loaders, its sounds decoded; the music
// and the movie beside quorin opened as the streamer and the movie player
// open them. A broken step of the sample's build shows here.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/data/File.h"
#include "engine/data/PathKind.h"
#include "engine/media/DirectSound.h"
#include "engine/media/WaveFile.h"
#include "platform/dshow/decoder.h"
#include "platform/dsound/dsound.h"
#include "platform/win32/memory.h"
#include "platform/win32/window.h"
#include "script/AdventureFrame.h"
#include "script/AdventureScene.h"
#include "script/AdventureState.h"
#include "script/Builtins.h"
#include "script/CScript.h"
#include "script/ScenePictures.h"
#include "script/ScriptBuiltins.h"
#include "script/DebugVariables.h"
#include "script/TitleData.h"
#include "script/TitleScreen.h"
#include "sprite/SpriteAnime.h"
#include "sprite/UIWindow.h"
#include "tests/fixtures/Cp936.h"
#include "tests/fixtures/TestWindow.h"
#include "tests/sprite/UIFixture.h"

namespace {

const std::filesystem::path kGameDir = QUORIN_SAMPLE_DIR;

LRESULT MainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

std::string Text(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

class SampleGameTest : public UIFixture {
  protected:
    void SetUp() override {
        UIFixture::SetUp();
        const std::string pack = ArchiveFolders::ReadAt(kGameDir / "game00.dat");
        ASSERT_GT(pack.size(), 16u) << "no sample pack at " << kGameDir;
        folders->Put("game00.dat", pack);
        File_ReleasePacks();
        MainWindow = TestWindow_Create(MainProc);
        ASSERT_NE(MainWindow, nullptr);
        ScriptMachine.Clear();
        Adventure_ModeStack().clear();
        Adv = AdventureState{};
        Adventure_ComputeFrame(800, 600);
        GameMode = GAMEMODE_ADVENTURE;
        TitleData::Clear();
        folders->ClearLog();
    }
    void TearDown() override {
        Title_Close();
        FreeScene(true);
        TitleData::Clear();
        SpriteAnime_DeleteAll();
        ScriptMachine.Clear();
        Adventure_ModeStack().clear();
        GameMode = GAMEMODE_NONE;
        if (MainWindow) DestroyWindow(MainWindow);
        MainWindow = nullptr;
        UIFixture::TearDown();
    }

    // A packed file's bytes, "" when it cannot be read.
    std::string Load(const std::string& relative) const {
        DWORD size = 0;
        void* data = File_Load((folders->Prog() + relative).c_str(), &size, 0);
        if (!data) return "";
        std::string out(static_cast<const char*>(data), size);
        LocalFree(data);
        return out;
    }
};

// A built-in put in place of one of the game's for the life of the object.
class BuiltinSwap {
  public:
    BuiltinSwap(ScriptBuiltinFn original, ScriptBuiltinFn replacement) {
        for (ScriptBuiltinFn& f : ScriptBuiltins)
            if (f == original) slot = &f;
        EXPECT_NE(slot, nullptr);
        if (slot) *slot = replacement;
        kept = original;
    }
    ~BuiltinSwap() {
        if (slot) *slot = kept;
    }

  private:
    ScriptBuiltinFn* slot = nullptr;
    ScriptBuiltinFn kept = nullptr;
};

// The sample's scripts on the game's own built-ins, from its global file on.
class SampleScriptTest : public SampleGameTest {
  protected:
    void SetUp() override {
        SampleGameTest::SetUp();
        ASSERT_TRUE(ScriptMachine.LoadGlobal(File_MakePath(PATH_SCRIPT, "global")));
    }
    static bool Start(const char* script, const char* label) {
        return ScriptMachine.Load(File_MakePath(PATH_SCRIPT, script), label);
    }
    // Steps (every wait over at once) until `done` or the script ends.
    static bool RunUntil(const std::function<bool()>& done) {
        for (int step = 0; step < 100 && ScriptMachine.HasFrames(); ++step) {
            if (done()) return true;
            ScriptMachine.RunScripts(0.1f);
        }
        return done();
    }
};

TEST_F(SampleScriptTest, AReplayedSceneLeavesTheAutomaticSlotAlone) {
    static int savePoints;
    const BuiltinSwap swap(Builtin_SavePoint, [](ScriptArgList, float) {
        ++savePoints;
        return true;
    });
    for (const int replay : {0, 1}) {
        SCOPED_TRACE(replay);
        savePoints = 0;
        ScriptMachine.SetVar(30, replay);
        ASSERT_TRUE(Start("scene1", "top"));
        // Through to the choice (its window), past the save point.
        EXPECT_TRUE(RunUntil([] { return !UI_WindowList().empty(); }));
        EXPECT_EQ(savePoints, replay ? 0 : 1);
        UI_DestroyAllWindows();
        ScriptMachine.ResetScript();
    }
}

// Harbour to market: the crossfade starts from a picture of the harbour,
// taken before the market was set; nothing takes another of the market.
TEST_F(SampleScriptTest, TheMarketFadesInOverTheHarbour) {
    static size_t marketSet, crossfades, capturesAfter;
    marketSet = SIZE_MAX;
    crossfades = capturesAfter = 0;
    static Plat_NullDevice* device;
    device = Null();
    const BuiltinSwap background(Builtin_SetBackground, [](ScriptArgList args, float elapsed) {
        const bool result = Builtin_SetBackground(args, elapsed);
        if (std::strcmp(Builtin_TextOrEmpty(args, 0), "market") == 0) marketSet = device->Draws().size();
        return result;
    });
    const BuiltinSwap crossfade(Builtin_Crossfade, [](ScriptArgList args, float elapsed) {
        ++crossfades;
        IDirect3DSurface9* fade = nullptr;
        if (Scene.fade && Scene.fade->Texture && Scene.fade->Texture->Texture)
            Scene.fade->Texture->Texture->GetSurfaceLevel(0, &fade);
        EXPECT_NE(fade, nullptr);
        for (size_t i = marketSet; i < device->Draws().size(); ++i)
            if (device->Draws()[i].state.renderTargets[0] == fade) ++capturesAfter;
        if (fade) fade->Release();
        return Builtin_Crossfade(args, elapsed);
    });
    ASSERT_EQ(LoadBackground("visual\\harbor"), S_OK);
    ASSERT_TRUE(Start("scene2", "top"));
    EXPECT_TRUE(RunUntil([] { return crossfades > 0; }));
    EXPECT_NE(marketSet, SIZE_MAX);
    EXPECT_EQ(capturesAfter, 0u);
}

// A page switch of the title screen leaves no button of the new page with
// the pressed look of the one clicked on the old.
TEST_F(SampleScriptTest, APageSwitchLeavesNoButtonPressed) {
    const std::string flags = Load("save/save99.dat");
    ASSERT_FALSE(flags.empty());
    ArchiveFolders::PutAt(folders->root / "user/save/save99.dat", flags);
    ASSERT_EQ(Title_LoadData(), 1);
    ASSERT_TRUE(Start("title", "top"));
    ASSERT_TRUE(RunUntil([] { return TitleCtrl && TitleCtrl->items.size() == 5; }));
    ScriptMachine.ResetScript();
    struct Click {
        const char* page; // the label the clicked button starts
        int id;           // its id
    };
    for (const Click& click : {Click{"extra", 3}, Click{"menu", 1001}}) {
        SCOPED_TRACE(click.page);
        int index = -1;
        for (size_t i = 0; i < TitleCtrl->items.size(); ++i)
            if (TitleCtrl->items[i]->id == click.id) index = static_cast<int>(i);
        ASSERT_GE(index, 0);
        TitleCtrl->hovered = TitleCtrl->selected = index; // released over it
        ScriptMachine.SetVar(SCRIPT_VAR_RESULT, click.id);
        ASSERT_TRUE(Start("title", click.page));
        RunUntil([] { return false; });
        EXPECT_EQ(TitleCtrl->selected, -1);
        EXPECT_EQ(TitleCtrl->pressed, -1);
        EXPECT_EQ(TitleCtrl->hovered, -1);
    }
}

// Every file the scripts and the engine ask for, in the pack.
const char* const kPacked[] = {
    "bmp/title/titlebg.png",   "bmp/title/buttons.png",  "bmp/title/extra.png",    "bmp/title/thumbs.png",
    "bmp/title/scenes.png",    "bmp/title/back.png",     "bmp/visual/harbor.png",  "bmp/visual/market.png",
    "bmp/face/kaden.png",      "bmp/face/lirael.png",    "bmp/frame0.png",         "bmp/frame1.png",
    "bmp/frame2.png",          "bmp/frame3.png",         "bmp/frame4.png",         "bmp/baloon.png",
    "bmp/cursor.png",          "sprite/stand/kaden.kga", "sprite/stand/kaden.png", "sprite/stand/lirael.kga",
    "sprite/stand/lirael.png", "sprite/pogwit.kga",      "sprite/pogwit.png",      "sound/se001.wav",
    "sound/se002.wav",         "sound/se010.wav",        "voice/Li0001.mp3",       "voice/Ka0001.mp3",
    "voice/_none.mp3",         "data/titletop.dat",      "data/titleextra.dat",    "data/tiName.dat",
    "data/tiBaloon.dat",       "save/save99.dat",        "script/variable.txt",
};
// Files the game opens as plain files, beside quorin and not in the pack.
const char* const kLoose[] = {"music/bgm01a.wav", "music/bgm01b.wav", "music/bgm02a.wav", "music/bgm02b.wav",
                              "movie/opening.avi"};

TEST_F(SampleGameTest, EveryFileIsInThePackOrBesideTheProgram) {
    for (const char* name : kPacked) {
        FileInfo info{};
        File_GetInfo((folders->Prog() + name).c_str(), &info);
        EXPECT_TRUE(info.exists && info.packed) << name;
        EXPECT_FALSE(Load(name).empty()) << name;
    }
    for (const char* name : kLoose) {
        EXPECT_TRUE(std::filesystem::is_regular_file(kGameDir / name)) << name;
        EXPECT_FALSE(File_Exists((folders->Prog() + name).c_str())) << name << " is packed too";
    }
}

TEST_F(SampleGameTest, PicturesDecodeAtTheirSizes) {
    struct Case {
        const char* name;
        UINT width, height;
    } cases[] = {
        {"bmp/title/titlebg.png", 800, 600},
        {"bmp/title/buttons.png", 720, 192},
        {"bmp/title/extra.png", 800, 600},
        {"bmp/title/thumbs.png", 800, 150},
        {"bmp/title/scenes.png", 480, 144},
        {"bmp/title/back.png", 480, 40},
        {"bmp/visual/harbor.png", 800, 600},
        {"bmp/visual/market.png", 800, 600},
        {"bmp/face/kaden.png", 200, 200},
        {"bmp/face/lirael.png", 200, 200},
        {"bmp/frame0.png", 32, 32},
        {"bmp/frame1.png", 16, 32},
        {"bmp/frame2.png", 32, 16},
        {"bmp/frame3.png", 16, 16},
        {"bmp/frame4.png", 16, 32},
        {"bmp/baloon.png", 64, 64},
        {"bmp/cursor.png", 128, 32},
        {"sprite/stand/kaden.png", 600, 500},
        {"sprite/stand/lirael.png", 600, 500},
        {"sprite/pogwit.png", 320, 56},
    };
    for (const Case& c : cases) {
        D3DTexture* t = nullptr;
        ASSERT_EQ(D3D_LoadTexture(Path(c.name).c_str(), &t, D3DLOADTEX_NOSHARE, 0, D3DFMT_A8R8G8B8,
                                  D3DPOOL_MANAGED, 1),
                  D3D_OK)
            << c.name;
        EXPECT_EQ(t->ImageWidth, c.width) << c.name;
        EXPECT_EQ(t->ImageHeight, c.height) << c.name;
        t->Release();
    }
}

TEST_F(SampleGameTest, PicturesShowWhatTheyAreFor) {
    auto texel = [&](const char* name, UINT x, UINT y) {
        D3DTexture* t = nullptr;
        EXPECT_EQ(D3D_LoadTexture(Path(name).c_str(), &t, D3DLOADTEX_NOSHARE, 0, D3DFMT_A8R8G8B8,
                                  D3DPOOL_MANAGED, 1),
                  D3D_OK)
            << name;
        if (!t) return D3DCOLOR{0};
        const D3DCOLOR c = TexelOf(t->Texture, x, y);
        t->Release();
        return c;
    };
    auto red = [](D3DCOLOR c) { return static_cast<int>((c >> 16) & 0xFF); };
    auto blue = [](D3DCOLOR c) { return static_cast<int>(c & 0xFF); };
    auto brightness = [&](D3DCOLOR c) { return red(c) + static_cast<int>((c >> 8) & 0xFF) + blue(c); };
    // The title is no black screen, top or bottom.
    EXPECT_GT(brightness(texel("bmp/title/titlebg.png", 400, 580)), 150);
    EXPECT_GT(brightness(texel("bmp/title/titlebg.png", 400, 72)), 150); // the emblem's centre
    // The harbour's sea is blue, the market's street and sky warm.
    const D3DCOLOR sea = texel("bmp/visual/harbor.png", 600, 560);
    EXPECT_GT(blue(sea), red(sea) + 40);
    const D3DCOLOR sky = texel("bmp/visual/market.png", 400, 20);
    EXPECT_GT(red(sky), blue(sky) + 80);
    // Faces and stand pictures are cut out: clear corners, opaque middles.
    for (const char* face : {"bmp/face/kaden.png", "bmp/face/lirael.png"}) {
        EXPECT_EQ(texel(face, 0, 199) >> 24, 0u) << face;
        EXPECT_EQ(texel(face, 100, 100) >> 24, 0xFFu) << face;
    }
    EXPECT_EQ(texel("sprite/stand/kaden.png", 2, 2) >> 24, 0u);
    EXPECT_EQ(texel("sprite/stand/kaden.png", 150, 300) >> 24, 0xFFu);
    // The hand's finger tip is at its hot spot (12, 0) of cell 2.
    EXPECT_EQ(texel("bmp/cursor.png", 64 + 12, 1) >> 24, 0xFFu);
}

TEST_F(SampleGameTest, AnimationFilesLoadWithTheirLabels) {
    struct Case {
        const char* file;
        std::vector<const char*> labels;
    } cases[] = {
        {"stand\\kaden", {"stand", "wink"}},
        {"stand\\lirael", {"stand", "wink"}},
        {"pogwit.kga", {"awake", "sleep", "goodnight", "pogwit"}},
    };
    for (const Case& c : cases) {
        SpriteAnime* a = SpriteAnime_Create(c.file);
        ASSERT_NE(a, nullptr) << c.file;
        for (const char* label : c.labels)
            EXPECT_EQ(a->Play(label, 25, 0), 1) << c.file << " " << label;
        EXPECT_EQ(a->Play("nothing", 25, 0), 0) << c.file;
        SpriteAnime_Delete(a);
    }
    // A stand picture stays about 2 s with open eyes; a wink is short. The
    // mascot's idle loop lasts longer than the wink too.
    SpriteAnime* kaden = SpriteAnime_Create("stand\\kaden");
    ASSERT_NE(kaden, nullptr);
    EXPECT_NEAR(SpriteAnime_GetDuration(kaden, "stand", 10), 2000, 20);
    EXPECT_NEAR(SpriteAnime_GetDuration(kaden, "wink", 10), 250, 20);
    SpriteAnime_Delete(kaden);

    // The stand picture's origin is its feet: drawn at the frame's bottom
    // centre it covers 300 x 500 pixels above that point.
    SpriteAnime* lirael = SpriteAnime_Create("stand\\lirael");
    ASSERT_NE(lirael, nullptr);
    lirael->Play("stand", 25, 0);
    lirael->SetPosition(400, 600);
    lirael->Draw();
    EXPECT_EQ(Text(lirael->GetBounds()), "250,100,550,600");
    SpriteAnime_Delete(lirael);
}

TEST_F(SampleGameTest, TitleTablesAndLayoutsMakeTheTitleScreen) {
    // The game keeps its flags in the save folder, which the packed template
    // does not reach by itself; a first run starts from a copy of it.
    const std::string flags = Load("save/save99.dat");
    ASSERT_FALSE(flags.empty());
    ArchiveFolders::PutAt(folders->root / "user/save/save99.dat", flags);
    ASSERT_EQ(Title_LoadData(), 1) << folders->captured;
    ASSERT_EQ(TitleData::ItemCount(), 4);
    const TitleData::Record& d = TitleData::Data();
    EXPECT_EQ(d.names, (std::vector<std::string>{"harbor", "market", "scene1", "scene2"}));
    EXPECT_EQ(d.balloons,
              (std::vector<std::string>{Fixture::Gbk("港口的黄昏"), Fixture::Gbk("集市"),
                                        Fixture::Gbk("第一幕：港口"), Fixture::Gbk("第二幕：集市")}));
    EXPECT_EQ(d.states, (std::vector<uint8_t>{1, 1, 1, 1}));

    struct Item {
        std::string rect;
        int id;
        std::string label;
        std::string source0, source1, source2;
    };
    auto items = [] {
        std::vector<Item> out;
        for (const TitleItem* i : TitleCtrl->items)
            out.push_back({Text(i->screen), i->id, i->label, Text(i->source[0]), Text(i->source[1]),
                           Text(i->source[2])});
        return out;
    };
    TitleCtrl = new TitleController;
    ASSERT_TRUE(TitleCtrl->AddItems("titletop.dat")) << folders->captured;
    const std::vector<Item> top = items();
    ASSERT_EQ(top.size(), 5u);
    EXPECT_EQ(top[0].rect, "0,0,800,600");
    EXPECT_EQ(top[0].id, -1);
    for (int k = 0; k < 4; ++k) {
        const Item& b = top[1 + k];
        const std::string y = std::to_string(48 * k) + ",", y2 = std::to_string(48 * k + 48);
        EXPECT_EQ(b.rect, "280," + std::to_string(300 + 64 * k) + ",520," + std::to_string(348 + 64 * k));
        EXPECT_EQ(b.id, 1 + k);
        EXPECT_EQ(b.label, "menu");
        EXPECT_EQ(b.source0, "0," + y + "240," + y2);
        EXPECT_EQ(b.source1, "240," + y + "480," + y2);
        EXPECT_EQ(b.source2, "480," + y + "720," + y2);
    }
    EXPECT_EQ(TitleCtrl->items[1]->flags, 3);
    EXPECT_EQ(TitleCtrl->items[1]->script, "title");

    // Nothing seen yet: the locked pictures, no scene buttons.
    Title_Close();
    TitleCtrl = new TitleController;
    ASSERT_TRUE(TitleCtrl->AddItems("titleextra.dat")) << folders->captured;
    std::vector<Item> extra = items();
    ASSERT_EQ(extra.size(), 4u);
    EXPECT_EQ(extra[1].rect, "150,120,350,270");
    EXPECT_EQ(extra[1].source0, "400,0,600,150");
    EXPECT_EQ(extra[2].rect, "450,120,650,270");
    EXPECT_EQ(extra[2].source0, "600,0,800,150");
    EXPECT_EQ(extra[1].id, -1);
    EXPECT_EQ(extra[3].rect, "620,520,780,560");
    EXPECT_EQ(extra[3].id, 1001);

    // Everything seen: the thumbnails and the scene buttons.
    Title_Close();
    TitleData::Data().states = {2, 2, 2, 2};
    TitleCtrl = new TitleController;
    ASSERT_TRUE(TitleCtrl->AddItems("titleextra.dat")) << folders->captured;
    extra = items();
    ASSERT_EQ(extra.size(), 6u);
    EXPECT_EQ(extra[1].source0, "0,0,200,150");
    EXPECT_EQ(extra[2].source0, "200,0,400,150");
    EXPECT_EQ(extra[1].id, 100);
    EXPECT_EQ(extra[2].id, 101);
    EXPECT_EQ(extra[1].label, "picture");
    EXPECT_EQ(extra[3].rect, "140,330,380,378");
    EXPECT_EQ(extra[4].rect, "420,330,660,378");
    EXPECT_EQ(extra[4].source0, "240,0,480,48");
    EXPECT_EQ(extra[4].source1, "240,48,480,96");
    EXPECT_EQ(extra[4].source2, "240,96,480,144");
    EXPECT_EQ(extra[3].id, 200);
    EXPECT_EQ(extra[4].id, 201);
    EXPECT_EQ(extra[3].label, "scene");
    EXPECT_EQ(TitleCtrl->items[3]->entry, 2);
}

TEST_F(SampleGameTest, SoundsAndVoicesDecode) {
    ASSERT_TRUE(Plat_DsoundUseOfflineBackend());
    ASSERT_EQ(DS_Create(MainWindow, nullptr), S_OK);
    for (const char* name : {"sound/se001.wav", "sound/se002.wav", "sound/se010.wav", "voice/Li0001.mp3",
                             "voice/Ka0001.mp3", "voice/_none.mp3"}) {
        DSSound* sound = nullptr;
        EXPECT_EQ(DS_LoadSound(Path(name).c_str(), &sound, DSBCAPS_CTRLVOLUME, 0), S_OK) << name;
        if (sound) sound->Release();
    }
    DS_Delete();
    SoundDriver_Clear();
}

TEST_F(SampleGameTest, MusicAndMovieOpenAsThePlayersOpenThem) {
    WaveInfo intro{};
    for (const char* name :
         {"music/bgm01a.wav", "music/bgm01b.wav", "music/bgm02a.wav", "music/bgm02b.wav"}) {
        const std::string bytes = ArchiveFolders::ReadAt(kGameDir / name);
        WaveInfo info{};
        ASSERT_EQ(Wave_Parse(bytes.data(), bytes.size(), &info), WAVE_OK) << name;
        // The streamer reads the samples from offset 44.
        EXPECT_EQ(info.dataOffset, 44u) << name;
        EXPECT_EQ(info.dataInImage, info.dataSize) << name;
        // An intro and its loop file share one format.
        if (name[11] == 'a') intro = info;
        EXPECT_EQ(info.channels, intro.channels) << name;
        EXPECT_EQ(info.samplesPerSec, intro.samplesPerSec) << name;
        EXPECT_EQ(info.bitsPerSample, intro.bitsPerSample) << name;
        EXPECT_GT(info.dataSize / info.avgBytesPerSec, 8u) << name;
    }
    dshow::MovieDecoder movie;
    ASSERT_EQ(movie.Open((kGameDir / "movie/opening.avi").string()), S_OK);
    EXPECT_TRUE(movie.HasVideo());
    EXPECT_TRUE(movie.HasAudio());
    EXPECT_EQ(movie.Width(), 320);
    EXPECT_EQ(movie.Height(), 240);
    EXPECT_NEAR(movie.Duration(), 3.0, 0.2);
}

// The voice page lists the sample's two speakers by the names their scenes
// give them; every other voice of the table is named in the game's language
// and listed only once heard.
TEST_F(SampleGameTest, VoiceRowsNameTheSpeakersInTheGamesLanguage) {
    const struct {
        const char* file;
        std::string speaker;
    } voiced[] = {{"voice/Ka0001.mp3", Fixture::Gbk("凯登")}, {"voice/Li0001.mp3", Fixture::Gbk("莉瑞尔")}};
    const std::string scenes = Load("script/scene1.scr") + Load("script/scene2.scr");
    const VoiceRow* table = Adventure_VoiceTable();
    for (int i = 0; i < VOICE_ROW_COUNT; ++i) {
        const VoiceRow& row = table[i];
        SCOPED_TRACE(row.prefix);
        const std::string name = row.valueName;
        bool speaker = false;
        for (const auto& v : voiced) {
            if (std::string(v.file).substr(6, 2) != row.prefix) continue;
            speaker = true;
            EXPECT_FALSE(Load(v.file).empty());
            EXPECT_EQ(name, v.speaker);
            EXPECT_NE(scenes.find(v.speaker), std::string::npos); // the scenes' own name for them
        }
        EXPECT_EQ(row.hiddenUntilHeard, speaker ? 0 : 1);
        ASSERT_FALSE(name.empty());
        for (size_t at = 0; at < name.size(); at += 2) // double-byte characters only
            EXPECT_GE(static_cast<unsigned char>(name[at]), 0x81u) << name;
        EXPECT_EQ(name.size() % 2, 0u) << name;
    }
}

TEST_F(SampleGameTest, DebugWindowNamesTheFirstThirteenVariables) {
    const std::vector<DebugVariable> v = DebugVariables_Load();
    ASSERT_EQ(v.size(), 13u);
    EXPECT_EQ(v[0].name, "flag");
    EXPECT_EQ(v[9].name, "result");
    EXPECT_EQ(v[11].name, "music");
    EXPECT_EQ(v[12].number, 12);
    EXPECT_EQ(v[11].comment, "music number playing");
}

} // namespace
