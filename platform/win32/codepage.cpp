/*
 * Steps through text one character at a time, with a single lead-byte test behind all the public
 * functions.
 */
#include "platform/win32/codepage.h"

namespace {

constexpr UINT kSystemCodePage = 936;

bool Lead(UINT codePage, BYTE byte) {
    return (codePage == CP_ACP || codePage == kSystemCodePage) && byte >= 0x81 && byte <= 0xFE;
}

LPSTR Next(UINT codePage, LPCSTR text) {
    if (!text) return nullptr;
    if (*text == '\0') return const_cast<LPSTR>(text);
    // In page 936 the bytes B0 A1 step by two, while B0 before the terminator steps by one and
    // lands on it.
    if (Lead(codePage, static_cast<BYTE>(text[0])) && text[1] != '\0') return const_cast<LPSTR>(text + 2);
    return const_cast<LPSTR>(text + 1);
}

} // namespace

BOOL IsDBCSLeadByteEx(UINT codePage, BYTE byte) {
    return Lead(codePage, byte) ? TRUE : FALSE;
}

LPSTR CharNextA(LPCSTR text) {
    return Next(CP_ACP, text);
}

LPSTR CharNextExA(WORD codePage, LPCSTR text, DWORD) {
    return Next(codePage, text);
}
