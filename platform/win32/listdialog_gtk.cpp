#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "platform/win32/debug.h"
#include "platform/win32/listdialog.h"
#include "platform/win32/msgbox.h"
#include "platform/win32/toolkit_gtk.h"
#include "platform/win32/winstate.h"

using platwin::Cp936ToUtf8;

struct Plat_ListDialog {
    Plat_ListHandler* handler = nullptr;
    GtkWidget* window = nullptr; // null for a stand-in
    GtkWidget* view = nullptr;
    // The dialog holds its own reference to the store besides the view's, and drops it in
    // OnDestroy or in Plat_CloseListDialog, whichever runs.
    GtkListStore* store = nullptr;
    // Fixed when the view is built. Later layouts change cells and rows, but not the number of
    // columns, their titles or the window's title.
    size_t columns = 0;
    Plat_ListLayout shown; // a stand-in's rows
};

namespace {

bool g_standIn = false;
int g_withView = 0; // open dialogs with a view: the message loop pumps the toolkit for them

// The list is flat, so the first index of a path is the row. No path, as when the cursor is on no
// row, gives -1.
int RowOf(GtkTreePath* path) {
    const gint* indices = path ? gtk_tree_path_get_indices(path) : nullptr;
    return indices ? indices[0] : -1;
}

void OnRowActivated(GtkTreeView*, GtkTreePath* path, GtkTreeViewColumn*, gpointer data) {
    auto* dialog = static_cast<Plat_ListDialog*>(data);
    const int row = RowOf(path);
    // The handler may close the dialog: nothing of it is touched afterwards.
    if (row >= 0) dialog->handler->BeginLabelEdit(row);
}

gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* dialog = static_cast<Plat_ListDialog*>(data);
    if (event->keyval != GDK_KEY_F2) return FALSE;
    // The cursor call hands over a path that must be freed here. It is freed before the handler
    // runs, and `dialog` is not used after that call, since the handler may close the dialog.
    GtkTreePath* path = nullptr;
    gtk_tree_view_get_cursor(GTK_TREE_VIEW(dialog->view), &path, nullptr);
    const int row = RowOf(path);
    if (path) gtk_tree_path_free(path);
    if (row >= 0) dialog->handler->BeginLabelEdit(row);
    // F2 counts as handled even when no row has the cursor, so GTK does nothing further with it.
    return TRUE;
}

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<Plat_ListDialog*>(data)->handler->CloseAsked();
    // Returning TRUE stops GTK's default answer to a close request, which is to destroy the
    // window.
    return TRUE; // the owner closes it, or keeps it
}

// A window destroyed from outside leaves the dialog without a view.
void OnDestroy(GtkWidget*, gpointer data) {
    // The dialog itself stays allocated, because its owner still holds the pointer and must close
    // it. With the window null, a later refresh stores its rows in `shown`.
    auto* dialog = static_cast<Plat_ListDialog*>(data);
    dialog->window = dialog->view = nullptr;
    if (dialog->store) g_object_unref(dialog->store);
    dialog->store = nullptr;
    --g_withView;
}

