// The clipboard, for text only. Text goes out in code page 936 (CF_TEXT) and
// reaches the desktop as UTF-8 through GTK; it is handed to the clipboard
// manager, where one runs, so it stays after the program ends.
#pragma once

#include <functional>
#include <string>

#include "platform/win32/global_memory.h"
#include "platform/win32/types.h"

constexpr UINT CF_TEXT = 1;
constexpr LONG ERROR_CLIPBOARD_NOT_OPEN = 1418;

// One opener at a time, as on Windows; FALSE while it is open.
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
// Clears the desktop clipboard and takes ownership; needs the clipboard open.
BOOL EmptyClipboard();
// Only CF_TEXT with a zero-terminated block (GlobalAlloc) is offered. On
// success the clipboard owns the block and frees it; returns the handle, or
// null (the caller keeps the block) on failure.
HANDLE SetClipboardData(UINT format, HANDLE data);

// Tests see what reaches the desktop: the sink gets the UTF-8 text, or an
// empty text for a clear, and returns whether it took it. An empty sink
// restores the desktop.
using Plat_ClipboardSink = std::function<bool(const std::string& utf8)>;
void Plat_SetClipboardSink(Plat_ClipboardSink sink);
