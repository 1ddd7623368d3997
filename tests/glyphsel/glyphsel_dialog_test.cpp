// The font chooser's window logic on the built game's font records: loading
// the first record, the family list, choosing, saving into the three records
// and every refusal, with message boxes and the font enumeration replaced.
// The chooser finds the block by its marker wherever it sits, so each case
// works on a small file cut from the built game around its block; the
// end-to-end test runs the chooser on the whole program.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/graphics/FontRecords.h"
#include "glyphsel/GlyphselDialog.h"
#include "platform/gdi/fontblock.h"
#include "platform/win32/debug.h"
#include "platform/win32/msgbox.h"
#include "platform/win32/progfile.h"
#include "tests/fixtures/ProcessRunner.h"
#include "tests/fixtures/TempFolders.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<unsigned char>;

// "黑体" (the built-in face) and "文泉驿正黑", code page 936.
const std::string kHeiti = "\xBA\xDA\xCC\xE5";
// Five characters in ten bytes. Its first byte, 0xCE, lies above the ASCII letters, so the list
// tests expect this face behind every plain Latin name.
const std::string kZenHei = "\xCE\xC4\xC8\xAA\xE6\xE4\xD5\xFD\xBA\xDA";
// The longest face that fits: 31 bytes plus the NUL make exactly LF_FACESIZE, 32.
const std::string kFace31(31, 'Y');
const std::string kFace32(32, 'X'); // fills the field, no room for its NUL

// Environment variable through which TheGamesReaderLoadsTheSavedFace hands the expected face to
// its child process. When it is unset, as in an ordinary run, the child case skips itself.
constexpr const char* kChildFace = "GLYPHSEL_TEST_CHILD_FACE";

// One call of the message box. The texts are copied into strings, so they can be checked after the
// dialog's own buffers are gone.
struct Shown {
    std::string text, caption;
    UINT type;
};
// These are globals because the replacements are plain functions that carry no pointer to the
// fixture. SetUp resets all three, and cases that loop clear g_shown again before each round.
std::vector<Shown> g_shown;
std::vector<std::string> g_families;
std::vector<BYTE> g_askedCharSets;

// Answers IDOK at once, so a case never waits for a user and can count the boxes afterwards.
int RecordBox(HWND, LPCSTR text, LPCSTR caption, UINT type) {
    g_shown.push_back({text, caption, type});
    return IDOK;
}

// Hands each family over in a face field of its own, cut to the field's 32 bytes.
int FakeFamilies(HDC, LOGFONTA* font, FONTENUMPROCA proc, LPARAM lParam, DWORD) {
    // Noted before any family is handed over, so even an empty family list shows that the
    // enumeration was asked, and for which character set.
    g_askedCharSets.push_back(font->lfCharSet);
    // Follows the Windows rule for font enumeration: the result is the callback's last return
    // value, and a zero stops the walk. With no families the callback is not called and the result
    // stays 1.
    int result = 1;
    for (const std::string& name : g_families) {
        // Zeroed for each family, so a name shorter than 32 bytes gets its NUL from here. kFace32
        // fills the whole field and ends without one, which is the case the chooser has to filter
        // out.
        ENUMLOGFONTEXA e{};
        e.elfLogFont.lfCharSet = font->lfCharSet;
        std::memcpy(e.elfLogFont.lfFaceName, name.data(), std::min<size_t>(name.size(), LF_FACESIZE));
        TEXTMETRICA tm{};
        result = proc(&e.elfLogFont, &tm, TRUETYPE_FONTTYPE, lParam);
        if (!result) break;
    }
    return result;
}

