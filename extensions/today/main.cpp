// orvane-today: the Today widget extension. It registers its controllers and runs under the
// platform's Today host (headless or in a window) on the application's data folder.

#include "extensions/today/TodayViewController.h"
#include "extensions/today/views/TodayViews.h"
#include "platform/today/TodayHost.h"

int main(int argc, char** argv) {
    orv::registerTodayExtensionClasses();
    orv::today::registerTodayViews();
    orv::TodayViewController::registerLayout();
    return nc::TodayHost::main(argc, argv, "today");
}
