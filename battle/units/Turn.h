// Who acts next, and what a turn does to every unit. Each living unit fills
// its charge at a rate set by its agility; the first to hold a turn's worth
// acts. Between turns every unit regenerates, suffers poison, counts its
// statuses down, takes the HP and MP changes gathered during the turn (shown
// as pop-ups by the battle core), may fall (a kind-10 armour gem can stand
// in for it) and picks up a hidden item it stands on. Messages of the turn
// gather in one battle message window that the player closes to go on.
#pragma once

#include <cstdint>

#include "sprite/UIWindow.h"

class UNITCTRL;
struct TURNRECORD;

// Seconds the turn's messages are held back (a pop-up sets 2.0).
extern double BtlThinkMessageDelay;

// Adds to the unit's charge: 1, 0 for an unknown unit. Exactly 0 puts a
// waiting unit just below the most charged living enemy.
int BtlThinkAddCharge(int32_t unitNumber, float amount);
// Charges the unit for its finished command: 1, 0 for an unknown unit.
int BtlThinkPayCharge(bool moved, int32_t unitNumber);
// Pays for the command (its move-set word is the moved flag), clears the
// acted flag and the pending cost: 1, 0 for an unknown unit.
int BtlThinkFinishAction(const UNITCTRL* command);
// The battle's turn cost of the record's command (BtlThinkFinishAction): 1, 0
// for a unit without a rules record or a record without command.
int BtlThinkSpendTurn(TURNRECORD* turn);

// Raises the charges until a unit holds a turn's worth, then runs every
// unit's upkeep: 1; 0 when a record cannot be derived or no unit can gain
// charge (then no unit is picked).
int BtlThinkAdvanceTurn();

// Appends one formatted line (at most 1023 bytes) to the battle message
// window, opening it when needed: 1, 0 when it cannot be opened.
int BtlThinkMessage(const char* format, ...);
// 1 while the main control must wait for the turn's messages, 0 once done.
int BtlThinkUpdateTurnMessages(double elapsed);
// The battle message window, if open.
UIWindow* BtlThinkMessageWindow();
// Replaces the message window by one 400 pixels wide holding ten empty
// lines and the unit's race description, a line per "/" part: 1, 0 for a
// unit without a race record.
int BtlThinkShowRaceInfo(int32_t unitNumber);
// Closes the message window and forgets the turn's message state.
void BtlThinkResetTurnMessages();

// Hooks the battle core calls around a turn: they do nothing.
int BtlThinkEndTurnBanner(int flag);
int BtlThinkPreActionHook();
int BtlThinkPostActionHook();
int BtlThinkAcceptMove(const void* move);
int BtlThinkReleaseCommand(int32_t unitNumber);
void BtlThinkUpdate(double elapsed);
