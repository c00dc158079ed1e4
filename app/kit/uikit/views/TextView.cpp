/*
 * Lays a label over a text view and shows or hides it through its alpha. The label is created
 * during setup, along with a subscription to text changes, and is looked up by tag whenever it is
 * needed. Typing and setText both lead to textChanged, which sets the alpha either way, while draw
 * can only turn the label on.
 */
#include "app/kit/uikit/views/TextView.h"

namespace orv {

TextView::~TextView() {
    // The handler holds the view weakly, so nothing else here would end the subscription.
    if (textObserver_) {
        fnd::NotificationCenter::defaultCenter().removeObserver(textObserver_);
    }
}

void TextView::didInit() {
    ui::TextView::didInit();
    std::weak_ptr<TextView> weakSelf = self<TextView>();
    // Any text view's change: the handler looks at this view's own text.
    textObserver_ = fnd::NotificationCenter::defaultCenter().addObserver(
        ui::kTextViewTextDidChangeNotification, [weakSelf](const fnd::Notification& notification) {
            if (auto view = weakSelf.lock()) {
                view->textChanged(notification);
            }
        });

    // The height of 0 is provisional: layout later gives the label the bounds less 8 points per
    // side, such as 84 × 44 in a view of 100 × 60.
    auto label = ui::create<ui::Label>(fnd::Rect(8, 8, bounds().width() - 16, 0));
    label->setLineBreakMode(fnd::LineBreakMode::WordWrapping);
    label->setNumberOfLines(1);
    label->setBackgroundColor(cg::Color::clear());
    label->setTextColor(cg::Color::white(0.5));
    label->setAlpha(0);
    label->setTag(kPlaceholderLabelTag);
    addSubview(label);
    label->sizeToFit();
}

std::shared_ptr<ui::Label> TextView::placeholderLabel() const {
    return std::dynamic_pointer_cast<ui::Label>(viewWithTag(kPlaceholderLabelTag));
}

void TextView::setPlaceholder(std::string placeholder) {
    placeholder_ = std::move(placeholder);
    if (auto label = placeholderLabel()) {
        label->setText(placeholder_);
        label->setFont(font());
    }
    // The alpha is not touched above, so it is the redraw that reveals the label when the text is
    // already empty.
    setNeedsDisplay();
}

void TextView::setText(std::string text) {
    ui::TextView::setText(std::move(text));
    // Calls the handler directly, so a text set from code updates the placeholder without a posted
    // notification.
    textChanged(fnd::Notification{ui::kTextViewTextDidChangeNotification, self(), {}});
}

void TextView::textChanged(const fnd::Notification& /*notification*/) {
    if (placeholder_.empty()) {
        return;
    }
    if (auto label = placeholderLabel()) {
        label->setAlpha(text().empty() ? 1 : 0);
    }
}

void TextView::layoutSubviews() {
    ui::TextView::layoutSubviews();
    if (auto label = placeholderLabel()) {
        const fnd::Size size = bounds().size;
        label->setFrame(fnd::Rect(8, 8, size.width - 16, size.height - 16));
    }
}

void TextView::draw(cg::Context& context, const fnd::Rect& rect) {
    if (text().empty() && !placeholder_.empty()) {
        if (auto label = placeholderLabel()) {
            label->setAlpha(1);
        }
    }
    ui::TextView::draw(context, rect);
}

}  // namespace orv
