// The DirectDraw 7 subset the program asks for video-memory figures. This
// platform has no DirectDraw driver: the memory query answers with the figure
// of the Direct3D device, and reports that none is available without one.
#pragma once

#include "platform/win32/unknown.h"

constexpr DWORD DDSCAPS_TEXTURE = 0x00001000;
constexpr DWORD DDSCAPS_VIDEOMEMORY = 0x00004000;
constexpr DWORD DDSCAPS_LOCALVIDMEM = 0x10000000;
constexpr DWORD DDSCAPS_NONLOCALVIDMEM = 0x20000000;

struct DDSCAPS2 {
    DWORD dwCaps;
    DWORD dwCaps2;
    DWORD dwCaps3;
    DWORD dwCaps4;
};
static_assert(sizeof(DDSCAPS2) == 16);

constexpr IID IID_IDirectDraw7 = {
    0x15E65EC0, 0x3B9C, 0x11D2, {0xB9, 0x2F, 0x00, 0x60, 0x97, 0x97, 0xEA, 0x5B}};

constexpr HRESULT DD_OK = 0;
constexpr HRESULT DDERR_NODIRECTDRAWHW = static_cast<HRESULT>(0x88760234u);

class IDirectDraw7 : public IUnknown {
  public:
    virtual HRESULT GetAvailableVidMem(DDSCAPS2* caps, DWORD* total, DWORD* free) = 0;
};

HRESULT DirectDrawCreateEx(GUID* driverGuid, void** directDraw, REFIID iid, IUnknown* outer);
