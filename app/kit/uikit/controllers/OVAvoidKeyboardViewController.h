#pragma once

#include <memory>

#include "app/kit/uikit/controllers/OVKeyboardObserver.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/ViewController.h"

namespace orv {

// A child controller whose view is a spacer at the bottom of its owner's
// layout: the spacer's height follows the part of the keyboard that covers
// it. While a transition runs, changes wait and are made once, from the
// last keyboard step, when it ends. On a tablet, a spacer whose owner is
// shown in a popover stays at 0.
class OVAvoidKeyboardViewController : public ui::ViewController, public OVKeyboardObserverDelegate {
public:
    ~OVAvoidKeyboardViewController() override;

    std::shared_ptr<ui::ViewController> owner() const { return owner_.lock(); }
    // Becomes the owner's child controller.
    void setOwner(const std::shared_ptr<ui::ViewController>& owner);
    // Installs the spacer view and fixes its height to its current one.
    void setView(std::shared_ptr<ui::View> view);

    OVKeyboardObserver& keyboardObserver() { return *keyboardObserver_; }
    const ui::LayoutConstraintPtr& viewHeightConstraint() const { return viewHeightConstraint_; }
    bool isBeingTransitioned() const { return beingTransitioned_; }

    void keyboardInfoDidChange(const OVKeyboardInfoPtr& info) override;
    void updateViewConstraints() override;
    void viewDidLayoutSubviews() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewWillTransitionToSize(
        const fnd::Size& size,
        const std::shared_ptr<ui::TransitionCoordinator>& coordinator) override;

    // The overlap of the keyboard over the spacer, in points (0 and up).
    double keyboardHeightInViewWithKeyboardInfo(const OVKeyboardInfoPtr& info);
    void updateViewHeightIfNeededWithKeyboardInfo(const OVKeyboardInfoPtr& info);

protected:
    void didInit() override;
    void loadView() override;

private:
    void setupKeyboardObserver();
    void setupViewHeightConstraint();
    // Set while a transition runs; cleared (and the height brought up to
    // date when `update`) when it ends.
    void holdDuring(const std::shared_ptr<ui::TransitionCoordinator>& coordinator, bool update);

    std::weak_ptr<ui::ViewController> owner_;
    std::unique_ptr<OVKeyboardObserver> keyboardObserver_;
    ui::LayoutConstraintPtr viewHeightConstraint_;
    bool beingTransitioned_ = false;
};

}  // namespace orv
