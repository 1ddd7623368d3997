// Growable vertex and index buffers that sprites write afresh each frame:
// dynamic and write-only in system memory where the device allows, managed
// otherwise, so that neither needs care across a device reset. Resizing does
// not keep the contents.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"

class DynamicBuffer {
  public:
    DynamicBuffer(const DynamicBuffer&) = delete;
    DynamicBuffer& operator=(const DynamicBuffer&) = delete;
    virtual ~DynamicBuffer() = default;

    // Room for n elements; refused while locked; n below 1 releases the
    // buffer. A failure keeps the old buffer.
    bool Resize(int32_t n);
    // The whole buffer (with discard when asked and the buffer is dynamic);
    // a buffer locked already counts one more lock. Null on failure.
    void* Lock(bool resetUsed, bool discard);
    // A used count of 0 or more is kept; the last unlock unlocks the buffer.
    void Unlock(int32_t used);
    // Gives the buffer back (capacity 0).
    void Release();

    int32_t GetCapacity() const { return Capacity; }
    int32_t GetUsed() const { return Used; }
    void SetUsed(int32_t used) { Used = used; }
    bool IsLocked() const { return LockCount > 0; }
    bool IsDynamic() const { return Dynamic; }
    void* GetLocked() const { return Locked; }

  protected:
    explicit DynamicBuffer(UINT elementSize) : ElementSize(elementSize) {}

    virtual HRESULT Create(UINT bytes, DWORD usage, D3DPOOL pool) = 0;
    virtual HRESULT LockWhole(DWORD flags, void** data) = 0;
    virtual void UnlockWhole() = 0;
    virtual void ReleaseBuffer() = 0;

    int32_t Capacity = 0;
    UINT ElementSize;
    void* Locked = nullptr;
    int32_t LockCount = 0;
    bool Dynamic = false;
    int32_t Used = 0;
};

// The parts that vertex and index buffers share.
template <class Interface> class DynamicBufferOf : public DynamicBuffer {
  public:
    ~DynamicBufferOf() override { Release(); }
    Interface* GetBuffer() const { return Buffer; }

  protected:
    using DynamicBuffer::DynamicBuffer;
    HRESULT LockWhole(DWORD flags, void** data) override { return Buffer ? Buffer->Lock(0, 0, data, flags) : E_FAIL; }
    void UnlockWhole() override {
        if (Buffer) Buffer->Unlock();
    }
    void ReleaseBuffer() override {
        if (Buffer) Buffer->Release();
        Buffer = nullptr;
    }
    // Takes a new buffer in place of the old one.
    HRESULT Take(HRESULT made, Interface* buffer) {
        if (FAILED(made)) return made;
        ReleaseBuffer();
        Buffer = buffer;
        return made;
    }

    Interface* Buffer = nullptr;
};

class DynamicVertexBuffer : public DynamicBufferOf<IDirect3DVertexBuffer9> {
  public:
    DynamicVertexBuffer(UINT vertexSize, DWORD fvf) : DynamicBufferOf(vertexSize), Fvf(fvf) {}

    DWORD GetFvf() const { return Fvf; }
    UINT GetStride() const { return ElementSize; }

  protected:
    HRESULT Create(UINT bytes, DWORD usage, D3DPOOL pool) override;

  private:
    DWORD Fvf;
};

class DynamicIndexBuffer : public DynamicBufferOf<IDirect3DIndexBuffer9> {
  public:
    DynamicIndexBuffer() : DynamicBufferOf(sizeof(uint16_t)) {}

  protected:
    HRESULT Create(UINT bytes, DWORD usage, D3DPOOL pool) override;
};

// Locks a buffer for the life of the guard.
class DynamicBufferLock {
  public:
    DynamicBufferLock(DynamicBuffer& buffer, bool resetUsed, bool discard)
        : Buffer(buffer), Data(buffer.Lock(resetUsed, discard)) {}
    ~DynamicBufferLock() {
        if (Data) Buffer.Unlock(-1);
    }
    DynamicBufferLock(const DynamicBufferLock&) = delete;
    DynamicBufferLock& operator=(const DynamicBufferLock&) = delete;

    void* Get() const { return Data; }

  private:
    DynamicBuffer& Buffer;
    void* Data;
};
