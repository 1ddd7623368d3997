// Material texts from arbitrary bytes: parsed into blocks, every block found
// again by its kind and name and copied into a subset's settings.
#include <cstddef>
#include <cstdint>

#include "engine/core/Log.h"
#include "field/MaterialExtend.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Log_Enable(0);
    // Inputs above 65,536 bytes are skipped, which bounds the loop below with its two Find calls
    // for each entry.
    if (size > (1u << 16)) return 0;
    CXFileExtend reader;
    reader.ParseText(reinterpret_cast<const char*>(data), size);
    for (size_t i = 0; i < reader.GetEntryCount(); ++i) {
        const ExtendEntry& entry = *reader.GetEntry(i);
        const ExtendEntry* found = reader.Find(entry.Kind, entry.Name.c_str());
        // Find need not return this very entry, since another may match too; a second lookup by
        // the kind of the one found must land on the same object.
        if (!found || reader.Find(found->Kind, entry.Name.c_str()) != found) __builtin_trap();
        if (entry.Layer < 0 || entry.Layer > EXTEND_LAYER_MAX) __builtin_trap();
        // Written as a negated range so that NaN traps as well: its comparisons are false, while a
        // test for "below or above" would let it pass.
        if (!(entry.ZBias >= 0.0f && entry.ZBias <= EXTEND_ZBIAS_MAX)) __builtin_trap();
        if (entry.Anime.Textures.size() > EXTEND_ANIME_MAX_FRAMES) __builtin_trap();
        if (entry.Bump.Strength < 0 || entry.Bump.Strength > 255) __builtin_trap();
        if (entry.Scroll.Mode < 0 || entry.Scroll.Mode > 2) __builtin_trap();
        CMaterialExtend subset;
        subset.Assign(entry);
        ExtendEntry copy = entry;
        if (copy.Anime.Textures.size() != entry.Anime.Textures.size()) __builtin_trap();
    }
    return 0;
}
