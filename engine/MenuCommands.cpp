#include "engine/MenuCommands.h"

// No command is wired up yet: every one is taken and ignored.
LRESULT App_OnCommand(HWND, WPARAM, LPARAM) {
    return 0;
}
