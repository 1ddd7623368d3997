#include "platform/win32/modal.h"

#include <algorithm>
#include <deque>
#include <utility>
#include <vector>

// Ours first: the X11 headers define macros such as None.
#include "platform/win32/keys.h"
#include "platform/win32/message.h"
#include "platform/win32/placement.h"
#include "platform/win32/toolkit_gtk.h"
#include "platform/win32/window.h"
#include "platform/win32/winstate.h"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace {

int g_depth = 0;
// The modal dialogs and boxes on the screen, the newest last.
std::vector<GtkWidget*> g_shown;
std::function<void()> g_keysReadWatcher;

// The toolkit is pumped only once something started it; a box without a
// display never does.
bool ToolkitRunning() {
    return gdk_display_get_default() != nullptr;
}

// Keys typed for the disabled owner of a modal dialog, oldest first, until
// the dialog takes them (a held key's repeats are bounded, as a queue is).
std::deque<platwin::TypedKey> g_typed;
constexpr size_t kMaxTyped = 256;

// The toolkit's key for a virtual key; 0 for one a dialog has no use for.
guint KeyvalOf(int vk) {
    if (vk >= 'A' && vk <= 'Z') return GDK_KEY_a + (vk - 'A');
    if (vk >= '0' && vk <= '9') return GDK_KEY_0 + (vk - '0');
    if (vk >= VK_F1 && vk <= VK_F24) return GDK_KEY_F1 + (vk - VK_F1);
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return GDK_KEY_KP_0 + (vk - VK_NUMPAD0);
    switch (vk) {
    case VK_RETURN:
        return GDK_KEY_Return;
    case VK_ESCAPE:
        return GDK_KEY_Escape;
    case VK_TAB:
        return GDK_KEY_Tab;
    case VK_SPACE:
        return GDK_KEY_space;
    case VK_BACK:
        return GDK_KEY_BackSpace;
    case VK_DELETE:
        return GDK_KEY_Delete;
    case VK_INSERT:
        return GDK_KEY_Insert;
    case VK_HOME:
        return GDK_KEY_Home;
    case VK_END:
        return GDK_KEY_End;
    case VK_PRIOR:
        return GDK_KEY_Page_Up;
    case VK_NEXT:
        return GDK_KEY_Page_Down;
    case VK_LEFT:
        return GDK_KEY_Left;
    case VK_RIGHT:
        return GDK_KEY_Right;
    case VK_UP:
        return GDK_KEY_Up;
    case VK_DOWN:
        return GDK_KEY_Down;
    case VK_SHIFT:
        return GDK_KEY_Shift_L;
    case VK_CONTROL:
        return GDK_KEY_Control_L;
    case VK_MENU:
        return GDK_KEY_Alt_L;
    case VK_OEM_MINUS:
        return GDK_KEY_minus;
    case VK_OEM_PLUS:
        return GDK_KEY_equal;
    case VK_OEM_COMMA:
        return GDK_KEY_comma;
    case VK_OEM_PERIOD:
        return GDK_KEY_period;
    default:
        return 0;
    }
}

// A key event for the toolkit window as the keyboard gives one: its key
// code, and the key as the shift keys held make it (Shift+Tab is
// ISO_Left_Tab), so that key bindings and access keys match it.
GdkEvent* MakeKeyEvent(GtkWidget* window, guint keyval, bool press, GdkModifierType state) {
    GdkWindow* gdkWindow = gtk_widget_get_window(window);
    if (!gdkWindow) return nullptr;
    GdkDisplay* display = gdk_window_get_display(gdkWindow);
    GdkKeymap* keymap = gdk_keymap_get_for_display(display);
    GdkEvent* event = gdk_event_new(press ? GDK_KEY_PRESS : GDK_KEY_RELEASE);
    event->key.window = GDK_WINDOW(g_object_ref(gdkWindow));
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.state = state;
    event->key.keyval = keyval;
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    if (gdk_keymap_get_entries_for_keyval(keymap, keyval, &keys, &count) && count > 0) {
        event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
        event->key.group = static_cast<guint8>(keys[0].group);
        guint shifted = 0;
        if (gdk_keymap_translate_keyboard_state(keymap, keys[0].keycode, state, keys[0].group, &shifted,
                                                nullptr, nullptr, nullptr))
            event->key.keyval = shifted;
        g_free(keys);
    }
    if (GdkDevice* keyboard = gdk_seat_get_keyboard(gdk_display_get_default_seat(display)))
        gdk_event_set_device(event, keyboard);
    return event;
}

