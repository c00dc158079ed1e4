#include <memory>

#include "app/kit/uikit/cells/UIKitCells.h"
#include "app/kit/uikit/pickers/DatePeriodSource.h"
#include "app/kit/uikit/pickers/UIKitPickers.h"
#include "app/kit/uikit/pickers/testing/CalendarPeriods.h"
#include "platform/foundation/testing/TestRunner.h"
#include "platform/ui/UIClasses.h"

// The pickers' test program starts as the application does: the UI classes,
// the cells, then the pickers, with a calendar of periods registered.
int main(int argc, char** argv) {
    ui::registerClasses();
    orv::UIKitCells::registerServices();
    orv::UIKitPickers::registerServices();
    orv::DatePeriodSource::setShared(std::make_shared<orv::testing::CalendarPeriods>());
    return fnd::testing::runAllTests(argc, argv);
}
