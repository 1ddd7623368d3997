/*
 * Script text is broken into lines, drawn into a render-target texture and blended over the scene
 * as the message window. Text goes from Message_Show through variable expansion and the backlog to
 * Message_LayoutLine, which makes the objects on demand, switches the render target and lets
 * Message_LayoutLineTo compose one line for a sink. The texture holds two copies of the text, a
 * grey one on top and a coloured one areaHeight below, which Message_DrawWindow combines in
 * separate blend passes. Adv.lineCount ties the steps together: it places the next line, decides
 * when the page is cleared and keeps an empty window from being drawn.
 */
#include "script/MessageWindow.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/app/App.h"
#include "engine/core/Log.h"
#include "engine/core/Options.h"
#include "engine/graphics/D3DApplication.h"
#include "engine/graphics/D3DFont.h"
#include "engine/graphics/D3DPlane.h"
#include "engine/graphics/D3DTexture.h"
#include "engine/graphics/FontRecords.h"
#include "script/AdventureState.h"
#include "script/Backlog.h"
#include "script/CScript.h"
#include "script/ScenePictures.h"

namespace {

// The line-breaking tables in code page 936.
constexpr char kOpeningMarks[] =
    "\xA1\xA1\xA1\xAE\xA1\xB0\xA1\xB4\xA1\xB6\xA1\xB8\xA1\xBA\xA1\xBE\xA1\xB2\xA3\xA8"
    "\xA3\xDB\xA3\xFB";
// A character of this table may still enter the last two bytes of a line, so that it does not
// start the next one.
constexpr char kClosingMarks[] =
    "\xA1\xAF\xA1\xB1\xA1\xE4\xA1\xE5\xA1\xA2\xA1\xA3\xA1\xA9\xA1\xB5\xA1\xB7\xA1\xB9\xA1\xBB\xA1\xBF\xA1\xB3"
    "\xA4\xA1\xA4\xA3\xA4\xA5\xA4\xA7\xA4\xA9\xA4\xC3\xA4\xE3\xA4\xE5\xA4\xE7\xA4\xEE\xA9\x61\xA9\x62\xA9\x66"
    "\xA9\x67\xA5\xA1\xA5\xA3\xA5\xA5\xA5\xA7\xA5\xA9\xA5\xC3\xA5\xE3\xA5\xE5\xA5\xE7\xA5\xEE\xA5\xF5\xA5\xF6"
    "\xA1\xA4\xA9\x60\xA9\x63\xA9\x64\xA3\xA1\xA3\xA5\xA3\xA9\xA3\xAC\xA3\xAE\xA3\xBA\xA3\xBB\xA3\xBF\xA3\xDD"
    "\xA3\xFD\xA8\x45";
constexpr char kFullWidthSpace[] = "\xA1\xA1";

constexpr D3DCOLOR kSpeakerColor = 0xff7ff4ff;
constexpr D3DCOLOR kSpeakerViewedColor = 0xff60c0c0;
constexpr D3DCOLOR kTextColor = 0xffffffff;
// Has two roles: the brightness of the mask copy, which sets how strongly the background is
// darkened, and the text colour while the backlog is viewed.
constexpr D3DCOLOR kGrey = 0xffc0c0c0;

// Compares whole characters: a table's trail byte never matches a letter.
bool InTable(const char* table, const std::string& text, size_t pos) {
    // Past the end of the text the length is 0, so the end counts as no mark at all.
    const size_t n = Cp936_CharLength(text, pos);
    if (n == 0) return false;
    for (size_t i = 0; table[i];) {
        const size_t m = Cp936_IsLead(static_cast<unsigned char>(table[i])) && table[i + 1] ? 2 : 1;
        if (m == n && std::memcmp(table + i, text.data() + pos, n) == 0) return true;
        i += m;
    }
    return false;
}

bool HasFace() {
    return Scene.face != nullptr;
}

// Gives 1 for 0 or 1 and 2048 for 1280. n must not exceed 0x80000000, because p would then shift
// to 0 and the loop would not end.
UINT PowerOfTwoAtLeast(UINT n) {
    UINT p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

// Clears the caller's pointer as well, so releasing twice does nothing and MakeMessageObjects sees
// that the plane is gone.
void ReleasePlane(D3DPlane*& p) {
    if (p) p->Release();
    p = nullptr;
}

void ReleaseFont(D3DFont*& f) {
    if (f) f->Release();
    f = nullptr;
}

// Fills a six-vertex strip in left and right pairs from top to bottom: 32 pixels rising from alpha
// 0 to the band's alpha, then an even band down to the frame's bottom. alphaScale multiplies the
// alpha of WndColor, so 128 at scale 0.5 becomes 64.
void BuildBackVertices(ScreenVertex* v, double alphaScale) {
    const MessageMetrics m = Message_Metrics();
    const float x0 = static_cast<float>(Adv.frameRect.left), x1 = static_cast<float>(Adv.frameRect.right);
    const float top = static_cast<float>(m.areaTop), bottom = static_cast<float>(Adv.frameRect.bottom);
    const D3DCOLOR color = static_cast<D3DCOLOR>(WndColor);
    const DWORD alpha = static_cast<DWORD>(static_cast<double>(color >> 24) * alphaScale);
    const D3DCOLOR rgb = color & 0x00FFFFFF;
    const D3DCOLOR band = rgb | (alpha << 24);
    v[0].Set(x0, top - 32, rgb, 0, 0);
    v[1].Set(x1, top - 32, rgb, 0, 0);
    v[2].Set(x0, top, band, 0, 0);
    v[3].Set(x1, top, band, 0, 0);
    v[4].Set(x0, bottom, band, 0, 0);
    v[5].Set(x1, bottom, band, 0, 0);
}

// Turns Adv.windowFade into f, where 0 is fully visible and 1 is gone; a fade of 0.2 spans the
// whole range, and a window being hidden runs it the other way. At 0.1 while shown, f is 0.5, n is
// 127, the grey is 128 and the pivot offset 2. Code 0 shifts opposite to codes 1 and 2.
int WindowFade(D3DPlane* plane, double, uintptr_t code) {
    double f = Adv.windowFade * 5.0;
    if (!Adv.windowShown) f = 1.0 - f;
    const int n = static_cast<int>(f * 255.0);
    if (code <= 2) {
        const DWORD g = static_cast<DWORD>(std::clamp(255 - n, 0, 255));
        // The text planes fade by darkening, not by alpha: their blend modes in Message_DrawWindow
        // use only the colour, and black changes nothing there.
        plane->SetColor(0xFF000000 | (g << 16) | (g << 8) | g);
        const float p = static_cast<float>(4.0 * f);
        if (code == 0)
            plane->SetPivot(-p, -p);
        else
            plane->SetPivot(p, p);
    } else {
        // The back plane carries its gradient in the vertices, so a fade step has to rebuild them
        // with the scaled alpha.
        ScreenVertex v[6];
        BuildBackVertices(v, static_cast<double>(255 - n) / 255.0);
        plane->CreateVB(D3DPT_TRIANGLESTRIP, v, 6, 0, D3DPOOL_SYSTEMMEM);
    }
    return 1;
}

// Makes the texture, its planes and the fonts; false when the texture or a
// plane fails (everything made is released).
bool MakeMessageObjects() {
    // With texture and planes in place only the fonts can be lacking. Their creation is not
    // checked: the sink skips text whose font is null.
    if (Scene.msgTexture && Scene.msgShadow && Scene.msgMask && Scene.msgWord) {
        if (!Scene.msgFont) {
            const MessageMetrics m = Message_Metrics();
            LOGFONTA lf = MessageFont;
            lf.lfHeight = m.textHeight;
            D3D_CreateFont(&Scene.msgFont, &lf, 256);
            lf = MessageFont;
            lf.lfHeight = m.rubyHeight;
            D3D_CreateFont(&Scene.rubyFont, &lf, 256);
        }
        return true;
    }
    const MessageMetrics m = Message_Metrics();
    const UINT width = PowerOfTwoAtLeast(
        static_cast<UINT>(std::max<LONG>(ScreenWidth, Adv.frameRect.right - Adv.frameRect.left)));
    // The height must hold both copies of the text area, hence twice areaHeight. With a screen
    // height of 600, a smaller frame and an areaHeight of 185, the 600 wins and the texture
    // becomes 1024 high.
    const UINT height = PowerOfTwoAtLeast(static_cast<UINT>(std::max<int>(
        {ScreenHeight, static_cast<int>(Adv.frameRect.bottom - Adv.frameRect.top), 2 * m.areaHeight})));
    bool ok = SUCCEEDED(D3D_CreateTexture(&Scene.msgTexture, width, height, D3DUSAGE_RENDERTARGET,
                                          SCENE_TEXTURE_FORMAT, D3DPOOL_DEFAULT));
    if (ok) {
        Scene.msgTexture->SetName("MSG");
        Scene.msgTexture->ColorFill(nullptr, 0xFF000000);
        // Shadow and mask read the upper copy, the word plane the lower one. The split at
        // areaHeight must match the offset added to y when lines and ruby are drawn.
        const RECT grey{0, 0, ScreenWidth, m.areaHeight};
        const RECT coloured{0, m.areaHeight, ScreenWidth, 2 * m.areaHeight};
        struct {
            D3DPlane** plane;
            const char* name;
            const RECT* source;
            // Used for both axes: the shadow lies 2 pixels to the right of and below the mask.
            int dx;
        } planes[] = {{&Scene.msgShadow, "MSG SHADOW", &grey, 2},
                      {&Scene.msgMask, "MSG MASK", &grey, 0},
                      {&Scene.msgWord, "MSG WORD", &coloured, 0}};
        // The index is also the code handed to WindowFade, so the order of the table matters: the
        // shadow must stay first.
        for (uintptr_t code = 0; ok && code < 3; ++code) {
            auto& e = planes[code];
            ok = SUCCEEDED(D3D_CreatePlaneTexture(Scene.msgTexture, e.plane, e.source, 0, D3DPOOL_MANAGED));
            if (!ok) break;
            (*e.plane)->SetName(e.name);
            (*e.plane)->SetPosition(static_cast<int>(Adv.frameRect.left + e.dx), m.areaTop + e.dx);
            (*e.plane)->SetUpdateCallback(WindowFade, code);
            (*e.plane)->Update(0);
        }
    }
    // A partial set must not survive, since the next call would create everything again over the
    // pointers still held.
    if (!ok) {
        ReleasePlane(Scene.msgShadow);
        ReleasePlane(Scene.msgMask);
        ReleasePlane(Scene.msgWord);
        if (Scene.msgTexture) Scene.msgTexture->Release();
        Scene.msgTexture = nullptr;
        return false;
    }
    // The texture and planes now exist, so this second pass takes the first branch and makes the
    // fonts.
    return MakeMessageObjects();
}

// Draws into the message texture with the two fonts.
class TextureSink : public MessageGlyphSink {
  public:
    void ClearPage() override {
        // Black is the empty page: in both blend passes of Message_DrawWindow it leaves the
        // background as it is.
        if (Scene.msgTexture) Scene.msgTexture->ColorFill(nullptr, 0xFF000000);
    }
    void Text(int x, int y, D3DCOLOR color, const char* text, bool ruby) override {
        D3DFont* font = ruby ? Scene.rubyFont : Scene.msgFont;
        if (!font) return;
        font->SetColor(color);
        font->Draw(x, y, text, nullptr);
    }
};

// One line being composed. x and y are where the line starts; the place of a later character
// follows from the bytes collected before it.
struct LineState {
    std::string line;
    int x = 0, y = 0;
    D3DCOLOR color = kTextColor;
};

// Adds a ruby group's base to the line and draws its ruby; false when the
// group must go to the next line.
bool PlaceRuby(MessageGlyphSink& sink, LineState& ls, const std::string& text, size_t* pos, size_t maxBytes,
               size_t leadBytes, const MessageMetrics& m) {
    // Reads "{base/ruby}" in whole characters, so a trail byte equal to "}" does not end the
    // group. For "{AB/cd}" at 0, slash is 3, close is 6 and the position moves to 7. Without a "}"
    // the ruby runs to the end of the text. When false is returned the position has not moved, and
    // the next line meets the same group again.
    size_t slash = *pos + 1;
    while (slash < text.size() && text[slash] != '/')
        slash += std::max<size_t>(1, Cp936_CharLength(text, slash));
    if (slash >= text.size()) {
        // A "{" without "/" is dropped; the rest is laid out as usual.
        *pos += 1;
        return true;
    }
    size_t close = slash + 1;
    while (close < text.size() && text[close] != '}')
        close += std::max<size_t>(1, Cp936_CharLength(text, close));
    const std::string base = text.substr(*pos + 1, slash - *pos - 1);
    const std::string ruby = text.substr(slash + 1, std::min(close, text.size()) - slash - 1);
    // A group too long for any line is placed on a fresh one all the same.
    if (ls.line.size() + base.size() > maxBytes - 2 && ls.line.size() > leadBytes) return false;
    const int before = static_cast<int>(ls.line.size());
    *pos = std::min(close + 1, text.size());
    ls.line += base;
    if (!MsgUseRuby || ruby.empty()) return true;
    const int T = m.textHeight, R = m.rubyHeight;
    const int baseBytes = static_cast<int>(base.size()), rubyBytes = static_cast<int>(ruby.size());
    // A byte is half a font height wide, so a two-byte character is a full square.
    const int wb = T * baseBytes / 2, wr = R * rubyBytes / 2;
    const int X = ls.x + T * before / 2;
    for (size_t k = 0; k < ruby.size();) {
        const size_t n = std::max<size_t>(1, Cp936_CharLength(ruby, k));
        const int kk = static_cast<int>(k);
        // Ruby wider than its base is centred over it and set solid; otherwise its characters are
        // spread evenly. With wb 52, R 10 and two two-byte characters, they start at 8 and 34,
        // centred on 13 and 39, the first and third quarters of the base.
        const int left = wr > wb ? X + wb / 2 - wr / 2 + R * kk / 2 : X + wb * (kk + 1) / rubyBytes - R / 2;
        // Both copies, as the line itself: drawn only where the mask darkens,
        // the ruby showed as a black smudge.
        const std::string shown = Message_PercentText(ruby.substr(k, n));
        sink.Text(left, ls.y - R - 1, kGrey, shown.c_str(), true);
        sink.Text(left, ls.y - R - 1 + m.areaHeight, ls.color, shown.c_str(), true);
        k += n;
    }
    return true;
}

} // namespace

size_t Cp936_CharLength(const std::string& text, size_t pos) {
    if (pos >= text.size()) return 0;
    // A lead byte with nothing after it counts as one byte, so inside the text the result is at
    // least 1 and scanning loops move on.
    if (Cp936_IsLead(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size() && text[pos + 1] != '\0')
        return 2;
    return 1;
}

// Copies as many whole characters as fit and terminates dest unless size is 0. Two two-byte
// characters with size 4 give only the first, as the second would need a fifth byte for the
// terminator. A null src gives an empty text.
void Cp936_CopyCut(char* dest, size_t size, const char* src) {
    if (size == 0) return;
    size_t i = 0;
    while (src && src[i]) {
        const size_t n = Cp936_IsLead(static_cast<unsigned char>(src[i])) && src[i + 1] ? 2 : 1;
        if (i + n > size - 1) break;
        i += n;
    }
    if (i) std::memcpy(dest, src, i);
    dest[i] = '\0';
}

// Four and a half line steps lie above the frame's bottom, and the area goes on to the screen's
// bottom, so areaTop + areaHeight equals ScreenHeight. With TextSizeBase 20, frame bottom 590 and
// screen height 600: text 26, step 39, ruby 10, areaTop 415, areaHeight 185.
MessageMetrics Message_Metrics() {
    MessageMetrics m{};
    m.textHeight = TextSizeBase * 26 / 20;
    m.lineStep = static_cast<int>(1.5 * m.textHeight);
    m.rubyHeight = 2 * m.textHeight / 5;
    const int y1 = static_cast<int>(Adv.frameRect.bottom);
    m.areaHeight = 4 * m.lineStep + m.lineStep / 2 + (ScreenHeight - y1);
    m.areaTop = y1 - 4 * m.lineStep - m.lineStep / 2;
    return m;
}

bool Message_IsOpeningMark(const std::string& text, size_t pos) {
    return InTable(kOpeningMarks, text, pos);
}

bool Message_IsClosingMark(const std::string& text, size_t pos) {
    return InTable(kClosingMarks, text, pos);
}

// Only word 0 exists, the script's result variable in decimal. Other numbers are logged and give
// an empty text, so the reference vanishes from the line.
std::string GetGlobalWord(int n) {
    if (n == 0) return std::to_string(ScriptMachine.GetVar(SCRIPT_VAR_RESULT));
    Log_Printf("GetGlobalWord: error. no(%d)", n);
    return std::string();
}

// Replaces "#" and the digits after it by the word of that number; a "#" without digits counts as
// 0. Null text gives an empty string.
std::string ExpandGlobalWords(const char* text) {
    std::string out;
    const std::string in = text ? text : "";
    for (size_t i = 0; i < in.size();) {
        const size_t n = Cp936_CharLength(in, i);
        if (n == 1 && in[i] == '#') {
            ++i;
            int value = 0;
            while (i < in.size() && in[i] >= '0' && in[i] <= '9') {
                // Stops growing above 100000000, which keeps the value within int, while the
                // remaining digits are still consumed.
                value = value > 100000000 ? value : value * 10 + (in[i] - '0');
                ++i;
            }
            out += GetGlobalWord(value);
            continue;
        }
        out.append(in, i, n);
        i += n;
    }
    return out;
}

// Turns "%%" into "%" and keeps a lone "%", so "%%%" becomes "%%". Going byte by byte is enough
// because "%" is no trail byte in code page 936.
std::string Message_PercentText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%') ++i;
    }
    return out;
}

