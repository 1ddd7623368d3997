// Character stepping in the system code page (936): a lead byte 0x81-0xFE and
// the byte after it make one character.
#pragma once

#include "platform/win32/types.h"

constexpr UINT CP_ACP = 0;

// Only the system code page (CP_ACP or 936) has lead bytes here.
BOOL IsDBCSLeadByteEx(UINT codePage, BYTE byte);
// The next character; a lead byte before the terminator steps one byte, and
// the terminator itself is never stepped over.
LPSTR CharNextA(LPCSTR text);
LPSTR CharNextExA(WORD codePage, LPCSTR text, DWORD flags);
