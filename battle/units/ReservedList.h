// The battle's own overlay: the list of commands the player has reserved
// (each unit's mark from "mark.kga" and what it will do, in play order), the
// pending action-point cost those commands hold on each unit (which greys
// what the unit cannot afford any more), and the big height read-out of the
// cell selected on the panel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class SpriteAnime;
struct SkillData;

// The cell stored by the status window of the panel's selection, and whether
// its height is shown (the camp screen switches the read-out off).
struct BTLTHINKPANELCELL {
    int32_t x = 0;
    int32_t z = 0;
    bool stored = false;
};
extern BTLTHINKPANELCELL BtlThinkPanelCell;
extern bool BtlThinkHeightWanted;

// Recomputes every unit's pending action-point cost from the input control's
// commands (a reserved command's unit is marked as having acted) and, with
// the flag and no menu open, draws the list. 1.
int BtlThinkShowReservedCommands(int draw);
void BtlThinkRefreshReserved();
// The battle's drawing after the field: the height read-out when wanted, then
// the list.
void BtlThinkDrawOverlay();

// The text of a list row: the move's name first or last, the actions between,
// joined by arrows.
std::string BtlThinkReservedText(bool move, bool moveFirst, const std::vector<const SkillData*>& actions);
// The name of a mark's animation: "%02dA" of the picture number, its last
// letter "b" for variant 0, "c" for 1 and "a" for the others (-1 the first).
std::string BtlThinkMarkAnimeName(int32_t picture, int variant);
// Deletes the marks of the list.
void BtlThinkReleaseMarks();
// The mark of a race, or null while none was made.
SpriteAnime* BtlThinkMark(int32_t raceId);

// The height read-out: the panel cell's board height x 10, with one decimal
// when it is not whole ("25", "2.5"); empty when there is none to show.
std::string BtlThinkCellHeightText();
void BtlThinkDrawCellHeight();
