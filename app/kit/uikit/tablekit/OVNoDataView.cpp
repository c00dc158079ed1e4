/*
 * Shows an empty-state title in a label that didInit creates and pins to the view's margins. The
 * view holds the label weakly, so the getters fall back to default values and the setters do
 * nothing when it is gone.
 */
#include "app/kit/uikit/tablekit/OVNoDataView.h"

#include "app/kit/uikit/tablekit/StateViewPriorities.h"
#include "app/kit/uikit/views/UIViewConstraintsFillSuperview.h"
#include "platform/ui/LayoutConstraint.h"

namespace orv {

void OVNoDataView::didInit() {
    ui::View::didInit();
    auto label = ui::create<ui::Label>();
    // Zero lifts the line limit, so a long title wraps.
    label->setNumberOfLines(0);
    setStateViewPriorities(*label, 750, 1000);
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    setTranslatesAutoresizingMaskIntoConstraints(false);
    // From here the view's subview list keeps the label alive; the local pointer ends with this
    // method and the member is weak.
    addSubview(label);
    ui::LayoutConstraint::activateConstraints(
        UIViewConstraintsFillSuperview::constraintsFillSuperviewMargins(*label));
    titleLabel_ = label;
}

std::string OVNoDataView::title() const {
    auto label = titleLabel();
    return label ? label->text() : std::string();
}

// An absent title clears the text instead of keeping the old one.
void OVNoDataView::setTitle(std::optional<std::string> title) {
    if (auto label = titleLabel()) {
        label->setText(title.value_or(""));
    }
}

fnd::Font OVNoDataView::titleFont() const {
    auto label = titleLabel();
    return label ? label->font() : fnd::Font();
}

void OVNoDataView::setTitleFont(const fnd::Font& font) {
    if (auto label = titleLabel()) {
        label->setFont(font);
    }
}

cg::Color OVNoDataView::titleColor() const {
    auto label = titleLabel();
    // Black stands in when there is no label to ask.
    return label ? label->textColor() : cg::Color::black();
}

void OVNoDataView::setTitleColor(const cg::Color& color) {
    if (auto label = titleLabel()) {
        label->setTextColor(color);
    }
}

void OVNoDataView::configureWithViewModel(const OVNoDataViewModel& viewModel) {
    setTitle(viewModel.title());
}

}  // namespace orv