void SendKeyEvent(GtkWidget* window, guint keyval, bool press, GdkModifierType state) {
    if (GdkEvent* event = MakeKeyEvent(window, keyval, press, state)) {
        gtk_main_do_event(event);
        gdk_event_free(event);
    }
}

// The virtual key of a key the toolkit reports; 0 for one no dialog uses.
int VkOf(guint keyval) {
    keyval = gdk_keyval_to_lower(keyval);
    switch (keyval) {
    case GDK_KEY_ISO_Left_Tab:
        return VK_TAB;
    case GDK_KEY_KP_Enter:
        return VK_RETURN;
    case GDK_KEY_Shift_R:
        return VK_SHIFT;
    case GDK_KEY_Control_R:
        return VK_CONTROL;
    case GDK_KEY_Alt_R:
    case GDK_KEY_Meta_L:
    case GDK_KEY_Meta_R:
        return VK_MENU;
    default:
        break;
    }
    for (int vk = 1; vk < 256; ++vk)
        if (KeyvalOf(vk) == keyval) return vk;
    return 0;
}

// A key the toolkit gave a dialog, as its owner would have had it.
bool TypedKeyOf(const GdkEventKey& event, HWND window, platwin::TypedKey* key) {
    const int vk = VkOf(event.keyval);
    if (!vk) return false;
    const bool shift = event.state & GDK_SHIFT_MASK, ctrl = event.state & GDK_CONTROL_MASK,
               alt = event.state & GDK_MOD1_MASK;
    bool extended = false;
    const int scan = platwin::ScanFromVk(vk, &extended);
    *key = platwin::MakeTypedKey(window, vk, scan, extended, event.type == GDK_KEY_PRESS, false, alt, ctrl,
                                 (shift ? platwin::TYPED_SHIFT : 0u) | (ctrl ? platwin::TYPED_CONTROL : 0u) |
                                     (alt ? platwin::TYPED_ALT : 0u));
    return true;
}

HWND OwnerOf(GtkWidget* dialog) {
    return static_cast<HWND>(g_object_get_data(G_OBJECT(dialog), "quorin-owner"));
}

// The dialog's keyboard and its owner's are two connections to the display:
// a key the dialog gets once it has the focus can be read before one the
// owner got before, still kept for the dialog. The owner's come first, and
// this one waits behind them.
gboolean OnDialogKey(GtkWidget* dialog, GdkEventKey* event, gpointer) {
    const HWND owner = OwnerOf(dialog);
    if (event->send_event || !owner) return FALSE;
    platwin::PumpInputSoFar(owner);
    platwin::TypedKey key{};
    if (g_typed.empty() || !TypedKeyOf(*event, owner, &key)) return FALSE;
    platwin::HandKeyToDialog(key);
    return TRUE;
}

// Keys the display sent a closing dialog that it has not taken came after
// the one that closed it: on Windows they would reach the window with the
// focus next, the owner, so they go there rather than with the dialog.
void HandLeftKeysToOwner(GtkWidget* dialog) {
    GdkWindow* own = gtk_widget_get_window(dialog);
    const HWND owner = OwnerOf(dialog);
    if (!own || !owner) return;
    // With the keyboard's return to the owner done at the display first,
    // every key the dialog will be sent is read here.
    platwin::SyncWithDisplay(owner);
    gdk_display_sync(gdk_window_get_display(own));
    std::vector<GdkEvent*> others;
    while (GdkEvent* event = gdk_event_get()) {
        platwin::TypedKey key{};
        const bool ours = (event->type == GDK_KEY_PRESS || event->type == GDK_KEY_RELEASE) &&
                          !event->key.send_event && event->key.window &&
                          gdk_window_get_toplevel(event->key.window) == own;
        if (ours && TypedKeyOf(event->key, owner, &key)) {
            platwin::GiveKeyToOwner(owner, key);
            gdk_event_free(event);
        } else {
            others.push_back(event);
        }
    }
    for (GdkEvent* event : others) {
        gdk_event_put(event);
        gdk_event_free(event);
    }
    if (g_keysReadWatcher) g_keysReadWatcher();
}

} // namespace

