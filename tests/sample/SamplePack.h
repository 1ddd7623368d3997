// The built sample game's pack in a harness battle's program folder, in
// place of the field and tables the harness wrote.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/data/File.h"
#include "tests/fixtures/ArchiveFolders.h"
#include "tests/fixtures/RulesRecords.h"

inline const std::filesystem::path kGameDir = QUORIN_SAMPLE_DIR;

inline ::testing::AssertionResult SamplePack_Install(ArchiveFolders& folders) {
    const std::string prog = folders.Prog();
    std::filesystem::remove_all(prog + "data");
    std::filesystem::remove_all(prog + "mesh");
    const std::string pack = ArchiveFolders::ReadAt(kGameDir / "game00.dat");
    if (pack.size() <= 16) return ::testing::AssertionFailure() << "no sample pack at " << kGameDir;
    folders.Put("game00.dat", pack);
    File_ReleasePacks();
    Fixture::ReloadRulesTables();
    return ::testing::AssertionSuccess();
}
