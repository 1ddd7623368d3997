/*
 * Builds a fixed-size GTK window from a layout in twips and runs its own event loop until the
 * handler reports that it has ended. One View on the stack of Plat_RunFontForm is handed to the
 * signal callbacks, which pass list choices, Save and Exit to the handler. After a list choice or
 * Save, Refresh copies the handler's captions, items and text back into the widgets. The updating
 * flag in View separates selection changes made by this code from those made by the user.
 */
#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "platform/win32/fontform.h"
#include "platform/win32/msgbox.h"
#include "platform/win32/toolkit_gtk.h"
#include "platform/win32/winstate.h"

namespace {

constexpr int kTwipsPerPixel = 15;

// Adding 7 before the division rounds to the nearest pixel: 22 twips give 29 / 15 = 1, and 23 give
// 30 / 15 = 2.
int Px(int twips) {
    return (twips + kTwipsPerPixel / 2) / kTwipsPerPixel;
}

// "&Save" becomes the toolkit's "_Save"; a literal "_" stays one.
std::string Mnemonic(const std::string& caption) {
    std::string out;
    for (size_t i = 0; i < caption.size(); ++i) {
        // A doubled "&" stands for a literal one and must be tested first: "R&&D" becomes "R&D",
        // with no access key.
        if (caption[i] == '&' && i + 1 < caption.size() && caption[i + 1] == '&') {
            out += '&';
            ++i;
        } else if (caption[i] == '&') {
            out += '_';
        } else if (caption[i] == '_') {
            out += "__";
        } else {
            out += caption[i];
        }
    }
    return out;
}

struct View {
    FontFormHandler* handler = nullptr;
    GtkWidget* window = nullptr;
    GtkWidget* frame = nullptr;
    GtkWidget* list = nullptr;
    GtkListStore* store = nullptr;
    GtkWidget* text = nullptr;
    // The items last put into the store, still in code page 936, so Refresh can compare them with
    // the handler's without converting.
    std::vector<std::string> shown;
    // True while this code changes the widgets itself; OnSelectionChanged then returns at once.
    bool updating = false;
};

void Refresh(View* v) {
    v->updating = true;
    const std::string title = platwin::Cp936ToUtf8(v->handler->FormCaption().c_str());
    gtk_window_set_title(GTK_WINDOW(v->window), title.c_str());
    const std::string frame = platwin::Cp936ToUtf8(v->handler->FrameCaption().c_str());
    gtk_frame_set_label(GTK_FRAME(v->frame), frame.c_str());
    // Refilling clears the store and with it the selected row, so an unchanged list is left alone;
    // otherwise each click would lose its own selection.
    if (v->handler->Items() != v->shown) {
        v->shown = v->handler->Items();
        gtk_list_store_clear(v->store);
        for (const std::string& item : v->shown) {
            const std::string utf8 = platwin::Cp936ToUtf8(item.c_str());
            // Position -1 appends, which keeps row numbers equal to indexes in Items(). The last
            // -1 ends the column list.
            gtk_list_store_insert_with_values(v->store, nullptr, -1, 0, utf8.c_str(), -1);
        }
    }
    const std::string text = platwin::Cp936ToUtf8(v->handler->Text().c_str());
    gtk_entry_set_text(GTK_ENTRY(v->text), text.c_str());
    v->updating = false;
}

// Whether the list's selection moved because the user clicked it or pressed a
// key in it. Taking the focus (at start, or by Tab) also selects the list's
// first row in GTK, which a list box does not do: that is no choice.
bool ChosenByUser() {
    // GTK hands out a copy that must be freed, or null when no event is being handled, as when the
    // code itself moves the focus.
    GdkEvent* event = gtk_get_current_event();
    if (!event) return false;
    bool user = false;
    switch (event->type) {
    case GDK_BUTTON_PRESS:
    case GDK_2BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
        user = true;
        break;
    case GDK_KEY_PRESS:
        // Shift+Tab arrives as ISO_Left_Tab, so it needs its own test beside Tab.
        user = event->key.keyval != GDK_KEY_Tab && event->key.keyval != GDK_KEY_ISO_Left_Tab &&
               event->key.keyval != GDK_KEY_KP_Tab;
        break;
    default:
        break;
    }
    gdk_event_free(event);
    return user;
}

// Passes a user's choice to the handler as a row index and shows the result. A selection that
// appeared any other way is taken back without the handler hearing of it.
void OnSelectionChanged(GtkTreeSelection* selection, gpointer data) {
    View* v = static_cast<View*>(data);
    if (v->updating) return;
    if (!ChosenByUser()) {
        // Unselecting emits "changed" again; the flag keeps that nested call from doing anything.
        v->updating = true;
        gtk_tree_selection_unselect_all(selection);
        v->updating = false;
        return;
    }
    GtkTreeModel* model = nullptr;
    GtkTreeIter iter;
    if (!gtk_tree_selection_get_selected(selection, &model, &iter)) return;
    GtkTreePath* path = gtk_tree_model_get_path(model, &iter);
    // The list has no child rows, so the path holds one number, the row itself.
    const int index = gtk_tree_path_get_indices(path)[0];
    gtk_tree_path_free(path);
    v->handler->ListClick(index);
    Refresh(v);
}

// A list with no selection takes the first move key as a choice of the row
// the key names, as a list box does. GTK would only move its cursor there,
// and not at all where the cursor already is.
gboolean OnListKey(GtkWidget* list, GdkEventKey* event, gpointer) {
    GtkTreeView* view = GTK_TREE_VIEW(list);
    GtkTreeSelection* selection = gtk_tree_view_get_selection(view);
    // Once a row is selected, GTK's own key handling moves the selection, so FALSE passes the key
    // on.
    if (gtk_tree_selection_count_selected_rows(selection) > 0) return FALSE;
    if (event->state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK)) return FALSE;
    GtkTreeModel* model = gtk_tree_view_get_model(view);
    const int rows = gtk_tree_model_iter_n_children(model, nullptr);
    // Without this, End in an empty list would ask for row -1.
    if (rows == 0) return FALSE;
    // Up, Down, Home and Page Up all choose the first row; End and Page Down choose the last, row
    // 19 of 20.
    int row = 0;
    switch (event->keyval) {
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home:
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
    case GDK_KEY_Page_Up:
    case GDK_KEY_KP_Page_Up:
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
        break;
    case GDK_KEY_End:
    case GDK_KEY_KP_End:
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down:
        row = rows - 1;
        break;
    default:
        return FALSE;
    }
    GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
    // This emits "changed" while the key press is still the current event, so ChosenByUser accepts
    // it and ListClick follows.
    gtk_tree_view_set_cursor(view, path, nullptr, FALSE); // selects it: the key press is the choice
    gtk_tree_path_free(path);
    return TRUE;
}

