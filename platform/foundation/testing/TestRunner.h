#pragma once

namespace fnd::testing {

// What every test program's main does after its own start-up: initialises GoogleTest, makes
// the test thread the main thread (main-queue tasks run when a test drains the run loop) and
// runs the tests. A library whose classes register at start-up gives its test program a main
// that calls the library's start-up function first, then this.
int runAllTests(int argc, char** argv);

// Whether the long forms of the slow tests are asked for: ORVANE_LONG_TESTS set to anything but
// "" or "0". Random walks, mutation loops and large sizes run in a short form by default (the
// form CI runs, with fixed seeds) and in their long form when a developer asks.
bool longTests();

// `shortForm` by default, `longForm` when the long forms are asked for.
template <typename T>
T testSize(T shortForm, T longForm) {
    return longTests() ? longForm : shortForm;
}

}  // namespace fnd::testing
