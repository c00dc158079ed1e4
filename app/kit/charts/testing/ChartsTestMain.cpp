#include "app/kit/charts/ReportsCharts.h"
#include "platform/foundation/testing/TestRunner.h"
#include "platform/ui/UIClasses.h"

// The charts' test program starts as the application does: the UI classes,
// then the charts' own.
int main(int argc, char** argv) {
    ui::registerClasses();
    orv::ReportsCharts::registerServices();
    return fnd::testing::runAllTests(argc, argv);
}
