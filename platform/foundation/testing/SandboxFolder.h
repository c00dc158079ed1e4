#pragma once

#include "platform/foundation/testing/TestSandbox.h"

namespace fnd::testing {

// SandboxTest's data folder for a fixture that already derives from another test class: the
// fixture sets it up in its constructor and tears it down in its destructor.
class SandboxFolder : public SandboxTest {
public:
    void TestBody() override {}
    void setUpFolder() { SetUp(); }
    void tearDownFolder() { TearDown(); }
};

}  // namespace fnd::testing
