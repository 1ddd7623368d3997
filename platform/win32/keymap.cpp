// Keyboard usages (the numbering the backend reports) to virtual keys and
// the PC scan codes Windows puts in a key message's lParam.
#include "platform/win32/keys.h"
#include "platform/win32/winstate.h"

namespace {

// One keyboard position. The three lookups below scan the rows from the top and take the first
// match, so where two rows share a virtual key or a scan code, their order decides the answer.
struct Entry {
    int usage;
    int vk;
    int scan;
    bool extended;
};

// Some values repeat on purpose. VK_OEM_5 stands in rows 49, 50 and 137, and the first of them
// makes ScanFromVk answer 0x2B rather than 0x7D. Scan 0x45 is Pause without the extended flag and
// Num Lock with it, so the flag is part of the key's identity. Rows with scan 0x00 have a virtual
// key but no scan code to report.
constexpr Entry kKeys[] = {
    {4, 'A', 0x1E, false},
    {5, 'B', 0x30, false},
    {6, 'C', 0x2E, false},
    {7, 'D', 0x20, false},
    {8, 'E', 0x12, false},
    {9, 'F', 0x21, false},
    {10, 'G', 0x22, false},
    {11, 'H', 0x23, false},
    {12, 'I', 0x17, false},
    {13, 'J', 0x24, false},
    {14, 'K', 0x25, false},
    {15, 'L', 0x26, false},
    {16, 'M', 0x32, false},
    {17, 'N', 0x31, false},
    {18, 'O', 0x18, false},
    {19, 'P', 0x19, false},
    {20, 'Q', 0x10, false},
    {21, 'R', 0x13, false},
    {22, 'S', 0x1F, false},
    {23, 'T', 0x14, false},
    {24, 'U', 0x16, false},
    {25, 'V', 0x2F, false},
    {26, 'W', 0x11, false},
    {27, 'X', 0x2D, false},
    {28, 'Y', 0x15, false},
    {29, 'Z', 0x2C, false},
    {30, '1', 0x02, false},
    {31, '2', 0x03, false},
    {32, '3', 0x04, false},
    {33, '4', 0x05, false},
    {34, '5', 0x06, false},
    {35, '6', 0x07, false},
    {36, '7', 0x08, false},
    {37, '8', 0x09, false},
    {38, '9', 0x0A, false},
    {39, '0', 0x0B, false},
    {40, VK_RETURN, 0x1C, false},
    {41, VK_ESCAPE, 0x01, false},
    {42, VK_BACK, 0x0E, false},
    {43, VK_TAB, 0x0F, false},
    {44, VK_SPACE, 0x39, false},
    {45, VK_OEM_MINUS, 0x0C, false},
    {46, VK_OEM_PLUS, 0x0D, false},
    {47, VK_OEM_4, 0x1A, false},
    {48, VK_OEM_6, 0x1B, false},
    {49, VK_OEM_5, 0x2B, false},
    {50, VK_OEM_5, 0x2B, false}, // the non-US hash key shares the backslash position
    {51, VK_OEM_1, 0x27, false},
    {52, VK_OEM_7, 0x28, false},
    {53, VK_OEM_3, 0x29, false},
    {54, VK_OEM_COMMA, 0x33, false},
    {55, VK_OEM_PERIOD, 0x34, false},
    {56, VK_OEM_2, 0x35, false},
    {57, VK_CAPITAL, 0x3A, false},
    {58, VK_F1, 0x3B, false},
    {59, VK_F2, 0x3C, false},
    {60, VK_F3, 0x3D, false},
    {61, VK_F4, 0x3E, false},
    {62, VK_F5, 0x3F, false},
    {63, VK_F6, 0x40, false},
    {64, VK_F7, 0x41, false},
    {65, VK_F8, 0x42, false},
    {66, VK_F9, 0x43, false},
    {67, VK_F10, 0x44, false},
    {68, VK_F11, 0x57, false},
    {69, VK_F12, 0x58, false},
    {70, VK_SNAPSHOT, 0x37, true},
    {71, VK_SCROLL, 0x46, false},
    {72, VK_PAUSE, 0x45, false},
    {73, VK_INSERT, 0x52, true},
    {74, VK_HOME, 0x47, true},
    {75, VK_PRIOR, 0x49, true},
    {76, VK_DELETE, 0x53, true},
    {77, VK_END, 0x4F, true},
    {78, VK_NEXT, 0x51, true},
    {79, VK_RIGHT, 0x4D, true},
    {80, VK_LEFT, 0x4B, true},
    {81, VK_DOWN, 0x50, true},
    {82, VK_UP, 0x48, true},
    {83, VK_NUMLOCK, 0x45, true},
    {84, VK_DIVIDE, 0x35, true},
    {85, VK_MULTIPLY, 0x37, false},
    {86, VK_SUBTRACT, 0x4A, false},
    {87, VK_ADD, 0x4E, false},
    {88, VK_RETURN, 0x1C, true},
    {89, VK_NUMPAD1, 0x4F, false},
    {90, VK_NUMPAD2, 0x50, false},
    {91, VK_NUMPAD3, 0x51, false},
    {92, VK_NUMPAD4, 0x4B, false},
    {93, VK_NUMPAD5, 0x4C, false},
    {94, VK_NUMPAD6, 0x4D, false},
    {95, VK_NUMPAD7, 0x47, false},
    {96, VK_NUMPAD8, 0x48, false},
    {97, VK_NUMPAD9, 0x49, false},
    {98, VK_NUMPAD0, 0x52, false},
    {99, VK_DECIMAL, 0x53, false},
    {100, VK_OEM_102, 0x56, false},
    {101, VK_APPS, 0x5D, true},
    {104, VK_F1 + 12, 0x64, false},
    {105, VK_F1 + 13, 0x65, false},
    {106, VK_F1 + 14, 0x66, false},
    {107, VK_F1 + 15, 0x67, false},
    {108, VK_F1 + 16, 0x68, false},
    {109, VK_F1 + 17, 0x69, false},
    {110, VK_F1 + 18, 0x6A, false},
    {111, VK_F1 + 19, 0x6B, false},
    {112, VK_F1 + 20, 0x6C, false},
    {113, VK_F1 + 21, 0x6D, false},
    {114, VK_F1 + 22, 0x6E, false},
    {115, VK_F24, 0x76, false},
    {116, VK_EXECUTE, 0x00, false},
    {117, VK_HELP, 0x63, false},
    {119, VK_SELECT, 0x00, false},
    {127, VK_VOLUME_MUTE, 0x20, true},
    {128, VK_VOLUME_UP, 0x30, true},
    {129, VK_VOLUME_DOWN, 0x2E, true},
    {133, VK_SEPARATOR, 0x7E, false},
    {135, VK_ABNT_C1, 0x73, false},
    {137, VK_OEM_5, 0x7D, false},
    {138, VK_CONVERT, 0x79, false},
    {139, VK_NONCONVERT, 0x7B, false},
    {144, VK_HANGUL, 0x72, false},
    {145, VK_HANJA, 0x71, false},
    {224, VK_LCONTROL, 0x1D, false},
    {225, VK_LSHIFT, 0x2A, false},
    {226, VK_LMENU, 0x38, false},
    {227, VK_LWIN, 0x5B, true},
    {228, VK_RCONTROL, 0x1D, true},
    {229, VK_RSHIFT, 0x36, false},
    {230, VK_RMENU, 0x38, true},
    {231, VK_RWIN, 0x5C, true},
    {258, VK_MEDIA_NEXT_TRACK, 0x19, true},
    {259, VK_MEDIA_PREV_TRACK, 0x10, true},
    {260, VK_MEDIA_STOP, 0x24, true},
    {261, VK_MEDIA_PLAY_PAUSE, 0x22, true},
    {262, VK_VOLUME_MUTE, 0x20, true},
    {263, VK_LAUNCH_MEDIA_SELECT, 0x6D, true},
    {265, VK_LAUNCH_MAIL, 0x6C, true},
    {266, VK_LAUNCH_APP2, 0x21, true},
    {267, VK_LAUNCH_APP1, 0x6B, true},
    {268, VK_BROWSER_SEARCH, 0x65, true},
    {269, VK_BROWSER_HOME, 0x32, true},
    {270, VK_BROWSER_BACK, 0x6A, true},
    {271, VK_BROWSER_FORWARD, 0x69, true},
    {272, VK_BROWSER_STOP, 0x68, true},
    {273, VK_BROWSER_REFRESH, 0x67, true},
    {274, VK_BROWSER_FAVORITES, 0x66, true},
    {282, VK_SLEEP, 0x5F, true},
};

// Keypad keys with Num Lock off are the navigation keys (not extended).
int NumpadNavigation(int vk) {
    // The virtual key alone changes here; the caller keeps the keypad's scan code and flag. That
    // is how Home on the keypad stays distinct from the Home key itself. VK_CLEAR has no row in
    // the table, so ScanFromVk gives 0 for it.
    switch (vk) {
    case VK_NUMPAD7:
        return VK_HOME;
    case VK_NUMPAD8:
        return VK_UP;
    case VK_NUMPAD9:
        return VK_PRIOR;
    case VK_NUMPAD4:
        return VK_LEFT;
    case VK_NUMPAD5:
        return VK_CLEAR;
    case VK_NUMPAD6:
        return VK_RIGHT;
    case VK_NUMPAD1:
        return VK_END;
    case VK_NUMPAD2:
        return VK_DOWN;
    case VK_NUMPAD3:
        return VK_NEXT;
    case VK_NUMPAD0:
        return VK_INSERT;
    case VK_DECIMAL:
        return VK_DELETE;
    // Other keys pass through unchanged, so the caller can send any virtual key here without first
    // asking whether it belongs to the keypad.
    default:
        return vk;
    }
}

} // namespace

