// The base of every COM-style interface the platform offers.
#pragma once

#include "platform/win32/types.h"

using IID = GUID;
using REFIID = const IID&;
using REFGUID = const GUID&;

constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);

inline bool IsEqualGUID(REFGUID a, REFGUID b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i]) return false;
    return true;
}

constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Objects delete themselves when the last reference is released.
class IUnknown {
  public:
    virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

  protected:
    virtual ~IUnknown() = default;
};
