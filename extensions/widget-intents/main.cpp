// orvane-widget-intents: the goal widgets' intents extension. It answers the goal-selection
// intent on the application's data folder (--data DIR, as the application takes it), with the
// widgets' bundle.

#include <cstdio>
#include <iostream>

#include "extensions/widget-intents/WidgetIntentsCommand.h"
#include "platform/foundation/ExtensionBundle.h"
#include "platform/foundation/Sandbox.h"

int main(int argc, char** argv) {
    if (!fnd::ExtensionBundle::useAsMainBundle("widgets")) {
        std::fprintf(stderr, "orvane-widget-intents: the widgets' bundle is missing\n");
        return 1;
    }
    fnd::Sandbox::setRoot(fnd::Sandbox::resolveRoot(argc, argv));
    return orv::widgets::WidgetIntentsCommand::run(argc, argv, std::cout, std::cerr);
}
