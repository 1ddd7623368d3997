/*
 * Shows a modal dialog as a GTK window built from a layout and passes the user's actions to the
 * dialog's handler. Create builds the window, Run keeps it in the modal loop until the view is
 * done, then destroys it and returns the result. A widget signal finds its Cell, a method of the
 * view calls the handler, and Finish either ends the dialog or takes a new layout: Build remakes
 * the controls when their structure changed, Update sets their state. Setting widgets raises the
 * same signals, so callbacks that report changes ignore them while Quiet() holds. The driving
 * functions at the end act on the innermost open view.
 */
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/debug.h"
#include "platform/win32/dialog.h"
#include "platform/win32/dialog_drive.h"
#include "platform/win32/modal.h"
#include "platform/win32/toolkit_gtk.h"
#include "platform/win32/msgbox.h"
#include "platform/win32/winstate.h"

using platwin::Cp936ToUtf8;

namespace {

// While this is set, Plat_RunDialog calls it and creates no window.
Plat_DialogAnswerer g_answerer;

// "&" access keys become GTK's underscores; "&&" is a plain "&".
std::string Mnemonic(const std::string& cp936) {
    // Converted before the scan: in code page 936 the second byte of a character can be "_"
    // (0x5F), while in UTF-8 the bytes of a multi-byte character are all 0x80 or more, so the loop
    // can go byte by byte.
    const std::string text = Cp936ToUtf8(cp936.c_str());
    std::string out;
    // "_" is doubled because GTK would read a single one as an access key: "A_B && &Run" becomes
    // "A__B & _Run". Carriage returns are dropped.
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '_')
            out += "__";
        else if (c == '&' && i + 1 < text.size() && text[i + 1] == '&')
            out += text[++i];
        else if (c == '&')
            out += '_';
        else if (c != '\r')
            out += c;
    }
    return out;
}

// One control with its widgets; cell i belongs to layout.controls[i], which Update relies on. The
// widget tree owns the widgets, so the pointers are good only until the next Build or the end of
// the window.
struct Cell {
    Plat_ControlKind kind = Plat_ControlKind::Label;
    int id = 0;
    GtkWidget* widget = nullptr;  // the control itself
    GtkWidget* outer = nullptr;   // what sits in the grid (a text box's scroller)
    GtkWidget* caption = nullptr; // a slider's or combo's own text, in the column before it
    // What the widget shows, so that unchanged state is not set again.
    std::string text;
    std::vector<std::string> items;
    int minimum = 0;
    // With minimum 0 this is a range no layout can ask for, since Update raises the maximum to at
    // least the minimum; the first Update therefore sets the real range, and the marks with it.
    int maximum = -1;
    int tick = -1;
    // True from Hold(cell, true) to Hold(cell, false); value changes in between count as dragging.
    // A rebuilt cell starts at false.
    bool held = false;
    int reported = 0; // last position reported while held
};

class DialogView;
// A view is listed only while its Run is in the modal loop, so the driving functions find a dialog
// only when called from code that loop runs, such as a timer.
std::vector<DialogView*> g_open; // innermost last

// One dialog's window together with a record of what it shows. Create comes first, then Run, once
// each. The callbacks carry `this`, so the view must stay in place until Run has destroyed the
// window.
class DialogView {
  public:
    explicit DialogView(Plat_DialogHandler& handler) : m_handler(handler) {}

    void Create(const Plat_DialogLayout& layout, HWND owner = nullptr);
    int Run();

    // Events from the widgets; each ends with the handler asked whether the
    // dialog is over.
    void Click(int id);
    void Select(int id, int index);
    void Edit(int id, const std::string& text);
    void Scroll(Cell& cell, bool held);
    void Hold(Cell& cell, bool held);
    void SwitchTab(int index);
    void Point(int id);
    void WindowGone();

    // True while the view sets widgets itself, once the dialog is over, and during a handler call,
    // for example one that opened a further dialog. Without the first, Update marking a check box
    // would count as a click.
    bool Quiet() const { return m_updating || m_done || m_busy > 0; }
    Cell* Find(GtkWidget* widget);
    Cell* FindId(int id);
    bool IsButtonCell(GtkWidget* widget);
    int DefaultButton() const { return m_defaultButton; }
    GtkWidget* Window() const { return m_window; }
    GtkWidget* Tip() const { return m_tip; }
    GtkWidget* Notebook() const { return m_notebook; }

  private:
    void Build(const Plat_DialogLayout& layout);
    void Update(const Plat_DialogLayout& layout);
    void Refresh();
    void Finish();
    GtkWidget* MakeControl(const Plat_Control& control, Cell& cell, std::map<int, GtkWidget*>& radioGroups);
    void Watch(GtkWidget* widget, int id);
    static std::string Shape(const Plat_DialogLayout& layout);

    Plat_DialogHandler& m_handler;
    HWND m_owner = nullptr;
    bool m_overToolkitWindow = false;
    GtkWidget* m_window = nullptr;
    GtkWidget* m_notebook = nullptr;
    GtkWidget* m_host = nullptr; // holds the grid when there are no tabs
    // One box for each tab. There is a single grid, packed into the current page; the other boxes
    // are empty.
    std::vector<GtkWidget*> m_pages;
    GtkWidget* m_grid = nullptr;
    GtkWidget* m_buttons = nullptr;
    GtkWidget* m_tip = nullptr;
    int m_tipId = 0;
    int m_defaultButton = 0;
    std::vector<Cell> m_cells; // in layout order
    // Shape() of the layout the widgets were built from; Refresh compares the new layout with it.
    std::string m_shape;
    int m_tab = 0; // the tab whose controls are shown
    std::string m_title;
    // Build and Update put back the value they found instead of clearing it, so that Create can
    // hold it set across both calls.
    bool m_updating = false;
    bool m_done = false;
    // A count rather than a flag: WindowGone calls the handler even during another handler call,
    // and the view must stay quiet when the inner call returns.
    int m_busy = 0;
    int m_result = -1;
};

DialogView* ViewOf(gpointer data) {
    return static_cast<DialogView*>(data);
}

