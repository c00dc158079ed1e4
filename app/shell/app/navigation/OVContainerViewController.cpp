/*
 * Embeds the content controller in this controller's view once that view loads, held to its edges
 * with zero padding; a container made without content stays empty.
 */
#include "app/shell/app/navigation/OVContainerViewController.h"

#include "app/kit/uikit/views/UIViewConstraintsFillSuperview.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/View.h"

namespace orv {

void OVContainerViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    if (!contentViewController_) {
        return;
    }
    addChildViewController(contentViewController_);
    const auto& content = contentViewController_->view();
    view()->addSubview(content);
    content->setTranslatesAutoresizingMaskIntoConstraints(false);
    content->setPreservesSuperviewLayoutMargins(true);
    // These constraints tie the content to its superview, so addSubview has to come first.
    ui::LayoutConstraint::activateConstraints(
        UIViewConstraintsFillSuperview::constraintsFillSuperviewWithPadding(*content, {}));
    contentViewController_->didMoveToParentViewController(this);
}

}  // namespace orv
