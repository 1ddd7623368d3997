// Opening a link with the desktop's handler. Only https:// and mailto: links
// are opened; anything else is refused. The handler is started directly,
// never through a shell.
#pragma once

#include <functional>
#include <string>

#include "platform/win32/entry.h"
#include "platform/win32/types.h"

// Results below 33 are errors, as on Windows.
constexpr int SE_ERR_FNF = 2;
constexpr int SE_ERR_ACCESSDENIED = 5;
constexpr int SE_ERR_NOASSOC = 31;
constexpr LONG ERROR_NO_ASSOCIATION = 1155;

// operation null or "open"; parameters and folder are not used for links.
// Returns a value above 32 on success; SE_ERR_ACCESSDENIED for a refused
// link, SE_ERR_NOASSOC when no handler could start.
HINSTANCE ShellExecuteA(HWND owner, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR folder,
                        int show);

// The link as the handler gets it (UTF-8, bytes beyond ASCII percent-encoded),
// or an empty text when it is refused.
std::string Plat_SafeLink(const char* cp936Link);

// Tests see the links that would be opened; the opener returns whether the
// handler started. An empty one restores the desktop's handler.
using Plat_LinkOpener = std::function<bool(const std::string& uri)>;
void Plat_SetLinkOpener(Plat_LinkOpener opener);
