#include "platform/win32/msgbox.h"

#include <gtk/gtk.h>

#include <string>

#include "platform/win32/debug.h"
#include "platform/win32/winstate.h"

BOOL InitCommonControlsEx() {
    static const bool ready = gtk_init_check(nullptr, nullptr);
    return ready ? TRUE : FALSE;
}

void InitCommonControls() {
    InitCommonControlsEx();
}

int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type) {
    const std::string body = platwin::Cp936ToUtf8(text ? text : "");
    const std::string title = platwin::Cp936ToUtf8(caption ? caption : "Error");
    if (!InitCommonControlsEx()) {
        OutputDebugStringA(("MessageBox: no display: " + std::string(caption ? caption : "") + ": " +
                            std::string(text ? text : "") + "\n")
                               .c_str());
        return 0;
    }
    GtkMessageType kind = GTK_MESSAGE_OTHER;
    switch (type & MB_ICONMASK) {
    case MB_ICONERROR:
        kind = GTK_MESSAGE_ERROR;
        break;
    case MB_ICONWARNING:
        kind = GTK_MESSAGE_WARNING;
        break;
    case MB_ICONINFORMATION:
        kind = GTK_MESSAGE_INFO;
        break;
    default:
        break;
    }
    // The owner is the active GTK window, if any, so the box stays over it.
    GtkWindow* parent = nullptr;
    GList* tops = gtk_window_list_toplevels();
    for (GList* l = tops; l; l = l->next)
        if (gtk_window_is_active(GTK_WINDOW(l->data)) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
            parent = GTK_WINDOW(l->data);
    g_list_free(tops);

    GtkWidget* box =
        gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, kind, GTK_BUTTONS_OK, "%s", body.c_str());
    gtk_window_set_title(GTK_WINDOW(box), title.c_str());
    gtk_window_set_position(GTK_WINDOW(box), parent ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
    gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
    gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
    while (gtk_events_pending())
        gtk_main_iteration();
    return IDOK;
}
