/*
 * Fills in the steps of a flight in which the parts of a tapped tile move to the screen of its
 * category. The destination names the category, the source is asked where that category's parts
 * stand, and the destination where they end. Moving the tab bar and painting a strip over its
 * place hang on the same test, leavingTabBar.
 */
#include "app/features/editor/editor/CategoryPickerOpenAnimator.h"

#include "app/core/foundation/images/UIImageExtensions.h"
#include "app/features/editor/editor/PickerTransitionAnswers.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace orv {

namespace {

// The tab bar that has to leave for the destination: the source's, when the source keeps it
// and the destination hides it.
std::shared_ptr<ui::TabBar> leavingTabBar(ui::ViewController& from, ui::ViewController& to) {
    auto tabs = from.tabBarController();
    if (!tabs || from.hidesBottomBarWhenPushed() || !to.hidesBottomBarWhenPushed()) {
        return nullptr;
    }
    return tabs->tabBar();
}

}  // namespace

void CategoryPickerOpenAnimator::prepare(ui::ViewController& from, ui::ViewController& to) {
    if (auto bar = leavingTabBar(from, to)) {
        // The bar moves down by its own height and its x becomes 0: a bar 49 high at y 618 goes to
        // y 667.
        fnd::Rect frame = bar->frame();
        frame.origin = fnd::Point(0, frame.origin.y + frame.size.height);
        bar->setFrame(frame);
    }
}

CategoryPickerFadeAnimator::Flight CategoryPickerOpenAnimator::flightData(ui::ViewController& from,
                                                                          ui::ViewController& to) {
    Flight flight;
    // The source can show many tiles, so the object to look up comes from the destination.
    flight.from = PickerTransitionAnswers::transitionDataForCategory(
        from, PickerTransitionAnswers::transitionObject(to));
    flight.to = PickerTransitionAnswers::transitionData(to);
    return flight;
}

void CategoryPickerOpenAnimator::decorateOverlay(ui::View& overlay, ui::ViewController& from,
                                                 ui::ViewController& to) {
    auto bar = leavingTabBar(from, to);
    if (!bar) {
        return;
    }
    // Only the bar's size is read, never its position, so the result does not depend on whether
    // prepare has already moved it.
    const double barHeight = bar->frame().size.height;
    fnd::Rect frame = overlay.frame();
    frame.size.height += barHeight + kStripExtra;
    overlay.setFrame(frame);
    // With a destination 667 high and a bar 49 high, the strip starts at y 662 and is 54 high,
    // overlapping the last 5 points of the screen. The same rectangle is the area cut from the
    // background image, so a change to it moves both.
    const fnd::Rect stripFrame(0, to.view()->bounds().size.height - kStripExtra,
                               bar->frame().size.width, barHeight + kStripExtra);
    auto strip = ui::create<ui::ImageView>(stripFrame);
    strip->setImage(
        UIImageExtensions::crop(UIImageOrvane::viewControllerBackgroundImage(), stripFrame));
    strip->setAccessibilityIdentifier("categoryFlight.tabBarStrip");
    overlay.addSubview(strip);
}

void CategoryPickerOpenAnimator::hideParts(ui::ViewController& from, ui::ViewController& to) {
    // Each call here has its counterpart in showParts; keep the two in step, or a part stays
    // hidden after the flight.
    PickerTransitionAnswers::hideTransitionObject(to);
    PickerTransitionAnswers::hideTransitionObject(from);
}

void CategoryPickerOpenAnimator::showParts(ui::ViewController& from, ui::ViewController& to) {
    PickerTransitionAnswers::showTransitionObject(to);
    PickerTransitionAnswers::showTransitionObject(from);
}

}  // namespace orv
