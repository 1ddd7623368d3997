#include <gtk/gtk.h>

#include <map>
#include <utility>

#include "platform/win32/modal.h"
#include "platform/win32/msgbox.h"
#include "platform/win32/startup.h"
#include "platform/win32/winstate.h"

using platwin::Cp936ToUtf8;

namespace {

Plat_StartupPageAnswerer g_answerer;

// "&" access keys become GTK's underscores.
std::string Label(const std::string& cp936) {
    std::string text = Cp936ToUtf8(cp936.c_str());
    std::string out;
    for (char c : text) {
        if (c == '_')
            out += "__";
        else if (c == '&')
            out += '_';
        else
            out += c;
    }
    return out;
}

struct PageView {
    Plat_PageHandler* handler = nullptr;
    GtkWidget* window = nullptr;
    GtkWidget* tip = nullptr;
    std::map<int, GtkWidget*> checks;
    std::map<int, GtkWidget*> combos;
    std::map<int, std::vector<std::string>> items;
    bool updating = false;
    int result = 0;
    int closeId = 0;

    void Refresh() {
        const Plat_PageLayout layout = handler->Layout();
        updating = true;
        for (const Plat_PageCheck& c : layout.checks) {
            auto it = checks.find(c.id);
            if (it == checks.end()) continue;
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(it->second), c.checked);
            gtk_widget_set_sensitive(it->second, c.enabled);
        }
        for (const Plat_PageCombo& c : layout.combos) {
            auto it = combos.find(c.id);
            if (it == combos.end()) continue;
            GtkComboBoxText* combo = GTK_COMBO_BOX_TEXT(it->second);
            if (items[c.id] != c.items) {
                gtk_combo_box_text_remove_all(combo);
                for (const std::string& item : c.items)
                    gtk_combo_box_text_append_text(combo, Cp936ToUtf8(item.c_str()).c_str());
                items[c.id] = c.items;
            }
            gtk_combo_box_set_active(GTK_COMBO_BOX(combo), c.selected);
            gtk_widget_set_sensitive(it->second, c.enabled);
        }
        updating = false;
    }
};

int IdOf(GtkWidget* widget) {
    return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), "plat-id"));
}

void OnToggled(GtkToggleButton* button, gpointer data) {
    auto* view = static_cast<PageView*>(data);
    if (view->updating) return;
    view->handler->Clicked(IdOf(GTK_WIDGET(button)));
    view->Refresh();
}

void OnButton(GtkButton* button, gpointer data) {
    auto* view = static_cast<PageView*>(data);
    const int result = view->handler->Clicked(IdOf(GTK_WIDGET(button)));
    if (result != 0)
        view->result = result;
    else
        view->Refresh();
}

void OnChanged(GtkComboBox* combo, gpointer data) {
    auto* view = static_cast<PageView*>(data);
    if (view->updating) return;
    view->handler->Selected(IdOf(GTK_WIDGET(combo)), gtk_combo_box_get_active(combo));
    view->Refresh();
}

gboolean OnEnter(GtkWidget* widget, GdkEvent*, gpointer data) {
    auto* view = static_cast<PageView*>(data);
    const char* text = view->handler->Tip(IdOf(widget));
    gtk_label_set_text(GTK_LABEL(view->tip), text ? Cp936ToUtf8(text).c_str() : "");
    return FALSE;
}

gboolean OnLeave(GtkWidget*, GdkEvent*, gpointer data) {
    gtk_label_set_text(GTK_LABEL(static_cast<PageView*>(data)->tip), "");
    return FALSE;
}

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* view = static_cast<PageView*>(data);
    view->result = view->closeId;
    return TRUE;
}

// A window destroyed from outside ends the page as closing it would.
void OnDestroy(GtkWidget*, gpointer data) {
    auto* view = static_cast<PageView*>(data);
    view->window = nullptr;
    if (view->result == 0) view->result = view->closeId;
}

void Watch(GtkWidget* widget, int id, PageView* view) {
    g_object_set_data(G_OBJECT(widget), "plat-id", GINT_TO_POINTER(id));
    gtk_widget_add_events(widget, GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK);
    g_signal_connect(widget, "enter-notify-event", G_CALLBACK(OnEnter), view);
    g_signal_connect(widget, "leave-notify-event", G_CALLBACK(OnLeave), view);
}

} // namespace

