// The RIFF WAVE walker on arbitrary bytes: no read outside the image, and a
// layout it accepts always lies inside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/media/WaveFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WaveInfo w{};
    if (Wave_Parse(data, size, &w) == WAVE_OK) {
        if (w.dataOffset > size || w.dataInImage > size - w.dataOffset || w.dataInImage > w.dataSize)
            std::abort();
        if (w.blockAlign == 0 || w.channels == 0) std::abort();
        // Touch the samples the caller would copy.
        volatile uint8_t sum = 0;
        for (size_t i = 0; i < w.dataInImage; ++i)
            sum = static_cast<uint8_t>(sum + data[w.dataOffset + i]);
        (void)sum;
    }
    Wave_ResultText(Wave_Parse(data, size, nullptr));
    return 0;
}
