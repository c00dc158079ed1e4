#include "platform/foundation/ExtensionBundle.h"
#include "platform/foundation/testing/TestRunner.h"

// The widgets' data tests read the Info values, texts and pictures of the widgets' own bundle,
// as the widgets do.
int main(int argc, char** argv) {
    if (!fnd::ExtensionBundle::useAsMainBundle("widgets")) {
        return 1;
    }
    return fnd::testing::runAllTests(argc, argv);
}
