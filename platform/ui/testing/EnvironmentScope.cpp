/*
 * Swaps shared interface state for known values on construction and restores or resets it on
 * destruction. The constructor saves the environment, clock, measurer and animation mode in
 * members before its body replaces them. The destructor drains the main queue, resets the shared
 * objects, then puts the saved values back. Since that state is shared, nested scopes must end in
 * the reverse order of their start.
 */
#include "platform/ui/testing/EnvironmentScope.h"

#include "platform/foundation/FixedWidthTextMeasurer.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/PangoTextMeasurer.h"
#include "platform/ui/AnimationLog.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Application.h"
#include "platform/ui/AuthenticationContext.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/MailComposeViewController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/TouchRouter.h"

namespace ui::testing {

EnvironmentScope::EnvironmentScope(const Environment& environment, Measurer measurer)
    : previousEnvironment_(Environment::current()),
      previousClock_(fnd::Clock::installed()),
      previousMeasurer_(fnd::TextMeasurer::shared()),
      previousMode_(Animation::mode()),
      clock_(std::make_shared<fnd::ManualClock>()) {
    setEnvironment(environment);
    fnd::Clock::install(clock_);
    if (measurer == Measurer::Drawing) {
        fnd::TextMeasurer::setShared(std::make_shared<cg::PangoTextMeasurer>());
    } else {
        fnd::TextMeasurer::setShared(std::make_shared<fnd::FixedWidthTextMeasurer>());
    }
    Animation::setMode(AnimationMode::Immediate);
    Animation::setAnimationsEnabled(true);
    AnimationLog::shared().clear();
    TouchRouter::shared().reset();
    Keyboard::shared().reset();
    Pasteboard::generalPasteboard().reset();
}

EnvironmentScope::~EnvironmentScope() {
    // Must come first: leftover tasks still run under this scope's clock, measurer and animation
    // mode, and the resets below then clear what they leave behind in the shared objects.
    fnd::RunLoop::main().runUntilIdle();
    TouchRouter::shared().reset();
    Keyboard::shared().reset();
    Application::sharedApplication()->reset();
    Appearance::reset();
    ImagePickerScript::reset();
    BiometricsScript::reset();
    MailComposeViewController::setCanSendMail(false);
    Pasteboard::generalPasteboard().reset();
    AnimationLog::shared().clear();
    Animation::setMode(previousMode_);
    // The constructor does not save this flag, so animations end up switched on whatever the
    // setting was before the scope.
    Animation::setAnimationsEnabled(true);
    fnd::TextMeasurer::setShared(previousMeasurer_);
    fnd::Clock::install(previousClock_);
    setEnvironment(previousEnvironment_);
}

void EnvironmentScope::setEnvironment(const Environment& environment) {
    Environment::setCurrent(environment);
}

}  // namespace ui::testing