// OnKey also calls this, with a null button, so the button argument must stay unused.
void OnSave(GtkButton*, gpointer data) {
    View* v = static_cast<View*>(data);
    v->handler->SaveClick();
    Refresh(v);
}

// Needs no Refresh: the loop in Plat_RunFontForm looks at Ended() after the event and closes the
// window.
void OnExit(GtkButton*, gpointer data) {
    View* v = static_cast<View*>(data);
    v->handler->ExitClick();
}

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<View*>(data)->handler->ExitClick();
    return TRUE; // the run loop destroys the window
}

// Enter presses the default button and Esc the cancel button, wherever the
// focus is, except that a focused button takes Enter itself.
gboolean OnKey(GtkWidget* window, GdkEventKey* event, gpointer data) {
    // Connected to the window, this runs before the key reaches the focused widget; TRUE keeps the
    // key from going further.
    View* v = static_cast<View*>(data);
    if (event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) return FALSE;
    switch (event->keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter: {
        GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
        // With the focus on Exit, Enter must press Exit and not Save.
        if (focus && GTK_IS_BUTTON(focus)) return FALSE;
        OnSave(nullptr, v);
        return TRUE;
    }
    case GDK_KEY_Escape:
        v->handler->ExitClick();
        return TRUE;
    default:
        return FALSE;
    }
}

// The size request is a minimum, so a widget whose font needs more room becomes larger than its
// rectangle.
void Place(GtkFixed* fixed, GtkWidget* widget, const FontFormRect& r) {
    gtk_widget_set_size_request(widget, Px(r.width), Px(r.height));
    gtk_fixed_put(fixed, widget, Px(r.left), Px(r.top));
}

void ApplyFont(GtkWidget* window, const FontFormLayout& layout) {
    GtkCssProvider* css = gtk_css_provider_new();
    const std::string rule = std::string("* { font-family: \"") + layout.fontName +
                             "\"; font-size: " + std::to_string(layout.fontPoints) + "pt; }";
    gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
    // A provider added to the window's own style context would not reach its child widgets; adding
    // it to the screen does. The screen keeps its own reference, so the local one is dropped
    // afterwards.
    gtk_style_context_add_provider_for_screen(gtk_widget_get_screen(window), GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
}

} // namespace

