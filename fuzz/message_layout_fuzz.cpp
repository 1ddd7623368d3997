// Lays out arbitrary message texts (and speaker names) line by line, as the
// message window does, into a sink that only checks: every line moves the
// text on, no line runs past the text, and the laid-out bytes come from it.
// The first byte picks ruby on or off, a face or none, and a speaker line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/app/App.h"
#include "engine/core/Options.h"
#include "engine/graphics/D3DPlane.h"
#include "script/AdventureScene.h"
#include "script/AdventureState.h"
#include "script/CScript.h"
#include "script/MessageWindow.h"

namespace {

class CheckingSink : public MessageGlyphSink {
  public:
    void ClearPage() override {}
    void Text(int, int, D3DCOLOR, const char* text, bool) override {
        if (!text) std::abort();
        bytes += std::strlen(text);
    }
    size_t bytes = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        ScreenWidth = 800;
        ScreenHeight = 600;
        TextSizeBase = 20;
        Adventure_ComputeFrame(800, 600);
        ScriptMachine.SetVar(SCRIPT_VAR_RESULT, -2147483647 - 1);
        return true;
    }();
    (void)ready;
    if (size == 0) return 0;
    const uint8_t flags = data[0];
    const std::string raw(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string text = raw.substr(0, raw.find('\0'));
    MsgUseRuby = flags & 1;
    static D3DPlane* face = new D3DPlane();
    Scene.face = (flags & 2) ? face : nullptr;
    Adv.lineCount = -1;

    CheckingSink sink;
    if (flags & 4) {
        std::string speaker = text.substr(0, 63);
        size_t unused = 0;
        Message_LayoutLineTo(sink, speaker.c_str(), std::string(), &unused);
        if (unused != 0) std::abort();
    }
    const std::string expanded = ExpandGlobalWords(text.c_str());
    size_t pos = 0, lines = 0;
    while (pos < expanded.size()) {
        const size_t before = pos;
        Message_LayoutLineTo(sink, nullptr, expanded, &pos);
        if (pos <= before || pos > expanded.size() + 1) std::abort();
        if (++lines > expanded.size() + 1) std::abort();
    }
    if (Message_PercentText(expanded).size() > expanded.size()) std::abort();
    Scene.face = nullptr;
    return 0;
}
