#include "sprite/SpriteSeams.h"

SpriteSeamOverrides SpriteSeamTest{};

void Seam_BillboardPlayer_AddDrawItems(BillboardPlayer& player, BillboardDrawLists& lists) {
    if (SpriteSeamTest.addDrawItems) SpriteSeamTest.addDrawItems(player, lists);
}

bool Seam_BillboardDraw_BuildItem(BillboardDrawLists& lists, BillboardDrawItem& item) {
    return SpriteSeamTest.buildItem ? SpriteSeamTest.buildItem(lists, item) : false;
}

void Seam_BillboardDraw_DrawItem(BillboardDrawLists& lists, BillboardDrawItem& item, DWORD blendMask) {
    if (SpriteSeamTest.drawItem) SpriteSeamTest.drawItem(lists, item, blendMask);
}