void Plat_SetStartupPageAnswerer(Plat_StartupPageAnswerer answerer) {
    g_answerer = std::move(answerer);
}

int Plat_RunStartupPage(Plat_PageHandler& handler, int closeId) {
    if (g_answerer) return g_answerer(handler);
    if (!InitCommonControlsEx()) return 0;

    PageView view;
    view.handler = &handler;
    view.closeId = closeId;
    const Plat_PageLayout layout = handler.Layout();

    view.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(view.window), Cp936ToUtf8(layout.title.c_str()).c_str());
    gtk_window_set_resizable(GTK_WINDOW(view.window), FALSE);
    gtk_window_set_position(GTK_WINDOW(view.window), GTK_WIN_POS_CENTER);
    gtk_container_set_border_width(GTK_CONTAINER(view.window), 10);
    g_signal_connect(view.window, "delete-event", G_CALLBACK(OnDelete), &view);
    g_signal_connect(view.window, "destroy", G_CALLBACK(OnDestroy), &view);

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_container_add(GTK_CONTAINER(view.window), box);
    for (const Plat_PageCheck& c : layout.checks) {
        GtkWidget* check = gtk_check_button_new_with_mnemonic(Label(c.text).c_str());
        Watch(check, c.id, &view);
        g_signal_connect(check, "toggled", G_CALLBACK(OnToggled), &view);
        gtk_box_pack_start(GTK_BOX(box), check, FALSE, FALSE, 0);
        view.checks[c.id] = check;
    }
    GtkWidget* grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 4);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 8);
    gtk_box_pack_start(GTK_BOX(box), grid, FALSE, FALSE, 0);
    int row = 0;
    for (const Plat_PageCombo& c : layout.combos) {
        GtkWidget* label = gtk_label_new(Cp936ToUtf8(c.label.c_str()).c_str());
        gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
        GtkWidget* combo = gtk_combo_box_text_new();
        Watch(combo, c.id, &view);
        g_signal_connect(combo, "changed", G_CALLBACK(OnChanged), &view);
        gtk_grid_attach(GTK_GRID(grid), label, 0, row, 1, 1);
        gtk_grid_attach(GTK_GRID(grid), combo, 1, row, 1, 1);
        view.combos[c.id] = combo;
        ++row;
    }
    view.tip = gtk_label_new("");
    gtk_label_set_line_wrap(GTK_LABEL(view.tip), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(view.tip), 40);
    gtk_widget_set_size_request(view.tip, -1, 48);
    gtk_box_pack_start(GTK_BOX(box), view.tip, FALSE, FALSE, 0);
    GtkWidget* buttons = gtk_button_box_new(GTK_ORIENTATION_HORIZONTAL);
    gtk_box_set_spacing(GTK_BOX(buttons), 6);
    gtk_box_pack_start(GTK_BOX(box), buttons, FALSE, FALSE, 0);
    GtkWidget* defaultButton = nullptr;
    for (const Plat_PageButton& b : layout.buttons) {
        GtkWidget* button = gtk_button_new_with_mnemonic(Label(b.text).c_str());
        Watch(button, b.id, &view);
        g_signal_connect(button, "clicked", G_CALLBACK(OnButton), &view);
        gtk_container_add(GTK_CONTAINER(buttons), button);
        if (b.id == layout.defaultButton) defaultButton = button;
    }

    view.Refresh();
    gtk_window_set_modal(GTK_WINDOW(view.window), TRUE);
    gtk_widget_show_all(view.window);
    if (defaultButton) {
        gtk_widget_set_can_default(defaultButton, TRUE);
        gtk_widget_grab_default(defaultButton);
        gtk_widget_grab_focus(defaultButton);
    }
    if (!Plat_RunModal([&view] { return view.result != 0; }) && view.result == 0) view.result = closeId;
    if (view.window) {
        g_signal_handlers_disconnect_by_data(view.window, &view);
        gtk_widget_destroy(view.window);
    }
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
    return view.result;
}