// GTK has already flipped the box when this runs. The handler then changes its own state and the
// refresh sets the widget to it, so a click the handler turns down flips the box back.
void OnToggled(GtkToggleButton* button, gpointer data) {
    DialogView* view = ViewOf(data);
    if (view->Quiet()) return;
    Cell* cell = view->Find(GTK_WIDGET(button));
    if (!cell) return;
    // Of a radio group only the chosen button reports; the one that lost
    // its mark follows the handler's state.
    if (cell->kind == Plat_ControlKind::Radio && !gtk_toggle_button_get_active(button)) return;
    view->Click(cell->id);
}

void OnButton(GtkButton* button, gpointer data) {
    DialogView* view = ViewOf(data);
    if (view->Quiet()) return;
    // The id is passed by value and the cell is not touched after Click, because the refresh may
    // have rebuilt the cells by then.
    if (Cell* cell = view->Find(GTK_WIDGET(button))) view->Click(cell->id);
}

void OnCombo(GtkComboBox* combo, gpointer data) {
    DialogView* view = ViewOf(data);
    if (view->Quiet()) return;
    if (Cell* cell = view->Find(GTK_WIDGET(combo))) view->Select(cell->id, gtk_combo_box_get_active(combo));
}

void OnChanged(GtkEditable* editable, gpointer data) {
    DialogView* view = ViewOf(data);
    if (view->Quiet()) return;
    if (Cell* cell = view->Find(GTK_WIDGET(editable)))
        view->Edit(cell->id, platwin::Utf8ToCp936(gtk_entry_get_text(GTK_ENTRY(editable))));
}

// Keys and the mouse both move the value through here; only cell->held tells Scroll whether the
// thumb is being dragged.
void OnValue(GtkRange* range, gpointer data) {
    DialogView* view = ViewOf(data);
    if (view->Quiet()) return;
    if (Cell* cell = view->Find(GTK_WIDGET(range))) view->Scroll(*cell, cell->held);
}

// Runs before the scale's own handling of the press, so the hold is on before the value first
// changes. FALSE passes the press on; otherwise the scale would not move. The extra events GTK
// sends for double clicks are skipped.
gboolean OnPress(GtkWidget* widget, GdkEventButton* event, gpointer data) {
    DialogView* view = ViewOf(data);
    if (event->type != GDK_BUTTON_PRESS || view->Quiet()) return FALSE;
    if (Cell* cell = view->Find(widget)) view->Hold(*cell, true);
    return FALSE;
}

// Ends the hold that OnPress began, and Hold reports the resting position. FALSE lets the scale
// finish its own drag.
gboolean OnRelease(GtkWidget* widget, GdkEventButton*, gpointer data) {
    DialogView* view = ViewOf(data);
    if (view->Quiet()) return FALSE;
    if (Cell* cell = view->Find(widget)) view->Hold(*cell, false);
    return FALSE;
}

void OnSwitchPage(GtkNotebook*, GtkWidget*, guint index, gpointer data) {
    DialogView* view = ViewOf(data);
    if (!view->Quiet()) view->SwitchTab(static_cast<int>(index));
}

// Does not ask Quiet(), so tips follow the pointer during a handler call too; Point itself stops
// once the dialog is over.
gboolean OnEnter(GtkWidget* widget, GdkEventCrossing*, gpointer data) {
    ViewOf(data)->Point(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), "plat-id")));
    return FALSE;
}

// Connected to the window, so it sees a key before the focused widget does: TRUE keeps the key
// from that widget, FALSE passes it on.
gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer data) {
    DialogView* view = ViewOf(data);
    if (view->Quiet()) return FALSE;
    switch (event->keyval) {
    case GDK_KEY_Escape:
        view->Click(PLAT_DIALOG_CANCEL);
        return TRUE;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter: {
        // A focused push button takes the key itself; anywhere else it
        // presses the default button, if that can be pressed.
        GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(view->Window()));
        if (focus && view->IsButtonCell(focus)) return FALSE;
        Cell* def = view->DefaultButton() ? view->FindId(view->DefaultButton()) : nullptr;
        if (def && def->kind == Plat_ControlKind::Button && gtk_widget_is_sensitive(def->widget))
            view->Click(def->id);
        // Taken even when there is no default button to press, so that Return does not act on the
        // focused widget, such as opening a drop-down list.
        return TRUE;
    }
    default:
        return FALSE;
    }
}

// TRUE stops GTK from destroying the window: the handler may decide not to end, and if it does
// end, Run destroys the window after the loop.
gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
    DialogView* view = ViewOf(data);
    if (!view->Quiet()) view->Click(PLAT_DIALOG_CANCEL);
    return TRUE;
}

// Reached only when something other than Run destroys the window, since Run disconnects the
// window's callbacks first.
void OnDestroy(GtkWidget*, gpointer data) {
    ViewOf(data)->WindowGone();
}

// Ties the widget and, by recursion, everything inside it to one control id, which OnEnter reads
// back. A text box with id 7 gives that id to its scroller, its scroll bars and its text view.
void DialogView::Watch(GtkWidget* widget, int id) {
    // Crossing events reach only the widget that owns the window under the
    // pointer, which for a combo or a slider is a part inside it.
    g_object_set_data(G_OBJECT(widget), "plat-id", GINT_TO_POINTER(id));
    gtk_widget_add_events(widget, GDK_ENTER_NOTIFY_MASK);
    g_signal_connect(widget, "enter-notify-event", G_CALLBACK(OnEnter), this);
    if (GTK_IS_CONTAINER(widget)) {
        std::vector<GtkWidget*> children;
        // Unlike gtk_container_foreach, this also visits internal children, such as the button
        // inside a combo.
        gtk_container_forall(
            GTK_CONTAINER(widget),
            [](GtkWidget* child, gpointer list) {
                static_cast<std::vector<GtkWidget*>*>(list)->push_back(child);
            },
            &children);
        for (GtkWidget* child : children)
            Watch(child, id);
    }
}

