/*
 * Turns the text of variable.txt into a numbered list of names and shows it, with the script
 * machine's current values, in a list window that can change them. The names are read once, when
 * the DebugWindow object is built; the values come afresh from ScriptMachine each time the list
 * asks for its layout. A separate zero-sized window controls the lifetime: its messages refresh
 * the list, and its destruction deletes the DebugWindow object, which closes the list. Closing
 * from the list and DebugWindow_Close both go through WM_CLOSE, so there is one path of
 * destruction.
 */
#include "script/DebugVariables.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "engine/app/App.h"
#include "engine/app/Cursor.h"
#include "engine/data/File.h"
#include "engine/data/PathKind.h"
#include "platform/win32/dialog.h"
#include "platform/win32/error.h"
#include "platform/win32/listdialog.h"
#include "platform/win32/memory.h"
#include "platform/win32/message.h"
#include "platform/win32/msgbox.h"
#include "platform/win32/window.h"
#include "script/AdventureState.h"
#include "script/CScript.h"

namespace {

bool IsIdentifier(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}

// Past the first token "var" of those split at CR, LF and TAB; npos without one.
size_t AfterVar(const std::string& text) {
    // Spaces do not split here, so a line "var x" is one token and no match. The result is the
    // index just after the "r", so parsing goes on within that same line.
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (IsLineEnd(text[i]) || text[i] == '\t')) ++i;
        const size_t start = i;
        while (i < text.size() && !IsLineEnd(text[i]) && text[i] != '\t') ++i;
        if (text.compare(start, i - start, "var") == 0) return i;
    }
    return std::string::npos;
}

} // namespace

// One pass with i always on the next unread byte. After "var", the lines "hp / health", "/ note",
// "mp" and "end" give number 0 "hp" with the comment " health" (its space kept) and number 1 "mp"
// without one.
std::vector<DebugVariable> DebugVariables_Parse(const std::string& text) {
    std::vector<DebugVariable> out;
    size_t i = AfterVar(text);
    if (i == std::string::npos) return out;
    // False at first because the scan begins on the line of "var" itself; a line end must come
    // before a "/" can open a comment line.
    bool lineStart = false;
    while (i < text.size()) {
        const char c = text[i];
        if (IsLineEnd(c)) {
            lineStart = true;
            ++i;
            continue;
        }
        // Blanks leave lineStart as it is, so an indented "/" line is still skipped whole.
        if (c == ' ' || c == '\t') {
            ++i;
            continue;
        }
        if (c == '/' && lineStart) {
            while (i < text.size() && !IsLineEnd(text[i])) ++i;
            continue;
        }
        lineStart = false;
        if (!IsIdentifier(c)) {
            ++i;
            continue;
        }
        const size_t start = i;
        while (i < text.size() && IsIdentifier(text[i])) ++i;
        // The number is the count of entries so far: blank and comment lines use none, and a name
        // inserted in the file shifts the numbers of those after it.
        DebugVariable v{static_cast<int32_t>(out.size()), text.substr(start, i - start), std::string()};
        // The whole token is compared, so "ending" is an ordinary name. Without an "end" the text
        // is read to its last byte.
        if (v.name == "end") break;
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        if (i < text.size() && text[i] == '/') {
            const size_t from = ++i;
            while (i < text.size() && !IsLineEnd(text[i])) ++i;
            v.comment = text.substr(from, i - from);
        }
        out.push_back(std::move(v));
    }
    return out;
}

// The order must match the columns set in DebugWindow::Layout. The hex column shows the bit
// pattern, so -1 gives "-1" and "ffffffff".
std::vector<std::string> DebugVariables_Row(const DebugVariable& variable, int32_t value) {
    char number[16], dec[16], hex[16];
    std::snprintf(number, sizeof number, "%d", variable.number);
    std::snprintf(dec, sizeof dec, "%d", value);
    std::snprintf(hex, sizeof hex, "%08x", static_cast<uint32_t>(value));
    return {number, variable.name, dec, hex, variable.comment};
}

std::vector<DebugVariable> DebugVariables_Load() {
    DWORD size = 0;
    void* block = File_Load(File_MakePath(PATH_SCRIPT, "variable.txt"), &size, 0);
    if (!block) return {};
    // The length comes from size, so the block needs no terminating zero; the text is copied
    // before the block is freed.
    const std::string text(static_cast<const char*>(block), size);
    LocalFree(block);
    return DebugVariables_Parse(text);
}

// ---- The window ------------------------------------------------------------

namespace {

#ifdef QUORIN_DEBUG_WINDOW
constexpr bool kBuilt = true;
#else
constexpr bool kBuilt = false;
#endif

const char kClassName[] = "DebugVariables";
const char kTitle[] = "Value List";
constexpr int kEditField = 1000;

// The editing dialog of one variable: its value in an edit field; OK stores
// the number typed.
class ValueEditor final : public Plat_DialogHandler {
  public:
    ValueEditor(int32_t number, int32_t value) : m_number(number) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", value);
        m_text = text;
    }
    Plat_DialogLayout Layout() override {
        Plat_DialogLayout layout;
        char title[32];
        std::snprintf(title, sizeof title, "No.%d", m_number);
        layout.title = title;
        layout.defaultButton = IDOK;
        layout.lowerRight = true;
        Plat_Control field;
        field.kind = Plat_ControlKind::Edit;
        field.id = kEditField;
        field.text = m_text;
        layout.controls.push_back(field);
        for (const auto& [id, text] : {std::pair<int, const char*>{IDOK, "OK"}, {IDCANCEL, "Cancel"}}) {
            Plat_Control button;
            button.kind = Plat_ControlKind::Button;
            button.id = id;
            button.text = text;
            layout.controls.push_back(button);
        }
        return layout;
    }
    void Clicked(int id) override {
        if (id == IDOK || id == IDCANCEL) m_result = id;
    }
    void Edited(int id, const std::string& text) override {
        if (id == kEditField) m_text = text;
    }
    // 0 means no button yet, which works because IDOK and IDCANCEL are both nonzero.
    bool Ended(int* result) override {
        if (m_result == 0) return false;
        if (result) *result = m_result;
        return true;
    }
    const std::string& Text() const { return m_text; }