std::string CellText(GtkTreeModel* model, GtkTreeIter* iter, int column) {
    // GTK returns a fresh copy of the string, which is freed here. An unset cell gives null and
    // reads as empty text.
    gchar* text = nullptr;
    gtk_tree_model_get(model, iter, column, &text, -1);
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

// Creates the widgets and connects the signals but shows nothing, so the caller can fill and place
// the window first.
void Build(Plat_ListDialog* dialog, const Plat_ListLayout& layout) {
    dialog->columns = layout.columns.size();
    std::vector<GType> types(dialog->columns, G_TYPE_STRING);
    dialog->store = gtk_list_store_newv(static_cast<gint>(types.size()), types.data());

    dialog->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(dialog->window);
    gtk_window_set_title(window, Cp936ToUtf8(layout.title.c_str()).c_str());
    gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_UTILITY);
    gtk_window_set_keep_above(window, TRUE);
    gtk_window_set_focus_on_map(window, FALSE); // the game keeps the keyboard

    dialog->view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(dialog->store));
    GtkTreeView* view = GTK_TREE_VIEW(dialog->view);
    // With the search left on, typing letters over the list would open GTK's search box.
    gtk_tree_view_set_enable_search(view, FALSE);
    gtk_tree_view_set_grid_lines(view, GTK_TREE_VIEW_GRID_LINES_VERTICAL);
    int width = 0;
    for (size_t i = 0; i < dialog->columns; ++i) {
        GtkCellRenderer* renderer = gtk_cell_renderer_text_new();
        GtkTreeViewColumn* column =
            gtk_tree_view_column_new_with_attributes(Cp936ToUtf8(layout.columns[i].title.c_str()).c_str(),
                                                     renderer, "text", static_cast<gint>(i), nullptr);
        // Fixed sizing keeps the handler's widths whatever the cells hold; otherwise columns would
        // grow with their text.
        gtk_tree_view_column_set_sizing(column, GTK_TREE_VIEW_COLUMN_FIXED);
        gtk_tree_view_column_set_fixed_width(column, layout.columns[i].width);
        gtk_tree_view_column_set_resizable(column, TRUE);
        gtk_tree_view_append_column(view, column);
        width += layout.columns[i].width;
    }
    // `dialog` is the data of each signal connected here, and Plat_CloseListDialog finds the
    // connections again by that pointer.
    g_signal_connect(dialog->view, "row-activated", G_CALLBACK(OnRowActivated), dialog);
    g_signal_connect(dialog->view, "key-press-event", G_CALLBACK(OnKey), dialog);

    GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    // The list opens wide enough for its columns: widths of 120 and 80 ask for 204 pixels.
    gtk_scrolled_window_set_min_content_width(GTK_SCROLLED_WINDOW(scroller), width + 4);
    gtk_scrolled_window_set_min_content_height(GTK_SCROLLED_WINDOW(scroller), 240);
    gtk_container_add(GTK_CONTAINER(scroller), dialog->view);
    gtk_container_add(GTK_CONTAINER(dialog->window), scroller);

    g_signal_connect(dialog->window, "delete-event", G_CALLBACK(OnDelete), dialog);
    g_signal_connect(dialog->window, "destroy", G_CALLBACK(OnDestroy), dialog);
    ++g_withView;
}

// Updates the store in place rather than clearing it, so existing rows survive a refresh. With 3
// rows shown and 2 given, rows 0 and 1 are compared cell by cell and row 2 is removed.
void Fill(Plat_ListDialog* dialog, const Plat_ListLayout& layout) {
    if (!dialog->store) return;
    GtkTreeModel* model = GTK_TREE_MODEL(dialog->store);
    const gint had = gtk_tree_model_iter_n_children(model, nullptr);
    const gint count = static_cast<gint>(layout.rows.size());
    GtkTreeIter iter;
    for (gint r = 0; r < count; ++r) {
        const bool old = r < had && gtk_tree_model_iter_nth_child(model, &iter, nullptr, r);
        // An appended row has no text yet, so each of its cells is set below without a comparison.
        if (!old) gtk_list_store_append(dialog->store, &iter);
        const std::vector<std::string>& row = layout.rows[static_cast<size_t>(r)];
        for (size_t c = 0; c < dialog->columns; ++c) {
            // A row with fewer texts than columns is padded with empty cells; texts beyond the
            // last column are ignored.
            const std::string text = Cp936ToUtf8(c < row.size() ? row[c].c_str() : "");
            // Only changed cells are set, so a refresh each frame costs little.
            if (!old || CellText(model, &iter, static_cast<int>(c)) != text)
                gtk_list_store_set(dialog->store, &iter, static_cast<gint>(c), text.c_str(), -1);
        }
    }
    // Rows beyond the handler's go.
    while (gtk_tree_model_iter_n_children(model, nullptr) > count &&
           gtk_tree_model_iter_nth_child(model, &iter, nullptr, count))
        gtk_list_store_remove(dialog->store, &iter);
}

} // namespace

namespace platwin {

// Called by the message loop's pump: modeless dialogs get their events while
// the game runs.
void PumpListDialogs() {
    // With no view open, GTK is left alone, so a program that shows no dialog needs no display for
    // this call.
    if (g_withView <= 0) return;
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
}

} // namespace platwin

void Plat_UseListDialogStandIn(bool on) {
    // The switch counts when a dialog is opened; dialogs already open keep the form they have.
    g_standIn = on;
}

Plat_ListDialog* Plat_OpenListDialog(HWND owner, Plat_ListHandler* handler) {
    if (!handler) return nullptr;
    // Asked for before the display check, because the message about a missing display needs the
    // title.
    const Plat_ListLayout layout = handler->Layout();
    auto* dialog = new Plat_ListDialog;
    dialog->handler = handler;
    if (g_standIn) {
        dialog->shown = layout;
        return dialog;
    }
    if (!InitCommonControlsEx()) {
        OutputDebugStringA(("dialog: " + layout.title + " cannot be shown: no display\n").c_str());
        delete dialog;
        return nullptr;
    }
    Build(dialog, layout);
    Fill(dialog, layout);
    // Shows the contents but not the window, which must be placed before it appears.
    gtk_widget_show_all(gtk_bin_get_child(GTK_BIN(dialog->window)));
    platwin::PlaceDialogLowerRight(GTK_WINDOW(dialog->window), owner, true);
    gtk_widget_show(dialog->window);
    platwin::PumpListDialogs();
    return dialog;
}

