/*
 * Reads a field's environment text into a FieldEnv. FieldExtend_Load checks the file and starts a
 * CFieldExtend on it; Parse then takes one token after another as a keyword, and RunKeyword reads
 * that keyword's arguments and writes the result straight into the target record. Angles come in
 * degrees and are stored in radians. As keywords act in text order on one shared record, a later
 * one can overwrite part of what an earlier one set. The first wrong word or argument ends the
 * reading, and what was stored before it stays in the record.
 */
#include "field/FieldExtend.h"

#include <cmath>

#include "engine/app/App.h"
#include "engine/data/File.h"
#include "field/FieldEnv.h"

namespace {

// タイトルの指定が間違ってます。%s
const char kMsgTitle[] = "\xA5\xBF\xA5\xA4\xA5\xC8\xA5\xEB\xA4\xCE\xD6\xB8\xB6\xA8\xA4\xAC\xE9g\xDF`"
                         "\xA4\xC3\xA4\xC6\xA4\xDE\xA4\xB9\xA1\xA3%s";
// バックグラウンド画像の指定が間違ってます。%s
const char kMsgBgImage[] =
    "\xA5\xD0\xA5\xC3\xA5\xAF\xA5\xB0\xA5\xE9\xA5\xA6\xA5\xF3\xA5\xC9\xBB\xAD\xCF\xF1\xA4\xCE\xD6\xB8\xB6\xA8"
    "\xA4\xAC\xE9g\xDF`\xA4\xC3\xA4\xC6\xA4\xDE\xA4\xB9\xA1\xA3%s";
// バックグラウンド色の指定が間違ってます。%s
const char kMsgBgColor[] = "\xA5\xD0\xA5\xC3\xA5\xAF\xA5\xB0\xA5\xE9\xA5\xA6\xA5\xF3\xA5\xC9\xC9\xAB\xA4\xCE"
                           "\xD6\xB8\xB6\xA8\xA4\xAC\xE9g\xDF`\xA4\xC3\xA4\xC6\xA4\xDE\xA4\xB9\xA1\xA3%s";
// バックグラウンド形状の指定が間違ってます。%s
const char kMsgBgForm[] =
    "\xA5\xD0\xA5\xC3\xA5\xAF\xA5\xB0\xA5\xE9\xA5\xA6\xA5\xF3\xA5\xC9\xD0\xCE\xD7\xB4\xA4\xCE\xD6\xB8\xB6\xA8"
    "\xA4\xAC\xE9g\xDF`\xA4\xC3\xA4\xC6\xA4\xDE\xA4\xB9\xA1\xA3%s";
// 空の指定が間違ってます。%s
const char kMsgSky[] =
    "\xBF\xD5\xA4\xCE\xD6\xB8\xB6\xA8\xA4\xAC\xE9g\xDF`\xA4\xC3\xA4\xC6\xA4\xDE\xA4\xB9\xA1\xA3%s";
// カメラの指定が間違ってます。%s
const char kMsgCamera[] = "\xA5\xAB\xA5\xE1\xA5\xE9\xA4\xCE\xD6\xB8\xB6\xA8\xA4\xAC\xE9g\xDF`"
                          "\xA4\xC3\xA4\xC6\xA4\xDE\xA4\xB9\xA1\xA3%s";
// カメラ位置範囲の指定が間違ってます。%s
const char kMsgCameraPos[] = "\xA5\xAB\xA5\xE1\xA5\xE9\xCE\xBB\xD6\xC3\xB9\xA0\x87\xEC\xA4\xCE\xD6\xB8\xB6"
                             "\xA8\xA4\xAC\xE9g\xDF`\xA4\xC3\xA4\xC6\xA4\xDE\xA4\xB9\xA1\xA3%s";
// カメラ方角範囲の指定が間違ってます。%s
const char kMsgCameraAxis[] = "\xA5\xAB\xA5\xE1\xA5\xE9\xB7\xBD\xBD\xC7\xB9\xA0\x87\xEC\xA4\xCE\xD6\xB8\xB6"
                              "\xA8\xA4\xAC\xE9g\xDF`\xA4\xC3\xA4\xC6\xA4\xDE\xA4\xB9\xA1\xA3%s";
// カメラ仰角範囲の指定が間違ってます。%s
const char kMsgCameraAngle[] = "\xA5\xAB\xA5\xE1\xA5\xE9\xD1\xF6\xBD\xC7\xB9\xA0\x87\xEC\xA4\xCE\xD6\xB8\xB6"
                               "\xA8\xA4\xAC\xE9g\xDF`\xA4\xC3\xA4\xC6\xA4\xDE\xA4\xB9\xA1\xA3%s";
// カメラズーム範囲の指定が間違ってます。%s
const char kMsgCameraZoom[] =
    "\xA5\xAB\xA5\xE1\xA5\xE9\xA5\xBA\xA9`\xA5\xE0\xB9\xA0\x87\xEC\xA4\xCE\xD6\xB8\xB6\xA8\xA4\xAC\xE9g\xDF`"
    "\xA4\xC3\xA4\xC6\xA4\xDE\xA4\xB9\xA1\xA3%s";
// カメラ速度の指定が間違ってます。%s
const char kMsgCameraSpeed[] = "\xA5\xAB\xA5\xE1\xA5\xE9\xCB\xD9\xB6\xC8\xA4\xCE\xD6\xB8\xB6\xA8\xA4\xAC\xE9g"
                               "\xDF`\xA4\xC3\xA4\xC6\xA4\xDE\xA4\xB9\xA1\xA3%s";
// カメラオフセットの指定が間違ってます。%s
const char kMsgCameraOffset[] = "\xA5\xAB\xA5\xE1\xA5\xE9\xA5\xAA\xA5\xD5\xA5\xBB\xA5\xC3\xA5\xC8\xA4\xCE\xD6"
                                "\xB8\xB6\xA8\xA4\xAC\xE9g\xDF`\xA4\xC3\xA4\xC6\xA4\xDE\xA4\xB9\xA1\xA3%s";
// パースの指定が間違ってます。%s
const char kMsgPerspective[] = "\xA5\xD1\xA9`\xA5\xB9\xA4\xCE\xD6\xB8\xB6\xA8\xA4\xAC\xE9g\xDF`"
                               "\xA4\xC3\xA4\xC6\xA4\xDE\xA4\xB9\xA1\xA3%s";
// ライトの指定が間違ってます。%s
const char kMsgLight[] = "\xA5\xE9\xA5\xA4\xA5\xC8\xA4\xCE\xD6\xB8\xB6\xA8\xA4\xAC\xE9g\xDF`"
                         "\xA4\xC3\xA4\xC6\xA4\xDE\xA4\xB9\xA1\xA3%s";
// ライトのディフューズの指定が間違ってます。%s
const char kMsgLightDiffuse[] =
    "\xA5\xE9\xA5\xA4\xA5\xC8\xA4\xCE\xA5\xC7\xA5\xA3\xA5\xD5\xA5\xE5\xA9`"
    "\xA5\xBA\xA4\xCE\xD6\xB8\xB6\xA8\xA4\xAC\xE9g\xDF`\xA4\xC3\xA4\xC6\xA4\xDE\xA4\xB9\xA1\xA3%s";
// ライトのスペキュラの指定が間違ってます。%s
const char kMsgLightSpecular[] =
    "\xA5\xE9\xA5\xA4\xA5\xC8\xA4\xCE\xA5\xB9\xA5\xDA\xA5\xAD\xA5\xE5\xA5\xE9\xA4\xCE\xD6\xB8\xB6\xA8\xA4\xAC"
    "\xE9g\xDF`\xA4\xC3\xA4\xC6\xA4\xDE\xA4\xB9\xA1\xA3%s";
// ライトのアンビエントの指定が間違ってます。%s
const char kMsgLightAmbient[] =
    "\xA5\xE9\xA5\xA4\xA5\xC8\xA4\xCE\xA5\xA2\xA5\xF3\xA5\xD3\xA5\xA8\xA5\xF3\xA5\xC8\xA4\xCE\xD6\xB8\xB6\xA8"
    "\xA4\xAC\xE9g\xDF`\xA4\xC3\xA4\xC6\xA4\xDE\xA4\xB9\xA1\xA3%s";
// ライトの方向の指定が間違ってます。%s
const char kMsgLightDir[] = "\xA5\xE9\xA5\xA4\xA5\xC8\xA4\xCE\xB7\xBD\xCF\xF2\xA4\xCE\xD6\xB8\xB6\xA8\xA4\xAC"
                            "\xE9g\xDF`\xA4\xC3\xA4\xC6\xA4\xDE\xA4\xB9\xA1\xA3%s";
// アンビエントの指定が間違ってます。%s
const char kMsgAmbient[] = "\xA5\xA2\xA5\xF3\xA5\xD3\xA5\xA8\xA5\xF3\xA5\xC8\xA4\xCE\xD6\xB8\xB6\xA8\xA4\xAC"
                           "\xE9g\xDF`\xA4\xC3\xA4\xC6\xA4\xDE\xA4\xB9\xA1\xA3%s";
// フォグの指定が間違ってます。%s
const char kMsgFog[] = "\xA5\xD5\xA5\xA9\xA5\xB0\xA4\xCE\xD6\xB8\xB6\xA8\xA4\xAC\xE9g\xDF`"
                       "\xA4\xC3\xA4\xC6\xA4\xDE\xA4\xB9\xA1\xA3%s";
// 影の指定が間違ってます。%s
const char kMsgShadow[] =
    "\xD3\xB0\xA4\xCE\xD6\xB8\xB6\xA8\xA4\xAC\xE9g\xDF`\xA4\xC3\xA4\xC6\xA4\xDE\xA4\xB9\xA1\xA3%s";

// One turn in radians, because the yaw limits are already converted when turns are added to them.
constexpr float kFullTurn = 6.2831855f;
// "@camera_axis" adds whole turns to the maximum yaw until it reaches the
// minimum; a pair further apart than this is no camera range.
constexpr int kMaxAxisTurns = 1024;

// The light direction of (yaw, pitch) in degrees; a downward light has a
// negative pitch.
D3DVECTOR LightDirection(float yaw, float pitch) {
    // Yaw turns in the xz plane from +x towards +z and pitch lifts towards +y. For example, yaw 0
    // with pitch -90 gives about (0, -1, 0), straight down, and yaw 90 with pitch 0 gives about
    // (0, 0, 1).
    const float y = yaw * EXTEND_DEGREE, p = pitch * EXTEND_DEGREE;
    D3DXVECTOR3 v(std::cos(y) * std::cos(p), std::sin(p), std::sin(y) * std::cos(p));
    D3DXVec3Normalize(&v, &v);
    return v;
}

// Alpha is fixed at 1 because the text gives three channels only.
D3DCOLORVALUE ColorValue(const int rgb[3]) {
    return D3DCOLORVALUE{rgb[0] * EXTEND_COLOR_UNIT, rgb[1] * EXTEND_COLOR_UNIT, rgb[2] * EXTEND_COLOR_UNIT,
                         1.0f};
}

// Tests the integers as read, before any scaling, so the answer doesn't depend on float rounding.
// The light handlers use it to decide whether lighting is on.
bool IsBlack(const int rgb[3]) {
    return rgb[0] == 0 && rgb[1] == 0 && rgb[2] == 0;
}

} // namespace

