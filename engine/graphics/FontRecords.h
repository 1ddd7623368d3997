// The game's font records. They live in one block of the program file, where
// the font chooser rewrites the first three faces; the game reads them back
// from its own file at start.
#pragma once

#include "platform/gdi/gdi.h"

extern LOGFONTA MessageFont; // message window, text stream, balloon help
extern LOGFONTA MenuFont;    // title items, adventure layer, battle displays
extern LOGFONTA WindowFont;  // the 2D toolkit's default window font
extern LOGFONTA StatusFont;  // the battle's unit status window

// Reads the records from the program file. When the block cannot be read or
// fails its check, the built-in records stay, with one log line; false then.
bool FontRecords_Load();
// The records as built into the program.
const LOGFONTA& FontRecords_BuiltIn(int index);
