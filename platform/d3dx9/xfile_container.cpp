// The .x header and the MSZIP-compressed forms.
#include <zlib.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/d3dx9/xfile_internal.h"
#include "platform/win32/debug.h"

namespace xfile {

namespace {

// Reads the 16-byte header of an .x file, takes the token form and float width from it, and
// presents the rest as a Body that points either into the caller's buffer or into an unpacked
// copy. Plat_XFileCompress goes the other way, turning a plain file into the compressed form. Both
// directions share one little-endian layout: a 32-bit total size that includes the header, then
// blocks of plain size, packed size, the letters CK and raw deflate data. Blocks have to be
// handled in file order, because each one uses the output before it as its dictionary.
constexpr std::size_t kHeaderSize = 16;
constexpr std::size_t kBlockMax = 32768; // MSZIP blocks unpack to at most this much

// Low byte first, as Inflate reads it back. Bits above the sixteenth are dropped, so callers must
// pass values up to 65535.
void PutU16(std::vector<BYTE>& out, unsigned v) {
    out.push_back(static_cast<BYTE>(v));
    out.push_back(static_cast<BYTE>(v >> 8));
}

std::uint32_t GetU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Each block is a complete deflate stream that may refer back into the
// previous block's output, so that output is its preset dictionary.
HRESULT Inflate(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>* out) {
    if (size < 4) {
        LogError("compressed file without its size");
        return D3DXFERR_BADFILE;
    }
    const std::uint32_t total = GetU32(data);
    // The total counts the header too, so anything below 16 is refused before the subtraction,
    // which would otherwise wrap to a huge number.
    if (total < kHeaderSize || total - kHeaderSize > PLAT_XFILE_MAX_BYTES) {
        LogError("compressed file of unusable size %u", total);
        return D3DXFERR_BADFILE;
    }
    // A total of 40016 leaves 40000 bytes to unpack, for instance a block of 32768 and one of
    // 7232.
    const std::size_t want = total - kHeaderSize;
    // Deflate cannot expand beyond about 1032:1, so a larger claim is false.
    if (want > (size + 64) * 1100) {
        LogError("compressed file claims %u bytes from %zu", total, size);
        return D3DXFERR_BADFILE;
    }
    z_stream zs{};
    // Negative window bits select raw deflate, which has no zlib header or checksum. The lengths
    // checked below are therefore the test of each block.
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) {
        LogError("inflate could not start");
        return E_OUTOFMEMORY;
    }
    HRESULT hr = S_OK;
    try {
        out->clear();
        out->reserve(want);
        // Positions count from the end of the header and start after the size field, which is why
        // the error lines add kHeaderSize.
        std::size_t pos = 4;
        std::size_t prevStart = 0;
        while (out->size() < want) {
            // Six bytes are the two 16-bit sizes and the CK letters. pos never passes size, so the
            // subtraction cannot wrap.
            if (size - pos < 6) {
                LogError("compressed block cut short at offset %zu", pos + kHeaderSize);
                hr = D3DXFERR_BADFILE;
                break;
            }
            const unsigned plain = data[pos] | (data[pos + 1] << 8);
            const unsigned packed = data[pos + 2] | (data[pos + 3] << 8);
            pos += 4;
            // The packed size includes the CK letters, hence the minimum of 2. A zero plain size
            // is refused, so each accepted block brings the output closer to want.
            if (plain == 0 || plain > kBlockMax || plain > want - out->size() || packed < 2 ||
                packed > size - pos || data[pos] != 'C' || data[pos + 1] != 'K') {
                LogError("bad compressed block at offset %zu", pos - 4 + kHeaderSize);
                hr = D3DXFERR_BADFILE;
                break;
            }
            const std::size_t start = out->size();
            out->resize(start + plain);
            // The reset also forgets the window, so the dictionary must be set after it and before
            // inflate. The first block has none.
            inflateReset(&zs);
            if (start > 0 && inflateSetDictionary(&zs, out->data() + prevStart,
                                                  static_cast<uInt>(start - prevStart)) != Z_OK) {
                LogError("compressed block dictionary refused");
                hr = D3DXFERR_BADFILE;
                break;
            }
            zs.next_in = const_cast<Bytef*>(data + pos + 2);
            zs.avail_in = packed - 2;
            zs.next_out = out->data() + start;
            zs.avail_out = plain;
            // The output space is exactly the declared plain size. The stream must end just as
            // that space is filled, so a block that unpacks to less or more is refused.
            const int rc = inflate(&zs, Z_FINISH);
            if (rc != Z_STREAM_END || zs.avail_out != 0) {
                LogError("compressed block at offset %zu does not unpack (%d)", pos - 4 + kHeaderSize, rc);
                hr = D3DXFERR_BADFILE;
                break;
            }
            pos += packed;
            prevStart = start;
        }
    } catch (const std::bad_alloc&) {
        LogError("out of memory unpacking");
        hr = E_OUTOFMEMORY;
    }
    // Failures inside the loop use break rather than return so that they reach this call. Output
    // unpacked before the failure stays in the vector.
    inflateEnd(&zs);
    return hr;
}

} // namespace