// Opens at the end so that tellg gives the size, then rewinds to read. A file that can't be opened
// comes back empty, which CutFromWholeGame relies on to notice that there is no built game.
Bytes ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    Bytes bytes(static_cast<size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// The stream is a temporary, so it is flushed and closed at the end of the statement and the next
// reader sees the whole file.
void WriteBytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Looks up the position only; the null argument says that the records themselves are not wanted.
size_t BlockOffset(const Bytes& bytes) {
    size_t offset = 0;
    EXPECT_EQ(Plat_FindFontBlock(bytes.data(), bytes.size(), nullptr, &offset), FontBlockStatus::Ok);
    return offset;
}

// The built game's block with some of the program's bytes on either side;
// empty when the game is not built.
Bytes CutFromWholeGame() {
    const Bytes whole = ReadBytes(BuildDir() + "/quorin");
    if (whole.empty()) return {};
    size_t at = 0;
    EXPECT_EQ(Plat_FindFontBlock(whole.data(), whole.size(), nullptr, &at), FontBlockStatus::Ok);
    constexpr size_t kMargin = 4096;
    // Both ends are clamped to the file. A block at 10000 is cut from 5904, while one at 1000 is
    // cut from 0, because the unsigned subtraction would otherwise wrap around.
    const size_t from = at > kMargin ? at - kMargin : 0;
    const size_t to = std::min(whole.size(), at + sizeof(FontBlock) + kMargin);
    return Bytes(whole.begin() + static_cast<std::ptrdiff_t>(from),
                 whole.begin() + static_cast<std::ptrdiff_t>(to));
}

// Read once per run: the program is large and every case starts from the same cut.
const Bytes& CutFromBuiltGame() {
    static const Bytes cut = CutFromWholeGame();
    return cut;
}

// Position of a record's face name in the file's bytes. In the Windows layout a LOGFONTA takes 60
// bytes and the name starts at byte 28, so record 2 has its name 148 bytes behind the start of the
// records.
size_t FaceAt(size_t block, int record) {
    return block + offsetof(FontBlock, records) + static_cast<size_t>(record) * sizeof(LOGFONTA) +
           offsetof(LOGFONTA, lfFaceName);
}

// Same reckoning as FaceAt, for the single byte that holds the character set.
size_t CharSetAt(size_t block, int record) {
    return block + offsetof(FontBlock, records) + static_cast<size_t>(record) * sizeof(LOGFONTA) +
           offsetof(LOGFONTA, lfCharSet);
}

// Clears all 32 bytes first, so nothing of the old name is left and the zeros supply the NUL. The
// face must therefore have at most 31 bytes.
void PutFace(Bytes* bytes, size_t at, const std::string& face) {
    std::fill_n(bytes->begin() + static_cast<std::ptrdiff_t>(at), LF_FACESIZE, 0);
    std::memcpy(bytes->data() + at, face.c_str(), face.size());
}

// Gives each case its own folder with a fresh copy of the cut game. The folder name holds the
// process id and the case's name, so runs going on side by side don't touch each other's files.
class GlyphselDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_shown.clear();
        g_families = {"Beta", kZenHei};
        g_askedCharSets.clear();
        // Swallows the debug output for the length of the case; TearDown takes this sink out
        // again.
        Plat_SetDebugOutputSink([](const char*, void*) {}, nullptr);
        RemoveFoldersOfEndedProcesses("glyphsel_");
        root = fs::temp_directory_path() / ("glyphsel_" + std::to_string(getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Start from an empty folder even if one with the same name exists.
        // FoldersOfStoppedRunsAreRemovedAtTheNextStart calls SetUp a second time and meets its own
        // folder here.
        fs::remove_all(root);
        fs::create_directories(root / "game");
        game = root / "game" / "quorin";
        original = CutFromBuiltGame();
        // The skip returns from SetUp, so no empty file is written and no block is searched for;
        // the case's body is not run, but TearDown still removes the folder.
        if (original.empty()) GTEST_SKIP() << "the game is not built in " << BuildDir();
        WriteBytes(game, original);
        // Counted from the start of the cut, not of the whole program. FaceAt and CharSetAt take
        // it as their base.
        block = BlockOffset(original);
    }
    void TearDown() override {
        Plat_SetDebugOutputSink(nullptr, nullptr);
        fs::remove_all(root);
    }

    GlyphselServices Services() const { return {RecordBox, FakeFamilies, game.string()}; }

    // The program sits one level below root, in "game". That leaves room for the failed-save cases
    // to keep a witness file outside the game folder and still have it removed with root.
    fs::path root, game;
    Bytes original;
    size_t block = 0;
};

TEST_F(GlyphselDialogTest, LoadShowsTheMessageFontsFaceAndItsCharacterSet) {
    GlyphselDialog dialog(Services());
    EXPECT_EQ(dialog.Text1(), "Text1") << "the design-time text until Load";
    ASSERT_TRUE(dialog.Form_Load());
    EXPECT_EQ(dialog.Text1(), kHeiti);
    EXPECT_EQ(dialog.FrameCaption(), "Choose your favorite font (CharSet : GBK)");
    EXPECT_EQ(dialog.FormCaption(), "Glyphsel for Quorin");
    // Comparing the whole vector also proves that the enumeration was asked exactly once.
    EXPECT_EQ(g_askedCharSets, std::vector<BYTE>{GB2312_CHARSET});
    // -1 stands for no choice: the face in the text box comes from the record, not from a list
    // entry.
    EXPECT_EQ(dialog.ListIndex(), -1);
    EXPECT_TRUE(g_shown.empty());
    EXPECT_FALSE(dialog.Ended());
}

TEST_F(GlyphselDialogTest, TheCharacterSetNamesTheFrameOrRefusesTheFile) {
    struct Case {
        BYTE charSet;
        const char* frame; // null: refused
    };
    const Case cases[] = {
        {SHIFTJIS_CHARSET, "Choose your favorite font (CharSet : SJIS)"},
        {GB2312_CHARSET, "Choose your favorite font (CharSet : GBK)"},
        {CHINESEBIG5_CHARSET, "Choose your favorite font (CharSet : BIG5)"},
        {ANSI_CHARSET, nullptr},
        {DEFAULT_CHARSET, nullptr},
        {129, nullptr},
    };
    for (const Case& c : cases) {
        // Each case starts from the untouched cut, so the changes don't add up.
        Bytes bytes = original;
        // All three records get the same value, so the outcome does not hang on which of them the
        // chooser looks at.
        for (int i = 0; i < 3; ++i)
            bytes[CharSetAt(block, i)] = c.charSet;
        WriteBytes(game, bytes);
        g_shown.clear();
        g_askedCharSets.clear();
        GlyphselDialog dialog(Services());
        const bool loaded = dialog.Form_Load();
        if (c.frame) {
            ASSERT_TRUE(loaded) << int(c.charSet);
            EXPECT_EQ(dialog.FrameCaption(), c.frame);
            EXPECT_EQ(g_askedCharSets, std::vector<BYTE>{c.charSet});
            EXPECT_TRUE(g_shown.empty());
        } else {
            EXPECT_FALSE(loaded) << int(c.charSet);
            EXPECT_TRUE(dialog.Ended());
            EXPECT_TRUE(g_askedCharSets.empty()) << "the list is not filled";
            ASSERT_EQ(g_shown.size(), 1u);
            EXPECT_EQ(g_shown[0].text, "Abort! quorin size error!   \r\n");
            EXPECT_EQ(g_shown[0].caption, "Error");
            EXPECT_EQ(g_shown[0].type, MB_OK | MB_ICONWARNING);
        }
    }
}

TEST_F(GlyphselDialogTest, TheListIsSortedAndKeepsOnlyFacesThatFitTheField) {
    // Twelve names go in and seven come out. Dropped are the face with a leading @, the 32-byte
    // one, the one starting with 0x80, the one ending in a lone lead byte, and the empty one. The
    // 0x80 name is written as two literals because B, a and d are hex digits and would be taken
    // into the escape.
    g_families = {"Zeta",
                  "alpha",
                  "@" + kZenHei,
                  kFace32,
                  kZenHei,
                  "Beta",
                  kFace31,
                  "\x80"
                  "Bad",
                  "Half\xC8",
                  "Beta",
                  "",
                  "gamma"};
    GlyphselDialog dialog(Services());
    ASSERT_TRUE(dialog.Form_Load());
    // Letter case does not count in the order: "alpha" stands before "Beta" and "gamma" before the
    // Y face, where plain byte order would put the small letters last. The repeated "Beta" is kept
    // twice.
    const std::vector<std::string> expected = {"alpha", "Beta", "Beta", "gamma", kFace31, "Zeta", kZenHei};
    EXPECT_EQ(dialog.List1().Items(), expected);
    EXPECT_EQ(dialog.Items(), expected);
}

TEST_F(GlyphselDialogTest, AClickCopiesTheEntryIntoTheTextBox) {
    GlyphselDialog dialog(Services());
    ASSERT_TRUE(dialog.Form_Load());
    // SetUp's two families sort as "Beta" at 0 and the Chinese face at 1.
    dialog.List1_Click(1);
    EXPECT_EQ(dialog.Text1(), kZenHei);
    EXPECT_EQ(dialog.ListIndex(), 1);
    dialog.ListClick(0);
    EXPECT_EQ(dialog.Text1(), "Beta");
    // -1 is the value for no choice, and 2 is the first index past the two entries. A click
    // outside the list must leave both the text and the earlier choice as they were.
    for (int outside : {-1, 2, 100}) {
        dialog.List1_Click(outside);
        EXPECT_EQ(dialog.Text1(), "Beta") << outside;
        EXPECT_EQ(dialog.ListIndex(), 0) << outside;
    }
}

TEST_F(GlyphselDialogTest, SaveWritesTheChosenFaceIntoTheThreeRecordsOnly) {
    // A name shorter than the built-in four-byte face, one that fills the field up to its NUL, and
    // one in two-byte characters.
    const std::string faces[] = {"AB", kFace31, kZenHei};
    g_families = {"AB", kFace31, kZenHei};
    for (const std::string& face : faces) {
        WriteBytes(game, original);
        g_shown.clear();
        GlyphselDialog dialog(Services());
        ASSERT_TRUE(dialog.Form_Load());
        const auto& items = dialog.List1().Items();
        // The list is sorted, so the index is looked up rather than assumed. A face that is absent
        // gives the index one past the end, the click is ignored, and the next assertion stops the
        // case.
        dialog.List1_Click(static_cast<int>(std::find(items.begin(), items.end(), face) - items.begin()));
        ASSERT_EQ(dialog.Text1(), face);
        ASSERT_TRUE(dialog.Command1_Click());
        ASSERT_EQ(g_shown.size(), 1u);
        EXPECT_EQ(g_shown[0].text, "Successful!\r\n");
        EXPECT_EQ(g_shown[0].caption, "Done");
        EXPECT_EQ(g_shown[0].type, MB_OK);
        EXPECT_FALSE(dialog.Ended()) << "the window stays open";

        // The game's reader sees the face in the three rewritten records.
        const Bytes saved = ReadBytes(game);
        FontBlock records{};
        ASSERT_EQ(Plat_FindFontBlock(saved.data(), saved.size(), &records, nullptr), FontBlockStatus::Ok);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(std::string(records.records[i].lfFaceName), face) << i;
        // The fourth record is not the chooser's to change and must still equal the built-in one
        // byte for byte.
        EXPECT_EQ(std::memcmp(&records.records[3], &FontRecords_BuiltIn(3), sizeof(LOGFONTA)), 0);

        // Only the face text and its NUL changed; the bytes behind it kept theirs.
        Bytes expected = original;
        for (int i = 0; i < 3; ++i) {
            // Copies the NUL as well. For "AB" three bytes change: a field holding BA DA CC E5 00
            // becomes 41 42 00 E5 00. Comparing the whole file afterwards shows that nothing
            // outside these spots was touched.
            std::memcpy(expected.data() + FaceAt(block, i), face.c_str(), face.size() + 1);
        }
        EXPECT_TRUE(saved == expected) << face;
    }
}

TEST_F(GlyphselDialogTest, SaveWithoutAChoiceCopiesTheLoadedFaceIntoAllThree) {
    Bytes bytes = original;
    PutFace(&bytes, FaceAt(block, 0), "First");
    // Longer than "First" on purpose. "First" and its NUL cover bytes 0 to 5, so " Face" is still
    // there from byte 6 on, as the last check expects.
    PutFace(&bytes, FaceAt(block, 1), "Second Face");
    PutFace(&bytes, FaceAt(block, 2), "Third");
    WriteBytes(game, bytes);
    GlyphselDialog dialog(Services());
    ASSERT_TRUE(dialog.Form_Load());
    EXPECT_EQ(dialog.Text1(), "First");
    ASSERT_TRUE(dialog.Command1_Click());
    FontBlock records{};
    ASSERT_EQ(Plat_ReadFontBlock(game.c_str(), &records), FontBlockStatus::Ok);
    for (int i = 0; i < 3; ++i)
        EXPECT_STREQ(records.records[i].lfFaceName, "First") << i;
    // The longer old name keeps its tail behind the NUL.
    EXPECT_STREQ(records.records[1].lfFaceName + 6, " Face");
}

TEST_F(GlyphselDialogTest, ExitEndsWithoutWriting) {
    GlyphselDialog dialog(Services());
    ASSERT_TRUE(dialog.Form_Load());
    // A choice is pending when the window ends, so the unchanged file proves that only saving
    // writes.
    dialog.List1_Click(1);
    dialog.Command2_Click();
    EXPECT_TRUE(dialog.Ended());
    EXPECT_TRUE(g_shown.empty());
    EXPECT_TRUE(ReadBytes(game) == original);
}

TEST_F(GlyphselDialogTest, LoadRefusesAMissingUnreadableOrForeignFile) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas can't capture anything and get the path, the
        // bytes and the block's offset passed in.
        void (*prepare)(const fs::path& game, const Bytes& original, size_t block);
        const char* message;
    };
    const Case cases[] = {
        {"missing", [](const fs::path& g, const Bytes&, size_t) { fs::remove(g); },
         "Error! Can't find the quorin!  \r\n"},
        {"a folder",
         [](const fs::path& g, const Bytes&, size_t) {
             fs::remove(g);
             fs::create_directory(g);
         },
         "Error! Can't read the quorin!  \r\n"},
        {"no block", [](const fs::path& g, const Bytes&, size_t) { WriteBytes(g, Bytes(4096, 0x5A)); },
         "Abort! quorin size error!   \r\n"},
        {"damaged version",
         [](const fs::path& g, const Bytes& o, size_t b) {
             Bytes bytes = o;
             bytes[b + offsetof(FontBlock, version)] = 0x7F;
             WriteBytes(g, bytes);
         },
         "Abort! quorin size error!   \r\n"},
        {"unterminated face",
         [](const fs::path& g, const Bytes& o, size_t b) {
             Bytes bytes = o;
             // 'X' in all 32 bytes leaves the name without a NUL inside its field.
             std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(FaceAt(b, 0)), LF_FACESIZE, 'X');
             WriteBytes(g, bytes);
         },
         "Abort! quorin size error!   \r\n"},
        {"cut short",
         [](const fs::path& g, const Bytes& o, size_t b) {
             // Ends the file 100 bytes into the block, too short for the records, whose four
             // entries alone need 240 bytes in the Windows layout.
             WriteBytes(g, Bytes(o.begin(), o.begin() + static_cast<std::ptrdiff_t>(b + 100)));
         },
         "Abort! quorin size error!   \r\n"},
    };
    for (const Case& c : cases) {
        // remove_all rather than remove, so that whatever the last case left at this path, the
        // folder included, gives way to a fresh file.
        fs::remove_all(game);
        WriteBytes(game, original);
        c.prepare(game, original, block);
        // Taken before the dialog runs. The missing file and the folder have no bytes to compare,
        // so only the other cases check that loading wrote nothing.
        const bool wasFile = fs::is_regular_file(game);
        const Bytes before = wasFile ? ReadBytes(game) : Bytes{};
        g_shown.clear();
        g_askedCharSets.clear();
        GlyphselDialog dialog(Services());
        EXPECT_FALSE(dialog.Form_Load()) << c.name;
        EXPECT_TRUE(dialog.Ended()) << c.name;
        EXPECT_TRUE(g_askedCharSets.empty()) << c.name;
        ASSERT_EQ(g_shown.size(), 1u) << c.name;
        EXPECT_EQ(g_shown[0].text, c.message) << c.name;
        EXPECT_EQ(g_shown[0].caption, "Error") << c.name;
        EXPECT_EQ(g_shown[0].type, MB_OK | MB_ICONWARNING) << c.name;
        if (wasFile) {
            EXPECT_TRUE(ReadBytes(game) == before) << c.name;
        }
    }
}

