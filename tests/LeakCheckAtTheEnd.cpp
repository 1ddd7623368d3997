// Built into the programs that draw: the leak check runs when their tests
// have ended instead of at exit. At exit the software renderer's threads
// wind down while the check stops every thread, and the check can crash on
// a thread half gone, failing a program whose tests all passed. A leak found
// here still fails the program; the check at exit then does not run again.
#include <gtest/gtest.h>

// Only sanitizer builds compile this file; the tests' own code is not
// instrumented, so it cannot ask the compiler whether they are one.
#include <sanitizer/lsan_interface.h>

namespace {

class LeakCheckAtTheEnd : public ::testing::Environment {
  public:
    void TearDown() override { __lsan_do_leak_check(); }
};

const ::testing::Environment* const Registered = ::testing::AddGlobalTestEnvironment(new LeakCheckAtTheEnd);

} // namespace
