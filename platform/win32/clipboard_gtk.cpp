/*
 * Sends text to GTK or to a test sink, behind one open flag shared by the whole program. Emptying
 * and setting both need the clipboard opened first, and both end in Publish, which alone chooses
 * between sink and desktop. A failed call sets the last error and returns FALSE or null.
 */
#include <gtk/gtk.h>

#include <cstring>
#include <utility>

#include "platform/win32/clipboard.h"
#include "platform/win32/error.h"
#include "platform/win32/msgbox.h"
#include "platform/win32/winstate.h"

namespace {

bool g_open = false;
Plat_ClipboardSink g_sink;

bool Publish(const std::string& utf8) {
    // With a sink installed GTK is never reached, and the sink's answer becomes the result of the
    // clipboard call.
    if (g_sink) return g_sink(utf8);
    if (!InitCommonControlsEx()) return false;
    GtkClipboard* clip = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    if (!clip) return false;
    if (utf8.empty()) {
        gtk_clipboard_clear(clip);
        return true;
    }
    gtk_clipboard_set_text(clip, utf8.data(), static_cast<gint>(utf8.size()));
    // Hands the text to a clipboard manager, so it outlives the program.
    gtk_clipboard_set_can_store(clip, nullptr, 0);
    gtk_clipboard_store(clip);
    return true;
}

} // namespace

BOOL OpenClipboard(HWND) {
    if (g_open) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    g_open = true;
    return TRUE;
}

BOOL CloseClipboard() {
    if (!g_open) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return FALSE;
    }
    g_open = false;
    return TRUE;
}

BOOL EmptyClipboard() {
    if (!g_open) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return FALSE;
    }
    if (!Publish(std::string())) {
        SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
    }
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
    if (!g_open) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return nullptr;
    }
    if (format != CF_TEXT || !data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The text ends at its zero byte, or at the end of the block without one.
    const char* text = static_cast<const char*>(GlobalLock(data));
    const std::size_t size = GlobalSize(data);
    const void* zero = std::memchr(text, 0, size);
    // A 6-byte block holding "abc", a zero and "xy" gives the 3 bytes "abc".
    const std::string cp936(text, zero ? static_cast<const char*>(zero) - text : size);
    GlobalUnlock(data);
    if (!Publish(platwin::Cp936ToUtf8(cp936.c_str()))) {
        SetLastError(ERROR_GEN_FAILURE);
        return nullptr;
    }
    // Freed only after Publish succeeded, so on each failure path above the caller still owns the
    // block. The handle returned then only marks success.
    GlobalFree(data);
    return data;
}

void Plat_SetClipboardSink(Plat_ClipboardSink sink) {
    g_sink = std::move(sink);
}
