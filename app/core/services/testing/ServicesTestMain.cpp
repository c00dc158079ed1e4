#include "app/core/model/ModelClasses.h"
#include "platform/foundation/testing/TestRunner.h"

// The services' test program starts as the application does: the model classes whose records
// the settings and the profile databases look up are registered before any test runs.
int main(int argc, char** argv) {
    orv::registerModelClasses();
    return fnd::testing::runAllTests(argc, argv);
}
