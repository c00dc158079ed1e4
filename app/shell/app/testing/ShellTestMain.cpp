#include "app/shell/app/launch/ShellHooks.h"
#include "app/kit/services/testing/ShellServicesTestStartup.h"
#include "platform/foundation/testing/TestRunner.h"

// The shell's test program starts as the application does: the classes and logics its
// services' test program registers, and the badges learn where the sync service is read.
int main(int argc, char** argv) {
    orv::testing::registerShellServicesClassesAndLogics();
    orv::ShellHooks::registerWithBadges();
    return fnd::testing::runAllTests(argc, argv);
}
