// A headless battle over the built sample game's pack: the harness's
// program folder with the sample's tables, field and scripts in place of its
// own, taken down as the program ends.
#pragma once

#include "tests/battle/core/BattleHarness.h"
#include "tests/sample/SamplePack.h"

#include <string>
#include <vector>

#include "script/AdventureScene.h"
#include "sprite/SpriteAnime.h"

class SampleBattleFixture : public BattleHarness {
  protected:
    void SetUp() override {
        BattleHarness::SetUp();
        // The harness wrote its own field and tables; the sample's come from the pack.
        ASSERT_TRUE(SamplePack_Install(*folders));
        folders->ClearLog();
    }
    void TearDown() override {
        // As the program ends: the scene's message window and pictures go
        // before the device's lists are emptied under them.
        ResetGame(RESET_FOR_SHUTDOWN);
        SpriteAnime_DeleteAll();
        BattleHarness::TearDown();
        // The harness reloaded the battle's tables while the pack was still
        // there; reloaded after it they would only log that it is missing.
        Fixture::ForgetRulesTables();
        File_ReleasePacks();
    }

    // Log lines that report a failure.
    std::vector<std::string> ErrorLines() const {
        std::vector<std::string> out;
        for (const std::string& l : folders->Lines())
            for (const char* word : {"rror", "arning", "annot", "can't", "failed", "not be"})
                if (l.find(word) != std::string::npos) {
                    out.push_back(l);
                    break;
                }
        return out;
    }
};
