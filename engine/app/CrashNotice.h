// The notice shown at start when the previous run did not end cleanly.
#pragma once

#include "platform/win32/types.h"

constexpr int CRASH_NOTICE_DIALOG = 144;
constexpr int IDC_CRASH_TEXT = 1152;
constexpr int CRASH_NOTICE_START = 1; // "启动游戏"
constexpr int CRASH_NOTICE_QUIT = 2;  // "回到Windows"; also Escape and the close button
constexpr int CRASH_NOTICE_MAIL = 3;  // "发送技术支持邮件"

// Dialog 144 modally over owner (null: none); 1 goes on with the start,
// 2 ("back to Windows") ends the program. Both clear "SafetyQuit". Without a
// display the notice cannot be shown: a log line, and the start goes on
// with "SafetyQuit" left as it is, so the notice comes back next time.
int App_ShowCrashNotice(HWND owner);
