// Feeds arbitrary bytes to the picture description and decoder; a decoded
// picture must have the size it reports and survive a BMP round trip.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/d3dx9/image.h"
#include "platform/win32/debug.h"

// Silences debug output once, then takes each input through description, decoding, BMP encoding
// and a second decoding, aborting on any disagreement. An input the decoder refuses is a normal
// end.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Plat_SetDebugOutputSink([](const char*, void*) {}, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 0xFFFFFFFFu) return 0;
    const UINT n = static_cast<UINT>(size);
    D3DXIMAGE_INFO info{};
    const HRESULT infoResult = D3DXGetImageInfoFromFileInMemory(data, n, &info);

    Plat_Image image;
    D3DXIMAGE_INFO decodedInfo{};
    const HRESULT hr = Plat_DecodeImage(data, n, &image, &decodedInfo);
    // The description's result is not consulted here, since a readable header may precede broken
    // pixel data; a refusal must still leave the picture empty.
    if (FAILED(hr)) {
        if (!image.Pixels.empty() || image.Width || image.Height) std::abort();
        return 0;
    }
    // Decoding reads everything the description does.
    if (FAILED(infoResult) || info.Width != decodedInfo.Width || info.Height != decodedInfo.Height)
        std::abort();
    // Pixels are four bytes each with no row padding, so 3 by 2 needs 24 bytes. Widening the width
    // first keeps the product out of 32-bit arithmetic.
    if (image.Width != info.Width || image.Height != info.Height ||
        image.Pixels.size() != std::size_t{image.Width} * image.Height * 4)
        std::abort();

    std::vector<BYTE> bmp;
    if (FAILED(Plat_EncodeBmp(image.Pixels.data(), image.Width, image.Height, image.Width * 4, 32, &bmp)))
        std::abort();
    Plat_Image again;
    if (FAILED(Plat_DecodeImage(bmp.data(), static_cast<UINT>(bmp.size()), &again, nullptr))) std::abort();
    // Steps one pixel at a time and compares three bytes; the fourth may differ after the round
    // trip.
    for (std::size_t i = 0; i < again.Pixels.size(); i += 4)
        if (again.Pixels[i] != image.Pixels[i] || again.Pixels[i + 1] != image.Pixels[i + 1] ||
            again.Pixels[i + 2] != image.Pixels[i + 2])
            std::abort();
    return 0;
}
