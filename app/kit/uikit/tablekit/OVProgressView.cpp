/*
 * Builds a loading box once and afterwards changes only its text, margins and size. didInit
 * creates the parts, joins them with constraints and applies the title's margins; setTitle then
 * changes the text and calls applyTitleLayout, which hides or shows the label and picks the side
 * padding. layoutSubviews reads that padding, measures the stack and writes both the size
 * constraints and the frame, so a text change reaches the screen through the next layout pass. The
 * accessors dereference the parts directly, so didInit has to run before any of them is used.
 */
#include "app/kit/uikit/tablekit/OVProgressView.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/kit/uikit/tablekit/StateViewPriorities.h"
#include "app/kit/uikit/views/UIViewConstraintsCenterInSuperview.h"
#include "app/kit/uikit/views/UIViewConstraintsFillSuperview.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Path.h"
#include "platform/ui/Environment.h"
#include "platform/ui/LayoutConstraint.h"

#include <algorithm>

namespace orv {

cg::ImagePtr OVProgressView::backgroundImage() {
    // Eleven points are two caps of 5 with a single point between them. The corner radius of 4
    // fits inside a cap, so when the picture stretches, only the straight middle is tiled and the
    // corners keep their shape.
    const fnd::Size size{11, 11};
    auto context = cg::Context::createBitmap(size, ui::Environment::current().screenScale, false);
    if (!context) {
        return nullptr;
    }
    const fnd::Rect whole{0, 0, size.width, size.height};
    context->setFillColor(cg::Color::clear());
    context->fillRect(whole);
    context->setFillColor(cg::Color::white());
    context->fill(cg::Path::roundedRect(whole, 4));
    auto image = context->makeImage();
    if (!image) {
        return nullptr;
    }
    // As a template the picture contributes only its coverage: the white fill is replaced by the
    // image view's tint, which is what setContentBackgroundColor changes.
    return image->resizableImageWithCapInsets({5, 5, 5, 5}, cg::ImageResizingMode::Tile)
        ->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate);
}

void OVProgressView::didInit() {
    ui::View::didInit();
    setTranslatesAutoresizingMaskIntoConstraints(false);
    contentView_ = ui::create<ui::View>();
    contentView_->setBackgroundColor(cg::Color::clear());
    backgoundView_ = ui::create<ui::ImageView>(backgroundImage());
    backgoundView_->setContentMode(ui::ContentMode::ScaleToFill);
    stackView_ = ui::create<ui::StackView>();
    stackView_->setAxis(ui::LayoutConstraintAxis::Vertical);
    stackView_->setSpacing(8);
    stackView_->setAlignment(ui::StackViewAlignment::Center);
    stackView_->setDistribution(ui::StackViewDistribution::Fill);
    spinnerView_ = ui::create<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::Large);
    // A stopped spinner stays visible and keeps its place in the stack, so stopping it does not
    // leave the box with a title alone.
    spinnerView_->setHidesWhenStopped(false);
    // The spinner hugs its content at 1000 and the title at 750, so if the stack has spare room
    // the title gives way first. Both resist compression at 1000.
    setStateViewPriorities(*spinnerView_, 1000, 1000);
    titleLabel_ = ui::create<ui::Label>();
    titleLabel_->setNumberOfLines(0);
    titleLabel_->setText(localizedText("WaitMessage"));
    setStateViewPriorities(*titleLabel_, 750, 1000);
    for (ui::View* part :
         {contentView_.get(), static_cast<ui::View*>(backgoundView_.get()),
          static_cast<ui::View*>(stackView_.get()), static_cast<ui::View*>(spinnerView_.get()),
          static_cast<ui::View*>(titleLabel_.get())}) {
        part->setTranslatesAutoresizingMaskIntoConstraints(false);
    }

    addSubview(contentView_);
    // Constraints are gathered in this one list and activated together at the end, once every view
    // they refer to has been added to its parent.
    auto constraints = UIViewConstraintsCenterInSuperview::
        constraintsCenterInSuperviewMarginsWithConstraintMultipliers(*contentView_, {1.0, 0.7});
    contentView_->addSubview(backgoundView_);
    for (auto& constraint :
         UIViewConstraintsFillSuperview::constraintsFillSuperviewWithPadding(*backgoundView_, {})) {
        constraints.push_back(constraint);
    }
    contentView_->addSubview(stackView_);
    for (auto& constraint :
         UIViewConstraintsFillSuperview::constraintsFillSuperviewMarginsWithPadding(*stackView_,
                                                                                    {})) {
        constraints.push_back(constraint);
    }
    stackView_->addArrangedSubview(spinnerView_);
    stackView_->addArrangedSubview(titleLabel_);
    // Zero is a starting value; layoutSubviews writes the real width and height on each pass.
    contentWidth_ = contentView_->widthAnchor().constraintEqualToConstant(0);
    contentHeight_ = contentView_->heightAnchor().constraintEqualToConstant(0);
    constraints.push_back(contentWidth_);
    constraints.push_back(contentHeight_);
    ui::LayoutConstraint::activateConstraints(constraints);
    // Runs last because it needs both the label and the content view, and it sets the margins for
    // the default title assigned above.
    applyTitleLayout();
}

