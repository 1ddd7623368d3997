// The process entry. The game's code starts at WinMain, as it was designed; the
// command line is not passed on, since the programs read none.
#include "platform/win32/entry.h"

int main() { return WinMain(nullptr, nullptr, const_cast<LPSTR>(""), SW_SHOWDEFAULT); }
