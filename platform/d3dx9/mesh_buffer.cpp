/*
 * Implements the reference-counted byte block behind ID3DXBuffer: the creation function allocates
 * zeroed memory, and the object takes it over and frees it on its last release.
 */
#include "platform/d3dx9/mesh_buffer.h"

#include <cstdlib>
#include <new>

namespace {

class Buffer final : public ID3DXBuffer {
  public:
    Buffer(void* data, DWORD size) : m_data(data), m_size(size) {}

    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_ID3DXBuffer)) {
            AddRef();
            *object = this;
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override {
        const ULONG left = --m_refs;
        if (left == 0) delete this;
        return left;
    }
    LPVOID GetBufferPointer() override { return m_data; }
    DWORD GetBufferSize() override { return m_size; }

  private:
    ~Buffer() override { std::free(m_data); }

    void* m_data;
    DWORD m_size;
    // The creator's reference, so a new buffer needs no AddRef.
    ULONG m_refs = 1;
};

} // namespace

HRESULT D3DXCreateBuffer(DWORD numBytes, ID3DXBuffer** buffer) {
    if (!buffer) return E_POINTER;
    *buffer = nullptr;
    void* data = nullptr;
    // An empty buffer keeps a null pointer, so a null from calloc always means failure here.
    if (numBytes > 0) {
        data = std::calloc(numBytes, 1);
        if (!data) return E_OUTOFMEMORY;
    }
    auto* made = new (std::nothrow) Buffer(data, numBytes);
    if (!made) {
        // No object took ownership of the block, so it has to be freed here.
        std::free(data);
        return E_OUTOFMEMORY;
    }
    *buffer = made;
    return S_OK;
}
