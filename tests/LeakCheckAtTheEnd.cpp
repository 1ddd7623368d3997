// Built into the programs that draw: the leak check runs when their tests
// have ended instead of at exit. At exit the software renderer's threads
// wind down while the check stops every thread, and the check can crash on
// a thread half gone, failing a program whose tests all passed. A leak found
// here still fails the program; the check at exit then does not run again.
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>

namespace {

class LeakCheckAtTheEnd : public ::testing::Environment {
  public:
    void TearDown() override { __lsan_do_leak_check(); }
};

const ::testing::Environment* const Registered = ::testing::AddGlobalTestEnvironment(new LeakCheckAtTheEnd);

} // namespace
#endif
