#include "extensions/today/views/TodayViews.h"
#include "platform/foundation/ExtensionBundle.h"
#include "platform/foundation/testing/TestRunner.h"

// The views' tests run with the extension's bundle as the main bundle, its pictures and
// layouts registered as the program registers them.
int main(int argc, char** argv) {
    if (!fnd::ExtensionBundle::useAsMainBundle("today")) {
        return 1;
    }
    orv::today::registerTodayViews();
    orv::today::useTodayPictures();
    return fnd::testing::runAllTests(argc, argv);
}