// Blocks the caller until the handler has ended. The callbacks hold the address of the local View,
// so the window must be gone before this returns.
bool Plat_RunFontForm(const FontFormLayout& layout, FontFormHandler* handler) {
    if (!handler || !InitCommonControlsEx()) return false;
    View v;
    v.handler = handler;

    v.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_resizable(GTK_WINDOW(v.window), FALSE);
    ApplyFont(v.window, layout);

    // The form's size counts its border and title; the client area is what the controls need.
    GtkWidget* fixed = gtk_fixed_new();
    // The left and top margins of the frame are repeated at the right and bottom. A frame at left
    // 120 and 3000 wide gives 3240 twips, or 216 pixels.
    gtk_widget_set_size_request(fixed, Px(2 * layout.frame.left + layout.frame.width),
                                Px(layout.exit.top + layout.exit.height + layout.frame.top));
    gtk_container_add(GTK_CONTAINER(v.window), fixed);

    v.frame = gtk_frame_new("");
    Place(GTK_FIXED(fixed), v.frame, layout.frame);

    v.store = gtk_list_store_new(1, G_TYPE_STRING);
    v.list = gtk_tree_view_new_with_model(GTK_TREE_MODEL(v.store));
    // The tree view holds its own reference to the store, so v.store stays valid as long as the
    // view exists.
    g_object_unref(v.store);
    gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(v.list), FALSE);
    gtk_tree_view_set_enable_search(GTK_TREE_VIEW(v.list), FALSE);
    gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(v.list), -1, "", gtk_cell_renderer_text_new(),
                                                "text", 0, nullptr);
    GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(v.list));
    gtk_tree_selection_set_mode(selection, GTK_SELECTION_SINGLE);
    GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroller), GTK_SHADOW_IN);
    gtk_container_add(GTK_CONTAINER(scroller), v.list);
    Place(GTK_FIXED(fixed), scroller, layout.list);

    v.text = gtk_entry_new();
    gtk_editable_set_editable(GTK_EDITABLE(v.text), FALSE);
    Place(GTK_FIXED(fixed), v.text, layout.text);

    GtkWidget* save = gtk_button_new_with_mnemonic(Mnemonic(handler->SaveCaption()).c_str());
    Place(GTK_FIXED(fixed), save, layout.save);
    // gtk_window_set_default below needs a widget that can be the default.
    gtk_widget_set_can_default(save, TRUE);
    GtkWidget* exit = gtk_button_new_with_mnemonic(Mnemonic(handler->ExitCaption()).c_str());
    Place(GTK_FIXED(fixed), exit, layout.exit);

    // Runs after the widgets it fills exist and before the signals are connected, so the first
    // filling cannot reach the handler.
    Refresh(&v);

    g_signal_connect(selection, "changed", G_CALLBACK(OnSelectionChanged), &v);
    g_signal_connect(v.list, "key-press-event", G_CALLBACK(OnListKey), &v);
    g_signal_connect(save, "clicked", G_CALLBACK(OnSave), &v);
    g_signal_connect(exit, "clicked", G_CALLBACK(OnExit), &v);
    g_signal_connect(v.window, "delete-event", G_CALLBACK(OnDelete), &v);
    g_signal_connect(v.window, "key-press-event", G_CALLBACK(OnKey), &v);

    gtk_widget_show_all(fixed);
    // Placed before it is shown, so the window does not appear elsewhere first.
    platwin::PlaceDialog(GTK_WINDOW(v.window), nullptr, nullptr);
    gtk_widget_show(v.window);
    gtk_window_set_default(GTK_WINDOW(v.window), save);
    gtk_widget_grab_focus(v.list);

    // Each iteration waits for an event, and Ended() is tested between them. A handler that has
    // already ended skips the loop.
    while (!handler->Ended())
        gtk_main_iteration();

    // Taking the list apart can change its selection, which must no longer be reported to the
    // handler.
    g_signal_handlers_disconnect_by_data(selection, &v);
    gtk_widget_destroy(v.window);
    // Works off the events left by the destruction, so the window is taken down before the caller
    // goes on.
    while (gtk_events_pending())
        gtk_main_iteration();
    return true;
}
