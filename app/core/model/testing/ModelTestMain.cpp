#include "app/core/model/ModelClasses.h"
#include "app/core/model/testing/ExampleRecord.h"
#include "app/core/model/testing/TestRecords.h"
#include "platform/foundation/testing/TestRunner.h"

// The model's test program starts as the application does: the model classes are registered
// before any test reads an archive or makes a record by name.
int main(int argc, char** argv) {
    orv::registerModelClasses();
    orv::testing::registerTestRecordClasses();
    orv::testing::registerExampleRecordClass();
    return fnd::testing::runAllTests(argc, argv);
}
