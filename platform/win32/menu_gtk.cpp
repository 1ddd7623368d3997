// The menu bar shown through GTK: a pop-up menu of the bar's items at the
// top-left corner of the window's client area, each with its pop-up as a
// submenu. The SDL window cannot host a bar, and its client area must stay
// the size of the game's back buffer.
#include <string>
#include <vector>

// Ours first: the X11 headers define macros such as None.
#include "platform/win32/backend.h"
#include "platform/win32/menu.h"
#include "platform/win32/menu_detail.h"
#include "platform/win32/modal.h"
#include "platform/win32/msgbox.h"
#include "platform/win32/window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace {

struct Session {
    HWND window = nullptr;
    GtkWidget* top = nullptr;
    UINT command = 0;
    bool done = false;
};

// What a pop-up item's submenu shows: pop-up `position` of `parent`.
struct PopupRef {
    Session* session;
    HMENU parent;
    int position;
};

void Populate(Session* session, GtkWidget* shell, HMENU menu);

void OnActivate(GtkMenuItem* item, gpointer data) {
    auto* session = static_cast<Session*>(data);
    // A click closes the menu first and then activates the item.
    if (session->command == 0)
        session->command = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(item), "plat-command"));
    session->done = true;
    // Activation from outside the menu's own event handling leaves it up.
    gtk_menu_shell_deactivate(GTK_MENU_SHELL(session->top));
}

void OnDeactivate(GtkMenuShell*, gpointer data) {
    static_cast<Session*>(data)->done = true;
}

// The window sets checks, greys and texts in WM_INITMENUPOPUP; the submenu
// is then rebuilt from the model before it shows.
void OnPopupSelect(GtkMenuItem* item, gpointer data) {
    auto* ref = static_cast<PopupRef*>(data);
    GtkWidget* submenu = gtk_menu_item_get_submenu(item);
    if (!submenu || gtk_widget_get_mapped(submenu) || ref->session->done) return;
    HMENU popup = platwin::InitMenuPopup(ref->session->window, ref->parent, ref->position);
    GList* children = gtk_container_get_children(GTK_CONTAINER(submenu));
    for (GList* l = children; l; l = l->next)
        gtk_widget_destroy(GTK_WIDGET(l->data));
    g_list_free(children);
    if (popup) Populate(ref->session, submenu, popup);
    gtk_widget_show_all(submenu);
}

void FreeRef(gpointer data, GClosure*) {
    delete static_cast<PopupRef*>(data);
}

GtkWidget* MakeItem(UINT state, const char* text) {
    const Plat_MenuItemText t = Plat_MenuTextForToolkit(text);
    GtkWidget* item =
        (state & MF_CHECKED) && !(state & MF_POPUP) ? gtk_check_menu_item_new() : gtk_menu_item_new();
    if (GTK_IS_CHECK_MENU_ITEM(item)) gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), TRUE);
    GtkWidget* label = gtk_label_new_with_mnemonic(t.label.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    gtk_label_set_mnemonic_widget(GTK_LABEL(label), item);
    if (t.accel.empty()) {
        gtk_container_add(GTK_CONTAINER(item), label);
    } else {
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 24);
        GtkWidget* accel = gtk_label_new(t.accel.c_str());
        gtk_label_set_xalign(GTK_LABEL(accel), 1.0f);
        gtk_style_context_add_class(gtk_widget_get_style_context(accel), "accelerator");
        gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
        gtk_box_pack_end(GTK_BOX(box), accel, FALSE, FALSE, 0);
        gtk_container_add(GTK_CONTAINER(item), box);
    }
    gtk_widget_set_sensitive(item, !(state & (MF_GRAYED | MF_DISABLED)));
    return item;
}