// Composes and draws one line. With a speaker, the name is the line and *position stays as it was;
// otherwise text is read from *position, which then points at the next line's start, or past the
// end when the text is used up.
void Message_LayoutLineTo(MessageGlyphSink& sink, const char* speaker, const std::string& text,
                          size_t* position) {
    const MessageMetrics m = Message_Metrics();
    const int T = m.textHeight;
    // Counted in bytes: 38 beside a face picture, 54 without one, including the two-byte space at
    // the line's start.
    const size_t maxBytes = 2 * static_cast<size_t>(HasFace() ? 19 : 27);
    if (Adv.lineCount == -1) Adv.lineCount = 0;
    if (Adv.lineCount == 0) {
        sink.ClearPage();
        // The automatic wait starts anew with each page, and each line then adds 50 ms per byte,
        // so a line of 20 bytes adds one second.
        Adv.autoWaitMs = MsgAutoInterval + 1000;
    }
    const bool viewing = Backlog_Instance().IsViewing();
    LineState ls;
    ls.x = HasFace() ? T * 9 : T;
    // The half height above the first line leaves room for its ruby: with text 26 and ruby 10, y
    // is 13 and the ruby starts at 2.
    ls.y = T / 2 + Adv.lineCount * m.lineStep;

    const bool speakerLine = speaker != nullptr;
    std::string speakerText;
    size_t pos = *position;
    const std::string* src = &text;
    size_t leadBytes = 0;
    if (speakerLine) {
        ls.x = T / 2 + (HasFace() ? T * 9 : T);
        ls.color = viewing ? kSpeakerViewedColor : kSpeakerColor;
        speakerText = speaker;
        src = &speakerText;
        pos = 0;
    } else {
        // Nothing left to lay out: no line is counted, though a new page has already been cleared
        // above.
        if (pos >= text.size()) {
            *position = pos + 1;
            return;
        }
        if (!Message_IsOpeningMark(text, pos)) {
            ls.line = kFullWidthSpace;
            leadBytes = 2;
        }
        ls.color = viewing ? kGrey : kTextColor;
    }
    const std::string& s = *src;
    for (;;) {
        if (pos >= s.size()) {
            pos += 1;
            break;
        }
        if (ls.line.size() >= maxBytes) break;
        const size_t n = Cp936_CharLength(s, pos);
        if (n == 1 && s[pos] == '{') {
            if (!PlaceRuby(sink, ls, s, &pos, maxBytes, leadBytes, m)) break;
            continue;
        }
        // Only one character after "#" is taken here, unlike in ExpandGlobalWords: "#12" is word 1
        // followed by "2". Message_Draw and Message_Show have replaced such references in their
        // text beforehand; the speaker's name is passed on without that step.
        if (n == 1 && s[pos] == '#' && pos + 1 < s.size()) {
            const size_t cn = Cp936_CharLength(s, pos + 1);
            int code = static_cast<unsigned char>(s[pos + 1]);
            if (cn == 2) code = (code << 8) | static_cast<unsigned char>(s[pos + 2]);
            const std::string word = GetGlobalWord(code - '0');
            if (!word.empty()) {
                // A word too long for any line is cut to what fits on a fresh one.
                if (ls.line.size() + word.size() >= maxBytes - 2) {
                    // Breaking is allowed only when the line holds more than its lead. On a fresh
                    // line the position would not move, and Message_DrawExpanded would loop
                    // without end.
                    if (ls.line.size() > leadBytes) break;
                    char cut[260];
                    Cp936_CopyCut(cut, std::min(sizeof cut, maxBytes - 2 - ls.line.size()), word.c_str());
                    ls.line += cut;
                } else {
                    ls.line += word;
                }
            }
            pos += 1 + cn;
            continue;
        }
        // With 38 bytes allowed, an ordinary character at 36 goes to the next line. A closing mark
        // is still taken, unless another one follows it: then both move down together.
        if (ls.line.size() >= maxBytes - 2) {
            const size_t next = pos + n;
            if (!(Message_IsClosingMark(s, pos) && !Message_IsClosingMark(s, next))) break;
        }
        ls.line.append(s, pos, n);
        pos += n;
    }
    const std::string shown = Message_PercentText(ls.line);
    sink.Text(ls.x, ls.y, kGrey, shown.c_str(), false);
    sink.Text(ls.x, ls.y + m.areaHeight, ls.color, shown.c_str(), false);
    if (!speakerLine) *position = pos;
    Adv.lineCount += 1;
    Adv.autoWaitMs += 50 * static_cast<int32_t>(ls.line.size());
}