void LogError(const char* format, ...) {
    char line[512];
    int n = std::snprintf(line, sizeof(line), "D3DX: .x: ");
    va_list args;
    va_start(args, format);
    // The size passed leaves room for the newline appended below. Longer messages are cut, not
    // overrun.
    std::vsnprintf(line + n, sizeof(line) - static_cast<std::size_t>(n) - 2, format, args);
    va_end(args);
    std::strcat(line, "\n");
    OutputDebugStringA(line);
}

// Accepts either letter case but no braces or blanks. The GUID is written only after all five
// groups have parsed, so a failure leaves it untouched.
bool ParseGuidText(std::string_view t, GUID* g) {
    // 8-4-4-4-12 hexadecimal digits.
    if (t.size() != 36 || t[8] != '-' || t[13] != '-' || t[18] != '-' || t[23] != '-') return false;
    auto hex = [&](std::size_t at, std::size_t n, std::uint64_t* v) {
        *v = 0;
        for (std::size_t i = at; i < at + n; ++i) {
            const char c = t[i];
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                return false;
            *v = (*v << 4) | static_cast<unsigned>(d);
        }
        return true;
    };
    std::uint64_t a, b, c, d, e;
    if (!hex(0, 8, &a) || !hex(9, 4, &b) || !hex(14, 4, &c) || !hex(19, 4, &d) || !hex(24, 12, &e))
        return false;
    g->Data1 = static_cast<DWORD>(a);
    g->Data2 = static_cast<WORD>(b);
    g->Data3 = static_cast<WORD>(c);
    // The last two groups are stored in reading order: a fourth group of A1B2 gives 0xA1 and then
    // 0xB2.
    g->Data4[0] = static_cast<BYTE>(d >> 8);
    g->Data4[1] = static_cast<BYTE>(d);
    for (int i = 0; i < 6; ++i)
        g->Data4[2 + i] = static_cast<BYTE>(e >> (40 - 8 * i));
    return true;
}

