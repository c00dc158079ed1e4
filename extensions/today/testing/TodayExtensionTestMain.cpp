#include "extensions/today/TodayViewController.h"
#include "extensions/today/views/TodayViews.h"
#include "platform/foundation/ExtensionBundle.h"
#include "platform/foundation/testing/TestRunner.h"

// The extension's tests run with its bundle as the main bundle and its classes, layouts and
// pictures registered as the program registers them.
int main(int argc, char** argv) {
    if (!fnd::ExtensionBundle::useAsMainBundle("today")) {
        return 1;
    }
    orv::registerTodayExtensionClasses();
    orv::today::registerTodayViews();
    orv::TodayViewController::registerLayout();
    orv::today::useTodayPictures();
    return fnd::testing::runAllTests(argc, argv);
}
