#include <gtk/gtk.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win32/debug.h"
#include "platform/win32/modal.h"
#include "platform/win32/msgbox.h"
#include "platform/win32/msgbox_detail.h"
#include "platform/win32/toolkit_gtk.h"
#include "platform/win32/winstate.h"

BOOL InitCommonControlsEx() {
    static bool ready = false;
    if (ready) return TRUE;
    // A named display can refuse a connection for a moment (a busy X server):
    // it gets a few tries, and a failure is not kept, so a later box tries
    // again. Without a named display there is nothing to wait for.
    const bool named = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
    for (int attempt = 0; attempt < (named ? 5 : 1) && !ready; ++attempt) {
        if (attempt > 0) g_usleep(200 * 1000);
        ready = gtk_init_check(nullptr, nullptr);
    }
    return ready ? TRUE : FALSE;
}

void InitCommonControls() {
    InitCommonControlsEx();
}

namespace {

// Labels as a Chinese system shows them; the underscore marks the access key.
const char* ButtonLabel(int id) {
    switch (id) {
    case IDOK:
        return "确定";
    case IDCANCEL:
        return "取消";
    case IDYES:
        return "是(_Y)";
    case IDNO:
        return "否(_N)";
    default:
        return "?";
    }
}

GtkMessageType MessageKind(UINT type) {
    switch (type & MB_ICONMASK) {
    case MB_ICONERROR:
        return GTK_MESSAGE_ERROR;
    case MB_ICONWARNING:
        return GTK_MESSAGE_WARNING;
    case MB_ICONINFORMATION:
        return GTK_MESSAGE_INFO;
    case MB_ICONQUESTION:
        return GTK_MESSAGE_QUESTION;
    default:
        return GTK_MESSAGE_OTHER;
    }
}

// Boxes on screen, innermost last.
std::vector<GtkWidget*> g_open;

struct BoxState {
    int result = 0;
    int closeId = 0;
    int defaultId = 0;
};

void OnResponse(GtkDialog*, gint response, gpointer data) {
    auto* state = static_cast<BoxState*>(data);
    if (response > 0)
        state->result = response;
    else if (state->closeId != 0)
        state->result = state->closeId; // closed by the title bar or a window manager
}

// Escape: the close answer, or nothing where the box has none.
void OnClose(GtkDialog* box, gpointer data) {
    auto* state = static_cast<BoxState*>(data);
    if (state->closeId != 0) state->result = state->closeId;
    g_signal_stop_emission_by_name(box, "close");
}

// A close request never destroys the box: the response, if any, ends its
// loop, and the box goes once, when MessageBoxA is done with it. (Left to
// itself the dialog destroys itself here: a Yes/No box went without an
// answer, and any box was destroyed twice.)
gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer) {
    return TRUE;
}

// Destroyed by someone else: the loop ends on the answer closing gives.
void OnDestroy(GtkWidget*, gpointer data) {
    auto* state = static_cast<BoxState*>(data);
    if (state->result == 0) state->result = state->closeId ? state->closeId : state->defaultId;
}

GtkWidget* ShownBox() {
    if (g_open.empty() || !gtk_widget_get_visible(g_open.back())) return nullptr;
    return g_open.back();
}

} // namespace

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    int answer = 0;
    if (platwin::AnswerMessageBox(text, caption, type, &answer)) return answer;
    Plat_MessageBoxButtons buttons;
    if (!Plat_MessageBoxLayout(type, &buttons)) {
        OutputDebugStringA(
            ("MessageBox: unknown button set: " + std::string(text ? text : "") + "\n").c_str());
        return 0;
    }
    const std::string title = platwin::Cp936ToUtf8(caption ? caption : "Error");
    if (!InitCommonControlsEx()) {
        OutputDebugStringA(("MessageBox: no display: " + std::string(caption ? caption : "") + ": " +
                            std::string(text ? text : "") + "\n")
                               .c_str());
        return buttons.defaultId;
    }
    const std::string body = platwin::Cp936ToUtf8(text ? text : "");

    // The owner is the active GTK window, if any, so the box stays over it.
    GtkWindow* parent = platwin::ActiveToolkitWindow();
    platwin::ModalScope scope(owner, parent);

    GtkWidget* box = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, MessageKind(type), GTK_BUTTONS_NONE,
                                            "%s", body.c_str());
    g_object_ref(box); // ours until the end, whoever destroys it
    for (int id : buttons.ids)
        gtk_dialog_add_button(GTK_DIALOG(box), ButtonLabel(id), id);
    gtk_window_set_title(GTK_WINDOW(box), title.c_str());
    gtk_window_set_keep_above(GTK_WINDOW(box), TRUE);
    if (buttons.closeId == 0) gtk_window_set_deletable(GTK_WINDOW(box), FALSE);
    gtk_dialog_set_default_response(GTK_DIALOG(box), buttons.defaultId);
    if (GtkWidget* def = gtk_dialog_get_widget_for_response(GTK_DIALOG(box), buttons.defaultId))
        gtk_widget_grab_focus(def);

    BoxState state;
    state.closeId = buttons.closeId;
    state.defaultId = buttons.defaultId;
    g_signal_connect(box, "response", G_CALLBACK(OnResponse), &state);
    g_signal_connect(box, "close", G_CALLBACK(OnClose), &state);
    g_signal_connect(box, "delete-event", G_CALLBACK(OnDelete), &state);
    g_signal_connect(box, "destroy", G_CALLBACK(OnDestroy), &state);
    // Its content shows first, so that it is placed by its real size.
    gtk_widget_show_all(gtk_bin_get_child(GTK_BIN(box)));
    platwin::PlaceDialog(GTK_WINDOW(box), parent, owner);
    scope.Show(box);
    g_open.push_back(box);
    const bool ran = Plat_RunModal([&state] { return state.result != 0; });
    if (!ran && state.result == 0) state.result = buttons.closeId ? buttons.closeId : buttons.defaultId;

    g_open.pop_back();
    scope.Closing(box);
    g_signal_handlers_disconnect_by_data(box, &state);
    gtk_widget_destroy(box);
    g_object_unref(box);
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
    return state.result;
}

bool Plat_DriveOpenMessageBox(int action) {
    GtkWidget* box = ShownBox();
    if (!box) return false;
    if (action == PLAT_BOX_ENTER)
        gtk_window_activate_default(GTK_WINDOW(box));
    else if (action == PLAT_BOX_CLOSE)
        gtk_window_close(GTK_WINDOW(box));
    else if (action == PLAT_BOX_ESCAPE)
        platwin::SendToolkitKey(box, GDK_KEY_Escape);
    else if (GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(box), action))
        gtk_button_clicked(GTK_BUTTON(button));
    else
        return false;
    return true;
}

bool Plat_TypeIntoOpenMessageBox(int vk, bool readNow) {
    GtkWidget* box = ShownBox();
    return box && platwin::TypeToolkitKey(box, vk, readNow);
}

std::string Plat_OpenMessageBoxTitle() {
    GtkWidget* box = ShownBox();
    if (!box) return {};
    const char* title = gtk_window_get_title(GTK_WINDOW(box));
    return title ? title : "";
}
