#include "platform/foundation/testing/TestRunner.h"

#include <gtest/gtest.h>

#include "platform/foundation/RunLoop.h"

namespace fnd::testing {

int runAllTests(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    fnd::RunLoop::main().bindCurrentThread();
    return RUN_ALL_TESTS();
}

}  // namespace fnd::testing
