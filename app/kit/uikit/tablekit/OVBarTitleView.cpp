/*
 * Builds a bar title with an accessory beside it and keeps the accessory in line with the chosen
 * type. didInit creates the stack, the label and the container, which the other methods use
 * without checks. Title and type changes both end in updateAccessory, which makes the button or
 * spinner when first needed and swaps it into the container. Whether a view has a superview tells
 * if it is the one now in place.
 */
#include "app/kit/uikit/tablekit/OVBarTitleView.h"

#include "app/kit/uikit/tablekit/StateViewPriorities.h"
#include "app/kit/uikit/views/UIViewConstraintsFillSuperview.h"
#include "platform/graphics/Context.h"
#include "platform/ui/Environment.h"
#include "platform/ui/LayoutConstraint.h"

namespace orv {

namespace {

// "update" as a template picture drawn into 20 × 20 points.
cg::ImagePtr barTitleRefreshImage() {
    auto image = cg::Image::imageNamed("update");
    if (!image) {
        return nullptr;
    }
    const fnd::Size size{20, 20};
    // The bitmap takes the screen's scale so the picture stays sharp: at scale 3, 20 points cover
    // 60 pixels.
    auto context = cg::Context::createBitmap(size, ui::Environment::current().screenScale, false);
    if (!context) {
        return nullptr;
    }
    context->drawImageInRect(*image, {0, 0, size.width, size.height});
    auto drawn = context->makeImage();
    return drawn ? drawn->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate) : nullptr;
}

}  // namespace

void OVBarTitleView::didInit() {
    ui::View::didInit();
    stackView_ = ui::create<ui::StackView>();
    stackView_->setAxis(ui::LayoutConstraintAxis::Horizontal);
    stackView_->setSpacing(8);
    stackView_->setAlignment(ui::StackViewAlignment::Center);
    stackView_->setDistribution(ui::StackViewDistribution::Fill);
    titleLabel_ = ui::create<ui::Label>();
    titleLabel_->setNumberOfLines(1);
    titleLabel_->setFont(fnd::Font(fnd::Font::kSystemFamilyName, 17, fnd::Font::kWeightSemibold));
    titleLabel_->setLineBreakMode(fnd::LineBreakMode::TruncatingTail);
    setStateViewPriorities(*titleLabel_, 1000, 750);
    accessoryContainerView_ = ui::create<ui::View>();
    setStateViewPriorities(*accessoryContainerView_, 1000, 1000);

    setTranslatesAutoresizingMaskIntoConstraints(false);
    stackView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    // The stack must be a subview before its constraints are activated, since constraints between
    // two views need a common ancestor.
    addSubview(stackView_);
    auto constraints = UIViewConstraintsFillSuperview::constraintsFillSuperview(*stackView_);
    constraints.push_back(heightAnchor().constraintEqualToConstant(44));
    stackView_->addArrangedSubview(titleLabel_);
    stackView_->addArrangedSubview(accessoryContainerView_);
    ui::LayoutConstraint::activateConstraints(constraints);
    // The type starts as none, so this first call hides the empty container.
    updateAccessory();
}

// An absent title becomes an empty text, so title() cannot tell the two apart afterwards.
void OVBarTitleView::setTitle(std::optional<std::string> title) {
    titleLabel_->setText(title.value_or(""));
    updateAccessory();
}

void OVBarTitleView::setAccessoryType(BarTitleViewAccessoryType type) {
    if (type == accessoryType_) {
        return;
    }
    accessoryType_ = type;
    updateAccessory();
}

// The colour is kept even when no spinner exists yet; updateAccessory applies it when it makes
// one.
void OVBarTitleView::setSpinnerColor(std::optional<cg::Color> color) {
    spinnerColor_ = color;
    if (spinner_) {
        spinner_->setColor(color);
    }
}

// Empties the container before adding the view, which also clears the old view's superview.
// updateAccessory relies on that to see that the old view must be placed again later.
void OVBarTitleView::placeInAccessoryContainer(const std::shared_ptr<ui::View>& view) {
    const auto previous = accessoryContainerView_->subviews();
    for (const auto& subview : previous) {
        subview->removeFromSuperview();
    }
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    accessoryContainerView_->addSubview(view);
    ui::LayoutConstraint::activateConstraints(
        UIViewConstraintsFillSuperview::constraintsFillSuperview(*view));
}

void OVBarTitleView::updateAccessory() {
    // A stack view gives no room to a hidden arranged view, so without an accessory the title can
    // use the full width.
    accessoryContainerView_->setHidden(accessoryType_ == BarTitleViewAccessoryType::none);
    switch (accessoryType_) {
        case BarTitleViewAccessoryType::none: {
            const auto previous = accessoryContainerView_->subviews();
            for (const auto& subview : previous) {
                subview->removeFromSuperview();
            }
            return;
        }
        case BarTitleViewAccessoryType::reload:
            // The button is already in place, as after a mere title change, so nothing is rebuilt.
            if (accessoryButton_ && accessoryButton_->superview()) {
                return;
            }
            if (!accessoryButton_) {
                accessoryButton_ = ui::Button::buttonWithType(ui::ButtonType::System);
                accessoryButton_->setImage(barTitleRefreshImage(), ui::ControlStates::Normal);
                accessoryButton_->addTarget(self<OVBarTitleView>(),
                                            &OVBarTitleView::handleAccessoryButtonTouchUpInside,
                                            ui::ControlEvent::TouchUpInside);
            }
            placeInAccessoryContainer(accessoryButton_);
            return;
        case BarTitleViewAccessoryType::activity:
            // Returning here leaves a running spinner alone when just the title changes.
            if (spinner_ && spinner_->superview()) {
                return;
            }
            if (!spinner_) {
                spinner_ =
                    ui::create<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::Medium);
                spinner_->setHidesWhenStopped(false);
                spinner_->setColor(spinnerColor_);
            }
            placeInAccessoryContainer(spinner_);
            spinner_->startAnimating();
            return;
    }
}

void OVBarTitleView::configureWithViewModel(const OVBarTitleViewModel& viewModel) {
    setTitle(viewModel.title());
    // setAccessoryType returns early for an unchanged type, so the action is stored separately
    // below and is replaced even then.
    setAccessoryType(viewModel.accessoryType());
    accessoryAction_ = viewModel.accessoryAction();
}

void OVBarTitleView::handleAccessoryButtonTouchUpInside(ui::Control& /*sender*/) {
    // The action is read at tap time, so the kept button needs no new target when the action
    // changes.
    if (accessoryAction_) {
        accessoryAction_();
    }
}

}  // namespace orv