// Describes what only a rebuild can change. Texts, ranges, enabled and visible are left out
// because Update sets them on the existing widgets. On tab 0, a lone captioned slider with id 5,
// group 0 and sameRow gives "0|3,5,0+c". A new layout field that affects which widgets exist or
// where they sit has to be added here, or Refresh would keep the old ones.
std::string DialogView::Shape(const Plat_DialogLayout& layout) {
    std::string shape = std::to_string(layout.tab);
    for (const Plat_Control& c : layout.controls) {
        const bool captioned =
            (c.kind == Plat_ControlKind::Slider || c.kind == Plat_ControlKind::Combo) && !c.text.empty();
        shape += '|' + std::to_string(static_cast<int>(c.kind)) + ',' + std::to_string(c.id) + ',' +
                 std::to_string(c.group) + (c.sameRow ? "+" : "") + (captioned ? "c" : "");
    }
    return shape;
}

// Creates the widget and connects its signals; the control's texts and values come later from
// Update. Returns what goes into the grid or the button row, while a caption is left in the cell
// for Build to attach. `radioGroups` lasts for one Build, so buttons of a group find each other
// across rows.
GtkWidget* DialogView::MakeControl(const Plat_Control& c, Cell& cell,
                                   std::map<int, GtkWidget*>& radioGroups) {
    GtkWidget* w = nullptr;
    switch (c.kind) {
    case Plat_ControlKind::Label:
        w = gtk_label_new(nullptr);
        gtk_label_set_xalign(GTK_LABEL(w), 0.0f);
        gtk_label_set_use_underline(GTK_LABEL(w), TRUE);
        break;
    case Plat_ControlKind::Check:
        w = gtk_check_button_new_with_mnemonic("");
        g_signal_connect(w, "toggled", G_CALLBACK(OnToggled), this);
        break;
    case Plat_ControlKind::Radio: {
        // A reference into the map: null for the first button of a group, which is then stored as
        // the one later buttons join.
        GtkWidget*& leader = radioGroups[c.group];
        w = leader ? gtk_radio_button_new_with_mnemonic_from_widget(GTK_RADIO_BUTTON(leader), "")
                   : gtk_radio_button_new_with_mnemonic(nullptr, "");
        if (!leader) leader = w;
        g_signal_connect(w, "toggled", G_CALLBACK(OnToggled), this);
        break;
    }
    case Plat_ControlKind::Slider:
        // The range 0 to 1 lasts only until Update sets the layout's own.
        w = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, 0, 1, 1);
        gtk_scale_set_draw_value(GTK_SCALE(w), FALSE);
        gtk_scale_set_digits(GTK_SCALE(w), 0);
        gtk_range_set_round_digits(GTK_RANGE(w), 0);
        gtk_widget_set_hexpand(w, TRUE);
        gtk_widget_set_size_request(w, 180, -1);
        g_signal_connect(w, "value-changed", G_CALLBACK(OnValue), this);
        g_signal_connect(w, "button-press-event", G_CALLBACK(OnPress), this);
        g_signal_connect(w, "button-release-event", G_CALLBACK(OnRelease), this);
        break;
    case Plat_ControlKind::Combo:
        w = gtk_combo_box_text_new();
        gtk_widget_set_hexpand(w, TRUE);
        g_signal_connect(w, "changed", G_CALLBACK(OnCombo), this);
        break;
    case Plat_ControlKind::Text: {
        w = gtk_text_view_new();
        gtk_text_view_set_editable(GTK_TEXT_VIEW(w), FALSE);
        gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(w), FALSE);
        gtk_text_view_set_monospace(GTK_TEXT_VIEW(w), TRUE);
        gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(w), GTK_WRAP_WORD_CHAR);
        GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
        gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroller), GTK_SHADOW_IN);
        gtk_scrolled_window_set_min_content_width(GTK_SCROLLED_WINDOW(scroller), 480);
        gtk_scrolled_window_set_min_content_height(GTK_SCROLLED_WINDOW(scroller), 200);
        gtk_widget_set_hexpand(scroller, TRUE);
        gtk_widget_set_vexpand(scroller, TRUE);
        gtk_container_add(GTK_CONTAINER(scroller), w);
        // The scroller sits in the grid and is what gets disabled or hidden; cell.widget remains
        // the text view, which holds the text.
        cell.outer = scroller;
        break;
    }
    case Plat_ControlKind::Icon:
        // The program's icon where one was set, else the desktop's game icon.
        if (GList* icons = gtk_window_get_default_icon_list()) {
            // The image takes its own reference, so the scaled copy is released here. Only the
            // list is freed, not its pixbufs, which belong to GTK.
            GdkPixbuf* scaled = gdk_pixbuf_scale_simple(GDK_PIXBUF(icons->data), 48, 48, GDK_INTERP_BILINEAR);
            w = gtk_image_new_from_pixbuf(scaled);
            g_object_unref(scaled);
            g_list_free(icons);
        } else {
            w = gtk_image_new_from_icon_name("applications-games", GTK_ICON_SIZE_DIALOG);
        }
        gtk_widget_set_valign(w, GTK_ALIGN_START);
        break;
    case Plat_ControlKind::Edit:
        w = gtk_entry_new();
        gtk_widget_set_hexpand(w, TRUE);
        g_signal_connect(w, "changed", G_CALLBACK(OnChanged), this);
        break;
    case Plat_ControlKind::Button:
        w = gtk_button_new_with_mnemonic("");
        g_signal_connect(w, "clicked", G_CALLBACK(OnButton), this);
        break;
    }
    if ((c.kind == Plat_ControlKind::Slider || c.kind == Plat_ControlKind::Combo) && !c.text.empty()) {
        // Its text names it in the column before it, as the static text
        // beside a track bar or a list does; its access key moves to it.
        cell.caption = gtk_label_new(nullptr);
        gtk_label_set_xalign(GTK_LABEL(cell.caption), 0.0f);
        gtk_label_set_mnemonic_widget(GTK_LABEL(cell.caption), w);
        if (m_tip && c.id != 0) Watch(cell.caption, c.id);
    }
    cell.kind = c.kind;
    cell.id = c.id;
    cell.widget = w;
    if (!cell.outer) cell.outer = w;
    // Depends on m_tip, so Create must make the tip box before it calls Build. Controls with id 0
    // get no tips.
    if (m_tip && c.id != 0) Watch(cell.outer, c.id);
    return cell.outer;
}