// The target is kept as a plain pointer and RunKeyword uses it without a null check, so it must be
// non-null and outlive the reader. FieldExtend_Load refuses a null target before it gets here.
CFieldExtend::CFieldExtend(FieldEnv* target) : CExtendReader("CFieldExtend"), Target(target) {}

bool CFieldExtend::Parse(char* first) {
    for (char* token = first; token; token = NextToken()) {
        // A token in this place must be a keyword, since each handler has consumed its own
        // arguments. One argument too many is therefore looked up here as a keyword and ends the
        // reading with the syntax message.
        const int keyword = ExtendKeyword_Find(token);
        // Two ranges, because keyword numbers lying between EXTEND_BG_FORM and EXTEND_SKY are not
        // environment keywords and must be refused here. Both tests rely on the numeric order of
        // the keyword enum.
        const bool environment = (keyword >= EXTEND_TITLE && keyword <= EXTEND_BG_FORM) ||
                                 (keyword >= EXTEND_SKY && keyword <= EXTEND_SHADOW);
        if (!environment) return Error(EXTEND_MSG_SYNTAX, token);
        if (!RunKeyword(keyword)) return false;
    }
    return true;
}

// Stops at the first channel that fails, which may leave rgb partly filled, so callers use it only
// after a true answer.
bool CFieldExtend::ReadColor(int rgb[3], const char* message) {
    return ArgInt(rgb[0], message) && ArgInt(rgb[1], message) && ArgInt(rgb[2], message);
}

