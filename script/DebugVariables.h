// The names of the hidden debug window's variables: "variable.txt" in the
// script folder lists, after the word "var" and up to "end", one identifier
// per variable number, each with an optional comment after a "/".
//
// The window itself ("Value List") is a developer's tool of debug builds: in
// windowed mode the typed word opens it beside the game, a list of every named
// variable with its value, rewritten whenever it is told to refresh
// (DebugWindow_Refresh); starting to edit a row's label asks for a new value.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/types.h"

struct Plat_ListDialog;

struct DebugVariable {
    int32_t number;
    std::string name;
    std::string comment;
};

std::vector<DebugVariable> DebugVariables_Parse(const std::string& text);
// The list view's columns "No.", "Name", "Dec", "Hex" and "Comment" of a row.
std::vector<std::string> DebugVariables_Row(const DebugVariable& variable, int32_t value);
// Reads "variable.txt" of the script folder; none when it is missing.
std::vector<DebugVariable> DebugVariables_Load();

// The word that opens the window.
constexpr char DEBUG_WINDOW_WORD[] = "plodwink";

// Whether this build has the window at all (debug builds).
bool DebugWindow_Built();
// Opens the window when `force` is set or when the typed keys end with the
// word; the window (also one open already), or null.
HWND DebugWindow_Open(bool force);
// Closes the open window (its close button does the same).
void DebugWindow_Close();
// The list the window shows, or null while none is open.
Plat_ListDialog* DebugWindow_List();
