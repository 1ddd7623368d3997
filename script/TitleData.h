// What the player has seen, for the title screen: one state byte per entry of
// a list of picture names (group 1) and scene names (group 2), kept in the
// save folder as slot 99 and written back at every change; the names and the
// balloon texts of the entries; the gallery and the replay of scenes.
//
// Flags file, "save\save99.dat": A, B, C, D (one byte each), then the state
// bytes, entry 0 first. Group 1 is the entries 0 .. A*B-1, group 2 the next
// C*D. State byte: bit 0 may be marked, bit 1 seen, bit 2 a further state
// of the title layouts, bits 4-7 alternatives 1-4 of a scene seen.
//
// "data\tiName.dat" and "data\tiBaloon.dat": 64-byte records, each a
// zero-terminated text. A group-2 name is up to four script names joined by
// "+"; a name beginning with "*" is an unused entry; a balloon of "*" is none.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int TITLE_FLAGS_SLOT = 99;
constexpr int TITLE_PACK_NUMBER = 4;
constexpr size_t TITLE_TEXT_RECORD = 64;
constexpr int TITLE_ALTERNATIVES = 4;

class TitleData {
  public:
    // The program-wide record, in field order.
    struct Record {
        uint8_t a = 0, b = 0, c = 0, d = 0;
        std::string path; // where the flags came from; empty until a load succeeded
        std::vector<uint8_t> states;
        std::vector<std::string> names;
        std::vector<std::string> balloons;
        int32_t selected = -1; // the entry chosen by OpenAlternatives
        uint8_t extraPack = 0;
        uint8_t secondFlag = 0; // never set; the title reads it
    };
    static Record& Data();

    static bool LoadFlags(const char* path);
    static bool SaveFlags();
    // 0 for an entry without a name, with a name beginning with "*" or without
    // a state byte; else the state & 7 (& 3 with the extra pack).
    static int ItemState(int entry);
    static uint8_t GetFlag(int entry); // 0 beyond the list
    static bool SetState(int entry, int value);
    static int ItemCount(); // A*B + C*D
    static const char* BalloonText(int entry); // "*" for none
    static bool HasBalloons();

    // Title commands.
    static bool ShowPicture(int entry);
    static bool ShowGallery(int entry);
    static void OpenAlternatives(int entry, const char* const texts[4]);
    static bool PlayAlternative(int n, const char* label);

    // Tests: back to the state before start-up.
    static void Clear();
};

// 1 when the flags, the names and the balloons all loaded (a missing balloon
// file counts as loaded).
int Title_LoadData();
bool Title_MarkPictureSeen(const char* name);
bool Title_MarkSceneSeen(const char* fileName);

// A group-2 name split at "+": its first four non-empty alternatives.
std::vector<std::string> Title_SplitAlternatives(const std::string& name);