// Replaces the controls with those of the layout and invalidates every pointer to a cell. Update
// has to follow: the new widgets have no texts or values yet, and the show_all calls below also
// show controls that the layout hides. Window, tabs and tip box stay as Create made them.
void DialogView::Build(const Plat_DialogLayout& layout) {
    const bool updating = std::exchange(m_updating, true);
    if (m_grid) gtk_widget_destroy(m_grid);
    m_grid = nullptr;
    GList* old = gtk_container_get_children(GTK_CONTAINER(m_buttons));
    for (GList* l = old; l; l = l->next)
        gtk_widget_destroy(GTK_WIDGET(l->data));
    g_list_free(old);
    m_cells.clear();
    // Sized once before any widget is made, because MakeControl fills the cells in place and
    // buttons are made after the grid's controls, out of layout order.
    m_cells.resize(layout.controls.size());

    if (m_notebook) {
        // A tab out of range shows page 0: with 2 pages, tab 3 gives page 0.
        const int tab = layout.tab >= 0 && layout.tab < static_cast<int>(m_pages.size()) ? layout.tab : 0;
        if (gtk_notebook_get_current_page(GTK_NOTEBOOK(m_notebook)) != tab)
            gtk_notebook_set_current_page(GTK_NOTEBOOK(m_notebook), tab);
    }

    // Rows: each control starts one unless it asks to sit beside the one
    // before; the last of a row spans what is left of the widest row.
    std::vector<std::vector<size_t>> rows;
    std::vector<size_t> buttons;
    for (size_t i = 0; i < layout.controls.size(); ++i) {
        const Plat_Control& c = layout.controls[i];
        // Buttons stay out of the rows, so a sameRow control that follows a button joins the last
        // row before it. With no row yet, it starts one.
        if (c.kind == Plat_ControlKind::Button)
            buttons.push_back(i);
        else if (c.sameRow && !rows.empty())
            rows.back().push_back(i);
        else
            rows.push_back({i});
    }
    // A captioned slider or combo takes two columns: its text, then itself.
    const auto width = [&](size_t i) {
        const Plat_Control& c = layout.controls[i];
        return (c.kind == Plat_ControlKind::Slider || c.kind == Plat_ControlKind::Combo) && !c.text.empty()
                   ? 2
                   : 1;
    };
    // The widest row decides: a captioned slider with a label beside it needs 2 + 1 = 3 columns,
    // and a check box alone in another row then spans all 3.
    size_t columns = 1;
    for (const auto& row : rows) {
        size_t n = 0;
        for (size_t i : row)
            n += width(i);
        columns = std::max(columns, n);
    }

    m_grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(m_grid), 6);
    gtk_grid_set_column_spacing(GTK_GRID(m_grid), 8);
    gtk_container_set_border_width(GTK_CONTAINER(m_grid), m_notebook ? 8 : 0);
    std::map<int, GtkWidget*> radioGroups;
    for (size_t r = 0; r < rows.size(); ++r) {
        GtkWidget* label = nullptr;
        size_t column = 0;
        for (size_t k = 0; k < rows[r].size(); ++k) {
            const size_t i = rows[r][k];
            GtkWidget* w = MakeControl(layout.controls[i], m_cells[i], radioGroups);
            if (m_cells[i].caption) {
                gtk_grid_attach(GTK_GRID(m_grid), m_cells[i].caption, static_cast<int>(column),
                                static_cast<int>(r), 1, 1);
                ++column;
            }
            // In a grid of 3 columns, a label with an edit field beside it takes column 0, and the
            // field starts at column 1 and spans 3 - 1 = 2. No row is wider than `columns`, so the
            // span is at least 1.
            const int span = k + 1 == rows[r].size() ? static_cast<int>(columns - column) : 1;
            gtk_grid_attach(GTK_GRID(m_grid), w, static_cast<int>(column), static_cast<int>(r), span, 1);
            ++column;
            // A label's access key moves to the control beside it.
            if (label) gtk_label_set_mnemonic_widget(GTK_LABEL(label), m_cells[i].widget);
            // Only a label directly before a control in the same row lends it its access key; any
            // other kind resets this.
            label = m_cells[i].kind == Plat_ControlKind::Label ? m_cells[i].widget : nullptr;
        }
    }
    // Takes the notebook's current page instead of layout.tab, which may be out of range.
    GtkWidget* parent =
        m_notebook ? m_pages[gtk_notebook_get_current_page(GTK_NOTEBOOK(m_notebook))] : m_host;
    gtk_box_pack_start(GTK_BOX(parent), m_grid, TRUE, TRUE, 0);

    GtkWidget* def = nullptr;
    for (size_t i : buttons) {
        GtkWidget* w = MakeControl(layout.controls[i], m_cells[i], radioGroups);
        gtk_container_add(GTK_CONTAINER(m_buttons), w);
        if (layout.controls[i].id == layout.defaultButton) def = w;
    }
    m_defaultButton = layout.defaultButton;
    gtk_widget_show_all(m_grid);
    gtk_widget_show_all(m_buttons);
    // can_default has to be set first, as gtk_window_set_default needs a widget that can be the
    // default. Each rebuild moves the focus here; when the dialog opens, Create then moves it to
    // the first edit field.
    if (def) {
        gtk_widget_set_can_default(def, TRUE);
        gtk_window_set_default(GTK_WINDOW(m_window), def);
        gtk_widget_grab_focus(def);
    }
    m_shape = Shape(layout);
    m_tab = layout.tab;
    m_updating = updating;
}