// Gives 0 when the objects, the device or the render target are not to be had; nothing is drawn
// then and *position is unchanged.
int Message_LayoutLine(const char* speaker, const std::string& text, size_t* position) {
    if (!MakeMessageObjects()) return 0;
    IDirect3DDevice9* device = D3DApp ? D3DApp->Device : nullptr;
    if (!device) return 0;
    IDirect3DSurface9* previous = nullptr;
    // GetRenderTarget adds a reference to the surface, so it has to be released on the failure
    // path as well as after restoring it.
    device->GetRenderTarget(0, &previous);
    if (FAILED(D3D_SetRenderTarget(Scene.msgTexture))) {
        if (previous) previous->Release();
        return 0;
    }
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    TextureSink sink;
    Message_LayoutLineTo(sink, speaker, text, position);
    if (previous) {
        device->SetRenderTarget(0, previous);
        previous->Release();
    }
    return 1;
}

// The speaker, if set, takes a line of its own before the text. The result is true even if a line
// could not be drawn.
bool Message_DrawExpanded(const std::string& expanded) {
    if (Adv.speaker[0]) {
        size_t unused = 0;
        if (!Message_LayoutLine(Adv.speaker, std::string(), &unused)) return true;
    }
    // A failed line leaves pos where it was, so the loop must stop there.
    size_t pos = 0;
    while (pos < expanded.size())
        if (!Message_LayoutLine(nullptr, expanded, &pos)) break;
    return true;
}

