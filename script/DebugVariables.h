// The names of the hidden debug window's variables: "variable.txt" in the
// script folder lists, after the word "var" and up to "end", one identifier
// per variable number, each with an optional comment after a "/".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
