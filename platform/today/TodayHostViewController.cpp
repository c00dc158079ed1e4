/*
 * Shows the widget's controller under a header with a title and a button that switches the display
 * mode. The modes are read from the shared ExtensionContext and never stored here, so whoever
 * changes them calls updateLayout() to bring button and frames in line. Taps go out through the
 * toggle action, whose owner decides on the change.
 */
#include "platform/today/TodayHostViewController.h"

#include <algorithm>

#include "platform/graphics/Color.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace nc {

TodayHostViewController::TodayHostViewController(std::shared_ptr<ui::ViewController> principal,
                                                 std::shared_ptr<ExtensionContext> context,
                                                 std::string title)
    : principal_(std::move(principal)), context_(std::move(context)), title_(std::move(title)) {}

void TodayHostViewController::loadView() {
    auto view = ui::create<ui::View>();
    view->setBackgroundColor(cg::Color(0.93, 0.93, 0.95, 1));
    setView(view);
}

// The label and the button are made before the widget's view is first asked for: loading that view
// may change the largest mode and so lead into updateLayout(), which uses the button.
void TodayHostViewController::viewDidLoad() {
    titleLabel_ = ui::create<ui::Label>();
    titleLabel_->setText(title_);
    titleLabel_->setFont(fnd::Font::systemFontOfSize(13));
    titleLabel_->setAccessibilityIdentifier(kTitleLabelId);
    view()->addSubview(titleLabel_);

    toggle_ = ui::create<ui::Button>();
    toggle_->setTitleColor(cg::Color(0, 0.48, 1, 1), ui::ControlStates::Normal);
    toggle_->setAccessibilityIdentifier(kToggleButtonId);
    toggle_->addAction(ui::ControlEvent::TouchUpInside, [this] { toggleTapped(); });
    view()->addSubview(toggle_);

    addChildViewController(principal_);
    view()->addSubview(principal_->view());
    principal_->didMoveToParentViewController(this);
    updateLayout();
}

// The width is the mode's maximum whatever the widget prefers. In compact mode a preferred height
// of 80 gives 80, 200 is cut to 110, and 0, meaning no preference, gives the full 110.
fnd::Size TodayHostViewController::widgetSize() const {
    const fnd::Size maximum =
        context_->widgetMaximumSizeForDisplayMode(context_->widgetActiveDisplayMode());
    const fnd::Size preferred = principal_->preferredContentSize();
    const double height =
        preferred.height > 0 ? std::min(preferred.height, maximum.height) : maximum.height;
    return {maximum.width, height};
}

namespace today_header {

// Frames and titles are set only when they change: setting them marks the views for layout,
// and this runs during layout.
void placeView(ui::View& view, const fnd::Rect& frame) {
    const fnd::Rect now = view.frame();
    if (now.origin == frame.origin && now.size == frame.size) {
        return;
    }
    view.setFrame(frame);
}

}  // namespace today_header

void TodayHostViewController::updateLayout() {
    // Until the view has loaded there is no button to update; viewDidLoad() calls this method
    // again.
    if (!isViewLoaded()) {
        return;
    }
    const bool expandable = context_->widgetLargestAvailableDisplayMode() == DisplayMode::expanded;
    // Equal values mean the button is in the wrong state: hidden though the widget can expand, or
    // visible though it cannot.
    if (toggle_->isHidden() == expandable) {
        toggle_->setHidden(!expandable);
    }
    const std::string title =
        context_->widgetActiveDisplayMode() == DisplayMode::expanded ? "Show Less" : "Show More";
    if (toggle_->titleForState(ui::ControlStates::Normal) != title) {
        toggle_->setTitle(title, ui::ControlStates::Normal);
    }
    layoutFrames();
}

// The title takes 60% of the widget's width and the button the rest less 8. For a width of 359 the
// button starts 215.4 from the margin and is 135.6 wide, ending 8 short of the widget's right
// edge.
void TodayHostViewController::layoutFrames() {
    const fnd::Size size = widgetSize();
    today_header::placeView(*titleLabel_,
                            fnd::Rect(kMargin + 8, kMargin, size.width * 0.6, kHeaderHeight));
    today_header::placeView(*toggle_, fnd::Rect(kMargin + size.width * 0.6, kMargin,
                                                size.width * 0.4 - 8, kHeaderHeight));
    today_header::placeView(*principal_->view(),
                            fnd::Rect(kMargin, kMargin + kHeaderHeight, size.width, size.height));
}

void TodayHostViewController::viewWillLayoutSubviews() {
    // Places frames alone, leaving the button's title and visibility to updateLayout().
    layoutFrames();
}

void TodayHostViewController::preferredContentSizeDidChangeForChildContentContainer(
    ui::ContentContainer& /*container*/) {
    updateLayout();
}

void TodayHostViewController::toggleTapped() {
    if (toggleAction_) {
        toggleAction_();
    }
}

}  // namespace nc