// Draws without adding to the backlog, unlike Message_Show.
bool Message_Draw(const char* text) {
    return Message_DrawExpanded(ExpandGlobalWords(text));
}

bool Message_Show(const char* text) {
    // The backlog keeps the words as they were shown, whatever their
    // variables hold later.
    const std::string expanded = ExpandGlobalWords(text);
    Backlog_Instance().Add(expanded.c_str());
    return Message_DrawExpanded(expanded);
}

void UpdateMessagePlanes() {
    for (D3DPlane* p : {Scene.msgShadow, Scene.msgMask, Scene.msgWord, Scene.msgBack})
        if (p) p->Update(0);
}

// Keeps an existing plane. MakeMessageObjects does not make this one, so after
// Message_ReleaseObjects it has to be requested again here.
void Message_MakeBackPlane() {
    if (Scene.msgBack) return;
    ScreenVertex v[6];
    BuildBackVertices(v, 1.0);
    if (FAILED(D3D_CreatePlaneStrip(v, 6, &Scene.msgBack, 0, D3DPOOL_MANAGED))) {
        ReleasePlane(Scene.msgBack);
        return;
    }
    Scene.msgBack->SetName("MSG BACK");
    // Code 3 sends WindowFade to the branch that rebuilds the vertices.
    Scene.msgBack->SetUpdateCallback(WindowFade, 3);
    Scene.msgBack->Update(0);
}

