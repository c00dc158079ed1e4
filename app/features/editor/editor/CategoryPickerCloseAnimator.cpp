/*
 * Fills in the hooks that the base animator calls in a fixed order: prepare before the destination
 * is framed, flightData once both fades have been started, hideParts when the flying parts are on
 * the overlay, and showParts when the flight ends. It holds no state of its own; the data and the
 * hiding come from asking both screens through PickerTransitionAnswers.
 */
#include "app/features/editor/editor/CategoryPickerCloseAnimator.h"

#include "app/features/editor/editor/PickerTransitionAnswers.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace orv {

void CategoryPickerCloseAnimator::prepare(ui::ViewController& from, ui::ViewController& to) {
    // The editing state first: the destination lays itself out for it before it shows.
    to.setEditing(from.isEditing(), false);
    auto tabs = to.tabBarController();
    // In any other pairing of the two flags the bar keeps the frame it has.
    if (tabs && from.hidesBottomBarWhenPushed() && !to.hidesBottomBarWhenPushed()) {
        auto bar = tabs->tabBar();
        fnd::Rect frame = bar->frame();
        frame.origin.x = 0;
        bar->setFrame(frame);
    }
}

CategoryPickerFadeAnimator::Flight CategoryPickerCloseAnimator::flightData(ui::ViewController& from,
                                                                           ui::ViewController& to) {
    Flight flight;
    flight.from = PickerTransitionAnswers::transitionData(from);
    // The source's transition object tells the destination which category to answer for.
    flight.to = PickerTransitionAnswers::transitionDataForCategory(
        to, PickerTransitionAnswers::transitionObject(from));
    return flight;
}

void CategoryPickerCloseAnimator::hideParts(ui::ViewController& from, ui::ViewController& to) {
    PickerTransitionAnswers::hideTransitionObject(from);
    PickerTransitionAnswers::hideTransitionObject(to);
}

void CategoryPickerCloseAnimator::showParts(ui::ViewController& from, ui::ViewController& to) {
    PickerTransitionAnswers::showTransitionObject(from);
    PickerTransitionAnswers::showTransitionObject(to);
}

}  // namespace orv
