// The field environment text: every keyword with its effect on the record,
// the edge cases of its arguments and the error line of every way an
// argument can be missing or wrong.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/App.h"
#include "field/FieldEnv.h"
#include "field/FieldExtend.h"
#include "tests/fixtures/ArchiveFolders.h"
#include "tests/fixtures/Cp936.h"

using Fixture::Gbk;

namespace {

// Expected angles are built with this float, not with a finer pi. Dump prints nine significant
// digits, so a last-digit difference in a product such as 300 * kDeg would fail the comparison.
constexpr float kDeg = 0.017453292f;
constexpr float kUnit = 0.003921569f; // colour bytes to 0..1, as the texts are read

// Every field of the record as text, so a test can see that nothing else moved.
std::string Dump(const FieldEnv& e) {
    std::string out;
    // Appends one number as "name=value ", so 0.5 under "fog" becomes "fog=0.5 ". Nine significant
    // digits are enough to tell two different floats apart. A label too long for the buffer would
    // be cut off without notice.
    auto add = [&](const char* name, double v) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%s=%.9g ", name, v);
        out += buf;
    };
    // The group name is written once, in front of the first field, so a camera reads "min.x=1 .y=2
    // .z=3 ". The later fields are told apart by their position after that name.
    auto camera = [&](const char* name, const CameraParam& c) {
        out += name;
        add(".x", c.LookAt.x), add(".y", c.LookAt.y), add(".z", c.LookAt.z);
        add(".yaw", c.Yaw), add(".pitch", c.Pitch), add(".d", c.Distance);
    };
    auto color = [&](const char* name, const D3DCOLORVALUE& c) {
        out += name;
        add(".r", c.r), add(".g", c.g), add(".b", c.b), add(".a", c.a);
    };
    // Strings are appended as they stand, since add takes a number.
    out += "bg=" + e.BgImage + " ";
    add("scale0", e.BgImageScale[0]), add("scale1", e.BgImageScale[1]);
    add("bgcolor", e.BgColor), add("form", e.BgForm), add("formparam", e.BgFormParam);
    out += "sky=" + e.SkyImage + " ";
    // The four plane values share one label. Their order in the text shows which one differs when
    // a comparison fails.
    for (float f : e.SkyPlane)
        add("plane", f);
    add("scroll0", e.SkyScroll[0]), add("scroll1", e.SkyScroll[1]);
    camera("min", e.CameraMin), camera("max", e.CameraMax), camera("start", e.Camera);
    for (float f : e.CameraSpeed)
        add("speed", f);
    add("offx", e.CameraOffset.x), add("offy", e.CameraOffset.y), add("offz", e.CameraOffset.z);
    for (float f : e.Perspective)
        add("persp", f);
    add("lighting", e.Lighting), add("type", e.Light.Type);
    color("diffuse", e.Light.Diffuse), color("specular", e.Light.Specular), color("ambient", e.Light.Ambient);
    add("dirx", e.Light.Direction.x), add("diry", e.Light.Direction.y), add("dirz", e.Light.Direction.z);
    add("ambient", e.Ambient), add("spec", e.Specular), add("fog", e.Fog), add("fogcolor", e.FogColor);
    add("fogstart", e.FogStart), add("fogend", e.FogEnd), add("bias", e.ShadowBias),
        add("lift", e.ShadowLift);
    add("scale", e.LightScaleValue);
    return out;
}