void Plat_RefreshListDialog(Plat_ListDialog* dialog) {
    if (!dialog) return;
    const Plat_ListLayout layout = dialog->handler->Layout();
    if (dialog->window)
        Fill(dialog, layout);
    else
        dialog->shown = layout;
}

void Plat_CloseListDialog(Plat_ListDialog* dialog) {
    if (!dialog) return;
    if (dialog->window) {
        GtkWidget* window = dialog->window;
        // The handlers go before the window is destroyed. Otherwise OnDestroy would run too, and
        // the store would be released and the view counted down twice.
        g_signal_handlers_disconnect_by_data(window, dialog);
        g_signal_handlers_disconnect_by_data(dialog->view, dialog);
        gtk_widget_destroy(window);
        if (dialog->store) g_object_unref(dialog->store);
        --g_withView;
        // Once the last view is closed the regular pump returns at once, so the events that take
        // the window off the screen are handled here.
        while (gtk_events_pending())
            gtk_main_iteration_do(FALSE);
    }
    delete dialog;
}

bool Plat_ShownListDialog(const Plat_ListDialog* dialog, Plat_ListLayout* out) {
    if (!dialog || !out) return false;
    if (!dialog->window) {
        *out = dialog->shown;
        return true;
    }
    *out = {};
    // Reads the widgets back rather than the last layout, so the answer is what GTK really holds.
    const gchar* title = gtk_window_get_title(GTK_WINDOW(dialog->window));
    out->title = title ? title : "";
    for (guint i = 0; i < dialog->columns; ++i) {
        GtkTreeViewColumn* column =
            gtk_tree_view_get_column(GTK_TREE_VIEW(dialog->view), static_cast<gint>(i));
        const gchar* heading = column ? gtk_tree_view_column_get_title(column) : nullptr;
        out->columns.push_back(Plat_ListColumn{heading ? heading : "",
                                               column ? gtk_tree_view_column_get_fixed_width(column) : 0});
    }
    GtkTreeModel* model = GTK_TREE_MODEL(dialog->store);
    GtkTreeIter iter;
    for (gboolean more = gtk_tree_model_get_iter_first(model, &iter); more;
         more = gtk_tree_model_iter_next(model, &iter)) {
        std::vector<std::string> row;
        for (size_t c = 0; c < dialog->columns; ++c)
            row.push_back(CellText(model, &iter, static_cast<int>(c)));
        out->rows.push_back(std::move(row));
    }
    return true;
}

bool Plat_ListDialogRect(const Plat_ListDialog* dialog, RECT* out) {
    if (!dialog || !dialog->window || !out) return false;
    int x = 0, y = 0, width = 0, height = 0;
    gtk_window_get_position(GTK_WINDOW(dialog->window), &x, &y);
    gtk_window_get_size(GTK_WINDOW(dialog->window), &width, &height);
    *out = RECT{x, y, x + width, y + height};
    return true;
}

bool Plat_DriveListDialog(Plat_ListDialog* dialog, Plat_ListInput input, int row) {
    if (!dialog) return false;
    switch (input) {
    case Plat_ListInput::EditLabel: {
        const int rows = dialog->window
                             ? gtk_tree_model_iter_n_children(GTK_TREE_MODEL(dialog->store), nullptr)
                             : static_cast<int>(dialog->shown.rows.size());
        if (row < 0 || row >= rows) return false;
        if (!dialog->window) {
            dialog->handler->BeginLabelEdit(row);
            return true;
        }
        // The -1 ends the list of indices. Activating the row emits the signal a double-click
        // does, so the call reaches the handler through OnRowActivated.
        GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
        gtk_tree_view_set_cursor(GTK_TREE_VIEW(dialog->view), path, nullptr, FALSE);
        gtk_tree_view_row_activated(GTK_TREE_VIEW(dialog->view), path,
                                    gtk_tree_view_get_column(GTK_TREE_VIEW(dialog->view), 0));
        // The path belongs to this function, so it can be freed even if the handler has just
        // closed the dialog.
        gtk_tree_path_free(path);
        return true;
    }
    case Plat_ListInput::Close:
        if (dialog->window)
            gtk_window_close(GTK_WINDOW(dialog->window));
        else
            dialog->handler->CloseAsked();
        return true;
    }
    return false;
}