// Brings the widgets to the layout's state. The cells must come from a layout of the same Shape:
// the kind is read from the layout but the widget from the cell, so a mismatch would treat a
// widget as the wrong type. m_updating keeps the signals raised here from the handler.
void DialogView::Update(const Plat_DialogLayout& layout) {
    const bool updating = std::exchange(m_updating, true);
    if (layout.title != m_title) {
        m_title = layout.title;
        gtk_window_set_title(GTK_WINDOW(m_window), Cp936ToUtf8(m_title.c_str()).c_str());
    }
    if (m_notebook)
        for (size_t t = 0; t < layout.tabs.size() && t < m_pages.size(); ++t)
            gtk_notebook_set_tab_label_text(GTK_NOTEBOOK(m_notebook), m_pages[t],
                                            Cp936ToUtf8(layout.tabs[t].c_str()).c_str());
    for (size_t i = 0; i < layout.controls.size() && i < m_cells.size(); ++i) {
        const Plat_Control& c = layout.controls[i];
        Cell& cell = m_cells[i];
        GtkWidget* w = cell.widget;
        switch (c.kind) {
        case Plat_ControlKind::Label:
            if (c.text != cell.text) gtk_label_set_text_with_mnemonic(GTK_LABEL(w), Mnemonic(c.text).c_str());
            break;
        case Plat_ControlKind::Check:
        case Plat_ControlKind::Radio:
            if (c.text != cell.text) gtk_button_set_label(GTK_BUTTON(w), Mnemonic(c.text).c_str());
            // A radio button loses its mark only by another of its group
            // taking it.
            if (c.checked || c.kind == Plat_ControlKind::Check)
                gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), c.checked);
            break;
        case Plat_ControlKind::Button:
            if (c.text != cell.text) gtk_button_set_label(GTK_BUTTON(w), Mnemonic(c.text).c_str());
            break;
        case Plat_ControlKind::Slider: {
            // gtk_range_set_range needs an ordered range, so a maximum below the minimum is raised
            // to it: 5 to 3 becomes 5 to 5.
            const int maximum = std::max(c.minimum, c.maximum);
            if (c.minimum != cell.minimum || maximum != cell.maximum) {
                gtk_range_set_range(GTK_RANGE(w), c.minimum, maximum);
                cell.minimum = c.minimum;
                cell.maximum = maximum;
                // Marks and page step depend on the range, so this forces them to be renewed even
                // when the tick is the same.
                cell.tick = -1;
            }
            if (c.tick != cell.tick) {
                // Marks start at the minimum and stop at or before the maximum: 0 to 10 with tick
                // 4 gives 0, 4 and 8.
                gtk_scale_clear_marks(GTK_SCALE(w));
                if (c.tick > 0)
                    for (long v = c.minimum; v <= maximum; v += c.tick)
                        gtk_scale_add_mark(GTK_SCALE(w), static_cast<double>(v), GTK_POS_BOTTOM, nullptr);
                // Without a tick, a page step is a fifth of the range but at least 1: 0 to 100
                // gives 20, while 0 to 3 gives 3 / 5 = 0, raised to 1.
                const int page = c.tick > 0 ? c.tick : std::max(1, (maximum - c.minimum) / 5);
                gtk_range_set_increments(GTK_RANGE(w), 1, page);
                cell.tick = c.tick;
            }
            // Comes after the range, because GTK clamps a value to the range in force. After a
            // drag the thumb is normally there already and nothing is set.
            if (std::lround(gtk_range_get_value(GTK_RANGE(w))) != c.position)
                gtk_range_set_value(GTK_RANGE(w), c.position);
            break;
        }
        case Plat_ControlKind::Combo:
            // Items go before the selection: emptying the list also drops the selection, which the
            // next test then notices and restores.
            if (c.items != cell.items) {
                gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(w));
                for (const std::string& item : c.items)
                    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(w), Cp936ToUtf8(item.c_str()).c_str());
                cell.items = c.items;
            }
            // An index past the end selects nothing: 4 in a list of 3 items becomes -1.
            if (gtk_combo_box_get_active(GTK_COMBO_BOX(w)) != c.selected)
                gtk_combo_box_set_active(GTK_COMBO_BOX(w),
                                         c.selected < static_cast<int>(c.items.size()) ? c.selected : -1);
            break;
        case Plat_ControlKind::Text:
            // Texts may be whole log files: the buffer is set only on a change.
            if (c.text != cell.text) {
                const std::string text = Cp936ToUtf8(c.text.c_str());
                gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(w)), text.c_str(),
                                         static_cast<int>(text.size()));
            }
            break;
        case Plat_ControlKind::Icon:
            break;
        // Setting an entry's text moves its cursor to the start, which would disturb typing if it
        // happened after each key.
        case Plat_ControlKind::Edit:
            // What the user typed is the handler's text already: only its own changes are set.
            if (platwin::Utf8ToCp936(gtk_entry_get_text(GTK_ENTRY(w))) != c.text)
                gtk_entry_set_text(GTK_ENTRY(w), Cp936ToUtf8(c.text.c_str()).c_str());
            break;
        }
        if (cell.caption) {
            if (c.text != cell.text)
                gtk_label_set_text_with_mnemonic(GTK_LABEL(cell.caption), Mnemonic(c.text).c_str());
            gtk_widget_set_sensitive(cell.caption, c.enabled);
            gtk_widget_set_visible(cell.caption, c.visible);
        }
        // Stored only now, since the switch and the caption above both compare with the old text.
        cell.text = c.text;
        gtk_widget_set_sensitive(cell.outer, c.enabled);
        gtk_widget_set_visible(cell.outer, c.visible);
    }
    m_updating = updating;
}

// Build goes before Update, which needs cells that match the layout. There is no window left if it
// was destroyed during the handler's call.
void DialogView::Refresh() {
    if (!m_window) return;
    const Plat_DialogLayout layout = m_handler.Layout();
    if (Shape(layout) != m_shape) Build(layout);
    Update(layout);
}

