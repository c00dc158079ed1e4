#pragma once

namespace fnd::testing {

// What every test program's main does after its own start-up: initialises GoogleTest, makes
// the test thread the main thread (main-queue tasks run when a test drains the run loop) and
// runs the tests. A library whose classes register at start-up gives its test program a main
// that calls the library's start-up function first, then this.
int runAllTests(int argc, char** argv);

}  // namespace fnd::testing