void platwin::HandKeyToDialog(const TypedKey& key) {
    if (g_typed.size() < kMaxTyped) g_typed.push_back(key);
}

std::vector<platwin::TypedKey> platwin::TakeTypedKeys(HWND top) {
    std::vector<TypedKey> taken;
    for (auto it = g_typed.begin(); it != g_typed.end();) {
        if (TopLevelOf(it->window) == top) {
            taken.push_back(*it);
            it = g_typed.erase(it);
        } else {
            ++it;
        }
    }
    return taken;
}

void platwin::ResetTypedKeys() {
    g_typed.clear();
}

bool Plat_RunModal(const std::function<bool()>& ended) {
    ++g_depth;
    bool quit = false;
    int quitCode = 0;
    while (!ended()) {
        // Typed before the toolkit's own, these keys come first; one at a
        // time, as the keys after the one that closes the dialog are not its.
        while (!ended() && platwin::GiveTypedKeyToDialog()) {
        }
        if (ended()) break;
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

void Plat_SetModalKeysReadWatcher(std::function<void()> watcher) {
    g_keysReadWatcher = std::move(watcher);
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

namespace {

// The window's size once shown: its natural size when built but not yet
// mapped, the size it has otherwise.
SIZE ShownSize(GtkWindow* window) {
    GtkRequisition natural{};
    gtk_widget_get_preferred_size(GTK_WIDGET(window), nullptr, &natural);
    int width = 0, height = 0;
    gtk_window_get_size(window, &width, &height);
    return SIZE{std::max(width, natural.width), std::max(height, natural.height)};
}

// What a window manager's frame adds around the window (0 without one, or
// before the window is on the screen).
RECT FrameMargins(GtkWindow* window) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    if (!gdk || !gtk_widget_get_mapped(GTK_WIDGET(window))) return RECT{0, 0, 0, 0};
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gdk, &frame);
    int x = 0, y = 0;
    gdk_window_get_origin(gdk, &x, &y);
    const int width = gdk_window_get_width(gdk);
    const int height = gdk_window_get_height(gdk);
    return RECT{std::max(0, x - frame.x), std::max(0, y - frame.y),
                std::max(0, frame.x + frame.width - x - width), std::max(0, frame.y + frame.height - y - height)};
}

RECT WorkArea(GdkMonitor* monitor) {
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    return RECT{area.x, area.y, area.x + area.width, area.y + area.height};
}

// The game's window for a dialog: its owner's top-level window when shown,
// else the first shown top-level window of the program.
HWND GameWindow(HWND owner) {
    if (owner) {
        owner = platwin::TopLevelOf(owner);
        if (owner && IsWindowVisible(owner)) return owner;
    }
    for (HWND w : platwin::TopLevelWindows())
        if (IsWindowVisible(w)) return w;
    return nullptr;
}

// The monitor that holds the game's window; the primary one before there is
// any (the game window opens there).
GdkMonitor* GameMonitor(GdkDisplay* display, HWND owner) {
    RECT r{};
    if (HWND game = GameWindow(owner); game && GetWindowRect(game, &r))
        if (GdkMonitor* m = gdk_display_get_monitor_at_point(display, (r.left + r.right) / 2,
                                                             (r.top + r.bottom) / 2))
            return m;
    if (GdkMonitor* primary = gdk_display_get_primary_monitor(display)) return primary;
    return gdk_display_get_monitor(display, 0);
}

// Keeps a dialog whole on its monitor when it grows.
void OnSizeAllocate(GtkWidget* widget, GdkRectangle*, gpointer) {
    platwin::KeepDialogWhole(GTK_WINDOW(widget));
}

// Where a dialog was centred, kept with it until a window manager's frame is
// known: the frame counts, so the dialog is centred once more with it.
struct PlacedCentre {
    POINT centre;
    RECT area;
};

gboolean OnConfigure(GtkWidget* widget, GdkEvent*, gpointer) {
    auto* placed = static_cast<PlacedCentre*>(g_object_get_data(G_OBJECT(widget), "quorin-centre"));
    if (!placed) return FALSE;
    GtkWindow* window = GTK_WINDOW(widget);
    const RECT margins = FrameMargins(window);
    if (margins.left + margins.top + margins.right + margins.bottom == 0) return FALSE;
    const SIZE size = ShownSize(window);
    const SIZE outer{size.cx + margins.left + margins.right, size.cy + margins.top + margins.bottom};
    const POINT at = Plat_PlaceWhole(placed->centre, outer, placed->area);
    g_object_set_data(G_OBJECT(widget), "quorin-centre", nullptr); // once: the user may move it after
    gtk_window_move(window, at.x, at.y);
    return FALSE;
}

// Without a window manager nothing gives a new window the keyboard, nor
// gives it back when a window goes: the program does.
bool WindowManagerRuns(GtkWidget* widget) {
#ifdef GDK_WINDOWING_X11
    GdkScreen* screen = gtk_widget_get_screen(widget);
    if (GDK_IS_X11_SCREEN(screen))
        return gdk_x11_screen_supports_net_wm_hint(screen,
                                                   gdk_atom_intern_static_string("_NET_ACTIVE_WINDOW"));
#endif
    return true;
}

// Asks for the keyboard for a shown toolkit window: a window manager is
// asked to activate it, and without one it takes the focus itself. The
// request carries no time of a user's event, which could be older than the
// last change of focus and so be refused.
void FocusToolkitWindow(GtkWidget* window) {
    GdkWindow* gdk = gtk_widget_get_window(window);
    if (gdk && gtk_widget_get_visible(window)) gdk_window_focus(gdk, GDK_CURRENT_TIME);
}

constexpr const char* kHadTheKeyboard = "quorin-had-the-keyboard";

gboolean NoteFocusIn(GtkWidget* dialog, GdkEvent*, gpointer) {
    g_object_set_data(G_OBJECT(dialog), kHadTheKeyboard, GINT_TO_POINTER(1));
    return FALSE;
}

void ForgetShown(GtkWidget* dialog, gpointer) {
    g_shown.erase(std::remove(g_shown.begin(), g_shown.end(), dialog), g_shown.end());
}

} // namespace

platwin::ModalScope::ModalScope(HWND owner, GtkWindow* parent) : m_owner(owner), m_parent(parent) {
    if (m_parent) g_object_ref(m_parent);
    if (const HWND top = owner ? TopLevelOf(owner) : nullptr; top && IsWindowEnabled(top)) {
        EnableWindow(top, FALSE);
        m_disabled = top;
    }
}

platwin::ModalScope::~ModalScope() {
    if (m_disabled) EnableWindow(m_disabled, TRUE);
    GiveBack();
    if (m_parent) g_object_unref(m_parent);
}

bool platwin::ModalScope::OverADialog() const {
    return m_parent && gtk_widget_get_visible(GTK_WIDGET(m_parent));
}

void platwin::ModalScope::GiveBack() {
    if (std::exchange(m_givenBack, true)) return;
    // Where the pointer went over the dialog, the game's windows did not see:
    // a position kept from before would pull the pointer back to it.
    ForgetCursorPos();
    if (!m_giveBack) return;
    if (OverADialog())
        FocusToolkitWindow(GTK_WIDGET(m_parent));
    else if (const HWND game = GameWindow(m_owner))
        ClaimForeground(game);
}

void platwin::ModalScope::Show(GtkWidget* dialog) {
    if (const HWND top = m_owner ? TopLevelOf(m_owner) : nullptr) {
        g_object_set_data(G_OBJECT(dialog), "quorin-owner", top);
        g_signal_connect(dialog, "key-press-event", G_CALLBACK(OnDialogKey), nullptr);
        g_signal_connect(dialog, "key-release-event", G_CALLBACK(OnDialogKey), nullptr);
    }
    g_signal_connect(dialog, "focus-in-event", G_CALLBACK(NoteFocusIn), nullptr);
    gtk_widget_show(dialog);
    FocusToolkitWindow(dialog);
    g_shown.push_back(dialog);
    // Destroyed before its closing (by the toolkit, say), it leaves the list.
    g_signal_connect(dialog, "destroy", G_CALLBACK(ForgetShown), nullptr);
}

bool platwin::GiveTypedKeyToDialog() {
    if (g_typed.empty() || g_shown.empty()) return false;
    const TypedKey key = g_typed.front();
    g_typed.pop_front();
    if (const guint keyval = KeyvalOf(static_cast<int>(key.wParam))) {
        unsigned state = 0;
        if (key.shifts & TYPED_SHIFT) state |= GDK_SHIFT_MASK;
        if (key.shifts & TYPED_CONTROL) state |= GDK_CONTROL_MASK;
        if (key.shifts & TYPED_ALT) state |= GDK_MOD1_MASK;
        SendKeyEvent(g_shown.back(), keyval, key.message == WM_KEYDOWN || key.message == WM_SYSKEYDOWN,
                     static_cast<GdkModifierType>(state));
    }
    return true;
}

bool platwin::FocusModalDialog() {
    if (g_shown.empty()) return false;
    FocusToolkitWindow(g_shown.back());
    return true;
}

void platwin::ModalScope::Closing(GtkWidget* dialog) {
    ForgetShown(dialog, nullptr);
    // As Windows ends a dialog: the owner takes input again, and the
    // keyboard where the dialog had it, before the dialog goes. The display
    // drops a key sent to a destroyed window, or to none while the keyboard
    // is on its way back: a key typed as the dialog goes reaches the dialog,
    // which hands it on below, or the owner.
    if (m_disabled) EnableWindow(std::exchange(m_disabled, nullptr), TRUE);
    // One closed by keys typed ahead, before the window manager gave it the
    // keyboard, gives it back too: the game had it last; and so does one
    // whose keyboard went to no program's window (the manager's own).
    m_giveBack = gtk_window_is_active(GTK_WINDOW(dialog)) || !WindowManagerRuns(dialog) ||
                 !g_object_get_data(G_OBJECT(dialog), kHadTheKeyboard) ||
                 (m_owner && FocusNowOf(m_owner) == Plat_FocusNow::Nobody);
    // A full-screen game that stepped aside comes back only once the dialog
    // is off the screen: a window manager hands the activation of a window
    // to the modal dialog over it. (Minimised, it could not take keys
    // before it is back anyway.)
    if (m_giveBack && !OverADialog() && IsIconic(GameWindow(m_owner))) {
        gtk_widget_hide(dialog);
        gdk_display_sync(gtk_widget_get_display(dialog));
    }
    GiveBack();
    if (ToolkitRunning()) HandLeftKeysToOwner(dialog);
}

void platwin::SendToolkitKey(GtkWidget* window, guint keyval) {
    for (const bool press : {true, false})
        SendKeyEvent(window, keyval, press, static_cast<GdkModifierType>(0));
}

bool platwin::TypeToolkitKey(GtkWidget* window, int vk, bool readNow) {
    const guint keyval = KeyvalOf(vk);
    if (!keyval) return false;
    for (const bool press : {true, false})
        if (GdkEvent* event = MakeKeyEvent(window, keyval, press, static_cast<GdkModifierType>(0))) {
            event->key.send_event = FALSE;
            if (readNow)
                gtk_main_do_event(event);
            else
                gdk_event_put(event);
            gdk_event_free(event);
        }
    return true;
}

void platwin::PlaceDialog(GtkWindow* window, GtkWindow* parent, HWND owner) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    gtk_window_set_position(window, GTK_WIN_POS_NONE);
    const SIZE size = ShownSize(window);
    const RECT margins = FrameMargins(window);
    const SIZE outer{size.cx + margins.left + margins.right, size.cy + margins.top + margins.bottom};
    GdkMonitor* monitor = nullptr;
    POINT centre{};
    bool overParent = false;
    if (parent && gtk_widget_get_visible(GTK_WIDGET(parent))) {
        // A dialog opened from a dialog goes over it.
        int x = 0, y = 0, width = 0, height = 0;
        gtk_window_get_position(parent, &x, &y);
        gtk_window_get_size(parent, &width, &height);
        centre = POINT{x + width / 2, y + height / 2};
        monitor = gdk_display_get_monitor_at_point(display, centre.x, centre.y);
        overParent = monitor != nullptr;
    }
    if (!monitor) monitor = GameMonitor(display, owner);
    if (!monitor) return;
    const RECT area = WorkArea(monitor);
    if (!overParent) centre = POINT{(area.left + area.right) / 2, (area.top + area.bottom) / 2};
    const POINT at = Plat_PlaceWhole(centre, outer, area);
    gtk_window_move(window, at.x, at.y);
    if (margins.left + margins.top + margins.right + margins.bottom == 0)
        g_object_set_data_full(G_OBJECT(window), "quorin-centre", new PlacedCentre{centre, area},
                               [](gpointer p) { delete static_cast<PlacedCentre*>(p); });
    if (!g_signal_handler_find(window, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                               reinterpret_cast<gpointer>(OnSizeAllocate), nullptr)) {
        g_signal_connect(window, "size-allocate", G_CALLBACK(OnSizeAllocate), nullptr);
        g_signal_connect(window, "configure-event", G_CALLBACK(OnConfigure), nullptr);
    }
}