void Populate(Session* session, GtkWidget* shell, HMENU menu) {
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        const UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
        if (state == static_cast<UINT>(-1)) continue;
        if (state & MF_SEPARATOR) {
            gtk_menu_shell_append(GTK_MENU_SHELL(shell), gtk_separator_menu_item_new());
            continue;
        }
        const int length = GetMenuStringA(menu, static_cast<UINT>(i), nullptr, 0, MF_BYPOSITION);
        std::string text(static_cast<size_t>(length) + 1, '\0');
        GetMenuStringA(menu, static_cast<UINT>(i), text.data(), length + 1, MF_BYPOSITION);
        text.resize(static_cast<size_t>(length));
        GtkWidget* item = MakeItem(state, text.c_str());
        if (HMENU popup = (state & MF_POPUP) ? GetSubMenu(menu, i) : nullptr) {
            GtkWidget* submenu = gtk_menu_new();
            gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), submenu);
            Populate(session, submenu, popup);
            g_signal_connect_data(item, "select", G_CALLBACK(OnPopupSelect), new PopupRef{session, menu, i},
                                  FreeRef, GConnectFlags(0));
        } else {
            g_object_set_data(G_OBJECT(item), "plat-command", GUINT_TO_POINTER(GetMenuItemID(menu, i)));
            g_signal_connect(item, "activate", G_CALLBACK(OnActivate), session);
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(shell), item);
    }
}

// The game window as a GDK window, so the menu is placed against it.
GdkWindow* Anchor(HWND window) {
#if defined(GDK_WINDOWING_X11) && defined(SDL_VIDEO_DRIVER_X11)
    auto* sdl = static_cast<SDL_Window*>(Plat_NativeWindowObject(window));
    GdkDisplay* display = gdk_display_get_default();
    if (!sdl || !display || !GDK_IS_X11_DISPLAY(display)) return nullptr;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
    return gdk_x11_window_foreign_new_for_display(display, info.info.x11.window);
#else
    (void)window;
    return nullptr;
#endif
}

// The menu on screen, for the test hooks.
Session* g_shown = nullptr;

std::vector<GtkWidget*> Children(GtkWidget* shell) {
    std::vector<GtkWidget*> out;
    GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
    for (GList* l = children; l; l = l->next)
        out.push_back(GTK_WIDGET(l->data));
    g_list_free(children);
    return out;
}

// The shell of the bar (-1) or of pop-up `popup`, opened for the occasion.
GtkWidget* ShownShell(int popup) {
    if (!g_shown || g_shown->done) return nullptr;
    if (popup < 0) return g_shown->top;
    const std::vector<GtkWidget*> items = Children(g_shown->top);
    if (static_cast<size_t>(popup) >= items.size() || !GTK_IS_MENU_ITEM(items[popup])) return nullptr;
    GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(items[popup]));
    if (!submenu) return nullptr;
    if (!gtk_widget_get_mapped(submenu))
        gtk_menu_shell_select_item(GTK_MENU_SHELL(g_shown->top), items[popup]);
    return submenu;
}

void PlaceAtClientOrigin(GtkMenu*, gint* x, gint* y, gboolean* pushIn, gpointer data) {
    const auto* origin = static_cast<const POINT*>(data);
    *x = origin->x;
    *y = origin->y;
    *pushIn = TRUE;
}

} // namespace