TEST_F(GlyphselDialogTest, AFailedSaveIsReportedAndLeavesTheFileUnchanged) {
    struct Case {
        const char* name;
        // Changes the place after Load; returns the file that must stay as it was.
        fs::path (*spoil)(const fs::path& game, const Bytes& original, size_t block);
        FontBlockStatus status;
    };
    const Case cases[] = {
        {"block damaged since Load",
         [](const fs::path& g, const Bytes& o, size_t b) {
             Bytes bytes = o;
             bytes[b + offsetof(FontBlock, count)] = 9;
             WriteBytes(g, bytes);
             return g;
         },
         FontBlockStatus::BadCount},
        {"target turned into a folder",
         [](const fs::path& g, const Bytes& o, size_t) {
             // The copy goes into root, outside the game folder, because the path itself is about
             // to become a folder. It is the file checked for changes afterwards.
             const fs::path kept = g.parent_path().parent_path() / "kept";
             WriteBytes(kept, o);
             fs::remove(g);
             fs::create_directory(g);
             return kept;
         },
         FontBlockStatus::ReadFailed},
        {"folder turned into a file",
         [](const fs::path& g, const Bytes&, size_t) {
             const fs::path moved = g.parent_path().parent_path() / "moved";
             // Moves the game folder away with the program in it, then puts a small file in its
             // place. The path the dialog remembers now leads through something that is not a
             // folder.
             fs::rename(g.parent_path(), moved);
             WriteBytes(g.parent_path(), Bytes(16, 1));
             return moved / "quorin";
         },
         FontBlockStatus::ReadFailed},
    };
    for (const Case& c : cases) {
        // Rebuilds from root, not just from the file, since a case may have replaced the game
        // folder itself.
        fs::remove_all(root);
        fs::create_directories(root / "game");
        WriteBytes(game, original);
        g_shown.clear();
        GlyphselDialog dialog(Services());
        ASSERT_TRUE(dialog.Form_Load()) << c.name;
        dialog.List1_Click(1);
        // Spoiled only after a successful load and a choice, so the refusal has to come from the
        // save and not from Form_Load.
        const fs::path kept = c.spoil(game, original, block);
        const Bytes before = ReadBytes(kept);
        EXPECT_FALSE(dialog.Command1_Click()) << c.name;
        // Unlike a refused load, a failed save leaves the window open.
        EXPECT_FALSE(dialog.Ended()) << c.name;
        ASSERT_EQ(g_shown.size(), 1u) << c.name;
        // The fixed first line is followed by the status text, so each case also proves which
        // reason was found, not just that the save failed.
        EXPECT_EQ(g_shown[0].text, std::string("Error! Can't write the quorin!  \r\n") +
                                       Plat_FontBlockStatusText(c.status) + "\r\n")
            << c.name;
        EXPECT_EQ(g_shown[0].caption, "Error") << c.name;
        EXPECT_EQ(g_shown[0].type, MB_OK | MB_ICONWARNING) << c.name;
        EXPECT_TRUE(ReadBytes(kept) == before) << c.name;
        // Nothing was left behind beside the file.
        for (const auto& entry : fs::directory_iterator(kept.parent_path()))
            EXPECT_EQ(entry.path().filename().string().rfind(".quorin", 0), std::string::npos) << c.name;
    }
}

