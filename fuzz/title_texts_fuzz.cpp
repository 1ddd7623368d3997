// The title's text tables from arbitrary bytes, read as both "tiName.dat" and
// "tiBaloon.dat" beside a fixed seen-flags file, and used as the title screen
// uses them: item states, balloon texts, the alternatives of a scene, and the
// marking of seen pictures and scenes by name.
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "fuzz/script_fuzz_common.h"
#include "script/TitleData.h"

namespace {

// Pictures 2 x 3, scenes 2 x 4: every state pattern of the low bits, half of
// them still to be marked.
const std::string& Flags() {
    static const std::string flags = [] {
        std::string f = {2, 3, 2, 4};
        for (int i = 0; i < 14; ++i)
            f.push_back(static_cast<char>((i * 37) & 0xFF));
        return f;
    }();
    return flags;
}

void Put(const char* relative, const void* data, size_t size) {
    std::ofstream f(g_scriptFuzzRoot / "prog" / relative, std::ios::binary | std::ios::trunc);
    f.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

bool Setup() {
    ScriptFuzz_Setup("title_texts_fuzz");
    LogEnabled = 0;
    std::filesystem::create_directories(g_scriptFuzzRoot / "prog" / "data");
    std::filesystem::create_directories(g_scriptFuzzRoot / "prog" / "save");
    return true;
}

void Expect(bool holds) {
    if (!holds) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = Setup();
    (void)ready;
    Put("save/save99.dat", Flags().data(), Flags().size());
    Put("data/tiName.dat", data, size);
    Put("data/tiBaloon.dat", data, size);
    TitleData::Clear();
    const bool whole = size >= TITLE_TEXT_RECORD;
    Expect((Title_LoadData() == 1) == whole);
    const TitleData::Record& t = TitleData::Data();
    const size_t count = whole ? size / TITLE_TEXT_RECORD : 0;
    Expect(t.names.size() == count && t.balloons.size() == count);
    for (const std::string& name : t.names)
        Expect(name.size() <= TITLE_TEXT_RECORD && name.find('\0') == std::string::npos);
    Expect(TitleData::HasBalloons() == (count > 0));

    const int entries = TitleData::ItemCount() + 2;
    for (int e = -2; e < entries; ++e) {
        const int state = TitleData::ItemState(e);
        Expect(state >= 0 && state <= 7);
        const char* balloon = TitleData::BalloonText(e);
        Expect(balloon && std::strlen(balloon) <= TITLE_TEXT_RECORD);
    }
    // Every name marked as a picture and, by each alternative, as a scene.
    const std::vector<uint8_t> before = t.states;
    for (const std::string& name : std::vector<std::string>(t.names)) {
        Title_MarkPictureSeen(name.c_str());
        const std::vector<std::string> alternatives = Title_SplitAlternatives(name);
        Expect(alternatives.size() <= TITLE_ALTERNATIVES);
        for (const std::string& a : alternatives) {
            Expect(!a.empty() && a.find('+') == std::string::npos);
            Title_MarkSceneSeen(a.c_str());
        }
    }
    // Only entries still to be marked change, and only in their marking bits.
    Expect(t.states.size() == before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        if (!(before[i] & 1))
            Expect(t.states[i] == before[i]);
        else
            Expect((t.states[i] & 0x0C) == (before[i] & 0x0C));
    }
    return 0;
}
