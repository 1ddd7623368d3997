// The shell's path and string helpers, on the game's path texts.
//
// Path texts on this platform: a full path is a POSIX folder followed by the
// game's Windows-style relative name, e.g. "/opt/quorin/bmp\title.png". Both
// "\" and "/" separate components everywhere (the file services map "\" to
// "/" and find each component without regard to case), so the Windows rules
// hold: a folder name ends in a separator, the extension is found in the last
// component, and a name starting with a separator, a drive ("C:") or a UNC
// prefix ("\\server") is not relative. Results hold at most PLAT_PATH_LIMIT
// bytes with the terminator (Windows: MAX_PATH), since folders here run longer.
#pragma once

#include "platform/win32/types.h"

constexpr int PLAT_PATH_LIMIT = 520;

inline bool Plat_IsPathSeparator(char c) {
    return c == '\\' || c == '/';
}

// Cuts the last component and its separator; TRUE when something was cut.
BOOL PathRemoveFileSpecA(LPSTR path);
// Adds "\" unless the text is empty or already ends in a separator; returns the
// terminator's address, or null when the buffer (PLAT_PATH_LIMIT) is full.
LPSTR PathAddBackslashA(LPSTR path);
BOOL PathIsRelativeA(LPCSTR path);
// Joins dir and file ("\" between them when needed) and folds "." and ".."
// components; an absolute file replaces dir. dest holds PLAT_PATH_LIMIT bytes;
// a longer result leaves dest empty and returns null.
LPSTR PathCombineA(LPSTR dest, LPCSTR dir, LPCSTR file);
// The "." of the last component's extension, or the terminator when it has none.
LPSTR PathFindExtensionA(LPCSTR path);
LPSTR PathFindFileNameA(LPCSTR path);
BOOL PathIsUNCA(LPCSTR path);
// Replaces the last component's extension by ext (adds it when there is none);
// FALSE when the result would not fit PLAT_PATH_LIMIT (path unchanged).
BOOL PathRenameExtensionA(LPSTR path, LPCSTR ext);
// Cuts the last component's extension.
void PathRemoveExtensionA(LPSTR path);
// The path from "from" to "to" (each a folder when its attributes hold
// FILE_ATTRIBUTE_DIRECTORY, else a file whose own name is dropped), written
// with "\": ".\" or "..\" steps from a shared folder, or "\" and the rest of
// "to" when only the root is shared. FALSE (out empty) when the two share no
// root or the result would not fit PLAT_PATH_LIMIT; components compare without
// case.
BOOL PathRelativePathToA(LPSTR out, LPCSTR from, DWORD fromAttributes, LPCSTR to, DWORD toAttributes);
BOOL PathIsURLA(LPCSTR path);

// Length of the leading part of text made of characters not in set.
int StrCSpnA(LPCSTR text, LPCSTR set);
// Appends src to dest, which holds size bytes; always terminated.
LPSTR StrNCatA(LPSTR dest, LPCSTR src, int size);
// Copies at most size - 1 characters and terminates.
LPSTR lstrcpynA(LPSTR dest, LPCSTR src, int size);
