// Byte counts as short texts for the information reports ("512byte", "1.50MB").
#pragma once

#include "platform/win32/types.h"

// The text lives in a small ring of static buffers: it stays valid for the
// next three calls, so one log line may carry two sizes. Main thread only.
const char* FormatByteSize(ULONGLONG bytes);
