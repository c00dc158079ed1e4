// orvane-widgets: the goal widgets extension. It places goal widgets in the application's data
// folder (--data DIR, as the application takes it) and draws them as the widget system does,
// with the widgets' bundle.

#include <cstdio>
#include <iostream>

#include "extensions/widgets/program/WidgetsCommand.h"
#include "platform/foundation/ExtensionBundle.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/graphics/PangoTextMeasurer.h"

int main(int argc, char** argv) {
    if (!fnd::ExtensionBundle::useAsMainBundle("widgets")) {
        std::fprintf(stderr, "orvane-widgets: the widgets' bundle is missing\n");
        return 1;
    }
    fnd::Sandbox::setRoot(fnd::Sandbox::resolveRoot(argc, argv));
    // Texts are measured as they are drawn.
    fnd::TextMeasurer::setShared(std::make_shared<cg::PangoTextMeasurer>());
    return orv::widgets::WidgetsCommand::run(argc, argv, std::cout, std::cerr);
}
