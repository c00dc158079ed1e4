/*
 * Gives a view one spinner and one message label and moves these same two objects between layouts:
 * full size, centred, top strip and search line. Both live in a ViewActivityParts attached to the
 * view, and the show and hide methods fetch them through activityIndicator() and emptyLabel().
 * Because the objects are reused, text, colour, style, frame and alignment carry over from one
 * call to the next unless the next call sets them. The search line with a spinner builds on the
 * plain top layouts and then overrides their geometry.
 */
#include "app/kit/uikit/controllers/UIViewActivity.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "app/kit/uikit/views/UIViewLayer.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace orv {

namespace {

// What the view keeps of its spinner and label.
struct ViewActivityParts {
    std::shared_ptr<ui::ActivityIndicatorView> indicator;
    std::shared_ptr<ui::Label> label;
};

// Falls back to the clear colour when the theme gives no tint, so the spinner and label are then
// transparent.
cg::Color viewActivityTint() {
    return UIColorOrvane::tintColor().value_or(cg::Color::clear());
}

}  // namespace

std::shared_ptr<ui::ActivityIndicatorView> UIViewActivity::activityIndicator(ui::View& view) {
    auto& parts = view.attached<ViewActivityParts>();
    if (!parts.indicator) {
        parts.indicator =
            ui::create<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::WhiteLarge);
        parts.indicator->setFrame(view.bounds());
        parts.indicator->setAutoresizingMask(
            ui::Autoresizing::FlexibleLeftMargin | ui::Autoresizing::FlexibleRightMargin |
            ui::Autoresizing::FlexibleTopMargin | ui::Autoresizing::FlexibleBottomMargin |
            ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    }
    // Done outside the creation branch, so an existing spinner takes up a changed theme tint on
    // its next read. The label has no such step: it is tinted when made, and later only where a
    // method sets its colour.
    parts.indicator->setColor(viewActivityTint());
    return parts.indicator;
}

void UIViewActivity::showActivityIndicator(ui::View& view) {
    auto indicator = activityIndicator(view);
    indicator->setFrame(view.bounds());
    view.addSubview(indicator);
    indicator->startAnimating();
}

void UIViewActivity::showActivityIndicatorOnCenter(ui::View& view) {
    auto indicator = activityIndicator(view);
    // A search line may have left the shared spinner in the White style.
    indicator->setActivityIndicatorViewStyle(ui::ActivityIndicatorViewStyle::WhiteLarge);
    const fnd::Size size = view.frame().size;
    // Centres a 20-point square: a 300 × 200 view gives x = (300 - 20) / 2 = 140 and y = (200 -
    // 20) / 2 = 90.
    indicator->setFrame(fnd::Rect((size.width - 20) / 2, (size.height - 20) / 2, 20, 20));
    view.addSubview(indicator);
    indicator->startAnimating();
}

void UIViewActivity::showActivityIndicatorOnTop(ui::View& view) {
    auto indicator = activityIndicator(view);
    indicator->setFrame(fnd::Rect(0, 0, view.frame().width(), 100));
    view.addSubview(indicator);
    indicator->startAnimating();
}

void UIViewActivity::hideActivityIndicator(ui::View& view) {
    auto indicator = activityIndicator(view);
    indicator->stopAnimating();
    indicator->removeFromSuperview();
}

std::shared_ptr<ui::Label> UIViewActivity::emptyLabel(ui::View& view) {
    auto& parts = view.attached<ViewActivityParts>();
    if (!parts.label) {
        parts.label = ui::create<ui::Label>(view.bounds());
        parts.label->setTextAlignment(fnd::TextAlignment::Center);
        parts.label->setTextColor(viewActivityTint());
        parts.label->setFont(UIFontOrvane::emptyLabelFont());
    }
    return parts.label;
}

void UIViewActivity::showEmptyLabel(ui::View& view) {
    auto label = emptyLabel(view);
    // Starts transparent, since a label left at 1 would have nothing to fade in.
    label->setAlpha(0);
    view.addSubview(label);
    label->setFrame(view.bounds());
    label->setTextAlignment(fnd::TextAlignment::Center);
    label->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    ui::View::animateWithDuration(1.3, [label] { label->setAlpha(1); });
}

void UIViewActivity::showEmptyLabelOnTop(ui::View& view) {
    auto label = emptyLabel(view);
    label->setAlpha(1);
    view.addSubview(label);
    label->setTextAlignment(fnd::TextAlignment::Center);
    label->setFrame(fnd::Rect(0, 0, view.frame().width(), 160));
    label->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin |
                               ui::Autoresizing::FlexibleWidth |
                               ui::Autoresizing::FlexibleRightMargin);
}

void UIViewActivity::hideEmptyLabel(ui::View& view) {
    auto label = emptyLabel(view);
    ui::View::animateWithDuration(1.3, [label] {
        label->removeFromSuperview();
        label->setAlpha(0);
    });
}

void UIViewActivity::showSearchEmptyLabel(ui::View& view) {
    auto label = emptyLabel(view);
    const bool rightToLeft = UIViewLayer::isRightToLeftLayoutDirection(view);
    label->setAlpha(1);
    view.addSubview(label);
    label->setText(localizedText("NotFoundMessage"));
    label->setTextColor(viewActivityTint().colorWithAlphaComponent(0.5));
    // Keeps 30 points free on the reading side and 50 on the other. At width 300 the line is 220
    // wide: it spans 30 to 250 left to right, and 50 to 270 right to left.
    label->setFrame(fnd::Rect(rightToLeft ? 50 : 30, 29, view.frame().width() - 80, 32));
    label->setTextAlignment(rightToLeft ? fnd::TextAlignment::Right : fnd::TextAlignment::Left);
}

void UIViewActivity::showSearchIndicatorWithText(ui::View& view, const std::string& text) {
    auto label = emptyLabel(view);
    label->setText(text);
    label->setTextColor(viewActivityTint().colorWithAlphaComponent(0.5));
    // These two calls add both parts and start the spinner, but also set full-width frames and
    // centred text, so the search geometry below has to come after them.
    showEmptyLabelOnTop(view);
    showActivityIndicatorOnTop(view);
    auto indicator = activityIndicator(view);
    indicator->setActivityIndicatorViewStyle(ui::ActivityIndicatorViewStyle::White);
    const double width = view.frame().width();
    // Spinner and text share a middle line: 30 + 20 / 2 = 40 and 40 - 16 + 32 / 2 = 40. The
    // spinner stands where the text line ends: at width 300 that is x = 250 left to right and x =
    // 30 right to left.
    if (UIViewLayer::isRightToLeftLayoutDirection(view)) {
        indicator->setFrame(fnd::Rect(30, 30, 20, 20));
        label->setFrame(fnd::Rect(50, 40 - 16, width - 50 - 30, 32));
        label->setTextAlignment(fnd::TextAlignment::Right);
    } else {
        indicator->setFrame(fnd::Rect(width - 50, 30, 20, 20));
        label->setFrame(fnd::Rect(30, 40 - 16, width - 50 - 30, 32));
        label->setTextAlignment(fnd::TextAlignment::Left);
    }
}

void UIViewActivity::showSearchIndicator(ui::View& view) {
    showSearchIndicatorWithText(view, localizedText("WaitViewTypeSearchString"));
}

void UIViewActivity::hideSearchIndicator(ui::View& view) {
    hideEmptyLabel(view);
    hideActivityIndicator(view);
}

}  // namespace orv