void platwin::PlaceDialogAt(GtkWindow* window, POINT topLeft) {
    gtk_window_set_position(window, GTK_WIN_POS_NONE);
    gtk_window_move(window, topLeft.x, topLeft.y);
    KeepDialogWhole(window);
    if (!g_signal_handler_find(window, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                               reinterpret_cast<gpointer>(OnSizeAllocate), nullptr))
        g_signal_connect(window, "size-allocate", G_CALLBACK(OnSizeAllocate), nullptr);
}

void platwin::KeepDialogWhole(GtkWindow* window) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    int x = 0, y = 0;
    gtk_window_get_position(window, &x, &y);
    const SIZE size = ShownSize(window);
    const RECT margins = FrameMargins(window);
    const SIZE outer{size.cx + margins.left + margins.right, size.cy + margins.top + margins.bottom};
    GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x + outer.cx / 2, y + outer.cy / 2);
    if (!monitor) return;
    const POINT at = Plat_KeepWhole(POINT{x, y}, outer, WorkArea(monitor));
    if (at.x != x || at.y != y) gtk_window_move(window, at.x, at.y);
}

void platwin::PlaceDialogLowerRight(GtkWindow* window, HWND owner, bool workArea) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    GdkMonitor* monitor = GameMonitor(display, owner);
    if (!monitor) return;
    RECT area = WorkArea(monitor);
    if (!workArea) {
        GdkRectangle whole{};
        gdk_monitor_get_geometry(monitor, &whole);
        area = RECT{whole.x, whole.y, whole.x + whole.width, whole.y + whole.height};
    }
    gtk_window_set_position(window, GTK_WIN_POS_NONE);
    const SIZE size = ShownSize(window);
    const RECT margins = FrameMargins(window);
    gtk_window_move(window, std::max(area.left, area.right - size.cx - margins.left - margins.right),
                    std::max(area.top, area.bottom - size.cy - margins.top - margins.bottom));
}