  private:
    int32_t m_number;
    std::string m_text;
    int m_result = 0;
};

// A signed decimal number of 32 bits, spaces around it allowed; false for
// anything else, which leaves the variable as it was.
bool ParseValue(const std::string& text, int32_t* out) {
    const char* p = text.c_str();
    while (*p == ' ' || *p == '\t')
        ++p;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an older ERANGE would
    // reject a good number.
    errno = 0;
    const long long value = std::strtoll(p, &end, 10);
    // Parsing in 64 bits lets the range be tested before the cast: 2147483648 parses but is
    // refused here. end == p means no digits were found, as in an empty field.
    if (end == p || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return false;
    while (*end == ' ' || *end == '\t')
        ++end;
    if (*end) return false;
    *out = static_cast<int32_t>(value);
    return true;
}

class DebugWindow final : public Plat_ListHandler {
  public:
    explicit DebugWindow(HWND window) : m_window(window), m_variables(DebugVariables_Load()) {}

    Plat_ListLayout Layout() override {
        Plat_ListLayout layout;
        layout.title = kTitle;
        layout.columns = {{"No.", 15}, {"Name", 80}, {"Dec", 40}, {"Hex", 80}, {"Comment", 100}};
        for (const DebugVariable& v : m_variables)
            layout.rows.push_back(DebugVariables_Row(v, Value(v.number)));
        return layout;
    }
    void BeginLabelEdit(int row) override {
        if (row < 0 || static_cast<size_t>(row) >= m_variables.size()) return;
        const int32_t number = m_variables[static_cast<size_t>(row)].number;
        ValueEditor editor(number, Value(number));
        int32_t value = 0;
        // ParseValue runs only after OK, and SetVar only when it succeeds. A number beyond the
        // table goes through SetVar's growing path.
        if (Plat_RunDialog(m_window, editor) == IDOK && ParseValue(editor.Text(), &value))
            ScriptMachine.SetVar(static_cast<uint32_t>(number), value);
        Refresh();
    }
    // Posted rather than sent, because handling WM_CLOSE deletes this object while the list may
    // still be inside this call.
    void CloseAsked() override { PostMessageA(m_window, WM_CLOSE, 0, 0); }

    void Open(HWND owner) { m_list = Plat_OpenListDialog(owner, this); }
    void Refresh() { Plat_RefreshListDialog(m_list); }
    Plat_ListDialog* List() const { return m_list; }
    // The list holds a pointer to this handler, so it is closed here, while m_variables still
    // exists.
    ~DebugWindow() override { Plat_CloseListDialog(m_list); }

  private:
    // Read without growing the table: a variable beyond it reads 0 in scripts too.
    static int32_t Value(int32_t number) {
        const std::vector<int32_t>& vars = ScriptMachine.Variables();
        return number >= 0 && static_cast<size_t>(number) < vars.size() ? vars[static_cast<size_t>(number)]
                                                                        : 0;
    }

    HWND m_window;
    std::vector<DebugVariable> m_variables;
    Plat_ListDialog* m_list = nullptr;
};

DebugWindow* g_window = nullptr;

LRESULT DebugWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_USER:
        // Messages also arrive while the window is being created, before g_window is set.
        if (g_window) g_window->Refresh();
        return 0;
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        // The names and the file's text go with the window.
        delete g_window;
        g_window = nullptr;
        if (Adv.debugWindow == window) Adv.debugWindow = nullptr;
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

} // namespace

bool DebugWindow_Built() {
    return kBuilt;
}

HWND DebugWindow_Open(bool force) {
    if (!kBuilt) return nullptr;
    if (Adv.debugWindow) return Adv.debugWindow;
    if (!force && !TypedKeys_Match(DEBUG_WINDOW_WORD)) return nullptr;
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DebugWindowProc;
    wc.hInstance = AppInstance;
    wc.lpszClassName = kClassName;
    // The class stays registered after the window closes, so on a second opening this error is
    // expected and counts as success.
    if (!RegisterClassExA(&wc) && GetLastError() != static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS))
        return nullptr;
    // A window of this layer carries the refresh and close messages; the list
    // is the toolkit's.
    HWND window =
        CreateWindowExA(0, kClassName, kTitle, 0, 0, 0, 0, 0, nullptr, nullptr, AppInstance, nullptr);
    if (!window) return nullptr;
    Adv.debugWindow = window;
    // Set before Open, so that a message handled while the list opens already finds the object.
    g_window = new DebugWindow(window);
    g_window->Open(MainWindow);
    return window;
}

void DebugWindow_Close() {
    // SendMessageA returns only after the message is handled, so by then the window is destroyed
    // and g_window is null.
    if (Adv.debugWindow) SendMessageA(Adv.debugWindow, WM_CLOSE, 0, 0);
}

Plat_ListDialog* DebugWindow_List() {
    return g_window ? g_window->List() : nullptr;
}