std::string GuidText(const GUID& g) {
    char s[40];
    std::snprintf(s, sizeof(s), "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                  g.Data4[7]);
    return s;
}

// An uncompressed body points into the caller's buffer, which must outlive it. A compressed one
// points into its own unpacked vector, so a copied Body would still point at the vector of the one
// it was copied from. On failure the flags may already have changed.
HRESULT OpenBody(const std::uint8_t* data, std::size_t size, Body* body) {
    if (!data || size < kHeaderSize || std::memcmp(data, "xof ", 4) != 0) {
        LogError("not an .x file");
        return D3DXFERR_BADFILETYPE;
    }
    if (size > PLAT_XFILE_MAX_BYTES) {
        LogError("file of %zu bytes is too large", size);
        return D3DXFERR_BADFILE;
    }
    if (std::memcmp(data + 4, "0303", 4) != 0 && std::memcmp(data + 4, "0302", 4) != 0) {
        LogError("unknown version %.4s", reinterpret_cast<const char*>(data + 4));
        return D3DXFERR_BADFILEVERSION;
    }
    const char* format = reinterpret_cast<const char*>(data + 8);
    bool compressed;
    if (std::memcmp(format, "txt ", 4) == 0 || std::memcmp(format, "tzip", 4) == 0)
        body->binary = false;
    else if (std::memcmp(format, "bin ", 4) == 0 || std::memcmp(format, "bzip", 4) == 0)
        body->binary = true;
    else {
        LogError("unknown format %.4s", format);
        return D3DXFERR_BADFILETYPE;
    }
    // The second letter is enough here: the accepted names have x or i there when plain and z when
    // compressed.
    compressed = format[1] == 'z';
    if (std::memcmp(data + 12, "0032", 4) == 0)
        body->doubles = false;
    else if (std::memcmp(data + 12, "0064", 4) == 0)
        body->doubles = true;
    else {
        LogError("unknown float size %.4s", reinterpret_cast<const char*>(data + 12));
        return D3DXFERR_BADFILEFLOATSIZE;
    }
    if (!compressed) {
        body->data = data + kHeaderSize;
        body->size = size - kHeaderSize;
        return S_OK;
    }
    const HRESULT hr = Inflate(data + kHeaderSize, size - kHeaderSize, &body->unpacked);
    if (FAILED(hr)) return hr;
    // Taken only once Inflate has finished, since resizing the vector may move its storage.
    body->data = body->unpacked.data();
    body->size = body->unpacked.size();
    return S_OK;
}

} // namespace xfile

// The input must not lie inside the output vector, which is rewritten while the input is still
// being read. Early refusals leave the output as it was; later failures empty it.
HRESULT Plat_XFileCompress(const void* data, SIZE_T size, std::vector<BYTE>* out) {
    if (!data || !out) return E_POINTER;
    const auto* in = static_cast<const std::uint8_t*>(data);
    if (size < xfile::kHeaderSize || std::memcmp(in, "xof ", 4) != 0 ||
        (std::memcmp(in + 8, "txt ", 4) != 0 && std::memcmp(in + 8, "bin ", 4) != 0))
        return D3DXFERR_BADFILETYPE;
    if (size > PLAT_XFILE_MAX_BYTES) return D3DXFERR_BADFILE;
    z_stream zs{};
    if (deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return E_OUTOFMEMORY;
    HRESULT hr = S_OK;
    try {
        // The header is kept except for three letters, so "txt " becomes "tzip" and "bin " becomes
        // "bzip".
        out->assign(in, in + xfile::kHeaderSize);
        (*out)[9] = 'z';
        (*out)[10] = 'i';
        (*out)[11] = 'p';
        const auto total = static_cast<std::uint32_t>(size);
        for (int i = 0; i < 4; ++i)
            out->push_back(static_cast<BYTE>(total >> (8 * i)));
        // Sized for the worst case of one full block, so a single deflate call can finish it. The
        // buffer is reused for each block.
        std::vector<Bytef> packed(deflateBound(&zs, xfile::kBlockMax) + 16);
        for (std::size_t pos = xfile::kHeaderSize; pos < size;) {
            const std::size_t n = std::min(xfile::kBlockMax, size - pos);
            deflateReset(&zs);
            if (pos > xfile::kHeaderSize) {
                // Only the last block can be short, so this span is the whole previous block, the
                // same dictionary Inflate sets. At pos 32784 it covers the 32768 bytes from 16 on.
                const std::size_t prev = std::min(xfile::kBlockMax, pos - xfile::kHeaderSize);
                deflateSetDictionary(&zs, in + pos - prev, static_cast<uInt>(prev));
            }
            zs.next_in = const_cast<Bytef*>(in + pos);
            zs.avail_in = static_cast<uInt>(n);
            zs.next_out = packed.data();
            zs.avail_out = static_cast<uInt>(packed.size());
            if (deflate(&zs, Z_FINISH) != Z_STREAM_END) {
                hr = E_FAIL;
                break;
            }
            const std::size_t len = packed.size() - zs.avail_out;
            xfile::PutU16(*out, static_cast<unsigned>(n));
            xfile::PutU16(*out, static_cast<unsigned>(len + 2));
            out->push_back('C');
            out->push_back('K');
            out->insert(out->end(), packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(len));
            pos += n;
        }
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    }
    deflateEnd(&zs);
    if (FAILED(hr)) out->clear();
    return hr;
}
