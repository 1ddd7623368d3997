#include "platform/win32/modal.h"

#include <gtk/gtk.h>

#include <algorithm>

#include "platform/win32/message.h"
#include "platform/win32/toolkit_gtk.h"
#include "platform/win32/window.h"

namespace {

int g_depth = 0;

// The toolkit is pumped only once something started it; a box without a
// display never does.
bool ToolkitRunning() {
    return gdk_display_get_default() != nullptr;
}

} // namespace

bool Plat_RunModal(const std::function<bool()>& ended) {
    ++g_depth;
    bool quit = false;
    int quitCode = 0;
    while (!ended()) {
        const bool toolkit = ToolkitRunning();
        if (toolkit)
            while (gtk_events_pending() && !ended())
                gtk_main_iteration_do(FALSE);
        MSG m;
        while (!ended() && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_QUIT) {
                quit = true;
                quitCode = static_cast<int>(m.wParam);
                break;
            }
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        if (quit || ended()) break;
        // The native window layer cannot wake on toolkit events, so the wait
        // is short while the toolkit has windows to serve.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, toolkit ? 10 : 50, QS_ALLINPUT);
    }
    --g_depth;
    if (quit) PostQuitMessage(quitCode);
    return !quit;
}

int Plat_ModalDepth() {
    return g_depth;
}

GtkWindow* platwin::ActiveToolkitWindow() {
    GtkWindow* active = nullptr;
    GList* tops = gtk_window_list_toplevels();
    for (GList* l = tops; l; l = l->next)
        if (gtk_window_is_active(GTK_WINDOW(l->data)) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
            active = GTK_WINDOW(l->data);
    g_list_free(tops);
    return active;
}

void platwin::PlaceOverOwner(GtkWindow* window, HWND owner) {
    RECT r{};
    if (!window || !owner || !IsWindowVisible(owner) || !GetWindowRect(owner, &r)) return;
    GtkRequisition natural{};
    gtk_widget_get_preferred_size(GTK_WIDGET(window), nullptr, &natural);
    int width = 0, height = 0;
    gtk_window_get_size(window, &width, &height);
    width = std::max(width, natural.width);
    height = std::max(height, natural.height);
    gtk_window_move(window, (r.left + r.right - width) / 2, (r.top + r.bottom - height) / 2);
}
