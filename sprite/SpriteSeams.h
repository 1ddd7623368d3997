// Calls from the sprite core into parts of the sprite system that are not
// built yet: the drawing of billboard pieces. Each answers as if the part were
// absent until it exists; the comment says what it will call.
#pragma once

#include "platform/win32/types.h"

class BillboardPlayer;
struct BillboardDrawItem;
struct BillboardDrawLists;

// BillboardPlayer::AddDrawItems(lists): the draw items of the page on show in
// every track, with the vertices, indices and pieces they will need counted.
void Seam_BillboardPlayer_AddDrawItems(BillboardPlayer& player, BillboardDrawLists& lists);
// Vertex building of an item into the locked lists; false drops the item.
bool Seam_BillboardDraw_BuildItem(BillboardDrawLists& lists, BillboardDrawItem& item);
// Drawing of an item's pieces whose blend index is in the mask.
void Seam_BillboardDraw_DrawItem(BillboardDrawLists& lists, BillboardDrawItem& item, DWORD blendMask);

// Tests stand in for the missing parts through these (null: the seam's own
// behaviour above).
struct SpriteSeamOverrides {
    void (*addDrawItems)(BillboardPlayer& player, BillboardDrawLists& lists);
    bool (*buildItem)(BillboardDrawLists& lists, BillboardDrawItem& item);
    void (*drawItem)(BillboardDrawLists& lists, BillboardDrawItem& item, DWORD blendMask);
};
extern SpriteSeamOverrides SpriteSeamTest;