// Builds the window from the outside in. Whether it has tabs or a tip box and whether it can be
// resized is settled here from the first layout; later layouts change only what Build and Update
// cover.
void DialogView::Create(const Plat_DialogLayout& layout, HWND owner) {
    m_updating = true; // the notebook picks its first page as it maps
    // The owner is the active toolkit window, if any, so that a dialog
    // opened from a dialog stays over it.
    GtkWindow* parent = platwin::ActiveToolkitWindow();
    if (!parent && !g_open.empty()) parent = GTK_WINDOW(g_open.back()->Window());
    m_owner = owner;
    m_overToolkitWindow = parent != nullptr;

    m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(m_window);
    gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DIALOG);
    if (parent) gtk_window_set_transient_for(window, parent);
    gtk_window_set_modal(window, TRUE);
    gtk_window_set_keep_above(window, TRUE);
    // Only a dialog that opens with a text box can be resized; others keep the size their controls
    // ask for.
    bool text = false;
    for (const Plat_Control& c : layout.controls)
        text = text || c.kind == Plat_ControlKind::Text;
    gtk_window_set_resizable(window, text);
    gtk_container_set_border_width(GTK_CONTAINER(m_window), 10);
    g_signal_connect(m_window, "key-press-event", G_CALLBACK(OnKey), this);
    g_signal_connect(m_window, "delete-event", G_CALLBACK(OnDelete), this);
    g_signal_connect(m_window, "destroy", G_CALLBACK(OnDestroy), this);

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_container_add(GTK_CONTAINER(m_window), box);
    if (!layout.tabs.empty()) {
        m_notebook = gtk_notebook_new();
        for (const std::string& tab : layout.tabs) {
            GtkWidget* page = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
            gtk_notebook_append_page(GTK_NOTEBOOK(m_notebook), page,
                                     gtk_label_new(Cp936ToUtf8(tab.c_str()).c_str()));
            m_pages.push_back(page);
        }
        gtk_box_pack_start(GTK_BOX(box), m_notebook, TRUE, TRUE, 0);
        // Connected after the notebook's own handler, which makes the switch, so the new page is
        // already current when Build asks for it.
        g_signal_connect_after(m_notebook, "switch-page", G_CALLBACK(OnSwitchPage), this);
    } else {
        m_host = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_box_pack_start(GTK_BOX(box), m_host, TRUE, TRUE, 0);
    }
    m_tipId = layout.tipId;
    if (m_tipId != 0) {
        m_tip = gtk_label_new("");
        gtk_label_set_line_wrap(GTK_LABEL(m_tip), TRUE);
        gtk_label_set_max_width_chars(GTK_LABEL(m_tip), 40);
        gtk_label_set_xalign(GTK_LABEL(m_tip), 0.0f);
        gtk_label_set_yalign(GTK_LABEL(m_tip), 0.0f);
        gtk_widget_set_size_request(m_tip, -1, 48);
        GtkWidget* frame = gtk_frame_new(nullptr);
        gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_IN);
        gtk_widget_set_margin_start(m_tip, 4);
        gtk_widget_set_margin_end(m_tip, 4);
        gtk_widget_set_margin_top(m_tip, 4);
        gtk_widget_set_margin_bottom(m_tip, 4);
        gtk_container_add(GTK_CONTAINER(frame), m_tip);
        gtk_box_pack_start(GTK_BOX(box), frame, FALSE, FALSE, 0);
    }
    m_buttons = gtk_button_box_new(GTK_ORIENTATION_HORIZONTAL);
    gtk_button_box_set_layout(GTK_BUTTON_BOX(m_buttons), GTK_BUTTONBOX_END);
    gtk_box_set_spacing(GTK_BOX(m_buttons), 6);
    gtk_box_pack_end(GTK_BOX(box), m_buttons, FALSE, FALSE, 0);

    // Built whole before it shows, so that it is placed by its real size.
    gtk_widget_show_all(box);
    // Follows the show_all because a notebook does not switch to a hidden page, and because a
    // show_all after Update would bring back the controls it hid.
    Build(layout);
    Update(layout);
    // Comes after Build, which gave the focus to the default button. The end position -1 selects
    // up to the end of the text.
    for (Cell& cell : m_cells)
        if (cell.kind == Plat_ControlKind::Edit) {
            gtk_widget_grab_focus(cell.widget);
            gtk_editable_select_region(GTK_EDITABLE(cell.widget), 0, -1);
            break;
        }
    if (layout.lowerRight)
        platwin::PlaceDialogLowerRight(window, owner, false);
    else if (layout.placeAt)
        platwin::PlaceDialogAt(window, layout.origin);
    else
        platwin::PlaceDialog(window, parent, owner);
    gtk_widget_show(m_window);
    // From here on, signals count as the user's.
    m_updating = false;
}

// Blocks until Finish or WindowGone sets m_done or the modal loop gives up. The view is off the
// g_open list before its window is torn down.
int DialogView::Run() {
    g_open.push_back(this);
    const bool ran = Plat_RunModal([this] { return m_done; });
    g_open.pop_back();
    // If the dialog had already ended, its result stands even when the loop reports false.
    if (!ran && !m_done) m_result = -1;
    // Set before the window is destroyed, so that signals from the vanishing widgets do not reach
    // the handler.
    m_done = true;
    // The position has to be read while the window exists, and the callbacks removed before it is
    // destroyed, or OnDestroy would run for it. A window destroyed from outside skips all this, so
    // Placed is not called.
    if (m_window) {
        int x = 0, y = 0;
        gtk_window_get_position(GTK_WINDOW(m_window), &x, &y);
        m_handler.Placed(POINT{x, y});
        g_signal_handlers_disconnect_by_data(m_window, this);
        gtk_widget_destroy(m_window);
        m_window = nullptr;
    }
    // Works off the events still waiting after the destruction, so that the window leaves the
    // screen before the caller goes on.
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
    platwin::ReturnActivation(m_owner, m_overToolkitWindow);
    return m_result;
}

// The last step of an event. An ended dialog is not refreshed; the loop in Run sees m_done.
// Otherwise the refresh also undoes any change in a widget that the handler did not take over.
void DialogView::Finish() {
    if (m_handler.Ended(&m_result))
        m_done = true;
    else
        Refresh();
}

// The pattern of the event methods: m_busy covers just the handler's call and is lowered before
// Finish, whose own widget changes are guarded by m_updating.
void DialogView::Click(int id) {
    ++m_busy;
    m_handler.Clicked(id);
    --m_busy;
    Finish();
}

void DialogView::Select(int id, int index) {
    ++m_busy;
    m_handler.Selected(id, index);
    --m_busy;
    Finish();
}

void DialogView::Edit(int id, const std::string& text) {
    ++m_busy;
    m_handler.Edited(id, text);
    --m_busy;
    Finish();
}