namespace platwin {

bool MenuToolkitReady() {
    return InitCommonControlsEx() != FALSE;
}

bool PointerOverNative(HWND window) {
    auto* sdl = static_cast<SDL_Window*>(Plat_NativeWindowObject(window));
    return !sdl || SDL_GetMouseFocus() == sdl;
}

UINT RunToolkitMenu(HWND window, HMENU bar, bool fromKeyboard, const POINT* at, bool centred) {
    Session session;
    session.window = window;
    session.top = gtk_menu_new();
    g_object_ref_sink(session.top);
    gtk_widget_set_name(session.top, "plat-menu-bar");
    Populate(&session, session.top, bar);
    g_signal_connect(session.top, "deactivate", G_CALLBACK(OnDeactivate), &session);
    gtk_widget_show_all(session.top);

    GtkMenu* menu = GTK_MENU(session.top);
    POINT origin{0, 0};
    if (GdkWindow* anchor = Anchor(window)) {
        const GdkRectangle corner{at ? static_cast<int>(at->x) : 0, at ? static_cast<int>(at->y) : 0, 1, 1};
        // The trigger is the game window's own input, which GTK never saw:
        // a stand-in event names the pointer that the menu takes.
        GdkEvent* trigger = gdk_event_new(GDK_BUTTON_RELEASE);
        trigger->button.window = GDK_WINDOW(g_object_ref(anchor));
        trigger->button.time = GDK_CURRENT_TIME;
        gdk_event_set_device(
            trigger, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(anchor))));
        gtk_menu_popup_at_rect(menu, anchor, &corner, GDK_GRAVITY_NORTH_WEST,
                               centred ? GDK_GRAVITY_NORTH : GDK_GRAVITY_NORTH_WEST, trigger);
        gdk_event_free(trigger);
        g_object_unref(anchor);
    } else {
        // No native window to anchor to: place it by the window's screen position.
        if (at) origin = *at;
        ClientToScreen(window, &origin);
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gtk_menu_popup(menu, nullptr, nullptr, PlaceAtClientOrigin, &origin, 0, gtk_get_current_event_time());
        G_GNUC_END_IGNORE_DEPRECATIONS
    }
    // A menu that could not take the pointer and keyboard does not show.
    if (!gtk_widget_get_visible(session.top)) session.done = true;
    if (fromKeyboard && !session.done) gtk_menu_shell_select_first(GTK_MENU_SHELL(session.top), TRUE);

    Session* outer = g_shown;
    g_shown = &session;
    Plat_RunModal([&session, window] { return session.done || !IsWindow(window); });
    g_shown = outer;
    if (!session.done) {
        session.done = true;
        gtk_menu_shell_deactivate(GTK_MENU_SHELL(session.top));
    }
    g_signal_handlers_disconnect_by_data(session.top, &session);
    gtk_widget_destroy(session.top);
    g_object_unref(session.top);
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
    return session.command;
}

} // namespace platwin

std::vector<Plat_ShownMenuItem> Plat_ShownMenuItems(int popup) {
    std::vector<Plat_ShownMenuItem> out;
    GtkWidget* shell = ShownShell(popup);
    if (!shell) return out;
    for (GtkWidget* item : Children(shell)) {
        Plat_ShownMenuItem shown;
        shown.sensitive = gtk_widget_get_sensitive(item);
        shown.checked =
            GTK_IS_CHECK_MENU_ITEM(item) && gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item));
        if (GTK_IS_SEPARATOR_MENU_ITEM(item)) shown.label.assign(1, '-'); // GCC 12 warns falsely on = "-"
        GtkWidget* child = GTK_IS_BIN(item) ? gtk_bin_get_child(GTK_BIN(item)) : nullptr;
        std::vector<GtkWidget*> labels;
        if (child && GTK_IS_LABEL(child))
            labels.push_back(child);
        else if (child && GTK_IS_CONTAINER(child))
            labels = Children(child);
        // The item's text, then its accelerator's.
        for (size_t i = 0; i < labels.size() && i < 2; ++i) {
            if (!GTK_IS_LABEL(labels[i])) continue;
            const std::string text = gtk_label_get_label(GTK_LABEL(labels[i]));
            if (i == 0)
                shown.label = text;
            else
                shown.accel = text;
        }
        out.push_back(std::move(shown));
    }
    return out;
}

bool Plat_ChooseShownMenuItem(int popup, int position) {
    GtkWidget* shell = ShownShell(popup);
    if (!shell || position < 0) return false;
    const std::vector<GtkWidget*> items = Children(shell);
    if (static_cast<size_t>(position) >= items.size()) return false;
    GtkWidget* item = items[position];
    if (!gtk_widget_get_sensitive(item) || GTK_IS_SEPARATOR_MENU_ITEM(item) ||
        gtk_menu_item_get_submenu(GTK_MENU_ITEM(item)))
        return false;
    gtk_menu_shell_activate_item(GTK_MENU_SHELL(shell), item, TRUE);
    return true;
}

bool Plat_CancelShownMenu() {
    if (!g_shown || g_shown->done) return false;
    gtk_menu_shell_cancel(GTK_MENU_SHELL(g_shown->top));
    return true;
}

bool Plat_ShownMenuOrigin(int* x, int* y) {
    if (!g_shown || g_shown->done) return false;
    GdkWindow* w = gtk_widget_get_window(gtk_widget_get_toplevel(g_shown->top));
    if (!w) return false;
    gdk_window_get_origin(w, x, y);
    return true;
}
