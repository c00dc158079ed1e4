#include "app/core/model/ModelClasses.h"
#include "platform/foundation/testing/TestRunner.h"
#include "platform/ui/UIClasses.h"

// The accounts views' test program starts as the application does: the model and UI classes
// are registered before any test makes an account or a view.
int main(int argc, char** argv) {
    orv::registerModelClasses();
    ui::registerClasses();
    return fnd::testing::runAllTests(argc, argv);
}
