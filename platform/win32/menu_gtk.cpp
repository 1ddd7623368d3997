// Menus shown through GTK. A window's menu bar is a GTK menu bar in a window
// of its own placed inside the SDL window's native window, across its top,
// above the client area. Where a window has no room for one (full screen) the
// bar is a pop-up menu of its items at the top-left corner of the client area,
// each with its pop-up as a submenu.
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Ours first: the X11 headers define macros such as None.
#include "platform/win32/backend.h"
#include "platform/win32/menu.h"
#include "platform/win32/menu_detail.h"
#include "platform/win32/modal.h"
#include "platform/win32/msgbox.h"
#include "platform/win32/window.h"
#include "platform/win32/winstate.h"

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

// An open menu holds the keyboard, so a window manager never sees Alt+F4
// pressed there: the menu closes and the window is asked to close, as
// without a menu.
void CloseForClosing(Session* session) {
    session->done = true;
    gtk_menu_shell_deactivate(GTK_MENU_SHELL(session->top));
    PostMessageA(session->window, WM_SYSCOMMAND, SC_CLOSE, 0);
}

gboolean OnMenuKey(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* session = static_cast<Session*>(data);
    if (event->keyval != GDK_KEY_F4 || !(event->state & GDK_MOD1_MASK) || session->done) return FALSE;
    CloseForClosing(session);
    return TRUE;
}

// The window sets checks, greys and texts in WM_INITMENUPOPUP; the submenu
// is then rebuilt from the model before it shows (the pop-ups of a bar show
// as their item is selected, so theirs is rebuilt as it shows).
void OnPopupSelect(GtkMenuItem* item, gpointer data) {
    auto* ref = static_cast<PopupRef*>(data);
    GtkWidget* submenu = gtk_menu_item_get_submenu(item);
    const bool onBar = GTK_IS_MENU_BAR(gtk_widget_get_parent(GTK_WIDGET(item)));
    if (!submenu || (gtk_widget_get_mapped(submenu) && !onBar) || ref->session->done) return;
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
            g_signal_connect(submenu, "key-press-event", G_CALLBACK(OnMenuKey), session);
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

// ---- The bar on the window -------------------------------------------------

// Paints the top rows of the game's native window black. That window has no
// background of its own (the device paints all of it), so a strip a bar
// leaves would keep the bar's picture until the game's next frame, seconds
// away when a switch of screen mode took the bar. Black is what the device
// clears to.
void ClearStrip(GdkWindow* host, int width, int height) {
#ifdef GDK_WINDOWING_X11
    if (!host || !GDK_IS_X11_WINDOW(host) || width <= 0 || height <= 0) return;
    GdkDisplay* display = gdk_window_get_display(host);
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    const Window id = GDK_WINDOW_XID(host);
    // The native window may be going too.
    gdk_x11_display_error_trap_push(display);
    XSetWindowBackground(x, id, 0); // black in the true-colour visual of an OpenGL window
    XClearArea(x, id, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), False);
    XSetWindowBackgroundPixmap(x, id, None);
    gdk_x11_display_error_trap_pop_ignored(display);
#else
    (void)host, (void)width, (void)height;
#endif
}

struct BarView {
    HWND window = nullptr;
    GtkWidget* top = nullptr;  // a pop-up window inside the native window
    GtkWidget* bar = nullptr;  // the GTK menu bar
    GdkWindow* host = nullptr; // the native window, as GDK knows it
    HMENU shown = nullptr;     // the menu the items were built from
    Session session;           // what the items' handlers report to
    int pressed = -1;          // the item a click on the bar took, until the menu loop opens it
    bool looping = false;
    bool replaying = false;
    int width = 0;
    ~BarView() {
        if (top) gtk_widget_destroy(top);
        ClearStrip(host, width, platwin::MenuBarHeight());
        if (host) g_object_unref(host);
        // With the last bar gone nothing pumps the toolkit: unsent, the
        // bar's destruction would leave it over the picture (full screen).
        if (GdkDisplay* display = gdk_display_get_default()) gdk_display_flush(display);
    }
};

std::map<HWND, std::unique_ptr<BarView>>& Bars() {
    static std::map<HWND, std::unique_ptr<BarView>> bars;
    return bars;
}

BarView* FindBar(HWND window) {
    const auto it = Bars().find(window);
    return it == Bars().end() ? nullptr : it->second.get();
}