// Gives each test its own folders and log, plus a short way to parse a text held in memory. The
// tests clear the log, parse or load, then compare the log lines and the dumped record.
class FieldExtendTest : public ::testing::Test {
  protected:
    // The test's own name is part of the folder name, which keeps the folders of two tests in this
    // suite apart.
    void SetUp() override {
        folders = std::make_unique<ArchiveFolders>(
            std::string("fieldext_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    // The screen size is global and outlives a test. Defaults and EveryKeyword change it, and a
    // new record takes its aspect ratio from it, so it is put back to 800 by 600 for whatever runs
    // next.
    void TearDown() override {
        ScreenWidth = 800;
        ScreenHeight = 600;
    }
    // Uses a fresh reader for each text, while the results land in the caller's record. A text
    // parsed this way has no path, which is why the error lines in ErrorLines name the file as
    // "*".
    static bool Parse(FieldEnv& env, const std::string& text) {
        CFieldExtend reader(&env);
        return reader.ParseText(text.data(), text.size());
    }
    std::unique_ptr<ArchiveFolders> folders;
};

TEST_F(FieldExtendTest, Defaults) {
    // The size must be set before the record is built, because the constructor works out the
    // aspect ratio from it: 1024 / 768 = 1.3333334.
    ScreenWidth = 1024;
    ScreenHeight = 768;
    const FieldEnv e;
    EXPECT_EQ(e.BgImage, "");
    EXPECT_EQ(e.BgColor, 0u);
    EXPECT_EQ(e.SkyPlane[0], 1000.0f);
    EXPECT_EQ(e.SkyPlane[1], 100.0f);
    EXPECT_EQ(e.SkyPlane[3], 9.0f);
    // The position limits default to the whole float range, so the camera's look-at point is
    // unbounded until @camera_pos narrows it.
    EXPECT_EQ(e.CameraMin.LookAt.x, -FLT_MAX);
    // Angles are held in radians: 0.34906587 is 20 degrees, and the maximum of 0.69813174 further
    // down is 40 degrees.
    EXPECT_EQ(e.CameraMin.Pitch, 0.34906587f);
    EXPECT_EQ(e.CameraMin.Distance, 80.0f);
    EXPECT_EQ(e.CameraMax.LookAt.z, FLT_MAX);
    // A full turn, 360 degrees in radians.
    EXPECT_EQ(e.CameraMax.Yaw, 6.2831855f);
    EXPECT_EQ(e.CameraMax.Pitch, 0.69813174f);
    EXPECT_EQ(e.CameraMax.Distance, 240.0f);
    // The start camera sits at the lower limits, with a pitch of 20 degrees and a distance of 80.
    EXPECT_EQ(e.Camera.Pitch, 0.34906587f);
    EXPECT_EQ(e.Camera.Distance, 80.0f);
    // This is pi / 16, or 11.25 degrees.
    EXPECT_EQ(e.Perspective[0], 0.19634955f);
    EXPECT_EQ(e.Perspective[1], 1024.0f / 768.0f);
    EXPECT_EQ(e.Perspective[2], 1.0f);
    EXPECT_EQ(e.Perspective[3], 2000.0f);
    EXPECT_EQ(e.Lighting, 1);
    EXPECT_EQ(e.Light.Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_EQ(e.Light.Diffuse.r, 0.7f);
    EXPECT_EQ(e.Light.Diffuse.a, 1.0f);
    EXPECT_EQ(e.Light.Specular.r, 0.0f);
    // The default direction is not a unit vector: with x and y both 1 its length is at least 1.41.
    // The directions set by @light and @light_dir are normalised.
    EXPECT_EQ(e.Light.Direction.x, 1.0f);
    EXPECT_EQ(e.Light.Direction.y, 1.0f);
    EXPECT_EQ(e.Ambient, 0xFF000000u);
    EXPECT_EQ(e.FogColor, 0xFF000000u);
    EXPECT_EQ(e.Fog, 0);
    // LightScale returns a pointer to the scale. The record is a const object, so the test may
    // read through that pointer but must not write.
    EXPECT_EQ(*const_cast<FieldEnv&>(e).LightScale(), 1.0f);
}

// Each keyword's effect: the test changes the expected record by hand, and the
// rest of the record must stay as it was.
TEST_F(FieldExtendTest, EveryKeyword) {
    // The function edits a default record into the one the text should produce. A field it leaves
    // alone is thereby expected to keep its default.
    struct Case {
        std::string text;
        std::function<void(FieldEnv&)> expect;
    };
    // Builds what @light should store. Specular equals diffuse, and yaw and pitch become a
    // direction: yaw 45 and pitch -60 give about (0.354, -0.866, 0.354).
    const auto light = [](FieldEnv& e, float r, float g, float b, float yaw, float pitch) {
        e.Light.Diffuse = {r * kUnit, g * kUnit, b * kUnit, 1.0f};
        e.Light.Specular = e.Light.Diffuse;
        // Ambient is a tenth of diffuse, alpha included, so 255 red gives about 0.1 red and the
        // alpha is 0.1 instead of 1.
        e.Light.Ambient = {e.Light.Diffuse.r * 0.1f, e.Light.Diffuse.g * 0.1f, e.Light.Diffuse.b * 0.1f,
                           0.1f};
        const float y = yaw * kDeg, p = pitch * kDeg;
        D3DXVECTOR3 d(std::cos(y) * std::cos(p), std::sin(p), std::sin(y) * std::cos(p));
        // The vector already has length 1 apart from rounding. Normalising can still change the
        // last digits, and those show up in the dump.
        D3DXVec3Normalize(&d, &d);
        e.Light.Direction = d;
    };
    // @title leaves no trace in the record. It takes a name and six to twelve integers, and a
    // following keyword ends the optional ones, as @specular does after the eighth. Keywords and
    // form names match in either case: @BG_COLOR and PIPE both work.
    const Case cases[] = {
        {"@title name 1 2 3 4 5 6", [](FieldEnv&) {}},
        {"@title name 1 2 3 4 5 6 7 8 9 10 11 12", [](FieldEnv&) {}},
        {"@title name 1 2 3 4 5 6 7 8 @specular", [](FieldEnv& e) { e.Specular = 1; }},
        {"@bg_image back.png 2 0.5",
         [](FieldEnv& e) {
             e.BgImage = "back.png";
             e.BgImageScale[0] = 2.0f;
             e.BgImageScale[1] = 0.5f;
             // With no background colour given before it, an image sets the colour to opaque
             // white. The next case shows that an earlier @bg_color is kept.
             e.BgColor = 0xFFFFFFFF;
         }},
        {"@bg_color 10 10 10 @bg_image b.png 1 1",
         [](FieldEnv& e) {
             // The scale is not set here although the text gives 1 1, because those are the
             // default values already.
             e.BgImage = "b.png";
             // The three numbers fill red, green and blue, and the alpha byte becomes FF: 10 is
             // 0A, which gives FF0A0A0A.
             e.BgColor = 0xFF0A0A0A;
         }},
        {"@bg_image \"my pic, 2.png\" 1 1",
         [](FieldEnv& e) {
             // Inside quotes the space and the comma belong to the name, and the quotes themselves
             // are dropped.
             e.BgImage = "my pic, 2.png";
             e.BgColor = 0xFFFFFFFF;
         }},
        {"@bg_image maps//sea.png 1 1",
         [](FieldEnv& e) {
             // Two slashes inside a word do not open a comment. If they did, the name would end at
             // "maps" and the two numbers would be lost with the rest of the line.
             e.BgImage = "maps//sea.png";
             e.BgColor = 0xFFFFFFFF;
         }},
        {"@BG_COLOR 255 0 0", [](FieldEnv& e) { e.BgColor = 0xFFFF0000; }},
        {"@bg_color 1 2 3", [](FieldEnv& e) { e.BgColor = 0xFF010203; }},
        {"@bg_form flat", [](FieldEnv& e) { e.BgForm = 0; }},
        {"@bg_form PIPE", [](FieldEnv& e) { e.BgForm = 1; }},
        {"@bg_form sphere", [](FieldEnv& e) { e.BgForm = 2; }},
        {"@bg_form landscape", [](FieldEnv& e) { e.BgForm = 3; }},
        {"@bg_form landscape 2.5 @specular",
         [](FieldEnv& e) {
             // Landscape may be followed by one number, which goes to BgFormParam. In the next
             // case a keyword follows instead, so the parameter keeps its default and @specular is
             // still read.
             e.BgForm = 3;
             e.BgFormParam = 2.5f;
             e.Specular = 1;
         }},
        {"@bg_form landscape @specular",
         [](FieldEnv& e) {
             e.BgForm = 3;
             e.Specular = 1;
         }},
        {"@sky clouds.png 0.1 -0.2",
         [](FieldEnv& e) {
             e.SkyImage = "clouds.png";
             // Both scroll values are required, and a negative one is accepted as it stands.
             e.SkyScroll[0] = 0.1f;
             e.SkyScroll[1] = -0.2f;
         }},
        {"@camera 1 2 3 90 45 120",
         [](FieldEnv& e) { e.Camera.Set(D3DXVECTOR3(1, 2, 3), 90 * kDeg, 45 * kDeg, 120.0f); }},
        {"@camera_pos -1 -2 -3 4 5 6",
         [](FieldEnv& e) {
             // The first three numbers are the lower corner of the range, the last three the upper
             // one.
             e.CameraMin.LookAt = D3DXVECTOR3(-1, -2, -3);
             e.CameraMax.LookAt = D3DXVECTOR3(4, 5, 6);
         }},
        {"@camera_axis 300 60",
         [](FieldEnv& e) {
             e.CameraMin.Yaw = 300 * kDeg;
             // A maximum below the minimum is raised by a full turn so that the range runs
             // upwards: 300 to 60 degrees becomes 300 to 420.
             e.CameraMax.Yaw = 60 * kDeg + 6.2831855f;
         }},
        {"@camera_axis -30 30",
         [](FieldEnv& e) {
             // The maximum is already above the minimum, so no turn is added and the negative yaw
             // stays negative.
             e.CameraMin.Yaw = -30 * kDeg;
             e.CameraMax.Yaw = 30 * kDeg;
         }},
        {"@camera_axis 800 0",
         [](FieldEnv& e) {
             e.CameraMin.Yaw = 800 * kDeg;
             // The minimum is about 13.96 radians, so 0 needs three turns: 6.28, 12.57, then
             // 18.85. The sum is written as repeated additions because a single multiplication
             // could round differently in the last digit.
             e.CameraMax.Yaw = 0.0f + 6.2831855f + 6.2831855f + 6.2831855f;
         }},
        {"@camera_angle 10 80",
         [](FieldEnv& e) {
             e.CameraMin.Pitch = 10 * kDeg;
             e.CameraMax.Pitch = 80 * kDeg;
         }},
        {"@camera_zoom 30 300",
         [](FieldEnv& e) {
             // Distances are stored as written, unlike the angles, which are converted from
             // degrees.
             e.CameraMin.Distance = 30.0f;
             e.CameraMax.Distance = 300.0f;
         }},
        {"@camera_speed 1 2 3 4 5 6",
         [](FieldEnv& e) {
             for (int i = 0; i < 6; ++i)
                 e.CameraSpeed[i] = static_cast<float>(i + 1);
         }},
        {"@camera_offset 0.5 1 -2", [](FieldEnv& e) { e.CameraOffset = D3DXVECTOR3(0.5f, 1, -2); }},
        {"@perspective 30 2 900",
         [](FieldEnv& e) {
             // The three numbers go to slots 0, 2 and 3. Slot 1 holds the aspect ratio, which the
             // text may give as a fourth number.
             e.Perspective[0] = 30 * kDeg;
             e.Perspective[1] = 1280.0f / 720.0f; // the screen at the time of parsing
             e.Perspective[2] = 2.0f;
             e.Perspective[3] = 900.0f;
         }},
        {"@perspective 30 2 900 1.5",
         [](FieldEnv& e) {
             e.Perspective[0] = 30 * kDeg;
             // The optional fourth number replaces the screen's ratio. It comes last in the text
             // but is stored in slot 1.
             e.Perspective[1] = 1.5f;
             e.Perspective[2] = 2.0f;
             e.Perspective[3] = 900.0f;
         }},
        {"@light 255 128 0 45 -60", [&](FieldEnv& e) { light(e, 255, 128, 0, 45, -60); }},
        {"@light 0 0 0 0 -90",
         [&](FieldEnv& e) {
             light(e, 0, 0, 0, 0, -90);
             // A black diffuse colour switches lighting off, though the colours and the direction
             // are still stored.
             e.Lighting = 0;
         }},
        {"@light 0 0 0 0 0 @light_diffuse 0 0 1",
         [&](FieldEnv& e) {
             light(e, 0, 0, 0, 0, 0);
             // The black @light alone would switch lighting off, but the later diffuse of 0 0 1 is
             // not black and leaves it on. Specular and ambient keep the values from @light.
             e.Light.Diffuse = {0, 0, 1 * kUnit, 1.0f};
         }},
        {"@light_diffuse 0 0 0",
         [](FieldEnv& e) {
             e.Light.Diffuse = {0, 0, 0, 1.0f};
             // @light_diffuse follows the same rule as @light: black means no lighting.
             e.Lighting = 0;
         }},
        {"@light_specular 255 255 255",
         [](FieldEnv& e) {
             e.Light.Specular = {255 * kUnit, 255 * kUnit, 255 * kUnit, 1};
         }},
        {"@light_ambient 51 0 255",
         [](FieldEnv& e) {
             // Set directly, ambient gets alpha 1, not the 0.1 that @light derives. 51 becomes
             // 0.2.
             e.Light.Ambient = {51 * kUnit, 0, 255 * kUnit, 1};
         }},
        {"@light_dir 90 0",
         [](FieldEnv& e) {
             // The cosine of 90 degrees in float is a tiny number, not zero, so the direction is
             // computed here and not written as (0, 0, 1).
             D3DXVECTOR3 d(std::cos(90 * kDeg), 0, std::sin(90 * kDeg));
             D3DXVec3Normalize(&d, &d);
             e.Light.Direction = d;
         }},
        {"@ambient 64 32 16", [](FieldEnv& e) { e.Ambient = 0xFF402010; }},
        {"@specular", [](FieldEnv& e) { e.Specular = 1; }},
        {"@fog 10 500 0 0 0",
         [](FieldEnv& e) {
             // A black fog colour stores the distances but leaves fog off.
             e.FogStart = 10;
             e.FogEnd = 500;
         }},
        {"@fog 10 500 255 255 255",
         [](FieldEnv& e) {
             e.FogStart = 10;
             e.FogEnd = 500;
             e.FogColor = 0xFFFFFFFF;
             // A colour other than black switches fog on.
             e.Fog = 1;
         }},
        {"@shadow 0.25 0.1",
         [](FieldEnv& e) {
             e.ShadowBias = 0.25f;
             e.ShadowLift = 0.1f;
         }},
        // Comments and quoted numbers.
        {"@ambient 1 2 3 // @fog 1 2 3 4 5\n@specular",
         [](FieldEnv& e) {
             // The comment hides @fog up to the line break, and reading goes on with @specular on
             // the next line.
             e.Ambient = 0xFF010203;
             e.Specular = 1;
         }},
        {"@shadow \"1\" 2abc",
         [](FieldEnv& e) {
             // A quoted number still counts as a number, and "2abc" is read by its leading digits
             // as 2.
             e.ShadowBias = 1.0f;
             e.ShadowLift = 2.0f;
         }},
        {"// only a comment\r\n// and another", [](FieldEnv&) {}},
    };
    // Set before the loop, because each record reads the screen size when it is built, and env and
    // expected must start out equal. The ratio is 1.7777778.
    ScreenWidth = 1280;
    ScreenHeight = 720;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FieldEnv env, expected;
        c.expect(expected);
        // Clearing the log here ties its lines to the current text, so the check at the end of the
        // loop proves that this text raised no message.
        folders->ClearLog();
        EXPECT_TRUE(Parse(env, c.text));
        EXPECT_EQ(Dump(env), Dump(expected));
        EXPECT_TRUE(folders->Lines().empty());
    }
}

// An empty file answers false; a text of comments only answers true; neither
// changes the record.
TEST_F(FieldExtendTest, EmptyAndCommentOnlyTexts) {
    folders->Put("mesh/map/empty_env.txt", "");
    // The second comment is indented and follows a CRLF break, so leading blanks must not stop it
    // from being seen as a comment.
    folders->Put("mesh/map/comments_env.txt", "// nothing here\r\n  // @fog 1 2 3 4 5");
    FieldEnv env;
    folders->ClearLog();
    EXPECT_FALSE(FieldExtend_Load(&env, (folders->Prog() + "mesh\\map\\empty_env.txt").c_str()));
    EXPECT_TRUE(FieldExtend_Load(&env, (folders->Prog() + "mesh\\map\\comments_env.txt").c_str()));
    EXPECT_EQ(Dump(env), Dump(FieldEnv()));
    // Other code may log while the files are opened, so just the lines of this reader are ruled
    // out. Searching backwards from position 0 finds the name when the line starts with it.
    for (const std::string& line : folders->Lines())
        EXPECT_NE(line.rfind("CFieldExtend", 0), 0u) << line;
}

// One error line per case, naming the token (or "null" at the end of the
// text) and its line; the record keeps every keyword before the error and
// nothing of the failing one.
TEST_F(FieldExtendTest, ErrorLines) {
    // The token is held as the raw bytes of the text and compared unconverted, while the message
    // is converted from UTF-8 first.
    struct Case {
        std::string text;
        const char* message; // UTF-8, without the token
        std::string token;
        int line;
        // By default a failing text is expected to leave a fresh record untouched. "@bg_form
        // landscape x" is an exception: the form is stored before the optional number is read, so
        // form 3 stays.
        std::function<void(FieldEnv&)> expect = [](FieldEnv&) {};
    };
    // Logged when a token stands where a keyword of this text should be. That includes plain
    // words, numbers and the material keywords @texture and @blend.
    const char* syntax = "拡張データの記述が間違ってます。";
    // An optional argument may be missing before a keyword, but another word in its place is an
    // error. Colours need integers, so ".5" is refused. For "@camera_axis 0 -1e30", adding 6.28 to
    // so large a float changes nothing, so full turns could not lift the maximum to 0.
    const Case cases[] = {
        {"flat", syntax, "flat", 1},
        {"@specular\n@texture a", syntax, "@texture", 2, [](FieldEnv& e) { e.Specular = 1; }},
        {"12", syntax, "12", 1},
        {"@nothing 1", syntax, "@nothing", 1},
        {"@blend copy", syntax, "@blend", 1},
        {"@title", "タイトルの指定が間違ってます。", "null", 1},
        {"@title @bg_color 1 2 3", "タイトルの指定が間違ってます。", "@bg_color", 1},
        {"@title t 1 2 3 4 5", "タイトルの指定が間違ってます。", "null", 1},
        {"@title t 1 2 3 4 5 x", "タイトルの指定が間違ってます。", "x", 1},
        {"@title t 1 2 3 4 5 6 7 x", "タイトルの指定が間違ってます。", "x", 1},
        // After the twelfth integer the next token is the text's again.
        {"@title t 1 2 3 4 5 6 7 8 9 10 11 12 13", syntax, "13", 1},
        {"@bg_image", "バックグラウンド画像の指定が間違ってます。", "null", 1},
        {"@bg_image p.png 1 x", "バックグラウンド画像の指定が間違ってます。", "x", 1},
        {"@bg_image @sky", "バックグラウンド画像の指定が間違ってます。", "@sky", 1},
        // A quote that never closes runs to the end: the keyword misses its numbers.
        {"@bg_image \"abc def", "バックグラウンド画像の指定が間違ってます。", "null", 1},
        {"@specular @bg_image \"abc 1 1\n", "バックグラウンド画像の指定が間違ってます。", "null", 2,
         [](FieldEnv& e) { e.Specular = 1; }},
        // Names that would leave the game's folders.
        {"@bg_image ..\\..\\etc.png 1 1", "バックグラウンド画像の指定が間違ってます。", "..\\..\\etc.png", 1},
        {"@bg_image /etc/passwd 1 1", "バックグラウンド画像の指定が間違ってます。", "/etc/passwd", 1},
        {"@bg_image C:\\x.png 1 1", "バックグラウンド画像の指定が間違ってます。", "C:\\x.png", 1},
        {"@bg_color 1 2", "バックグラウンド色の指定が間違ってます。", "null", 1},
        {"@bg_color 1 2 blue", "バックグラウンド色の指定が間違ってます。", "blue", 1},
        {"@bg_color 1 2 .5", "バックグラウンド色の指定が間違ってます。", ".5", 1},
        {"@bg_form", "バックグラウンド形状の指定が間違ってます。", "null", 1},
        {"@bg_form cube", "バックグラウンド形状の指定が間違ってます。", "cube", 1},
        {"@bg_form @sky", "バックグラウンド形状の指定が間違ってます。", "@sky", 1},
        {"@bg_form landscape x", "バックグラウンド形状の指定が間違ってます。", "x", 1,
         [](FieldEnv& e) { e.BgForm = 3; }},
        {"@sky s.png 1", "空の指定が間違ってます。", "null", 1},
        {"@sky ../s.png 1 1", "空の指定が間違ってます。", "../s.png", 1},
        {"@camera 1 2 3 4 5", "カメラの指定が間違ってます。", "null", 1},
        {"@camera_pos 1 2 3 4 5 x", "カメラ位置範囲の指定が間違ってます。", "x", 1},
        {"@camera_axis 1", "カメラ方角範囲の指定が間違ってます。", "null", 1},
        // No number of turns brings the maximum up to an infinite minimum.
        {"@camera_axis 1e999 0", "カメラ方角範囲の指定が間違ってます。", "0", 1},
        {"@camera_axis 0 -1e30", "カメラ方角範囲の指定が間違ってます。", "-1e30", 1},
        {"@camera_angle a", "カメラ仰角範囲の指定が間違ってます。", "a", 1},
        {"@camera_zoom 1", "カメラズーム範囲の指定が間違ってます。", "null", 1},
        {"@camera_speed 1 2 3 4 5", "カメラ速度の指定が間違ってます。", "null", 1},
        {"@camera_offset 1 2 @fog", "カメラオフセットの指定が間違ってます。", "@fog", 1},
        {"@perspective 1 2", "パースの指定が間違ってます。", "null", 1},
        {"@perspective 45 1 100 wide", "パースの指定が間違ってます。", "wide", 1},
        {"@light 1 2 3 4", "ライトの指定が間違ってます。", "null", 1},
        {"@light 1 2 3 x 4", "ライトの指定が間違ってます。", "x", 1},
        {"@light_diffuse 1 2", "ライトのディフューズの指定が間違ってます。", "null", 1},
        {"@light_specular", "ライトのスペキュラの指定が間違ってます。", "null", 1},
        {"@light_ambient 1 x", "ライトのアンビエントの指定が間違ってます。", "x", 1},
        {"@light_dir 1", "ライトの方向の指定が間違ってます。", "null", 1},
        {"@ambient 1 2", "アンビエントの指定が間違ってます。", "null", 1},
        {"@fog 1 2 3 4", "フォグの指定が間違ってます。", "null", 1},
        {"@fog 1 2 3 4 .5", "フォグの指定が間違ってます。", ".5", 1},
        // The last argument missing at the very end: "null" on the line after
        // the last line break.
        {"@shadow 1", "影の指定が間違ってます。", "null", 1},
        {"@specular\r\n@shadow 1\r\n", "影の指定が間違ってます。", "null", 3,
         [](FieldEnv& e) { e.Specular = 1; }},
        {"@shadow 1 // lift\n", "影の指定が間違ってます。", "null", 2},
        // Double-byte words before the error, with trail bytes like letters.
        {Gbk("@title 間違い 1 2 3 4 5 6\n@sky ") + "\x81@ 1 x", "空の指定が間違ってます。", "x", 2},
        {"@bg_image \x81\x41.png 1 1\n\x81\x61", syntax, "\x81\x61", 2,
         [](FieldEnv& e) {
             // The trail byte 0x41 is also the letter A. The name must come through byte for byte,
             // neither split nor changed in case.
             e.BgImage = "\x81\x41.png";
             e.BgColor = 0xFFFFFFFF;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FieldEnv env, expected;
        c.expect(expected);
        folders->ClearLog();
        EXPECT_FALSE(Parse(env, c.text));
        // The whole log is compared, so a second message for the same text would fail too.
        // "@specular\n@texture a" must give one line with line(2), ending in "@texture".
        EXPECT_EQ(folders->Lines(),
                  (std::vector<std::string>{"CFieldExtend: error: file(*): line(" + std::to_string(c.line) +
                                            "): " + Gbk(c.message) + c.token}));
        EXPECT_EQ(Dump(env), Dump(expected));
    }
}

// Runs one record through three states of the same path: no file, a text with an error, and a good
// text.
TEST_F(FieldExtendTest, LoadFromTheFileBesideTheModel) {
    const std::string model = folders->Prog() + "mesh\\map\\field01.x";
    // The suffix goes between the model's name and the new extension: field01.x becomes
    // field01_env.txt.
    const std::string path = ExtendText_Path(model.c_str(), "_env");
    FieldEnv env;
    folders->ClearLog();
    // A missing file answers false but logs nothing, so the return value alone does not tell it
    // from a broken text.
    EXPECT_FALSE(FieldExtend_Load(&env, path.c_str()));
    EXPECT_TRUE(folders->Lines().empty());
    EXPECT_EQ(Dump(env), Dump(FieldEnv()));

    folders->Put("mesh/map/field01_env.txt", "@bg_color 1 2 3\r\n@fog 1 2 3 4 5\r\n@shadow x 1");
    EXPECT_FALSE(FieldExtend_Load(&env, path.c_str()));
    // The two keywords before the broken third line stay applied even though the load answers
    // false.
    EXPECT_EQ(env.BgColor, 0xFF010203u);
    EXPECT_EQ(env.Fog, 1);
    // A text loaded from a file is named by its full path where a text from memory shows "*".
    EXPECT_EQ(folders->Lines(),
              (std::vector<std::string>{"CFieldExtend: error: file(" + path +
                                        "): line(3): " + Gbk("影の指定が間違ってます。") + "x"}));

    // The new text replaces the old one at the same path, and the next load must see it. The
    // record still holds the values from the failed load.
    folders->Put("mesh/map/field01_env.txt", "@specular");
    EXPECT_TRUE(FieldExtend_Load(&env, path.c_str()));
    EXPECT_EQ(env.Specular, 1);
}

} // namespace
