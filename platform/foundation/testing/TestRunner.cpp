/*
 * Starts GoogleTest on the calling thread and reads the environment switch for long tests.
 */
#include "platform/foundation/testing/TestRunner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

#include "platform/foundation/RunLoop.h"

namespace fnd::testing {

int runAllTests(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Bound before the first test, since tests drain the main run loop here.
    fnd::RunLoop::main().bindCurrentThread();
    return RUN_ALL_TESTS();
}

bool longTests() {
    const char* value = std::getenv("ORVANE_LONG_TESTS");
    return value && std::string_view(value) != "" && std::string_view(value) != "0";
}

}  // namespace fnd::testing
