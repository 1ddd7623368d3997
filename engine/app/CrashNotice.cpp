#include "engine/app/CrashNotice.h"

#include <cstring>
#include <string>

#include "engine/data/File.h"
#include "engine/core/Log.h"
#include "engine/core/Options.h"
#include "engine/data/PathKind.h"
#include "platform/win32/clipboard.h"
#include "platform/win32/debug.h"
#include "platform/win32/dialog.h"
#include "platform/win32/entry.h"
#include "platform/win32/global_memory.h"
#include "platform/win32/memory.h"
#include "platform/win32/shell.h"
#include "platform/win32/signals.h"

namespace {

// Texts in the game's code page.
const char kTitle[] = "\xCD\xA8\xB8\xE6";                                                // 通告
const char kStart[] = "\xC6\xF4\xB6\xAF\xD3\xCE\xCF\xB7";                                // 启动游戏
const char kQuit[] = "\xBB\xD8\xB5\xBDWindows";                                          // 回到Windows
const char kMail[] = "\xB7\xA2\xCB\xCD\xBC\xBC\xCA\xF5\xD6\xA7\xB3\xD6\xD3\xCA\xBC\xFE"; // 发送技术支持邮件

// A file read whole; false when it cannot be read. Quietly: a missing text is
// no fault, and the first log line of this run would replace the last run's
// log, which the player may be about to send.
bool ReadWhole(const char* path, std::string* out) {
    out->clear();
    if (!path || !*path) return false;
    DWORD size = 0;
    const int logEnabled = LogEnabled;
    LogEnabled = 0;
    void* data = File_Load(path, &size, 0);
    LogEnabled = logEnabled;
    if (!data) return false;
    out->assign(static_cast<const char*>(data), size);
    LocalFree(data);
    return true;
}

// The notice's text; when there is no log to send, also why it could not be
// written.
std::string NoticeText() {
    std::string text;
    ReadWhole(File_MakePath(PATH_DATA, "emergency.txt"), &text);
    std::string log;
    if (!ReadWhole(Log_FileName().c_str(), &log)) {
        const std::string problem = Log_WriteProblem();
        if (!problem.empty()) text += (text.empty() ? "" : "\r\n\r\n") + problem;
    }
    return text;
}

// The log with the support text after it, for the player to paste into the
// mail; the clipboard stays empty without a log.
void CopyLogToClipboard() {
    if (!OpenClipboard(nullptr)) return;
    EmptyClipboard();
    std::string block;
    if (ReadWhole(Log_FileName().c_str(), &block)) {
        std::string support;
        if (ReadWhole(File_MakePath(PATH_DATA, "support.txt"), &support)) block += support;
        if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, block.size() + 1)) {
            char* bytes = static_cast<char*>(GlobalLock(memory));
            std::memcpy(bytes, block.data(), block.size());
            bytes[block.size()] = '\0';
            GlobalUnlock(memory);
            if (!SetClipboardData(CF_TEXT, memory)) GlobalFree(memory);
        }
    }
    CloseClipboard();
}

class CrashNotice final : public Plat_DialogHandler {
  public:
    CrashNotice() : m_text(NoticeText()) {}

    Plat_DialogLayout Layout() override {
        Plat_DialogLayout layout;
        layout.title = kTitle;
        layout.defaultButton = CRASH_NOTICE_START;
        Plat_Control text;
        text.kind = Plat_ControlKind::Text;
        text.id = IDC_CRASH_TEXT;
        text.text = m_text;
        layout.controls.push_back(text);
        for (const auto& [id, caption] :
             {std::pair{CRASH_NOTICE_START, kStart}, std::pair{CRASH_NOTICE_QUIT, kQuit},
              std::pair{CRASH_NOTICE_MAIL, kMail}}) {
            Plat_Control button;
            button.kind = Plat_ControlKind::Button;
            button.id = id;
            button.text = caption;
            layout.controls.push_back(button);
        }
        return layout;
    }

    void Clicked(int id) override {
        switch (id) {
        case CRASH_NOTICE_START:
        case CRASH_NOTICE_QUIT:
            Opt_WriteSafetyQuit(0);
            m_result = id;
            break;
        case CRASH_NOTICE_MAIL: {
            m_text = NoticeText();
            CopyLogToClipboard();
            const std::string mail = Opt_ReadSupportMail();
            const auto opened = reinterpret_cast<std::intptr_t>(
                ShellExecuteA(nullptr, nullptr, mail.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
            // Not into the log: its first line of this run would replace the
            // last run's log that the player is about to send.
            if (opened <= 32) OutputDebugStringA(("SupportMail: cannot open " + mail + "\n").c_str());
            break;
        }
        default:
            break;
        }
    }

    bool Ended(int* result) override {
        if (m_result == 0) return false;
        if (result) *result = m_result;
        return true;
    }

  private:
    std::string m_text;
    int m_result = 0;
};

} // namespace

int App_ShowCrashNotice(HWND owner) {
    CrashNotice notice;
    const int result = Plat_RunDialog(owner, notice);
    if (result == CRASH_NOTICE_START || result == CRASH_NOTICE_QUIT) return result;
    if (Plat_TerminationSignal()) {
        // Ended by the session: as the notice's own way back to the desktop.
        Opt_WriteSafetyQuit(0);
        return CRASH_NOTICE_QUIT;
    }
    Log_Printf("The notice of the last run's unclean end could not be shown.");
    return CRASH_NOTICE_START;
}