TEST_F(GlyphselDialogTest, TheInstalledFamiliesOfTheCharacterSetAreListedSortedAndFitting) {
    SortedList list;
    // No replacement enumeration is passed here, so the result depends on the fonts of the
    // machine; hence the skip when there are none.
    FillFontList(&list, GB2312_CHARSET);
    if (list.ListCount() == 0) GTEST_SKIP() << "no font of the character set is installed";
    const auto& items = list.Items();
    // Checked with the list's own comparison, as plain string order would put small letters behind
    // all capitals.
    EXPECT_TRUE(std::is_sorted(items.begin(), items.end(), SortedList::Before));
    for (const std::string& name : items) {
        // Must hold before name[0] is looked at below.
        EXPECT_FALSE(name.empty());
        EXPECT_LT(name.size(), static_cast<size_t>(LF_FACESIZE)) << name;
        EXPECT_NE(name[0], '@') << name;
    }
    // The installed WenQuanYi face answers under its Chinese name.
    if (std::system("fc-list :family='WenQuanYi Zen Hei' family | grep -q .") == 0) {
        EXPECT_NE(std::find(items.begin(), items.end(), kZenHei), items.end());
    }
}

// A run stopped before its tear-down leaves its folder; the next run's
// set-up removes it, and leaves the folders of runs still going.
TEST_F(GlyphselDialogTest, FoldersOfStoppedRunsAreRemovedAtTheNextStart) {
    // The child exists only to give a process id that is known to have ended.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // _exit leaves at once, without running the exit handlers or flushing the buffers inherited
    // from the test program.
    if (child == 0) _exit(0);
    // Until it is waited for, an ended child still holds its process id and could pass for a
    // running one.
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    const fs::path stale = fs::temp_directory_path() / ("glyphsel_" + std::to_string(child) + "_Stopped");
    // Begins with the same "glyphsel_" but has no process id right behind it, so the sweep must
    // leave it alone although its process has ended.
    const fs::path staleE2e = fs::temp_directory_path() / ("glyphsel_e2e_" + std::to_string(child));
    const fs::path running =
        fs::temp_directory_path() / ("glyphsel_" + std::to_string(getppid()) + "_Running");
    // Remembered so that the clean-up at the end does not delete a folder that was there before.
    const bool runningWasThere = fs::exists(running);
    for (const fs::path& folder : {stale, staleE2e, running}) {
        fs::create_directories(folder / "game");
        WriteBytes(folder / "game" / "quorin", original);
    }
    // Runs the sweep again now that the folders exist, and sets this case's own folder up anew.
    SetUp();
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(staleE2e)) << "another test's folders are its own to clear";
    EXPECT_TRUE(fs::exists(running));
    EXPECT_TRUE(fs::exists(game)) << "this run's own folder";
    fs::remove_all(staleE2e);
    if (!runningWasThere) fs::remove_all(running);
}

