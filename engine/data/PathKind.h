// Resource path kinds and the path builder: every file the game opens is named
// by a kind and printf-style arguments.
//
// A full path is the program folder (the executable's folder, ending in "/")
// followed by the kind's Windows-style relative name, e.g.
// "/opt/quorin/bmp\title.png"; the file services accept both separators and
// find names without regard to case (platform/win32/path.h). Names given to
// any kind but PATH_ROOT come from data: an absolute, drive or UNC name, a ".."
// component or an empty inner component is refused with the line
// "path refused: %s" and gives the empty text. PATH_ROOT returns an absolute
// name unchanged. Until File_SetSecondRoot is called the second root is the
// per-user data folder.
#pragma once

#include <cstdarg>
#include <cstddef>

enum PathKindId {
    PATH_ROOT = 0,
    PATH_PACK = 1,
    PATH_DATA = 2,
    PATH_SPRITE = 3,
    PATH_BMP = 4,
    PATH_SCRIPT = 5,
    PATH_MUSIC = 6,
    PATH_SOUND = 7,
    PATH_MOVIE = 8,
    PATH_SAVE = 9,
    PATH_VOICE = 10,
    PATH_MESH_MAP = 11,
    PATH_MESH_MAP_WAY = 12,
    PATH_MESH_MAP_PLANE = 13,
    PATH_MESH_OBJ = 14,
    PATH_MESH_ENEMY = 15,
    PATH_BMP_EFFECT = 16,
    PATH_BMP_JPG = 17,
    PATH_MESH_BMD = 18,
    PATH_KIND_COUNT = 19,
};

constexpr int PATH_BUFFER_SIZE = 520;

char* File_ResolvePath(char* buffer, int length, int kind, va_list args);
// Into the next of 32 rotating buffers: copy the result out to keep it.
const char* File_MakePath(int kind, ...);
char* File_MakePathN(char* buffer, int length, int kind, ...);
char* File_MakePathBuf(char* buffer, int kind, ...);
char* File_MakePathV(char* buffer, int kind, va_list args);
void File_SetSecondRoot(const char* text);
const char* File_GetProgramFolder();
char* File_MakeAbsolute(char* dest, const char* text, int max);
char* File_AddDefaultExtension(const char* text, char* dest, int max, const char* extension);
// Names from scripts, tables, models and saves stay inside the game's folders:
// true for an absolute, drive or UNC name or a ".." component. An empty
// component ("a//b") stays inside.
bool File_LeavesGameFolders(const char* name);
