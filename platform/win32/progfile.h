// The running program's own file.
#pragma once

#include <vector>

// The bytes of the file the process was started from, even when a new file
// has since been renamed over its name. False when it cannot be read.
bool Plat_ReadProgramFile(std::vector<unsigned char>* bytes);
