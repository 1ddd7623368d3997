#include <cstdio>
#include <csetjmp>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#include "platform/d3dx9/image_codecs.h"

namespace {

// Progressive pictures keep all their coefficients in memory; this bounds them.
constexpr long MAX_DECODER_MEMORY = 512L * 1024 * 1024;

// libjpeg's fatal errors jump back here instead of ending the process.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    bool endOfFile;   // the file ended where the decoder asked for more
    bool hitMarker;   // a scan's data stopped short of what it needed
    bool multiScan;
    bool logged;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Warnings are quiet; the two about missing data are noted.
void EmitMessage(j_common_ptr cinfo, int level) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    if (level >= 0) return;
    if (cinfo->err->msg_code == JWRN_JPEG_EOF) err->endOfFile = true;
    if (cinfo->err->msg_code == JWRN_HIT_MARKER) err->hitMarker = true;
}

// A file that merely lacks its end marker keeps all of a single scan's data;
// with several scans, later ones may be missing, so the file counts as cut.
bool Truncated(const ErrorManager& err) { return err.hitMarker || (err.endOfFile && err.multiScan); }

HRESULT Fail(const char* reason) {
    d3dx_image::LogFailure("JPEG", reason);
    return D3DXERR_INVALIDDATA;
}

BYTE Mul255(unsigned a, unsigned b) {
    return static_cast<BYTE>((a * b + 127) / 255);
}

// Kept apart from ReadJpeg so that no object with a destructor lives between
// setjmp and longjmp. Returns 0 on success, else a failure code with the
// reason in err.message.
HRESULT Decode(jpeg_decompress_struct& cinfo, ErrorManager& err, const BYTE* data, std::size_t size,
               D3DXIMAGE_INFO* info, Plat_Image* image) {
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return D3DXERR_INVALIDDATA;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = MAX_DECODER_MEMORY;
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
        std::snprintf(err.message, sizeof(err.message), "truncated header");
        jpeg_destroy_decompress(&cinfo);
        return D3DXERR_INVALIDDATA;
    }
    if (!d3dx_image::CheckSize("JPEG", cinfo.image_width, cinfo.image_height)) {
        err.logged = true;
        jpeg_destroy_decompress(&cinfo);
        return D3DXERR_INVALIDDATA;
    }
    err.multiScan = jpeg_has_multiple_scans(&cinfo);
    const bool grey = cinfo.jpeg_color_space == JCS_GRAYSCALE;
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    d3dx_image::FillInfo(info, cinfo.image_width, cinfo.image_height, grey ? D3DFMT_L8 : D3DFMT_X8R8G8B8,
                         D3DXIFF_JPG);
    if (!image) {
        jpeg_destroy_decompress(&cinfo);
        return D3D_OK;
    }

    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_width != cinfo.image_width || cinfo.output_height != cinfo.image_height ||
        cinfo.output_components != 4) {
        std::snprintf(err.message, sizeof(err.message), "unexpected output layout");
        jpeg_destroy_decompress(&cinfo);
        return D3DXERR_INVALIDDATA;
    }
    // Progressive pictures are read whole by now.
    if (Truncated(err)) {
        std::snprintf(err.message, sizeof(err.message), "truncated picture data");
        jpeg_destroy_decompress(&cinfo);
        return D3DXERR_INVALIDDATA;
    }
    image->Width = cinfo.output_width;
    image->Height = cinfo.output_height;
    const std::size_t pitch = std::size_t{cinfo.output_width} * 4;
    while (cinfo.output_scanline < cinfo.output_height) {
        if (!d3dx_image::GrowPixels("JPEG", image, cinfo.output_scanline)) {
            err.logged = true;
            jpeg_destroy_decompress(&cinfo);
            return E_OUTOFMEMORY;
        }
        JSAMPROW row = image->Pixels.data() + cinfo.output_scanline * pitch;
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1 || Truncated(err)) {
            std::snprintf(err.message, sizeof(err.message), "truncated picture data");
            jpeg_destroy_decompress(&cinfo);
            return D3DXERR_INVALIDDATA;
        }
    }
    if (cmyk) {
        // Adobe's files store the inks inverted.
        const bool inverted = cinfo.saw_Adobe_marker;
        for (std::size_t i = 0; i < image->Pixels.size(); i += 4) {
            BYTE* p = &image->Pixels[i];
            unsigned c = p[0], m = p[1], y = p[2], k = p[3];
            if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
            p[0] = Mul255(y, k), p[1] = Mul255(m, k), p[2] = Mul255(c, k), p[3] = 0xFF;
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return D3D_OK;
}

} // namespace

namespace d3dx_image {

HRESULT ReadJpeg(const BYTE* data, std::size_t size, D3DXIMAGE_INFO* info, Plat_Image* image) {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    std::memset(&cinfo, 0, sizeof(cinfo));
    std::memset(&err, 0, sizeof(err));
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = ErrorExit;
    err.pub.emit_message = EmitMessage;
    const HRESULT hr = Decode(cinfo, err, data, size, info, image);
    if (FAILED(hr) && hr != E_OUTOFMEMORY && !err.logged) return Fail(err.message);
    return hr;
}

} // namespace d3dx_image