// A click on the bar opens its menu through the window's menu loop, which
// replays the click; the bar takes no other button of its own.
gboolean OnBarButton(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* view = static_cast<BarView*>(data);
    if (view->looping || view->replaying) return FALSE;
    if (event->type == GDK_BUTTON_PRESS && event->button == 1) {
        GtkWidget* item = gtk_get_event_widget(reinterpret_cast<GdkEvent*>(event));
        while (item && !GTK_IS_MENU_ITEM(item))
            item = gtk_widget_get_parent(item);
        const std::vector<GtkWidget*> items = Children(view->bar);
        const auto found = std::find(items.begin(), items.end(), item);
        if (found == items.end()) return TRUE;
        view->pressed = static_cast<int>(found - items.begin());
        const LPARAM at = MAKELPARAM(static_cast<WORD>(static_cast<SHORT>(event->x_root)),
                                     static_cast<WORD>(static_cast<SHORT>(event->y_root)));
        PostMessageA(view->window, WM_SYSCOMMAND, SC_MOUSEMENU, at);
    }
    return TRUE;
}

// Keys typed while the pointer rests on the bar are the game window's: the
// bar's native windows leave them to their parent.
void LeaveKeysToTheParent(GdkWindow* window) {
    if (!window) return;
    gdk_window_set_events(window, static_cast<GdkEventMask>(gdk_window_get_events(window) &
                                                            ~(GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK)));
    GList* children = gdk_window_get_children(window);
    for (GList* l = children; l; l = l->next)
        LeaveKeysToTheParent(GDK_WINDOW(l->data));
    g_list_free(children);
}

void RebuildBar(BarView* view, HMENU menu) {
    for (GtkWidget* item : Children(view->bar))
        gtk_widget_destroy(item);
    view->shown = menu;
    if (menu) Populate(&view->session, view->bar, menu);
    gtk_widget_show_all(view->bar);
    LeaveKeysToTheParent(gtk_widget_get_window(view->top));
}

// The event window of a widget that has one of its own (menu items do).
GdkWindow* EventWindowOf(GtkWidget* widget) {
    GdkWindow* parent = gtk_widget_get_window(widget);
    if (!parent) return nullptr;
    GdkWindow* found = nullptr;
    GList* children = gdk_window_get_children(parent);
    for (GList* l = children; l && !found; l = l->next) {
        gpointer owner = nullptr;
        gdk_window_get_user_data(GDK_WINDOW(l->data), &owner);
        if (owner == widget) found = GDK_WINDOW(l->data);
    }
    g_list_free(children);
    return found;
}

// A left-button press in the middle of an item of the bar, as a click makes.
GdkEvent* PressOn(GtkWidget* item) {
    GdkWindow* target = EventWindowOf(item);
    if (!target) return nullptr;
    GdkEvent* e = gdk_event_new(GDK_BUTTON_PRESS);
    e->button.window = GDK_WINDOW(g_object_ref(target));
    e->button.send_event = TRUE;
    e->button.time = GDK_CURRENT_TIME;
    e->button.button = 1;
    e->button.x = gdk_window_get_width(target) / 2.0;
    e->button.y = gdk_window_get_height(target) / 2.0;
    int ox = 0, oy = 0;
    gdk_window_get_origin(target, &ox, &oy);
    e->button.x_root = ox + e->button.x;
    e->button.y_root = oy + e->button.y;
    gdk_event_set_device(e,
                         gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(target))));
    return e;
}

} // namespace