namespace platwin {

// Usage 95 with Num Lock on gives VK_NUMPAD7, scan 0x47, not extended. With Num Lock off it gives
// VK_HOME with the same scan and flag, while usage 74 gives VK_HOME, 0x47, extended.
bool KeyFromUsage(int usage, bool numLock, KeyInfo* info) {
    for (const Entry& e : kKeys)
        if (e.usage == usage) {
            info->vk = numLock ? e.vk : NumpadNavigation(e.vk);
            info->scan = e.scan;
            info->extended = e.extended;
            return true;
        }
    // An unknown usage leaves `info` as it was, so callers must test the result before reading it.
    return false;
}

// `extended` is written before any lookup, so it must point to a bool. It is false whenever no row
// matches.
int ScanFromVk(int vk, bool* extended) {
    *extended = false;
    // The table holds the left and right modifiers but not the generic ones. Generic keys take the
    // left one's code: VK_SHIFT becomes VK_LSHIFT and gives 0x2A.
    if (vk == VK_SHIFT)
        vk = VK_LSHIFT;
    else if (vk == VK_CONTROL)
        vk = VK_LCONTROL;
    else if (vk == VK_MENU)
        vk = VK_LMENU;
    // A navigation key finds its dedicated, extended row: VK_HOME gives 0x47 with the flag set,
    // even if the key came from the keypad with Num Lock off.
    for (const Entry& e : kKeys)
        if (e.vk == vk && e.usage != 88) { // keypad Enter is only reachable by scan code
            *extended = e.extended;
            return e.scan;
        }
    // Zero means no scan code, both for a key without a row and for the rows that carry 0x00.
    return 0;
}

// Scan 0x47 gives VK_NUMPAD7 without the flag and VK_HOME with it. Num Lock plays no part here.
int VkFromScan(int scan, bool extended) {
    // Without this test a zero scan would match the first row that has no scan code and come back
    // as VK_EXECUTE.
    if (scan == 0) return 0;
    for (const Entry& e : kKeys)
        if (e.scan == scan && e.extended == extended) return e.vk;
    // With no exact pair, the flag is ignored: 0x5B without the flag still gives VK_LWIN. This
    // pass must come second, or it would hide the difference between keys that share a scan code.
    for (const Entry& e : kKeys)
        if (e.scan == scan) return e.vk;
    return 0;
}

} // namespace platwin
