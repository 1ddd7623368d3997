// The numbered system procedures that built-in 0 runs (the table and
// CallSystem are declared in ScriptBuiltins.h), and what the game reset
// shares with them.
#pragma once

// Global variables back to their initial values, the system variables 0-8
// from the automatic slot (unless told not to), and with clearParty the
// party emptied.
void SP_ResetGameData(int clearParty, bool readSystemVars = true);