namespace platwin {

int MenuBarHeight() {
    // Decided once, so that every window of the run agrees: the toolkit's own
    // bar where it runs, else the height of a classic one.
    static const int height = [] {
        if (!gdk_display_get_default()) return 20;
        GtkWidget* bar = gtk_menu_bar_new();
        g_object_ref_sink(bar);
        gtk_menu_shell_append(GTK_MENU_SHELL(bar),
                              gtk_menu_item_new_with_mnemonic("\xE6\x96\x87\xE4\xBB\xB6(_F)"));
        gtk_widget_show_all(bar);
        int natural = 0;
        gtk_widget_get_preferred_height(bar, nullptr, &natural);
        gtk_widget_destroy(bar);
        g_object_unref(bar);
        return std::max(natural, 16);
    }();
    return height;
}

bool HasMenuBarView(HWND window) {
    return FindBar(window) != nullptr;
}

bool AnyMenuBarView() {
    return !Bars().empty();
}

void ForgetMenuBars() {
    Bars().clear();
}

void PumpMenuBars() {
    if (Bars().empty()) return;
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
}

void SyncMenuBar(HWND window) {
    WindowRec* rec = FindRec(window);
    const int height = rec && !rec->destroying && rec->visible ? MenuBarHeightOf(*rec) : 0;
    BarView* view = FindBar(window);
    if (height == 0 || !rec->menu) {
        if (view && !view->looping) Bars().erase(window);
        return;
    }
    if (!view) {
        if (!gdk_display_get_default()) return; // no toolkit: the layout alone
        GdkWindow* host = Anchor(window);
        if (!host) return;
        auto made = std::make_unique<BarView>();
        view = made.get();
        view->window = window;
        view->host = host;
        view->session.window = window;
        view->top = gtk_window_new(GTK_WINDOW_POPUP);
        view->bar = gtk_menu_bar_new();
        view->session.top = view->bar;
        view->session.done = true;
        gtk_container_add(GTK_CONTAINER(view->top), view->bar);
        g_signal_connect(view->bar, "button-press-event", G_CALLBACK(OnBarButton), view);
        g_signal_connect(view->bar, "button-release-event", G_CALLBACK(OnBarButton), view);
        g_signal_connect(view->bar, "key-press-event", G_CALLBACK(OnMenuKey), &view->session);
        gtk_widget_realize(view->top);
        gdk_window_reparent(gtk_widget_get_window(view->top), host, 0, 0);
        Bars()[window] = std::move(made);
    }
    const int width = std::max(1, static_cast<int>(rec->rect.right - rec->rect.left));
    if (width != view->width) {
        view->width = width;
        gtk_widget_set_size_request(view->top, width, height);
        gtk_window_resize(GTK_WINDOW(view->top), width, height);
    }
    if (!view->looping) RebuildBar(view, rec->menu);
    gtk_window_move(GTK_WINDOW(view->top), 0, 0);
    gtk_widget_show(view->top);
    LeaveKeysToTheParent(gtk_widget_get_window(view->top));
}

UINT RunToolkitBar(HWND window, bool fromKeyboard) {
    BarView* view = FindBar(window);
    if (!view) return 0;
    RebuildBar(view, GetMenu(window));
    view->session.command = 0;
    view->session.done = false;
    view->looping = true;
    const gulong closed = g_signal_connect(view->bar, "deactivate", G_CALLBACK(OnDeactivate), &view->session);
    // A click on the item the bar took, or on its first item (the keyboard,
    // or a bar opened by the program): the toolkit opens the pop-up as for a
    // click it saw itself.
    const std::vector<GtkWidget*> items = Children(view->bar);
    const int pressed = fromKeyboard || view->pressed < 0 ? 0 : view->pressed;
    view->pressed = -1;
    GdkEvent* trigger =
        pressed >= 0 && static_cast<size_t>(pressed) < items.size() ? PressOn(items[pressed]) : nullptr;
    if (trigger) {
        view->replaying = true;
        gdk_event_put(trigger);
        gdk_event_free(trigger);
        while (gtk_events_pending())
            gtk_main_iteration_do(FALSE);
        view->replaying = false;
    }
    if (!gtk_menu_shell_get_selected_item(GTK_MENU_SHELL(view->bar))) view->session.done = true;

    Session* outer = g_shown;
    g_shown = &view->session;
    Plat_RunModal(
        [window, view] { return FindBar(window) != view || view->session.done || !IsWindow(window); });
    g_shown = outer;
    if (FindBar(window) != view) return 0;
    if (!view->session.done) {
        view->session.done = true;
        gtk_menu_shell_deactivate(GTK_MENU_SHELL(view->bar));
    }
    g_signal_handler_disconnect(view->bar, closed);
    view->looping = false;
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
    // The window may have dropped its bar meanwhile.
    const UINT command = view->session.command;
    SyncMenuBar(window);
    return command;
}

bool CloseThroughOpenMenu() {
    if (!g_shown || g_shown->done) return false;
    CloseForClosing(g_shown);
    return true;
}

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
    g_signal_connect(session.top, "key-press-event", G_CALLBACK(OnMenuKey), &session);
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
    // From the keyboard the first item is selected as Down would: the key
    // goes through the toolkit, whose pop-ups then have the event that opened
    // them.
    if (fromKeyboard && !session.done) {
        GdkWindow* shown = gtk_widget_get_window(gtk_widget_get_toplevel(session.top));
        if (shown) {
            GdkEvent* key = gdk_event_new(GDK_KEY_PRESS);
            key->key.window = GDK_WINDOW(g_object_ref(shown));
            key->key.send_event = TRUE;
            key->key.time = GDK_CURRENT_TIME;
            key->key.keyval = GDK_KEY_Down;
            gdk_event_set_device(
                key, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_window_get_display(shown))));
            gdk_event_put(key);
            gdk_event_free(key);
        }
    }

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
