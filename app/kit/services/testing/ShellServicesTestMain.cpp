#include "app/kit/services/testing/ShellServicesTestStartup.h"
#include "platform/foundation/testing/TestRunner.h"

// The shell services' test program starts as the application does.
int main(int argc, char** argv) {
    orv::testing::registerShellServicesClassesAndLogics();
    return fnd::testing::runAllTests(argc, argv);
}
