#include "platform/foundation/ExtensionBundle.h"
#include "platform/foundation/testing/TestRunner.h"

// The extension logic's tests read the Info values and pictures of the extension's own bundle,
// as the extension does.
int main(int argc, char** argv) {
    if (!fnd::ExtensionBundle::useAsMainBundle("today")) {
        return 1;
    }
    return fnd::testing::runAllTests(argc, argv);
}
