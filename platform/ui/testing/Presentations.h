#pragma once

#include <memory>
#include <string>

namespace ui {
class AlertController;
class ViewController;
}  // namespace ui

namespace ui::testing {

// The controller presented last over the key window's root (the top of the
// presented chain), or null.
std::shared_ptr<ViewController> topPresentedViewController();
// The alert on top of the key window's presented chain, or null.
std::shared_ptr<AlertController> presentedAlert();

// Taps the button of the alert on top whose title (or button identifier) is
// `identifier`, then runs the main queue until idle, so that the alert has
// gone and the action's handler has run. False when no such button shows.
bool tapAlertButton(const std::string& identifier);

// Taps outside the topmost popover (the one whose presented view has the
// accessibility identifier, or whose controller has the class name,
// `identifier`; any when empty) through the touch path, as
// ui::input::tapOutsidePopover does, then runs until idle. False when no
// such popover shows.
bool tapOutsidePopover(const std::string& identifier = {});

}  // namespace ui::testing
