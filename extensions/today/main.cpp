// orvane-today: the Today widget extension. It registers its controllers and runs under the
// platform's Today host (headless or in a window) on the application's data folder.

#include "extensions/today/TodayPlaceholderViewController.h"
#include "platform/today/TodayHost.h"

int main(int argc, char** argv) {
    orv::registerTodayExtensionClasses();
    return nc::TodayHost::main(argc, argv, "today");
}