// The caller's array must have room for count values. As with ReadColor, a false answer can leave
// the first few already overwritten.
bool CFieldExtend::ReadNumbers(float* values, int count, const char* message) {
    for (int i = 0; i < count; ++i)
        if (!ArgNumber(values[i], message)) return false;
    return true;
}

// Every handler reads all its arguments before it stores anything, so a
// wrong argument leaves the record as it was.
bool CFieldExtend::RunKeyword(int keyword) {
    FieldEnv& env = *Target;
    // Six is the largest count a handler asks for (camera, camera position and camera speed); a
    // keyword with more numbers needs a larger array.
    float f[6];
    int rgb[3];
    switch (keyword) {
    // The title's arguments are checked and dropped: one word, six required integers and up to six
    // more. They still have to be read, or Parse would take them for keywords.
    case EXTEND_TITLE: {
        const char* word = nullptr;
        int value = 0;
        if (!ArgWord(word, kMsgTitle)) return false;
        for (int i = 0; i < 6; ++i)
            if (!ArgInt(value, kMsgTitle)) return false;
        for (int i = 0; i < 6; ++i) {
            const ArgResult r = OptInt(value, kMsgTitle);
            if (r == ARG_WRONG) return false;
            // The first absent integer ends the optional part without an error, so six to twelve
            // integers are accepted.
            if (r == ARG_ABSENT) break;
        }
        return true;
    }
    case EXTEND_BG_IMAGE: {
        std::string name;
        if (!ArgFileName(name, kMsgBgImage) || !ReadNumbers(f, 2, kMsgBgImage)) return false;
        env.BgImage = name;
        env.BgImageScale[0] = f[0];
        env.BgImageScale[1] = f[1];
        // An image needs a non-zero background colour, so an unset one (0) becomes opaque white. A
        // colour set earlier in the text stays, and one set later replaces the white.
        if (env.BgColor == 0) env.SetBgColor(0xFFFFFFFF);
        return true;
    }
    case EXTEND_BG_COLOR:
        if (!ReadColor(rgb, kMsgBgColor)) return false;
        env.SetBgColor(Extend_ColorARGB(rgb[0], rgb[1], rgb[2]));
        return true;
    case EXTEND_BG_FORM: {
        const char* token = NextToken();
        if (!token) return Error(kMsgBgForm, "null");
        const int word = ExtendKeyword_Find(token);
        if (word < EXTEND_WORD_FLAT || word > EXTEND_WORD_LANDSCAPE) return Error(kMsgBgForm, token);
        // Works only while the four form words stand together in the enum in the order of
        // FieldBgForm: flat gives 0, pipe 1, sphere 2 and landscape 3.
        env.SetBgForm(word - EXTEND_WORD_FLAT);
        // Landscape alone takes a further number. When it is absent, BgFormParam keeps its earlier
        // value.
        if (word == EXTEND_WORD_LANDSCAPE) {
            const ArgResult r = OptNumber(f[0], kMsgBgForm);
            if (r == ARG_WRONG) return false;
            if (r == ARG_GIVEN) env.BgFormParam = f[0];
        }
        return true;
    }
    case EXTEND_SKY: {
        std::string name;
        if (!ArgFileName(name, kMsgSky) || !ReadNumbers(f, 2, kMsgSky)) return false;
        env.SkyImage = name;
        env.SkyScroll[0] = f[0];
        env.SkyScroll[1] = f[1];
        return true;
    }
    case EXTEND_CAMERA: {
        if (!ReadNumbers(f, 6, kMsgCamera)) return false;
        CameraParam camera;
        // Text order is look-at x, y, z, then yaw and pitch in degrees, then the distance, which
        // is not converted.
        camera.Set(D3DXVECTOR3(f[0], f[1], f[2]), f[3] * EXTEND_DEGREE, f[4] * EXTEND_DEGREE, f[5]);
        env.SetCamera(camera);
        return true;
    }
    case EXTEND_CAMERA_POS:
        if (!ReadNumbers(f, 6, kMsgCameraPos)) return false;
        // The first three numbers are the lower look-at limit and the last three the upper. Yaw,
        // pitch and distance limits have keywords of their own and are left alone here.
        env.CameraMin.LookAt = D3DXVECTOR3(f[0], f[1], f[2]);
        env.CameraMax.LookAt = D3DXVECTOR3(f[3], f[4], f[5]);
        return true;
    case EXTEND_CAMERA_AXIS: {
        if (!ReadNumbers(f, 2, kMsgCameraAxis)) return false;
        // Lets a range run across the point where angles wrap. For example, 170 to -170 becomes
        // 170 to 190 after one added turn, a range of 20 degrees, while -10 to 10 needs no turn.
        // Both limits are stored only after the loop, so a refused pair changes neither.
        const float low = f[0] * EXTEND_DEGREE;
        float high = f[1] * EXTEND_DEGREE;
        // Bounded: an infinite or far-off minimum would never be reached.
        for (int turns = 0; high < low; ++turns) {
            if (turns == kMaxAxisTurns) return Error(kMsgCameraAxis, Current);
            high += kFullTurn;
        }
        env.CameraMin.Yaw = low;
        env.CameraMax.Yaw = high;
        return true;
    }
    case EXTEND_CAMERA_ANGLE:
        if (!ReadNumbers(f, 2, kMsgCameraAngle)) return false;
        env.CameraMin.Pitch = f[0] * EXTEND_DEGREE;
        env.CameraMax.Pitch = f[1] * EXTEND_DEGREE;
        return true;
    case EXTEND_CAMERA_ZOOM:
        if (!ReadNumbers(f, 2, kMsgCameraZoom)) return false;
        env.CameraMin.Distance = f[0];
        env.CameraMax.Distance = f[1];
        return true;
    case EXTEND_CAMERA_SPEED:
        if (!ReadNumbers(f, 6, kMsgCameraSpeed)) return false;
        // The numbers are passed on in text order, which has to match CameraSpeed: look-at x, y,
        // z, yaw, pitch, distance.
        env.SetCameraSpeed(f);
        return true;
    case EXTEND_CAMERA_OFFSET:
        if (!ReadNumbers(f, 3, kMsgCameraOffset)) return false;
        env.SetCameraOffset(D3DXVECTOR3(f[0], f[1], f[2]));
        return true;
    case EXTEND_PERSPECTIVE: {
        if (!ReadNumbers(f, 3, kMsgPerspective)) return false;
        // The aspect comes last in the text because it is optional, but second in the record. The
        // numbers 45, 1 and 1000 on an 800 by 600 screen are stored as 45 degrees in radians,
        // 1.333, 1 and 1000.
        float aspect = 0.0f;
        const ArgResult r = OptNumber(aspect, kMsgPerspective);
        if (r == ARG_WRONG) return false;
        // Converted before dividing, since an integer division would cut 800 / 600 down to 1.
        if (r == ARG_ABSENT) aspect = static_cast<float>(ScreenWidth) / static_cast<float>(ScreenHeight);
        env.Perspective[0] = f[0] * EXTEND_DEGREE;
        env.Perspective[1] = aspect;
        env.Perspective[2] = f[1];
        env.Perspective[3] = f[2];
        return true;
    }
    case EXTEND_LIGHT: {
        if (!ReadColor(rgb, kMsgLight) || !ReadNumbers(f, 2, kMsgLight)) return false;
        // Starts from the current light so that the fields this keyword doesn't name, such as the
        // light's type, keep their values.
        D3DLIGHT9 light = env.GetLight();
        light.Diffuse = ColorValue(rgb);
        // One colour fills three: specular equals diffuse, and ambient is a tenth of it, so a
        // diffuse red of 0.8 gives an ambient red of 0.08. Keywords for a single part of the light
        // must therefore follow this one, or their values are overwritten.
        light.Specular = light.Diffuse;
        const D3DCOLORVALUE& d = light.Diffuse;
        light.Ambient = D3DCOLORVALUE{d.r * 0.1f, d.g * 0.1f, d.b * 0.1f, d.a * 0.1f};
        light.Direction = LightDirection(f[0], f[1]);
        env.SetLight(light);
        // A black light switches lighting off; any other colour switches it on.
        env.SetLighting(IsBlack(rgb) ? 0 : 1);
        return true;
    }
    // Changes the diffuse colour alone, without deriving specular and ambient from it again, but
    // decides lighting on or off just as EXTEND_LIGHT does.
    case EXTEND_LIGHT_DIFFUSE: {
        if (!ReadColor(rgb, kMsgLightDiffuse)) return false;
        D3DLIGHT9 light = env.GetLight();
        light.Diffuse = ColorValue(rgb);
        env.SetLight(light);
        env.SetLighting(IsBlack(rgb) ? 0 : 1);
        return true;
    }
    // Specular, ambient and direction leave the lighting switch alone, so setting one of them
    // doesn't turn on a light whose diffuse colour is black.
    case EXTEND_LIGHT_SPECULAR: {
        if (!ReadColor(rgb, kMsgLightSpecular)) return false;
        D3DLIGHT9 light = env.GetLight();
        light.Specular = ColorValue(rgb);
        env.SetLight(light);
        return true;
    }
    case EXTEND_LIGHT_AMBIENT: {
        if (!ReadColor(rgb, kMsgLightAmbient)) return false;
        D3DLIGHT9 light = env.GetLight();
        light.Ambient = ColorValue(rgb);
        env.SetLight(light);
        return true;
    }
    // Takes the same degrees as the last two numbers of EXTEND_LIGHT and keeps the light's
    // colours.
    case EXTEND_LIGHT_DIR: {
        if (!ReadNumbers(f, 2, kMsgLightDir)) return false;
        D3DLIGHT9 light = env.GetLight();
        light.Direction = LightDirection(f[0], f[1]);
        env.SetLight(light);
        return true;
    }
    // The scene's own ambient colour, separate from the ambient part of the light that
    // EXTEND_LIGHT_AMBIENT sets.
    case EXTEND_AMBIENT:
        if (!ReadColor(rgb, kMsgAmbient)) return false;
        env.SetAmbient(Extend_ColorARGB(rgb[0], rgb[1], rgb[2]));
        return true;
    // Takes no argument, and no keyword here sets it back to 0.
    case EXTEND_SPECULAR:
        env.Specular = 1;
        return true;
    case EXTEND_FOG:
        // The distances come before the colour. They are stored even for black fog, which only
        // clears the switch.
        if (!ReadNumbers(f, 2, kMsgFog) || !ReadColor(rgb, kMsgFog)) return false;
        env.FogStart = f[0];
        env.FogEnd = f[1];
        env.FogColor = Extend_ColorARGB(rgb[0], rgb[1], rgb[2]);
        // Black fog means no fog.
        env.Fog = env.FogColor != 0xFF000000 ? 1 : 0;
        return true;
    case EXTEND_SHADOW:
        if (!ReadNumbers(f, 2, kMsgShadow)) return false;
        env.ShadowBias = f[0];
        env.ShadowLift = f[1];
        return true;
    // Parse lets through keyword numbers by range, so one inside a range but without a case of its
    // own ends here as a syntax error.
    default:
        return Error(EXTEND_MSG_SYNTAX, Current ? Current : "null");
    }
}

bool FieldExtend_Load(FieldEnv* target, const char* path) {
    // Tested before a reader is built, so a field without an environment text just keeps the
    // values its record already has.
    if (!target || !File_Exists(path)) return false;
    CFieldExtend reader(target);
    return reader.Load(path);
}