void Message_DrawWindow() {
    IDirect3DDevice9* device = D3DApp ? D3DApp->Device : nullptr;
    if (!device || Adv.lineCount <= 0 || !Scene.msgTexture) return;
    if (Scene.msgBack) Scene.msgBack->Draw();
    if (Scene.face) Scene.face->Draw();
    // During a fade the pivots shift the planes by fractions of a pixel, which needs smoothing; at
    // rest, point sampling keeps the glyphs sharp.
    const DWORD filter = Adv.windowFade > 0 ? D3DTEXF_LINEAR : D3DTEXF_POINT;
    device->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
    // Multiplies the background by one minus the text's brightness: under the grey of 192, a
    // background of 200 drops to about 49. This must come before the word plane, whose light is
    // added and would otherwise wash out on a bright scene.
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCCOLOR);
    if (Scene.msgShadow) Scene.msgShadow->Draw();
    if (Scene.msgMask) Scene.msgMask->Draw();
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    if (Scene.msgWord) Scene.msgWord->Draw();
    // Back to ordinary alpha blending for whatever is drawn next.
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
}

// The pointers are cleared too, so a second call does nothing and the next laid-out line makes
// texture, planes and fonts again. The texture is in D3DPOOL_DEFAULT, which Direct3D 9 requires to
// be released before a device reset.
void Message_ReleaseObjects() {
    ReleasePlane(Scene.msgShadow);
    ReleasePlane(Scene.msgMask);
    ReleasePlane(Scene.msgWord);
    ReleasePlane(Scene.msgBack);
    if (Scene.msgTexture) Scene.msgTexture->Release();
    Scene.msgTexture = nullptr;
    ReleaseFont(Scene.msgFont);
    ReleaseFont(Scene.rubyFont);
}
