#include <gtest/gtest.h>

#include "platform/foundation/RunLoop.h"

// The test thread is the main thread: main-queue tasks run when a test
// drains the run loop.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    fnd::RunLoop::main().bindCurrentThread();
    return RUN_ALL_TESTS();
}
