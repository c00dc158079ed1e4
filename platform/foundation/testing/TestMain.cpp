#include "platform/foundation/testing/TestRunner.h"

// The main of the test programs of libraries that need nothing at start-up.
int main(int argc, char** argv) {
    return fnd::testing::runAllTests(argc, argv);
}
