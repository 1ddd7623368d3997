/*
 * Hands https and mailto links to the desktop's default handler and reports the outcome as
 * ShellExecute does. The operation is checked first, then the file argument, and then
 * Plat_SafeLink filters and encodes the link; only its result reaches an opener. That opener is
 * g_opener when one is set, otherwise GIO.
 */
#include "platform/win32/shell.h"

#include <gio/gio.h>

#include <cstdint>
#include <utility>

#include "platform/win32/debug.h"
#include "platform/win32/error.h"
#include "platform/win32/winstate.h"

namespace {

Plat_LinkOpener g_opener;

// Only the text is folded to lower case, so the prefix must be passed in lower case.
bool StartsWithNoCase(const std::string& text, const char* prefix) {
    size_t i = 0;
    for (; prefix[i]; ++i) {
        if (i >= text.size()) return false;
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

HINSTANCE Result(int value) {
    return reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(value));
}

bool OpenWithDesktop(const std::string& uri) {
    GError* error = nullptr;
    // Starts the desktop's handler for the scheme as a program of its own.
    const gboolean ok = g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error);
    // GIO fills error only on failure, and the caller then owns it and has to free it.
    if (!ok) {
        OutputDebugStringA(("ShellExecute: " + uri + ": " + (error ? error->message : "no handler") + "\n").c_str());
        if (error) g_error_free(error);
    }
    return ok;
}

} // namespace

std::string Plat_SafeLink(const char* cp936Link) {
    if (!cp936Link) return {};
    const std::string utf8 = platwin::Cp936ToUtf8(cp936Link);
    size_t body = 0;
    if (StartsWithNoCase(utf8, "https://"))
        body = 8;
    else if (StartsWithNoCase(utf8, "mailto:"))
        body = 7;
    else
        return {};
    // https needs a host; mailto needs an address.
    if (utf8.size() <= body || utf8[body] == '/') return {};
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Bytes are encoded, not characters: U+4E2D is E4 B8 AD in UTF-8 and becomes %E4%B8%AD. A
    // percent sign already in the link passes through unchanged, so an encoded link is not encoded
    // twice.
    for (unsigned char c : utf8) {
        if (c <= 0x20 || c == 0x7F) return {}; // spaces and controls never belong to a link
        if (c >= 0x80) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Index 4 of operation is read only after the four letters of "open" have matched, so it is at
// most the terminator.
HINSTANCE ShellExecuteA(HWND, LPCSTR operation, LPCSTR file, LPCSTR, LPCSTR, int) {
    // The default verb of a link is "open"; no other verb is offered.
    if (operation && (!StartsWithNoCase(operation, "open") || operation[4] != '\0')) {
        SetLastError(ERROR_ACCESS_DENIED);
        return Result(SE_ERR_ACCESSDENIED);
    }
    if (!file || !*file) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return Result(SE_ERR_FNF);
    }
    const std::string uri = Plat_SafeLink(file);
    if (uri.empty()) {
        OutputDebugStringA(("ShellExecute: refused: " + std::string(file) + "\n").c_str());
        SetLastError(ERROR_ACCESS_DENIED);
        return Result(SE_ERR_ACCESSDENIED);
    }
    const bool started = g_opener ? g_opener(uri) : OpenWithDesktop(uri);
    if (!started) {
        SetLastError(ERROR_NO_ASSOCIATION);
        return Result(SE_ERR_NOASSOC);
    }
    // Any value above 32 means success; there is no real instance handle to return.
    return Result(42);
}

void Plat_SetLinkOpener(Plat_LinkOpener opener) {
    g_opener = std::move(opener);
}