// While held, a position equal to the last one reported is dropped, so a thumb moving within one
// step is not reported again. Without a hold, the position is reported in any case.
void DialogView::Scroll(Cell& cell, bool held) {
    const int position = static_cast<int>(std::lround(gtk_range_get_value(GTK_RANGE(cell.widget))));
    if (held && position == cell.reported) return;
    cell.reported = position;
    const int id = cell.id; // the cell may be rebuilt by the refresh
    ++m_busy;
    m_handler.Scrolled(id, position, held);
    --m_busy;
    Finish();
}

// Taking hold at 10, moving to 12 and letting go: the press notes 10 and reports nothing, the move
// reports 12 as dragging, the release reports 12 again with dragging false. A repeated press or
// release changes nothing.
void DialogView::Hold(Cell& cell, bool held) {
    if (cell.held == held) return;
    cell.held = held;
    cell.reported = static_cast<int>(std::lround(gtk_range_get_value(GTK_RANGE(cell.widget))));
    // Letting go reports where the thumb rests.
    if (!held) Scroll(cell, false);
}

// m_tab changes only in Build, once the handler's layout names the new tab.
void DialogView::SwitchTab(int index) {
    if (index == m_tab) return;
    ++m_busy;
    m_handler.TabChanged(index);
    --m_busy;
    Finish();
}

// A control without a tip empties the box. The text stays until the pointer enters another control
// that has an id.
void DialogView::Point(int id) {
    if (!m_tip || m_done || id == 0) return;
    const char* tip = m_handler.Tip(id);
    gtk_label_set_text(GTK_LABEL(m_tip), tip ? Cp936ToUtf8(tip).c_str() : "");
}

// A window destroyed from outside ends the dialog as closing it would.
void DialogView::WindowGone() {
    // The widgets went with the window, so the pointers and cells are dropped first, whether or
    // not the dialog is already over.
    m_window = nullptr;
    m_grid = m_notebook = m_host = m_buttons = m_tip = nullptr;
    m_pages.clear();
    m_cells.clear();
    if (m_done) return;
    ++m_busy;
    m_handler.Clicked(PLAT_DIALOG_CANCEL);
    --m_busy;
    // Without a window the dialog cannot go on, so it ends here even if the handler does not end
    // it; the result is then PLAT_DIALOG_CANCEL.
    if (!m_handler.Ended(&m_result)) m_result = PLAT_DIALOG_CANCEL;
    m_done = true;
}

Cell* DialogView::Find(GtkWidget* widget) {
    for (Cell& cell : m_cells)
        if (cell.widget == widget) return &cell;
    return nullptr;
}

// With duplicate ids the first in layout order wins. Cells whose widget is not made yet are passed
// over.
Cell* DialogView::FindId(int id) {
    for (Cell& cell : m_cells)
        if (cell.widget && cell.id == id) return &cell;
    return nullptr;
}

bool DialogView::IsButtonCell(GtkWidget* widget) {
    const Cell* cell = Find(widget);
    return cell && cell->kind == Plat_ControlKind::Button;
}

// Key events go through the toolkit's own dispatch, as typed keys do.
void SendKey(GtkWidget* window, guint keyval) {
    // A window that is not realized has no GdkWindow, and no key is sent.
    GdkWindow* gdkWindow = gtk_widget_get_window(window);
    if (!gdkWindow) return;
    GdkDevice* keyboard = gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default()));
    // The press may end the dialog, but the window is still there for the release: Run destroys it
    // only after leaving the loop that this call runs in.
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
        GdkEvent* event = gdk_event_new(type);
        // gdk_event_free drops a reference to the window, so the event needs one of its own.
        event->key.window = GDK_WINDOW(g_object_ref(gdkWindow));
        event->key.send_event = TRUE;
        event->key.time = GDK_CURRENT_TIME;
        event->key.keyval = keyval;
        GdkKeymapKey* keys = nullptr;
        gint count = 0;
        // The first key that produces the keyval supplies the hardware code; if the keymap has
        // none, the code stays 0.
        if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), keyval,
                                              &keys, &count) &&
            count > 0) {
            event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
            g_free(keys);
        }
        if (keyboard) gdk_event_set_device(event, keyboard);
        gtk_main_do_event(event);
        gdk_event_free(event);
    }
}

} // namespace

void Plat_SetDialogAnswerer(Plat_DialogAnswerer answerer) {
    g_answerer = std::move(answerer);
}

// The answerer comes first, so tests need no display. The layout is taken before the display check
// because the debugger message needs its title, and Create then uses the same one.
int Plat_RunDialog(HWND owner, Plat_DialogHandler& handler) {
    if (g_answerer) return g_answerer(handler);
    const Plat_DialogLayout layout = handler.Layout();
    if (!InitCommonControlsEx()) {
        OutputDebugStringA(("dialog: " + layout.title + " cannot be shown: no display\n").c_str());
        return -1;
    }
    DialogView view(handler);
    view.Create(layout, owner);
    return view.Run();
}

