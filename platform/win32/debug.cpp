/*
 * Passes log lines to the installed hook, or else on to the debugger output, which goes to the
 * sink if one is set and to standard error otherwise.
 */
#include "platform/win32/debug.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/win32/winstate.h"

namespace {
std::mutex g_sinkLock;
DebugOutputSink g_sink = nullptr;
void* g_sinkUser = nullptr;
std::atomic<PlatLogHook> g_logHook{nullptr};
} // namespace

void OutputDebugStringA(LPCSTR text) {
    if (!text) return;
    {
        // The sink runs with this lock held, so it must not call OutputDebugStringA or
        // Plat_SetDebugOutputSink itself.
        std::lock_guard<std::mutex> lock(g_sinkLock);
        if (g_sink) {
            g_sink(text, g_sinkUser);
            return;
        }
    }
    // The program's texts are code page 936; the terminal reads UTF-8.
    bool ascii = true;
    // ASCII bytes are the same in both encodings, so such text is written unconverted.
    for (const char* p = text; *p && ascii; ++p)
        ascii = static_cast<unsigned char>(*p) < 0x80;
    std::fputs(ascii ? text : platwin::Cp936ToUtf8(text).c_str(), stderr);
    std::fflush(stderr);
}

void Plat_SetDebugOutputSink(DebugOutputSink sink, void* user) {
    std::lock_guard<std::mutex> lock(g_sinkLock);
    g_sink = sink;
    g_sinkUser = user;
}

void Plat_SetLogHook(PlatLogHook hook) {
    g_logHook.store(hook);
}

void Plat_LogLine(const char* line) {
    if (!line) return;
    // Loaded once, so a hook removed meanwhile cannot turn the call into a null one.
    if (PlatLogHook hook = g_logHook.load()) {
        hook(line);
        return;
    }
    OutputDebugStringA((std::string(line) + "\r\n").c_str());
}
