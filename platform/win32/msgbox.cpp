// The toolkit-free part of message boxes: button sets and the test answerer.
#include <utility>

#include "platform/win32/msgbox.h"
#include "platform/win32/msgbox_detail.h"

namespace {

Plat_MessageBoxAnswerer& Answerer() {
    static Plat_MessageBoxAnswerer answerer;
    return answerer;
}

} // namespace

bool Plat_MessageBoxLayout(UINT type, Plat_MessageBoxButtons* out) {
    Plat_MessageBoxButtons b;
    switch (type & MB_TYPEMASK) {
    case MB_OK:
        b.ids = {IDOK};
        b.closeId = IDOK;
        break;
    case MB_OKCANCEL:
        b.ids = {IDOK, IDCANCEL};
        b.closeId = IDCANCEL;
        break;
    case MB_YESNOCANCEL:
        b.ids = {IDYES, IDNO, IDCANCEL};
        b.closeId = IDCANCEL;
        break;
    case MB_YESNO:
        // Windows greys the close box here: only a button ends it.
        b.ids = {IDYES, IDNO};
        b.closeId = 0;
        break;
    default:
        return false;
    }
    // A default beyond the last button falls back to the first, as on Windows.
    const size_t index = (type & MB_DEFMASK) >> 8;
    b.defaultId = index < b.ids.size() ? b.ids[index] : b.ids[0];
    if (out) *out = std::move(b);
    return true;
}

void Plat_SetMessageBoxAnswerer(Plat_MessageBoxAnswerer answerer) {
    Answerer() = std::move(answerer);
}

namespace platwin {

bool AnswerMessageBox(const char* text, const char* caption, UINT type, int* result) {
    if (!Answerer()) return false;
    *result = Answerer()(text ? text : "", caption ? caption : "", type);
    return true;
}

} // namespace platwin
