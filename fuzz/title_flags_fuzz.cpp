// The title's seen-flags file (number 99 of the save folder) from arbitrary
// bytes, beside fixed name tables: loaded, read entry by entry, marked by the
// names of pictures and scenes, changed by the title's command and written
// back, which must give the file that is in memory.
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "fuzz/script_fuzz_common.h"
#include "script/TitleData.h"
#include "tests/fixtures/TitleDataWriter.h"

namespace {

const std::vector<std::string>& Names() {
    static const std::vector<std::string> names = {"harbor",        "*unused", "market",    "",      "scene1",
                                                   "scene2+scene3", "a+b+c+d", "x+y+z+w+v", "scene4"};
    return names;
}

std::filesystem::path FlagsFile() {
    return g_scriptFuzzRoot / "prog" / "save" / "save99.dat";
}

bool Setup() {
    ScriptFuzz_Setup("title_flags_fuzz");
    LogEnabled = 0;
    std::filesystem::create_directories(g_scriptFuzzRoot / "prog" / "data");
    std::filesystem::create_directories(g_scriptFuzzRoot / "prog" / "save");
    const std::string names = Fixture::TitleTexts(Names());
    std::ofstream(g_scriptFuzzRoot / "prog" / "data" / "tiName.dat", std::ios::binary) << names;
    return true;
}

void Expect(bool holds) {
    if (!holds) std::abort();
}

std::string Stored() {
    std::ifstream f(FlagsFile(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = Setup();
    (void)ready;
    {
        std::ofstream f(FlagsFile(), std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    TitleData::Clear();
    const bool accepted = size > 4;
    Expect((Title_LoadData() == 1) == accepted);
    const TitleData::Record& t = TitleData::Data();
    Expect(t.names == Names());
    if (!accepted) {
        // Nowhere to save: nothing is marked or changed.
        Expect(t.path.empty() && t.states.empty());
        Expect(!TitleData::SetState(0, 1) && !Title_MarkPictureSeen("harbor"));
        return 0;
    }
    Expect(t.states.size() == size - 4 && TitleData::ItemCount() == t.a * t.b + t.c * t.d);
    const int entries = static_cast<int>(t.states.size()) + 2;
    for (int e = -2; e < entries; ++e) {
        const int state = TitleData::ItemState(e);
        Expect(state >= 0 && state <= 7);
        Expect(TitleData::GetFlag(e) == (e >= 0 && e < entries - 2 ? t.states[static_cast<size_t>(e)] : 0));
    }
    for (const std::string& name : Names()) {
        Title_MarkPictureSeen(name.c_str());
        for (const std::string& a : Title_SplitAlternatives(name))
            Title_MarkSceneSeen(a.c_str());
    }
    Expect(t.states.size() == size - 4);
    // Written back, the file is what the title data holds.
    Expect(TitleData::SetState(static_cast<int>(data[4] % t.states.size()), data[0]));
    std::string expected = {static_cast<char>(t.a), static_cast<char>(t.b), static_cast<char>(t.c),
                            static_cast<char>(t.d)};
    expected.append(t.states.begin(), t.states.end());
    Expect(Stored() == expected);
    return 0;
}