// Inputs to the dialog as a whole come first; the others need a control. They pass through the
// same view methods as a user's, so true means the input was delivered, not that the handler acted
// on it.
bool Plat_DriveOpenDialog(Plat_DialogInput input, int id, int value) {
    // The innermost view has no window when it was destroyed from outside and the loop has not
    // ended yet.
    if (g_open.empty() || !g_open.back()->Window()) return false;
    DialogView& view = *g_open.back();
    switch (input) {
    case Plat_DialogInput::Enter:
        SendKey(view.Window(), GDK_KEY_Return);
        return true;
    case Plat_DialogInput::Escape:
        SendKey(view.Window(), GDK_KEY_Escape);
        return true;
    case Plat_DialogInput::Close:
        // Only queues the close: the delete event reaches OnDelete later from the main loop, so
        // the dialog is still open on return.
        gtk_window_close(GTK_WINDOW(view.Window()));
        return true;
    case Plat_DialogInput::Tab:
        // Checked here because GTK would take a negative index for the last page and ignore one
        // past the end.
        if (!view.Notebook() || value < 0 || value >= gtk_notebook_get_n_pages(GTK_NOTEBOOK(view.Notebook())))
            return false;
        gtk_notebook_set_current_page(GTK_NOTEBOOK(view.Notebook()), value);
        return true;
    default:
        break;
    }
    Cell* cell = view.FindId(id);
    if (!cell) return false;
    switch (input) {
    case Plat_DialogInput::Click:
        if (cell->kind != Plat_ControlKind::Button && cell->kind != Plat_ControlKind::Check &&
            cell->kind != Plat_ControlKind::Radio)
            return false;
        // Check boxes and radio buttons are GtkButtons too; the click toggles them and so arrives
        // in OnToggled.
        gtk_button_clicked(GTK_BUTTON(cell->widget));
        return true;
    case Plat_DialogInput::Select:
        if (cell->kind != Plat_ControlKind::Combo) return false;
        gtk_combo_box_set_active(GTK_COMBO_BOX(cell->widget), value);
        return true;
    case Plat_DialogInput::Hold:
        if (cell->kind != Plat_ControlKind::Slider) return false;
        // Stands for the mouse press and release, so that a Move between the two calls is reported
        // as dragging.
        view.Hold(*cell, value != 0);
        return true;
    case Plat_DialogInput::Move:
        if (cell->kind != Plat_ControlKind::Slider) return false;
        // GTK clamps the value to the slider's range, and OnValue runs only if the value changes.
        gtk_range_set_value(GTK_RANGE(cell->widget), value);
        return true;
    case Plat_DialogInput::Point: {
        // OnEnter takes the id from the widget, not from the event. Without a tip box it is not
        // connected, and the answer is still true.
        GdkEvent* event = gdk_event_new(GDK_ENTER_NOTIFY);
        event->crossing.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(view.Window())));
        gboolean handled = FALSE;
        g_signal_emit_by_name(cell->widget, "enter-notify-event", event, &handled);
        gdk_event_free(event);
        return true;
    }
    default:
        return false;
    }
}

// Reads the widgets instead of the handler or the cell's record, so a test gets what is really on
// show.
bool Plat_OpenDialogControl(int id, Plat_ShownControl* out) {
    if (g_open.empty() || !g_open.back()->Window()) return false;
    DialogView& view = *g_open.back();
    Cell* cell = view.FindId(id);
    if (!cell) return false;
    GtkWidget* w = cell->widget;
    *out = {};
    // Update disables and hides the outer widget, so that is the one asked. A disabled parent also
    // makes it count as disabled.
    out->enabled = gtk_widget_is_sensitive(cell->outer);
    out->visible = gtk_widget_get_visible(cell->outer);
    out->focused = gtk_window_get_focus(GTK_WINDOW(view.Window())) == w;
    switch (cell->kind) {
    case Plat_ControlKind::Label:
        out->text = gtk_label_get_text(GTK_LABEL(w));
        break;
    case Plat_ControlKind::Check:
    case Plat_ControlKind::Radio:
        out->checked = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w));
        [[fallthrough]];
    case Plat_ControlKind::Button:
        // The caption is a label inside the button. gtk_label_get_text leaves out the access-key
        // mark: "_Run" reads as "Run".
        if (GtkWidget* label = gtk_bin_get_child(GTK_BIN(w)); label && GTK_IS_LABEL(label))
            out->text = gtk_label_get_text(GTK_LABEL(label));
        break;
    case Plat_ControlKind::Slider: {
        if (cell->caption) out->text = gtk_label_get_text(GTK_LABEL(cell->caption));
        GtkAdjustment* adjustment = gtk_range_get_adjustment(GTK_RANGE(w));
        out->minimum = static_cast<int>(std::lround(gtk_adjustment_get_lower(adjustment)));
        out->maximum = static_cast<int>(std::lround(gtk_adjustment_get_upper(adjustment)));
        out->position = static_cast<int>(std::lround(gtk_range_get_value(GTK_RANGE(w))));
        break;
    }
    case Plat_ControlKind::Combo: {
        if (cell->caption) out->text = gtk_label_get_text(GTK_LABEL(cell->caption));
        GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(w));
        GtkTreeIter iter;
        for (gboolean more = gtk_tree_model_get_iter_first(model, &iter); more;
             more = gtk_tree_model_iter_next(model, &iter)) {
            gchar* item = nullptr;
            // Column 0 of a GtkComboBoxText holds the shown text; the call returns a copy that
            // must be freed.
            gtk_tree_model_get(model, &iter, 0, &item, -1);
            out->items.emplace_back(item ? item : "");
            g_free(item);
        }
        out->selected = gtk_combo_box_get_active(GTK_COMBO_BOX(w));
        break;
    }
    case Plat_ControlKind::Text: {
        GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(w));
        GtkTextIter start, end;
        gtk_text_buffer_get_bounds(buffer, &start, &end);
        // Returns a copy that must be freed; FALSE leaves out text that is marked invisible.
        gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
        out->text = text;
        g_free(text);
        break;
    }
    case Plat_ControlKind::Icon:
        break;
    case Plat_ControlKind::Edit:
        out->text = gtk_entry_get_text(GTK_ENTRY(w));
        break;
    }
    return true;
}

bool Plat_OpenDialog(Plat_ShownDialog* out) {
    if (g_open.empty() || !g_open.back()->Window()) return false;
    DialogView& view = *g_open.back();
    *out = {};
    const char* title = gtk_window_get_title(GTK_WINDOW(view.Window()));
    out->title = title ? title : "";
    if (view.Tip()) out->tip = gtk_label_get_text(GTK_LABEL(view.Tip()));
    out->tab = view.Notebook() ? gtk_notebook_get_current_page(GTK_NOTEBOOK(view.Notebook())) : -1;
    // 2 while a dialog opened from another dialog is up.
    out->depth = static_cast<int>(g_open.size());
    return true;
}

bool Plat_TypeIntoOpenDialog(int id, const std::string& text) {
    if (g_open.empty() || !g_open.back()->Window()) return false;
    Cell* cell = g_open.back()->FindId(id);
    if (!cell || cell->kind != Plat_ControlKind::Edit) return false;
    // The change raises "changed" and reaches the handler through OnChanged. Text equal to what
    // the field already holds raises nothing.
    gtk_entry_set_text(GTK_ENTRY(cell->widget), text.c_str());
    return true;
}