// A face saved into a copy of this program is what the game's reader loads
// when that copy runs.
TEST_F(GlyphselDialogTest, TheGamesReaderLoadsTheSavedFace) {
    // This test program has a font block of its own, as the chooser's successful load of the copy
    // shows, so it can play the part of the game.
    Bytes self;
    ASSERT_TRUE(Plat_ReadProgramFile(&self));
    const fs::path copy = root / "game" / "selfcopy";
    WriteBytes(copy, self);
    // A newly written file has no execute permission, and the child could not be started without
    // it.
    fs::permissions(copy, fs::perms::owner_all);
    GlyphselDialog dialog({RecordBox, FakeFamilies, copy.string()});
    ASSERT_TRUE(dialog.Form_Load());
    dialog.List1_Click(1);
    ASSERT_EQ(dialog.Text1(), kZenHei);
    ASSERT_TRUE(dialog.Command1_Click());

    ProcessRunner child;
    const std::string err = (root / "child.err").string();
    const std::string report = (root / "child.xml").string();
    // The filter keeps the child to its one case, so it does not run this test again and start
    // children without end.
    ASSERT_TRUE(child.Start(
        copy.string(), {"--gtest_filter=GlyphselChild.ReadsItsFontRecords", "--gtest_output=xml:" + report},
        {{kChildFace, kZenHei}}, err));
    EXPECT_EQ(child.Wait(std::chrono::minutes(2)), 0) << ReadFileText(err);
    // The child ran its check rather than skipping it.
    const std::string xml = ReadFileText(report);
    // A skipped case also ends with exit code 0, so the code alone proves nothing. The report has
    // to name the case and mark it as completed.
    EXPECT_NE(xml.find("name=\"ReadsItsFontRecords\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("result=\"completed\""), std::string::npos) << xml;
}

TEST(GlyphselChild, ReadsItsFontRecords) {
    const char* face = std::getenv(kChildFace);
    if (!face) GTEST_SKIP() << "runs as the child of TheGamesReaderLoadsTheSavedFace";
    // Reads the records of the running program, which for the child is the copy with the saved
    // face.
    ASSERT_TRUE(FontRecords_Load());
    EXPECT_STREQ(MessageFont.lfFaceName, face);
    EXPECT_STREQ(MenuFont.lfFaceName, face);
    EXPECT_STREQ(WindowFont.lfFaceName, face);
    // The fourth font keeps its built-in face, since saving rewrites only the first three records.
    EXPECT_STREQ(StatusFont.lfFaceName, FontRecords_BuiltIn(3).lfFaceName);
}

} // namespace