void OVProgressView::layoutSubviews() {
    ui::View::layoutSubviews();
    // The constraint layer does not size a plain view from its content, so
    // the box is placed here as its constraints mean it: its stack's natural
    // size (the title wrapping within this view's margins) plus its own
    // margins, centred across the margins and at 0.7 of their middle
    // height, never outside them.
    const cg::EdgeInsets outer = effectiveLayoutMargins();
    const cg::EdgeInsets inner = contentView_->layoutMargins();
    const fnd::Rect area{outer.left, outer.top, bounds().width() - outer.left - outer.right,
                         bounds().height() - outer.top - outer.bottom};
    // Stops at zero when the view is narrower than the padding: an area 44 wide less 60 of side
    // margins gives 0, not -16.
    const double widest = std::max(0.0, area.width() - inner.left - inner.right);
    // Must come before the stack is measured, since the wrapping width decides how many lines the
    // title takes and so the height read next.
    titleLabel_->setPreferredMaxLayoutWidth(widest);
    fnd::Size stack = stackView_->intrinsicContentSize();
    stack.width = std::min(std::max(stack.width, 0.0), widest);
    stack.height = std::max(stack.height, 0.0);
    const fnd::Size box{stack.width + inner.left + inner.right,
                        stack.height + inner.top + inner.bottom};
    contentWidth_->setConstant(box.width);
    contentHeight_->setConstant(box.height);
    const double centreX = area.origin.x + area.width() / 2;
    // The factor applies to the middle's distance from the top of the view, not from the top of
    // the area. With a height of 480 and margins of 8, the middle is 240 and the box centres on
    // 168.
    const double centreY = 0.7 * (area.origin.y + area.height() / 2);
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires. A box larger than the area is therefore pinned to its left edge, and likewise to
    // its top edge below.
    const double x = std::clamp(centreX - box.width / 2, area.origin.x,
                                std::max(area.origin.x, area.origin.x + area.width() - box.width));
    const double y =
        std::clamp(centreY - box.height / 2, area.origin.y,
                   std::max(area.origin.y, area.origin.y + area.height() - box.height));
    contentView_->setFrame({x, y, box.width, box.height});
}

// No title and an empty title end up the same: both store "", so title() cannot tell them apart
// afterwards.
void OVProgressView::setTitle(std::optional<std::string> title) {
    titleLabel_->setText(title.value_or(""));
    applyTitleLayout();
}

void OVProgressView::applyTitleLayout() {
    const bool hasTitle = !titleLabel_->text().empty();
    titleLabel_->setHidden(!hasTitle);
    const double side = hasTitle ? 30 : 20;
    // The insets run top, left, bottom, right, so only the sides depend on the title.
    contentView_->setLayoutMargins({20, side, 20, side});
}

// Reads the title once. A later setTitle on the view model does not reach the view until it is
// configured again.
void OVProgressView::configureWithViewModel(const OVProgressViewModel& viewModel) {
    setTitle(viewModel.title());
}

}  // namespace orv
