// The sprite report of the log: what the core holds, section by section.
// Each section stands alone, so that a fault in one leaves the later ones.
#include <cinttypes>
#include <string>

#include "engine/core/Log.h"
#include "engine/graphics/D3DApplication.h"
#include "engine/graphics/D3DTexture.h"
#include "sprite/BillboardCore.h"
#include "sprite/BillboardShare.h"
#include "sprite/BillboardTexture.h"

namespace {

// This 91-dash line is logged under each table heading, so it has to be widened along with the
// headings.
const std::string Rule(91, '-');

// A section that throws is cut off at that point. The lines it has already logged stay, and Dump
// goes on with the next section.
template <class Section> void Guarded(Section section) {
    try {
        section();
    } catch (...) {
    }
}

// D3DFMT_UNKNOWN is tested first because here it means that no format was demanded. A format the
// name table does not know is a different case and gives "(unknown)", whether the lookup returns
// null or "Unknown".
const char* DemandedFormatName(D3DFORMAT format) {
    if (format == D3DFMT_UNKNOWN) return "unrestricted";
    const char* name = D3D_GetFormatName(format, nullptr);
    return name && std::string(name) != "Unknown" ? name : "(unknown)";
}

// Logs one texture row. The values start as what the key asked for plus the image size, and are
// replaced by those of the full-size texture when PeekFull returns one. The Store column tells
// which case applied: "unloaded", "loaded" or "loaded?".
void DumpTexture(BillboardTexture* entry, const char* doa) {
    const BillboardTextureKey& key = entry->GetKey();
    UINT width = static_cast<UINT>(entry->GetImageWidth());
    UINT height = static_cast<UINT>(entry->GetImageHeight());
    D3DPOOL pool = key.Pool;
    D3DFORMAT format = key.Format;
    const char* store = "unloaded";
    std::string name = key.Name;
    if (const D3DTexture* full = entry->PeekFull()) {
        D3DSURFACE_DESC desc{};
        const char* source = full->SourcePath && full->SourcePath[0] ? full->SourcePath : "NULL";
        if (full->Texture && SUCCEEDED(full->Texture->GetLevelDesc(0, &desc))) {
            store = "loaded";
            width = desc.Width;
            height = desc.Height;
            pool = desc.Pool;
            format = desc.Format;
            // The texture's own name comes first, then its source path, and the text "NULL" when
            // both are missing or empty.
            name = full->Name && full->Name[0] ? full->Name : source;
        } else {
            // There is a full-size entry, but its Direct3D texture is null or would not describe
            // level 0, so the figures recorded in the entry are shown instead.
            store = "loaded?";
            width = full->TextureWidth;
            height = full->TextureHeight;
            pool = full->Pool;
            format = full->Format;
            name = source;
        }
    }
    // The field order and widths follow the "Ptr Ref Time Size" heading in Dump; change both
    // together. Sizes are cast to int to match %d.
    Log_Printf("%08" PRIxPTR " %5d   %08x %4d x %4d   %-13s %-19s %-8s %-5s %s", reinterpret_cast<uintptr_t>(entry),
               entry->GetReferences(), static_cast<unsigned>(entry->GetLastUse()), static_cast<int>(width),
               static_cast<int>(height), D3D_GetPoolName(pool), D3D_GetFormatName(format, nullptr), store, doa,
               name.c_str());
}

} // namespace

// Each section is a lambda run by Guarded, so a return inside one ends only that section.
void BillboardCore::Dump() {
    Log_Printf("\n[Billboard infomation]");
    Guarded([&] {
        Log_Printf("The demanded texture format: %s", DemandedFormatName(TextureFormat));
        Log_Printf("The demanded limit colors:   %s", ColorLimitName(GetColorLimit()));
        // The address is followed by "(default)" while the built-in conversion is still installed.
        Log_Printf("Render to Client callback:   %08" PRIxPTR " %s", reinterpret_cast<uintptr_t>(ToClient.Convert),
                   ToClient.Convert == &Billboard_RenderToClient ? "(default)" : "");
        Log_Printf("Client to Render callback:   %08" PRIxPTR " %s", reinterpret_cast<uintptr_t>(ToRender.Convert),
                   ToRender.Convert == &Billboard_ClientToRender ? "(default)" : "");
    });
    Guarded([&] {
        Log_Printf("\nBillboard list. (Count:%d)", static_cast<int>(Billboards.size()));
        if (Billboards.empty()) return;
        Log_Printf("Ptr       SharePtr  RenderNo  Mode  AnimationLabel                    Name");
        Log_Printf("%s", Rule.c_str());
        // Null entries get no line, yet the count above includes them.
        for (Billboard* billboard : Billboards)
            if (billboard) billboard->DumpLine();
    });
    Guarded([&] {
        Log_Printf("\nShare list. (Count:%d)", static_cast<int>(Shares.size()));
        if (Shares.empty()) return;
        Log_Printf("Ptr        Ref  Graph  OpPt  Page Anime Name");
        Log_Printf("%s", Rule.c_str());
        for (const BillboardShare* share : Shares)
            share->DumpLine();
    });
    Guarded([&] {
        const BillboardTextureManager* textures = BillboardTextureManager_Get();
        // Without a texture manager the whole section is left out, its count line included.
        if (!textures) return;
        const std::vector<BillboardTexture*>& alive = textures->GetAlive();
        const std::vector<BillboardTexture*>& dead = textures->GetDead();
        Log_Printf("\nTexture list. (Count:%d(alive:%d dead:%d))", static_cast<int>(alive.size() + dead.size()),
                   static_cast<int>(alive.size()), static_cast<int>(dead.size()));
        if (alive.empty()) return;
        Log_Printf("Ptr        Ref       Time        Size   Pool          Format              Store    DoA   Name");
        Log_Printf("%s", Rule.c_str());
        for (BillboardTexture* entry : alive)
            DumpTexture(entry, "alive");
        for (BillboardTexture* entry : dead)
            DumpTexture(entry, "dead");
    });
    Guarded([&] {
        Log_Printf("\nSound cache list. (Count:%d)", static_cast<int>(Sounds.GetSounds().size()));
        Sounds.Dump();
    });
    // Logged outside any guard, so it closes the report even when sections were cut short.
    Log_Printf("\ndone.\n");
}
