// An empty script machine over a throw-away program folder: scripts are
// assembled from their text form into "script\<name>.scr", the log is
// captured, and the adventure layer starts empty.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/app/App.h"
#include "app/Seams.h"
#include "engine/data/PathKind.h"
#include "script/CScript.h"
#include "script/ScriptBuiltins.h"
#include "script/AdventureScene.h"
#include "script/AdventureState.h"
#include "script/Backlog.h"
#include "script/ScriptSeams.h"
#include "tests/fixtures/ArchiveFolders.h"
#include "tests/fixtures/ScriptFiles.h"

// An empty machine, no seam overrides, an empty mode stack and backlog, and
// the adventure state as at start-up.
inline void ScriptFixture_ResetState() {
    ScriptMachine.Clear();
    ScriptSeamTest = {};
    ScriptBattle_Reset();
    SeamTest = {};
    Adventure_ModeStack().clear();
    Backlog_Instance().Reset();
    Adv = AdventureState{};
    GameMode = GAMEMODE_NONE;
}

// Lines logged since the last call, without the archive's own lines.
inline std::vector<std::string> ScriptFixture_TakeLog(ArchiveFolders& folders) {
    std::vector<std::string> lines;
    for (const std::string& l : folders.Lines())
        // The font fallback line depends on the machine's fonts and comes
        // once per process, from whichever test first makes a font.
        if (l.rfind("load error.", 0) != 0 && l.rfind("CreateFontIndirectA: face ", 0) != 0)
            lines.push_back(l);
    folders.ClearLog();
    return lines;
}

// n copies of a text.
inline std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

class ScriptFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        folders = std::make_unique<ArchiveFolders>(
            std::string("script_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        Fresh();
    }
    void TearDown() override {
        Fresh();
        folders.reset();
    }
    static void Fresh() {
        ScriptFixture_ResetState();
        for (auto& slot : ScriptBuiltins)
            slot = nullptr;
        ScriptBuiltins[0] = CallSystem;
        for (auto& slot : SystemProcedures)
            slot = nullptr;
    }

    void Write(const std::string& name, std::string_view source) const {
        folders->Put("script/" + name + ".scr", Fixture::ScriptBytes(source));
    }
    void WriteBytes(const std::string& name, const std::string& bytes) const {
        folders->Put("script/" + name + ".scr", bytes);
    }
    static std::string Path(const std::string& name) { return File_MakePath(PATH_SCRIPT, name.c_str()); }

    std::vector<std::string> TakeLog() { return ScriptFixture_TakeLog(*folders); }

    static CScript& M() { return ScriptMachine; }
    static int32_t Var(uint32_t i) { return ScriptMachine.Variables().at(i); }

    std::unique_ptr<ArchiveFolders> folders;
};
