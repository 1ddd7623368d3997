// Built into the programs that draw: the leak check runs when their tests
// have ended instead of at exit. At exit the software renderer's threads
// wind down while the check stops every thread, and the check can crash on
// a thread half gone, failing a program whose tests all passed. A leak found
// here still fails the program; the check at exit then does not run again.
#include <gtest/gtest.h>

// Only sanitizer builds compile this file; the tests' own code is not
// instrumented, so it cannot ask the compiler whether they are one.
#include <sanitizer/lsan_interface.h>

#include <chrono>
#include <filesystem>
#include <iterator>
#include <system_error>
#include <thread>

namespace {

// The process's threads, as the system lists them.
long ThreadCount() {
    std::error_code error;
    std::filesystem::directory_iterator tasks("/proc/self/task", error);
    return error ? -1 : static_cast<long>(std::distance(tasks, std::filesystem::directory_iterator()));
}

class LeakCheckAtTheEnd : public ::testing::Environment {
  public:
    void TearDown() override {
        // Threads the tests let go of (the renderer's, as its device goes)
        // may still be ending: the check waits until the count holds still
        // for a tenth of a second, two seconds at most.
        using namespace std::chrono_literals;
        const auto deadline = std::chrono::steady_clock::now() + 2s;
        long last = ThreadCount();
        int still = 0;
        while (still < 5 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(20ms);
            const long now = ThreadCount();
            still = now == last ? still + 1 : 0;
            last = now;
        }
        __lsan_do_leak_check();
    }
};

const ::testing::Environment* const Registered = ::testing::AddGlobalTestEnvironment(new LeakCheckAtTheEnd);

} // namespace
