/*
 * Fills an error row from its view model and keeps the message's wrapping width in step with the
 * row's layout. The picture and the box are prepared once in awakeFromNib; configureWith then
 * stores the model, sets the text, rebuilds the buttons and asks for layout, which brings control
 * to layoutSubviews. The subviews are held weakly, so each use locks the pointer first and skips
 * its step when the view is gone.
 */
#include "app/kit/uikit/tablekit/ErrorTableCellView.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "platform/foundation/TextAttributes.h"
#include "platform/ui/Button.h"
#include "platform/ui/Layer.h"

namespace orv {

void ErrorTableCellView::awakeFromNib() {
    BaseTableCellView::awakeFromNib();
    // Template rendering draws the picture's shape in the view's tint colour instead of its own
    // colours.
    if (auto picture = errorImageView(); picture && picture->image()) {
        picture->setImage(
            picture->image()->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate));
    }
    if (auto container = contentContainer()) {
        container->layer()->setCornerRadius(2.5);
    }
}

void ErrorTableCellView::layoutSubviews() {
    BaseTableCellView::layoutSubviews();
    // The message wraps at the width its constraints give it: once that
    // width is known, the content is laid out again with it.
    auto label = errorLabel();
    if (!label) {
        return;
    }
    contentView()->layoutIfNeeded();
    const double width = label->frame().width();
    // Setting the width asks for one more pass, so it is done just when the value changes. With a
    // label 240 wide and a stored width of 200, 240 is stored and the content laid out again; the
    // next pass finds them equal and stops.
    if (width > 0 && label->preferredMaxLayoutWidth() != width) {
        label->setPreferredMaxLayoutWidth(width);
        contentView()->setNeedsLayout();
        contentView()->layoutIfNeeded();
    }
}

void ErrorTableCellView::configureWith(std::shared_ptr<ErrorViewModel> viewModel) {
    viewModel_ = std::move(viewModel);
    if (!viewModel_) {
        return;
    }
    if (auto label = errorLabel()) {
        label->setText(viewModel_->message());
    }
    rebuildRecoveryButtons();
    setNeedsLayout();
}

// Reads viewModel_ without a check, so call it with a model in place, as configureWith does.
void ErrorTableCellView::rebuildRecoveryButtons() {
    auto container = buttonsContainer();
    if (!container) {
        return;
    }
    const auto& options = viewModel_->recoveryOptions();
    // Buttons from an earlier model stay in the hidden container; the next model with options
    // clears them below.
    if (options.empty()) {
        container->setHidden(true);
        return;
    }
    container->setHidden(false);
    const auto arranged = container->arrangedSubviews();
    for (const auto& view : arranged) {
        // Taking a view off the arranged list leaves it a subview, so it must also leave its
        // superview or it would still be drawn.
        container->removeArrangedSubview(view);
        view->removeFromSuperview();
    }
    for (const auto& option : options) {
        if (!option) {
            continue;
        }
        // The separator goes in just before this option's button: a plain option followed by
        // contact support gives button, separator, button.
        if (option->type() == ErrorRecoveryOptionProtocol::kContactSupportType) {
            auto separator = ui::create<ui::Label>();
            separator->setTextAlignment(fnd::TextAlignment::Center);
            separator->setTextColor(tintColor());
            separator->setText(localizedText("SeparatorOrTitle"));
            container->addArrangedSubview(separator);
        }
        auto button = ui::Button::buttonWithType(ui::ButtonType::System);
        fnd::TextAttributes underline;
        underline.underlineStyle = fnd::TextAttributes::kUnderlineStyleSingle;
        button->setAttributedTitle(fnd::AttributedString(option->title(), underline),
                                   ui::ControlStates::Normal);
        button->setContentEdgeInsets({2, 4, 2, 4});
        // The tap goes straight to the option, not through the cell.
        button->addTarget(option, &ErrorRecoveryOptionProtocol::recovery,
                          ui::ControlEvent::TouchUpInside);
        container->addArrangedSubview(button);
    }
}

}  // namespace orv
