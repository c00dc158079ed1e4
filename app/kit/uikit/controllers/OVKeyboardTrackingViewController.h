#pragma once

#include <memory>

#include "app/kit/uikit/controllers/OVKeyboardTracker.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/ViewController.h"

namespace orv {

// A screen whose content stays above the keyboard: its loaded view is
// wrapped in a scroll view inside a container, and the scroll view's bottom
// rises by the part of the keyboard that covers the safe area. Screens of a
// flow may share one tracker, so a screen shown while the keyboard is up
// starts with its scroll view already shortened.
class OVKeyboardTrackingViewController : public ui::ViewController,
                                         public OVKeyboardTrackerDelegate {
public:
    ~OVKeyboardTrackingViewController() override;

    const std::shared_ptr<OVKeyboardTracker>& keyboardTracker() const { return keyboardTracker_; }
    // Leaves the old tracker, joins the new one and applies its last frame
    // at once.
    void setKeyboardTracker(std::shared_ptr<OVKeyboardTracker> tracker);

    std::shared_ptr<ui::View> contentView() const { return contentView_.lock(); }
    // On a tablet, also ties the bottom of the content's superview to the
    // bottom of the next view up, so the content can rise by itself.
    void setContentView(const std::shared_ptr<ui::View>& view);

    ui::LayoutConstraintPtr keyboardConstraint() const { return keyboardConstraint_.lock(); }
    ui::LayoutConstraintPtr contentBottomConstraint() const {
        return contentBottomConstraint_.lock();
    }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void keyboardTrackerWillChangeFrame(OVKeyboardTracker& tracker,
                                        const OVKeyboardTrackerInfoPtr& info) override;
    void keyboardTrackerDidChangeFrame(OVKeyboardTracker& tracker,
                                       const OVKeyboardTrackerInfoPtr& info) override;

    void updateKeyboardConstraintIfNeededUsingInfo(const OVKeyboardTrackerInfoPtr& info,
                                                   bool animated);
    // The loaded view in a scroll view in a plain container (the view that
    // replaces it).
    std::shared_ptr<ui::View> embedInContainerView(const std::shared_ptr<ui::View>& view);
    std::shared_ptr<ui::View> embedInScrollView(const std::shared_ptr<ui::View>& view);

private:
    std::shared_ptr<OVKeyboardTracker> keyboardTracker_;
    std::weak_ptr<ui::View> contentView_;
    std::weak_ptr<ui::LayoutConstraint> keyboardConstraint_;
    std::weak_ptr<ui::LayoutConstraint> contentBottomConstraint_;
};

}  // namespace orv
