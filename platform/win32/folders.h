// Where the program and the player's files live on this platform.
//
// The program folder is the executable's folder, as on Windows. The per-user
// folders come from the XDG base directories; the game's own code never reads
// the environment, it asks here.
#pragma once

#include <string>

#include "platform/win32/types.h"

// Folder of the running executable, with a trailing '/'.
const std::string& Plat_ProgramFolder();
// $XDG_DATA_HOME/Velmora/quorin/ (created on first use), with a trailing '/'.
const std::string& Plat_UserDataFolder();
// $XDG_CONFIG_HOME/Velmora/quorin/ (created on first use), with a trailing '/'.
const std::string& Plat_UserConfigFolder();

// Tests point the three folders elsewhere; an empty text keeps the current one.
void Plat_OverrideFolders(const std::string& program, const std::string& userData,
                          const std::string& userConfig);
// Moves on with every Plat_OverrideFolders: what was derived from the folders
// before is out of date when it differs.
unsigned Plat_FolderMoves();

// Creates a folder and its parents; true when it exists afterwards.
bool Plat_MakeFolders(const std::string& path);

// Full name of the running executable (module is ignored: there is one).
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);
