// Names of sprite files. Animation files and their images are named by code
// and by data as plain names ("unit"), names with folders ("chara\unit",
// ".\chara\unit") or absolute names; all resolve against the sprite folder,
// and a name that is not found as given is tried with each extension of a set.
//
// A name whose full path would leave the program folder is refused with the
// line "path refused: %s": names come from animation files and tables.
#pragma once

#include <string>

enum SpriteExtensionSet {
    SPRITE_EXTENSIONS_ANIME = 0, // ".kga", ".kgx"
    SPRITE_EXTENSIONS_IMAGE = 1, // ".png", ".bmp", ".jpg"
};

// The sprite folder (path kind 3 with an empty name), ending in a separator.
// Kept until the program folder moves.
const std::string& Sprite_GetFolder();

// out gets the first existing file among the full path of name and that path
// with each extension of the set (true), or the full path of name as given
// (false). A null, empty or refused name empties out and returns false.
bool ResolveResourcePath(std::string& out, const char* name, int extensionSet);

// out gets path relative to the sprite folder (".\unit.kga", "..\bmp\a.png"),
// or path itself when it shares no root with the folder; a leading single
// backslash is dropped, and with stripExtension so is the extension. True when
// the relative path was made.
bool MakeSpriteRelativePath(std::string& out, const char* path, bool stripExtension);

// Resolves an animation-file name: the full path (tried as given, then as
// ".kga", then as ".kgx"; the name's own path when none exists), the share name
// (the full path relative to the sprite folder, or its file name) and the
// folder (the full path without its file name, keeping the separator). False,
// with all three empty, for a null, empty or refused name.
bool ResolveAnimeName(const char* name, std::string& fullPath, std::string& shareName, std::string& folder);
