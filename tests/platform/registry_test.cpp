/*
 * Exercises the registry calls against a store that is kept as one text file. Each test gets a
 * temporary folder of its own and works through Set and Get; it then reads the file's text
 * directly, or calls Reload so that the next values must come from disk. Some tests write the file
 * themselves, as another copy of the program or a damaged disk would, and others fork real
 * processes that write at once. A problem met while loading is held by the store until
 * Plat_RegistryTakeLoadProblem hands it out, so the tests ask for it after the first call that
 * loads.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/win32/folders.h"
#include "platform/win32/registry.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<BYTE>;

// Takes a view with a length so that NUL bytes can be part of the data. B("ab") has no terminator,
// while a view of "ab\0" with length 3 includes it.
Bytes B(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

// A file that cannot be opened gives an empty string, which the comparisons then report as a
// mismatch.
std::string ReadAll(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Replaces the whole content in place, without going through the store. The stream closes on
// return, so the text is there for the next registry call.
void WriteAll(const fs::path& p, const std::string& text) {
    std::ofstream f(p, std::ios::binary);
    f << text;
}

// The order of a directory listing is not specified, so a test that expects more than one name
// sorts them first.
std::vector<std::string> FolderEntries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    return names;
}

// The path is relative to HKEY_CURRENT_USER, and the file's section names leave that root out as
// well.
constexpr const char* kMain = "Software\\Velmora\\quorin\\main";

// The store is state of the whole process, so each test must point it at its own file and leave it
// afterwards. A test may change file, and Reload then follows it.
class RegistryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_'); // parameterised names
        // The process id and the test name keep test programs that run side by side out of each
        // other's folders.
        root = fs::temp_directory_path() / ("quorin_registry_" + std::to_string(::getpid()) + "_" + name);
        // A run that was killed may have left a folder behind, and process ids are reused.
        fs::remove_all(root);
        fs::create_directories(root / "cfg");
        // The config folder is redirected too, so that the test of the default location also stays
        // inside root.
        Plat_OverrideFolders("", "", (root / "cfg").string());
        file = root / "cfg" / "settings.reg";
        Plat_RegistryUseFile(file.string());
    }
    void TearDown() override {
        // The store leaves this file before its folder is deleted.
        Plat_RegistryUseFile("");
        fs::remove_all(root);
    }

    // Drops everything in memory; the next call reloads the file.
    void Reload() { Plat_RegistryUseFile(file.string()); }

    // Opens the key if it exists and makes it otherwise; the caller closes the handle. The check
    // is an EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
    // value.
    HKEY Create(const char* path) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        return key;
    }
    // Makes the key first when it is missing, but returns the result of setting the value alone.
    // Empty data passes a size of 0, and its pointer may be null.
    LONG Set(const char* path, const char* name, DWORD type, const Bytes& data) {
        HKEY key = Create(path);
        LONG rc = RegSetValueExA(key, name, 0, type, data.data(), static_cast<DWORD>(data.size()));
        RegCloseKey(key);
        return rc;
    }
    // Reads a value whole; type is REG_NONE when it cannot be read.
    std::pair<DWORD, Bytes> Get(const char* path, const char* name) {
        HKEY key = nullptr;
        // Opens without creating, so looking for a missing value cannot add its key to the store.
        if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
            return {REG_NONE, {}};
        DWORD type = REG_NONE, size = 0;
        Bytes data;
        // The first call passes no buffer and learns the size; the second fills a buffer of
        // exactly that size.
        if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
            data.resize(size);
            EXPECT_EQ(RegQueryValueExA(key, name, nullptr, &type, data.data(), &size), ERROR_SUCCESS);
        } else {
            // A failed query might have touched type, and callers take REG_NONE to mean that there
            // is no such value.
            type = REG_NONE;
        }
        RegCloseKey(key);
        return {type, data};
    }

    fs::path root;
    fs::path file;
};

// One value in both its forms: the bytes handed to the registry and the line they must become in
// the file.
struct TypedValue {
    const char* name;
    DWORD type;
    Bytes data;
    const char* line; // the line it is saved as
};

// A DWORD's bytes are stored low byte first, so cd ab 00 00 is saved as 0000abcd. Text is saved in
// quotes when it ends in a NUL and has no control byte. Text that breaks this, a REG_DWORD that is
// not four bytes long and other types become hex with the type number in brackets, so REG_SZ,
// which is 1, gives hex(1). The value without a name is saved as @.
TEST_F(RegistryTest, EveryTypeSurvivesTheFile) {
    const std::vector<TypedValue> values = {
        {"Dw", REG_DWORD, {0xcd, 0xab, 0, 0}, "\"Dw\"=dword:0000abcd"},
        {"Bin", REG_BINARY, {1, 2, 0xff}, "\"Bin\"=hex:01,02,ff"},
        {"EmptyBin", REG_BINARY, {}, "\"EmptyBin\"=hex:"},
        {"Text", REG_SZ, B(std::string_view("a\\b\"c\0", 6)), "\"Text\"=\"a\\\\b\\\"c\""},
        // Code page 936 bytes stay as they are, a trail byte 0x5C included.
        {"Gbk", REG_SZ, B(std::string_view("\xb2\xe2\x81\x5c\0", 5)), "\"Gbk\"=\"\xb2\xe2\x81\\\\\""},
        {"Ctrl", REG_SZ, B(std::string_view("a\nb\0", 4)), "\"Ctrl\"=hex(1):61,0a,62,00"},
        {"NoNul", REG_SZ, B("ab"), "\"NoNul\"=hex(1):61,62"},
        {"Multi", REG_MULTI_SZ, B(std::string_view("ab\0c\0\0", 6)), "\"Multi\"=hex(7):61,62,00,63,00,00"},
        {"ShortDw", REG_DWORD, {1, 2}, "\"ShortDw\"=hex(4):01,02"},
        {"Odd", 0x2A0, {9}, "\"Odd\"=hex(2a0):09"},
        {"", REG_SZ, B(std::string_view("default\0", 8)), "@=\"default\""},
        {"Q\"uo\\te", REG_DWORD, {1, 0, 0, 0}, "\"Q\\\"uo\\\\te\"=dword:00000001"},
    };
    // Everything is written before anything is checked, so each write must also keep the values
    // that came before it.
    for (const TypedValue& v : values)
        ASSERT_EQ(Set(kMain, v.name, v.type, v.data), ERROR_SUCCESS) << v.name;
    // A second key shows that the values of one section do not run into another.
    ASSERT_EQ(Set("Software\\Velmora\\quorin\\voice", "male", REG_DWORD, {0, 0, 0, 0}), ERROR_SUCCESS);

    std::string text = ReadAll(file);
    EXPECT_EQ(text.substr(0, text.find('\n')), "Quorin Registry Settings 1.00");
    EXPECT_NE(text.find("\n[Software\\Velmora\\quorin\\main]\n"), std::string::npos);
    // The line breaks on both sides make the whole line match, not just a part of a longer one.
    for (const TypedValue& v : values)
        EXPECT_NE(text.find(std::string("\n") + v.line + "\n"), std::string::npos) << v.line << "\n" << text;

    // Without this the values could come from memory, and reading the file would go untested.
    Reload();
    for (const TypedValue& v : values) {
        auto [type, data] = Get(kMain, v.name);
        EXPECT_EQ(type, v.type) << v.name;
        EXPECT_EQ(data, v.data) << v.name;
    }
    EXPECT_EQ(Get("Software\\Velmora\\quorin\\voice", "male").second, Bytes({0, 0, 0, 0}));
    EXPECT_EQ(Plat_RegistryTakeLoadProblem(), "");
}

// Both key paths and value names are found whatever their case, and the spelling that came first
// is the one saved, even after a write that used another.
TEST_F(RegistryTest, NamesIgnoreCaseAndKeepTheFirstCase) {
    ASSERT_EQ(Set(kMain, "SoundVolume", REG_DWORD, {1, 0, 0, 0}), ERROR_SUCCESS);
    ASSERT_EQ(Set("SOFTWARE\\velmora\\QUORIN\\Main", "SOUNDVOLUME", REG_DWORD, {2, 0, 0, 0}), ERROR_SUCCESS);
    EXPECT_EQ(Get(kMain, "soundvolume").second, Bytes({2, 0, 0, 0}));

    // Only ASCII letters fold: a double-byte character's second byte does not.
    ASSERT_EQ(Set(kMain,
                  "\x81"
                  "a",
                  REG_DWORD, {3, 0, 0, 0}),
              ERROR_SUCCESS);
    // After the lead byte 0x81 the letters belong to two different characters, so this must not
    // overwrite the value above. The literal is split because "\x81A" in one piece would be read
    // as a single longer hex escape.
    ASSERT_EQ(Set(kMain,
                  "\x81"
                  "A",
                  REG_DWORD, {4, 0, 0, 0}),
              ERROR_SUCCESS);
    EXPECT_EQ(Get(kMain, "\x81"
                         "a")
                  .second,
              Bytes({3, 0, 0, 0}));

    Reload();
    EXPECT_EQ(Get(kMain, "SoundVolume").second, Bytes({2, 0, 0, 0}));
    std::string text = ReadAll(file);
    EXPECT_NE(text.find("\"SoundVolume\"=dword:00000002"), std::string::npos) << text;
    // The second spelling changed the value but must not have reached the file, neither here nor
    // in the section name below.
    EXPECT_EQ(text.find("SOUNDVOLUME"), std::string::npos);
    EXPECT_NE(text.find("[Software\\Velmora\\quorin\\main]"), std::string::npos);
    EXPECT_EQ(text.find("Main]"), std::string::npos);
}

// A file of many names reads whole: each name finds its value whatever its
// case, a name set again later in the file keeps its first case and place,
// and the next write keeps the order the file gave.
TEST_F(RegistryTest, AFileOfManyNamesReadsWholeInItsOrder) {
    // Looking through the list from the start for each name would take about 1.8 billion
    // comparisons, so the size of this file also exercises how names are looked up.
    constexpr int kNames = 60000;
    // The values that hold once the two repeated lines at the end of the file have been read: name
    // 7 and the last name are set again there, the others keep their number.
    const auto valueOf = [](int i) {
        return i == 7 ? 0xFFFFFFFFu : i == kNames - 1 ? 0u : static_cast<DWORD>(i);
    };
    const std::string section = "[Software\\Velmora\\quorin\\main]\n";
    // With false this gives the lines as first put in the file, with true the lines as the store
    // must write them back.
    const auto lines = [&](bool asRead) {
        std::string text = section;
        char line[64];
        for (int i = 0; i < kNames; ++i) {
            std::snprintf(line, sizeof line, "\"Name%d\"=dword:%08x\n", i, asRead ? valueOf(i) : i);
            text += line;
        }
        return text;
    };
    // The repeated names differ in case from the first ones. Their values must win, yet no new
    // entries may appear at the end.
    WriteAll(file, "Quorin Registry Settings 1.00\n" + lines(false) + "\"NAME7\"=dword:ffffffff\n\"name" +
                       std::to_string(kNames - 1) + "\"=dword:00000000\n");
    Reload();
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kMain, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    int wrong = 0;
    for (int i = 0; i < kNames; ++i) {
        const std::string name = "nAmE" + std::to_string(i);
        // The query overwrites size with the length it found, so it starts fresh for each name.
        DWORD type = REG_NONE, value = 0, size = sizeof value;
        const LONG rc =
            RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
        if (rc != ERROR_SUCCESS || type != REG_DWORD || value != valueOf(i)) {
            EXPECT_LT(++wrong, 4) << name << ": " << rc << ", type " << type << ", " << value;
        }
    }
    RegCloseKey(key);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(Plat_RegistryTakeLoadProblem(), "");

    ASSERT_EQ(Set(kMain, "added", REG_DWORD, {1, 0, 0, 0}), ERROR_SUCCESS);
    const std::string all = ReadAll(file);
    // The header and the parent sections come first and are skipped. Without the min, a missing
    // section would make substr throw; with it the text is empty and the comparison fails in the
    // normal way.
    const std::string written = all.substr(std::min(all.find(section), all.size()));
    const std::string expected = lines(true) + "\"added\"=dword:00000001\n";
    // EXPECT_EQ would print both texts, each over a megabyte, so a failure gives just the offset
    // of the first difference.
    EXPECT_TRUE(written == expected)
        << "the first difference is at byte "
        << std::mismatch(written.begin(), written.end(), expected.begin(), expected.end()).first -
               written.begin();
}

TEST_F(RegistryTest, KeysOpenCreateAndParents) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kMain, 0, KEY_ALL_ACCESS, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
    // Reads create nothing.
    EXPECT_FALSE(fs::exists(file));

    DWORD disposition = 0;
    ASSERT_EQ(
        RegCreateKeyExA(HKEY_CURRENT_USER, kMain, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition),
        ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    RegCloseKey(key);
    // The same call a second time finds the key and has to say so through the disposition.
    ASSERT_EQ(
        RegCreateKeyExA(HKEY_CURRENT_USER, kMain, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition),
        ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    RegCloseKey(key);

    Reload();
    // The parents exist too, and a key opened relative to another is the same key.
    HKEY product = nullptr, sub = nullptr;
    // Only the full path was created, so this opens a parent that was made along the way and was
    // read back from the file.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Velmora\\quorin", 0, KEY_ALL_ACCESS, &product),
              ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyExA(product, "MAIN", 0, KEY_ALL_ACCESS, &sub), ERROR_SUCCESS);
    BYTE one[4] = {1, 0, 0, 0};
    ASSERT_EQ(RegSetValueExA(sub, "x", 0, REG_DWORD, one, 4), ERROR_SUCCESS);
    // The value was set through a handle opened below product and is read by its full path, so
    // both must lead to one key.
    EXPECT_EQ(Get(kMain, "X").second, Bytes(one, one + 4));
    EXPECT_EQ(RegCloseKey(sub), ERROR_SUCCESS);
    // A closed handle must be recognised as such, both when it is closed again and when it is used
    // to write.
    EXPECT_EQ(RegCloseKey(sub), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegSetValueExA(sub, "x", 0, REG_DWORD, one, 4), ERROR_INVALID_HANDLE);
    RegCloseKey(product);

    // Empty names inside a path and control bytes are refused.
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\\\x", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_INVALID_PARAMETER);
    // The key itself is fine and is made; it is the value's name that is refused. Each value
    // begins a line of the file, and a line break in its name would split it.
    EXPECT_EQ(Set(kMain, "bad\nname", REG_DWORD, {1, 0, 0, 0}), ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryTest, QueryFollowsTheSizeRules) {
    ASSERT_EQ(Set(kMain, "Bin", REG_BINARY, {1, 2, 3, 4, 5, 6}), ERROR_SUCCESS);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kMain, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);

    DWORD type = 0, size = 0;
    // A null buffer asks for the size alone and counts as success.
    EXPECT_EQ(RegQueryValueExA(key, "Bin", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(size, 6u);

    BYTE small[4] = {9, 9, 9, 9};
    size = sizeof small;
    // A buffer that is too small gets none of the data, not even the part that would fit, and size
    // says how much is needed.
    EXPECT_EQ(RegQueryValueExA(key, "Bin", nullptr, nullptr, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(Bytes(small, small + 4), Bytes({9, 9, 9, 9}));

    BYTE big[8] = {};
    size = sizeof big;
    EXPECT_EQ(RegQueryValueExA(key, "Bin", nullptr, nullptr, big, &size), ERROR_SUCCESS);
    // On success size drops from the 8 bytes offered to the 6 that were copied.
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(Bytes(big, big + 6), Bytes({1, 2, 3, 4, 5, 6}));

    EXPECT_EQ(RegQueryValueExA(key, "Missing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
    // A buffer without a size is refused, since the call could not know how much it may write.
    EXPECT_EQ(RegQueryValueExA(key, "Bin", nullptr, nullptr, big, nullptr), ERROR_INVALID_PARAMETER);
    RegCloseKey(key);
    EXPECT_EQ(RegQueryValueExA(key, "Bin", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, TheStoreLivesInTheConfigFolderByDefault) {
    // Drops the file that SetUp chose, so the store has to work out its own location.
    Plat_RegistryUseFile("");
    EXPECT_EQ(Plat_RegistryFile(), (root / "cfg" / "settings.reg").string());
    ASSERT_EQ(Set(kMain, "v", REG_DWORD, {1, 0, 0, 0}), ERROR_SUCCESS);
    EXPECT_TRUE(fs::exists(root / "cfg" / "settings.reg"));
}

TEST_F(RegistryTest, EveryWriteReplacesTheFileByRename) {
    ASSERT_EQ(Set(kMain, "a", REG_DWORD, {1, 0, 0, 0}), ERROR_SUCCESS);
    struct stat before {
    }, after{};
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    ASSERT_EQ(Set(kMain, "b", REG_DWORD, {2, 0, 0, 0}), ERROR_SUCCESS);
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    // The temporary file exists while the old one is still there, so the two cannot share an inode
    // number. An unchanged number would mean that the file was written in place, where a kill
    // could leave half of it.
    EXPECT_NE(before.st_ino, after.st_ino); // a new file, not the old one rewritten
    // The temporary file must have become settings.reg and not been left beside it.
    EXPECT_EQ(FolderEntries(file.parent_path()), std::vector<std::string>{"settings.reg"});
}

TEST_F(RegistryTest, AFailedWriteReportsFailureAndKeepsTheOldFile) {
    // A folder of its own, so that this test can take it away without touching the config folder.
    fs::path folder = root / "store";
    fs::create_directories(folder);
    file = folder / "settings.reg";
    Reload();
    ASSERT_EQ(Set(kMain, "kept", REG_DWORD, {1, 0, 0, 0}), ERROR_SUCCESS);
    std::string saved = ReadAll(file);

    // The folder becomes a plain file: nothing can be created in it, not even as root.
    fs::rename(folder, root / "store.away");
    WriteAll(folder, "not a folder");

    // The key is already in the store, so opening it needs no write and still succeeds.
    HKEY key = Create(kMain);
    BYTE two[4] = {2, 0, 0, 0};
    EXPECT_NE(RegSetValueExA(key, "kept", 0, REG_DWORD, two, 4), ERROR_SUCCESS);
    EXPECT_NE(RegSetValueExA(key, "added", 0, REG_DWORD, two, 4), ERROR_SUCCESS);
    RegCloseKey(key);
    // What failed to be saved is not set either.
    EXPECT_EQ(Get(kMain, "kept").second, Bytes({1, 0, 0, 0}));
    // Memory and file must agree: if the failed value stayed in memory, the program would act on a
    // setting that is gone after a restart.
    EXPECT_EQ(Get(kMain, "added").first, REG_NONE);
    HKEY voice = nullptr;
    EXPECT_NE(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Velmora\\quorin\\voice", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &voice, nullptr),
              ERROR_SUCCESS);
    // The same holds for keys: one that could not be saved must not be found afterwards.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Velmora\\quorin\\voice", 0, KEY_ALL_ACCESS, &voice),
              ERROR_FILE_NOT_FOUND);

    // The plain file has to go first, because a folder cannot be renamed over it.
    fs::remove(folder);
    fs::rename(root / "store.away", folder);
    // Not one byte of the old file changed, and the check below shows that no temporary file was
    // left either.
    EXPECT_EQ(ReadAll(file), saved);
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"settings.reg"});
}

TEST_F(RegistryTest, AnUnreadableFileIsReportedAndNeverOverwritten) {
    // A folder cannot be read as a file even by root, for whom permission bits would not be
    // enough.
    fs::create_directories(file); // a folder where the file should be
    EXPECT_EQ(Get(kMain, "x").first, REG_NONE);
    // The Get above made the store load the file, so the problem is known by now. Taking it clears
    // it, as the second call shows.
    std::string problem = Plat_RegistryTakeLoadProblem();
    EXPECT_NE(problem.find("cannot be read"), std::string::npos) << problem;
    EXPECT_EQ(Plat_RegistryTakeLoadProblem(), "");
    HKEY key = nullptr;
    // With its contents unknown, the store refuses to write at all, because saving would replace
    // settings that might still be there.
    EXPECT_EQ(
        RegCreateKeyExA(HKEY_CURRENT_USER, kMain, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_ACCESS_DENIED);
    EXPECT_TRUE(fs::is_directory(file));
    EXPECT_EQ(FolderEntries(file.parent_path()), std::vector<std::string>{"settings.reg"});
}

// A write cut short by a kill leaves the one temporary file, which the next
// load tidies; every other file beside the settings is the player's and stays,
// whatever its name.
TEST_F(RegistryTest, TemporaryFilesDoNotPileUp) {
    ASSERT_EQ(Set(kMain, "a", REG_DWORD, {1, 0, 0, 0}), ERROR_SUCCESS);
    // Just the first of these names is the store's own temporary file. The others resemble it or
    // the settings file, and are there to show that the tidying goes by the exact name.
    for (const char* name : {"settings.reg.~tmp", "settings.reg.backup", "settings.reg.orig01",
                             "settings.reg.Ab12Cd", "settings.reg.bad", "notes.txt.Ab12Cd"})
        WriteAll(root / "cfg" / name, "left behind");
    Reload();
    // This call does the load, and with it the tidying, so the folder is listed after it.
    EXPECT_EQ(Get(kMain, "a").second, Bytes({1, 0, 0, 0}));
    std::vector<std::string> names = FolderEntries(root / "cfg");
    std::sort(names.begin(), names.end());
    // Given in byte order to match the sorted listing: six files were added, one of them is gone,
    // and settings.reg makes six again.
    const std::vector<std::string> kept{"notes.txt.Ab12Cd",    "settings.reg",     "settings.reg.Ab12Cd",
                                        "settings.reg.backup", "settings.reg.bad", "settings.reg.orig01"};
    EXPECT_EQ(names, kept);
    // Writing uses the temporary name too, and must neither leave it behind nor touch the
    // neighbours.
    ASSERT_EQ(Set(kMain, "b", REG_DWORD, {2, 0, 0, 0}), ERROR_SUCCESS);
    names = FolderEntries(root / "cfg");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, kept);
    for (const char* name : {"settings.reg.backup", "settings.reg.orig01", "settings.reg.Ab12Cd"})
        EXPECT_EQ(ReadAll(root / "cfg" / name), "left behind") << name;
    Reload();
    EXPECT_EQ(Get(kMain, "a").second, Bytes({1, 0, 0, 0}));
    EXPECT_EQ(Get(kMain, "b").second, Bytes({2, 0, 0, 0}));
    EXPECT_EQ(Plat_RegistryTakeLoadProblem(), "");
}

// What another copy of the program wrote since this one read the file is
// taken in before this one writes: a write changes only the value it sets,
// in the file's order, and what it reads afterwards is the other's too.
TEST_F(RegistryTest, AWriteKeepsWhatAnotherCopyWroteSince) {
    // Creating the main key also makes its parents, and each has a section of its own. The layout
    // is spelled out because the whole file is compared below.
    const std::string kParents = "Quorin Registry Settings 1.00\n"
                                 "\n[Software]\n\n[Software\\Velmora]\n\n[Software\\Velmora\\quorin]\n";
    ASSERT_EQ(Set(kMain, "shared", REG_DWORD, {1, 0, 0, 0}), ERROR_SUCCESS);
    ASSERT_EQ(Set(kMain, "mine", REG_DWORD, {1, 0, 0, 0}), ERROR_SUCCESS);
    // Another copy changes "shared", adds a value and a key.
    WriteAll(file, kParents + "\n[Software\\Velmora\\quorin\\main]\n"
                              "\"shared\"=dword:00000002\n"
                              "\"mine\"=dword:00000001\n"
                              "\"theirs\"=\"set there\"\n"
                              "\n[Software\\Velmora\\quorin\\voice]\n"
                              "\"On\"=dword:00000001\n");
    // Memory still holds 1 for "shared" at this point. Writing it out as it stands would undo the
    // other copy's 2, so the store has to read the file again first.
    ASSERT_EQ(Set(kMain, "mine", REG_DWORD, {3, 0, 0, 0}), ERROR_SUCCESS);
    ASSERT_EQ(Set(kMain, "added", REG_DWORD, {4, 0, 0, 0}), ERROR_SUCCESS);
    // "mine" changes in its place, and "added" goes to the end of its own section, not to the end
    // of the file.
    const std::string expected = kParents + "\n[Software\\Velmora\\quorin\\main]\n"
                                            "\"shared\"=dword:00000002\n"
                                            "\"mine\"=dword:00000003\n"
                                            "\"theirs\"=\"set there\"\n"
                                            "\"added\"=dword:00000004\n"
                                            "\n[Software\\Velmora\\quorin\\voice]\n"
                                            "\"On\"=dword:00000001\n";
    EXPECT_EQ(ReadAll(file), expected);
    // The other copy's values must have reached memory as well, although nothing here called
    // Reload.
    EXPECT_EQ(Get(kMain, "shared").second, Bytes({2, 0, 0, 0}));
    EXPECT_EQ(Get("Software\\Velmora\\quorin\\voice", "On").second, Bytes({1, 0, 0, 0}));

    // A key the other copy made is not made again, and the file is left as it is.
    WriteAll(file, expected + "\n[Software\\Velmora\\quorin\\custom]\n");
    HKEY key = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Velmora\\quorin\\CUSTOM", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    RegCloseKey(key);
    // This copy had not seen the key before, so the answer shows that creating a key looks at the
    // file first.
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    // The call spelled the name in capitals, yet the file keeps the other copy's spelling, as
    // nothing had to be written.
    EXPECT_EQ(ReadAll(file), expected + "\n[Software\\Velmora\\quorin\\custom]\n");
    EXPECT_EQ(Plat_RegistryTakeLoadProblem(), "");
}

// Whether text is one whole settings file of the values these tests write.
bool WholeSettingsFile(const std::string& text) {
    // Allows a blank line, a section, or a hex or dword value. Names are limited to small letters
    // and digits, so a test that uses this check must name its values that way, as in "parent0" or
    // "w0n0". Being static, the pattern is compiled once for all the calls.
    static const std::regex line(
        R"(|\[[^\]]+\]|"[a-z0-9]+"=(hex:[0-9a-f]{2}(,[0-9a-f]{2})*|dword:[0-9a-f]{8}))");
    // The final line break is required, so text that stops in the middle of a line is not whole
    // even if that line looks complete.
    if (text.empty() || text.rfind("Quorin Registry Settings 1.00\n", 0) != 0 || text.back() != '\n')
        return false;
    std::istringstream lines(text.substr(text.find('\n') + 1));
    for (std::string l; std::getline(lines, l);)
        if (!std::regex_match(l, line)) return false;
    return true;
}

// Two copies of the program writing at once (the start-up dialog of a second
// copy) share the temporary name: each write lands whole.
TEST_F(RegistryTest, WritersInTwoProcessesNeverMixTheirFiles) {
    // The file has to exist before the reader starts, as an absent one reads as empty and would
    // count as mixed.
    ASSERT_EQ(Set(kMain, "first", REG_DWORD, {1, 0, 0, 0}), ERROR_SUCCESS);
    // Both processes start with the same loaded store. The fork comes before the reader thread is
    // made, since a child keeps only the thread that called fork.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    const char* who = child == 0 ? "child" : "parent";
    std::atomic<bool> done{false};
    std::atomic<int> mixed{0};
    std::thread reader;
    // Only the parent reads. In the child the thread object stays empty and needs no join.
    if (child != 0)
        reader = std::thread([&] {
            // Reads the file directly, bypassing the store, so it can catch any state that is
            // visible between two writes.
            while (!done)
                if (!WholeSettingsFile(ReadAll(file))) ++mixed;
        });
    for (int i = 0; i < 60; ++i) {
        const std::string name = std::string(who) + std::to_string(i);
        // Values of changing length, so that a mixed file would show.
        const LONG rc =
            Set(kMain, name.c_str(), REG_BINARY, Bytes(static_cast<size_t>(1 + (i * 7) % 40), 0x5A));
        // _exit skips the fixture's TearDown and gtest's own ending; otherwise the child would
        // delete the folder that the parent is still using.
        if (child == 0 && rc != ERROR_SUCCESS) _exit(1);
    }
    if (child == 0) _exit(0);
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    // Set after the child has ended, so the reader watched the writes of both processes. It must
    // also come before the join, or the reader would never stop.
    done = true;
    reader.join();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(mixed.load(), 0);
    ASSERT_EQ(Set(kMain, "last", REG_DWORD, {2, 0, 0, 0}), ERROR_SUCCESS);
    Reload();
    // For i = 59 the length is 1 + 413 % 40, which is 14 bytes.
    EXPECT_EQ(Get(kMain, "parent59").second, Bytes(1 + (59 * 7) % 40, 0x5A));
    EXPECT_EQ(Plat_RegistryTakeLoadProblem(), "") << ReadAll(file);
    // Neither a temporary file nor anything else used to take turns may stay in the folder.
    EXPECT_EQ(FolderEntries(root / "cfg"), std::vector<std::string>{"settings.reg"});
}

// Copies of the program that write at once take turns: however many write at
// the same moment, no write fails for another's, and the file stays whole.
TEST_F(RegistryTest, NoWriteFailsWhileOtherCopiesWrite) {
    constexpr int kWriters = 6, kWrites = 40;
    ASSERT_EQ(Set(kMain, "first", REG_DWORD, {1, 0, 0, 0}), ERROR_SUCCESS);
    // The pipe is a starting gate. Nothing is ever written to it; reading from it blocks until its
    // last writing end is closed.
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    std::vector<pid_t> writers;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // A child inherits the writing end as well. If it kept its copy open, the reads would
            // wait for ever.
            close(start[1]);
            char go;
            if (read(start[0], &go, 1) != 0) _exit(255); // all start when the pipe closes
            int failed = 0;
            for (int i = 0; i < kWrites; ++i) {
                const std::string name = "w" + std::to_string(w) + "n" + std::to_string(i);
                if (Set(kMain, name.c_str(), REG_BINARY,
                        Bytes(static_cast<size_t>(1 + (i * 7) % 40), 0x5A)) != ERROR_SUCCESS)
                    ++failed;
            }
            // The number of failures travels as the exit status. It is at most 40, so it fits in
            // the 8 bits that waitpid gives back and cannot be confused with the 255 used for a
            // broken gate.
            _exit(failed);
        }
        writers.push_back(pid);
    }
    close(start[0]);
    // The parent held the last writing end, so this is what sets the six writers going.
    close(start[1]);
    int failed = 0;
    // Every child is waited for before the file is checked, so no write is still under way.
    for (pid_t pid : writers) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        failed += WEXITSTATUS(status);
    }
    EXPECT_EQ(failed, 0) << "writes of " << kWriters * kWrites << " failed";
    // With 240 values from six processes, a write that overlapped another would show up here as a
    // broken line.
    EXPECT_TRUE(WholeSettingsFile(ReadAll(file))) << ReadAll(file);
    EXPECT_EQ(FolderEntries(root / "cfg"), std::vector<std::string>{"settings.reg"});
}

// Two copies of the program that loaded the settings before either wrote,
// each setting its own value over and over at the same time: the file ends
// with both last values.
TEST_F(RegistryTest, TwoCopiesWritingAtOnceKeepBothTheirValues) {
    constexpr int kWrites = 500;
    ASSERT_EQ(Set(kMain, "first", REG_DWORD, {1, 0, 0, 0}), ERROR_SUCCESS);
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // Each process changes just its own value. The other's value in its memory soon goes stale,
    // and writing that back would be the loss this test looks for.
    const char* name = child == 0 ? "B" : "A";
    if (child == 0) {
        close(start[1]);
        char go;
        if (read(start[0], &go, 1) != 0) _exit(255);
    } else {
        close(start[0]);
        // Closing the gate releases the child, and the parent goes straight on to its own writes.
        close(start[1]);
    }
    int failed = 0;
    // The count is stored low byte first, and it rises so that an older value written back can be
    // told from the last one.
    for (DWORD i = 1; i <= kWrites; ++i)
        if (Set(kMain, name, REG_DWORD, {static_cast<BYTE>(i), static_cast<BYTE>(i >> 8), 0, 0}) !=
            ERROR_SUCCESS)
            ++failed;
    if (child == 0) _exit(failed);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(failed + WEXITSTATUS(status), 0);
    // 500 is 0x1F4, which gives the bytes f4 01 00 00.
    const Bytes last{kWrites & 0xFF, kWrites >> 8, 0, 0};
    // The parent's memory may be older than the child's last write, so both values are read from
    // the file.
    Reload();
    EXPECT_EQ(Get(kMain, "A").second, last) << ReadAll(file);
    EXPECT_EQ(Get(kMain, "B").second, last) << ReadAll(file);
    EXPECT_EQ(Get(kMain, "first").second, Bytes({1, 0, 0, 0}));
    EXPECT_EQ(Plat_RegistryTakeLoadProblem(), "");
}

// An unreadable file is kept as settings.reg.bad, one copy that the next
// replaces.
TEST_F(RegistryTest, OnlyTheLatestUnreadableFileIsKept) {
    // The two texts differ, so the check of the copy shows whether the second replaced the first
    // or was dropped.
    for (const char* text : {"garbage one\n", "garbage two, longer\n"}) {
        WriteAll(file, text);
        Reload();
        // The write comes after the load has found the text unreadable. It may replace the file
        // because its old content is kept in the copy.
        ASSERT_EQ(Set(kMain, "v", REG_DWORD, {1, 0, 0, 0}), ERROR_SUCCESS);
        EXPECT_NE(Plat_RegistryTakeLoadProblem().find("settings.reg.bad"), std::string::npos);
        EXPECT_EQ(ReadAll(file.string() + ".bad"), text);
    }
    std::vector<std::string> names = FolderEntries(root / "cfg");
    std::sort(names.begin(), names.end());
    // No numbered or dated copies: one bad file stays, however often this happens.
    EXPECT_EQ(names, (std::vector<std::string>{"settings.reg", "settings.reg.bad"}));
}

// One damaged or unusual file and what must come of it: the values still readable, the names that
// must not turn up, and a part of the problem's description.
struct BadFileCase {
    // It becomes part of the test's name, for which gtest accepts just letters, digits and
    // underscores.
    const char* label;
    std::string text;
    std::vector<std::pair<const char*, Bytes>> readable; // values of kMain
    std::vector<const char*> missing;
    const char* problem; // expected in the description; null: no problem
};

// gtest finds this by the argument's type and uses it in its messages; without it a failure would
// list the whole struct.
void PrintTo(const BadFileCase& c, std::ostream* os) {
    *os << c.label;
}

// Adds the parameter to the same fixture. The names of these tests contain a slash, which SetUp
// replaces so that it does not split the folder's name.
class RegistryBadFileTest : public RegistryTest, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(RegistryBadFileTest, KeepsEveryReadableValue) {
    const BadFileCase& c = GetParam();
    WriteAll(file, c.text);
    Reload();
    // Missing values are looked up after these, and the first lookup of either kind makes the
    // store load the file.
    for (const auto& [name, data] : c.readable)
        EXPECT_EQ(Get(kMain, name).second, data) << name;
    for (const char* name : c.missing)
        EXPECT_EQ(Get(kMain, name).first, REG_NONE) << name;
    // Taken after the lookups, because the file is not read until a call needs it.
    std::string problem = Plat_RegistryTakeLoadProblem();
    if (c.problem) {
        EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    } else {
        EXPECT_EQ(problem, "");
    }
    EXPECT_EQ(Plat_RegistryTakeLoadProblem(), ""); // handed out once

    // The next write keeps what was readable.
    ASSERT_EQ(Set(kMain, "new", REG_DWORD, {7, 0, 0, 0}), ERROR_SUCCESS);
    // Reads back what the store wrote, so a value that survived just in memory would fail here,
    // and the new file must load without a problem.
    Reload();
    for (const auto& [name, data] : c.readable)
        EXPECT_EQ(Get(kMain, name).second, data) << name;
    EXPECT_EQ(Get(kMain, "new").second, Bytes({7, 0, 0, 0}));
    EXPECT_EQ(Plat_RegistryTakeLoadProblem(), "");
    // What could not be read was kept, as the file was, before the write.
    const fs::path bad = file.string() + ".bad";
    if (c.problem) {
        // The description names the copy, so whoever is shown the message can find the lost
        // settings.
        EXPECT_NE(problem.find("; the file as it was is kept as " + bad.string()), std::string::npos)
            << problem;
        // The copy must hold every byte of the original, including the lines that could be read.
        EXPECT_EQ(ReadAll(bad), c.text);
    } else {
        // An empty file, comments, Windows line ends and repeated names are all acceptable, so
        // they must not leave a copy behind.
        EXPECT_FALSE(fs::exists(bad));
    }
}

const std::string kGood = "Quorin Registry Settings 1.00\n\n[Software\\Velmora\\quorin\\main]\n"
                          "\"A\"=dword:00000005\n";

INSTANTIATE_TEST_SUITE_P(
    Files, RegistryBadFileTest,
    ::testing::Values(
        BadFileCase{"Empty", "", {}, {"A"}, nullptr},
        BadFileCase{"CrLfAndComments",
                    "Quorin Registry Settings 1.00\r\n; a note\r\n[Software\\Velmora\\quorin\\main]\r\n"
                    "\"A\"=dword:00000005\r\n\"B\"=hex:01,02,\\\r\n  03\r\n",
                    {{"A", {5, 0, 0, 0}}, {"B", {1, 2, 3}}},
                    {},
                    nullptr},
        BadFileCase{
            "TruncatedDword", kGood + "\"B\"=dword:0000", {{"A", {5, 0, 0, 0}}}, {"B"}, "1 unreadable line"},
        BadFileCase{"TruncatedText", kGood + "\"B\"=\"abc", {{"A", {5, 0, 0, 0}}}, {"B"}, "line 5"},
        BadFileCase{"TruncatedHexContinuation",
                    kGood + "\"B\"=hex:01,02,\\\n",
                    {{"A", {5, 0, 0, 0}}},
                    {"B"},
                    "unreadable"},
        BadFileCase{"TruncatedInsideName", kGood + "\"Sou", {{"A", {5, 0, 0, 0}}}, {"Sou"}, "unreadable"},
        BadFileCase{"TruncatedSection",
                    kGood + "[Software\\Velmora\\quorin\\voi",
                    {{"A", {5, 0, 0, 0}}},
                    {},
                    "unreadable"},
        BadFileCase{"GarbageLines",
                    "Quorin Registry Settings 1.00\n[Software\\Velmora\\quorin\\main]\n"
                    "nonsense\n\"A\"=dword:00000005\n\"B\"=dword:zz000000\n\"C\"=hex:1,2\n\"D\"=hex(q):00\n"
                    "\"E\"=\"a\\qb\"\n\"F\"=\"x\" trailing\n\"G\"=-\n\x01\x02\xff\n\"H\"=dword:00000009\n",
                    {{"A", {5, 0, 0, 0}}, {"H", {9, 0, 0, 0}}},
                    {"B", "C", "D", "E", "F", "G"},
                    "8 unreadable lines skipped (the first is line 3)"},
        BadFileCase{"ValuesOutsideAnySection",
                    "Quorin Registry Settings 1.00\n\"X\"=dword:00000001\n[Software\\Velmora\\quorin\\main]\n"
                    "\"A\"=dword:00000005\n[Software\\\\bad]\n\"Y\"=dword:00000001\n",
                    {{"A", {5, 0, 0, 0}}},
                    {"X", "Y"},
                    "3 unreadable lines"},
        BadFileCase{"NoHeader",
                    "[Software\\Velmora\\quorin\\main]\n\"A\"=dword:00000005\n",
                    {{"A", {5, 0, 0, 0}}},
                    {},
                    "the first line is not"},
        BadFileCase{
            "DuplicatesLaterWins", kGood + "\"a\"=dword:00000006\n", {{"A", {6, 0, 0, 0}}}, {}, nullptr}),
    [](const ::testing::TestParamInfo<BadFileCase>& info) { return std::string(info.param.label); });

} // namespace
