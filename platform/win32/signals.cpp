/*
 * Carries a termination signal from the signal handler to the window thread. OnSignal writes the
 * signal number into g_pipe; Watch reads it on its own thread and calls Plat_RequestTermination,
 * which records it in g_signal and wakes the window backend. The request is then collected once
 * through Plat_TakeTerminationRequest.
 */
#include "platform/win32/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <thread>

#include "platform/win32/winstate.h"

namespace {

int g_pipe[2] = {-1, -1};
std::atomic<int> g_signal{0};
std::atomic<bool> g_taken{false};

// Only what is safe in a signal handler: one byte into the pipe. The watcher
// thread does the rest.
void OnSignal(int signal) {
    // write may change errno, which the interrupted code could be about to read.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = write(g_pipe[1], &byte, 1);
    errno = saved;
}

void Watch() {
    for (;;) {
        unsigned char byte = 0;
        const ssize_t n = read(g_pipe[0], &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        Plat_RequestTermination(byte);
    }
}

} // namespace

void Plat_WatchTerminationSignals() {
    static std::atomic<bool> started{false};
    if (started.exchange(true)) return;
    // The pipe has to exist before the handlers are installed, because OnSignal writes to it.
    if (pipe2(g_pipe, O_CLOEXEC) != 0) return;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
    std::thread(Watch).detach();
}

int Plat_TerminationSignal() {
    return g_signal.load();
}

bool Plat_TakeTerminationRequest() {
    // g_taken is set only once a signal is recorded, so polling earlier does not use up the
    // request.
    return g_signal.load() != 0 && !g_taken.exchange(true);
}

void Plat_RequestTermination(int signal) {
    int none = 0;
    if (!g_signal.compare_exchange_strong(none, signal)) return;
    // The window thread may be asleep in a wait for messages.
    if (Plat_WindowBackend* backend = platwin::BackendIfAny()) backend->Wake();
}

void Plat_ResetTermination() {
    g_signal = 0;
    g_taken = false;
}
