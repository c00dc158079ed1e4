#include "app/model/ModelClasses.h"
#include "platform/foundation/testing/TestRunner.h"

// The model's test program starts as the application does: the model classes are registered
// before any test reads an archive or makes a record by name.
int main(int argc, char** argv) {
    orv::registerModelClasses();
    return fnd::testing::runAllTests(argc, argv);
}
