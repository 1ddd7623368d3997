// The program's wiring: the calls that lower libraries declare for what only
// higher ones provide, set to the real functions before anything runs.
#pragma once

void App_WireLibraries();
