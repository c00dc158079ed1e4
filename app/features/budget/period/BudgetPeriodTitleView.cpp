/*
 * Keeps a copy of a budget period and shows its title in a label that the view creates itself.
 * Set-up also subscribes to the language notification, whose callback feeds the stored period back
 * through setPeriod so that the title is read afresh.
 */
#include "app/features/budget/period/BudgetPeriodTitleView.h"

#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/ui/Label.h"

namespace orv {

namespace {

std::string joinedLines(std::string text) {
    std::string joined;
    // Each line break becomes a separator of its own: "May\n2020" turns into "May - 2020".
    for (char c : text) {
        if (c == '\n') {
            joined += " - ";
        } else {
            joined += c;
        }
    }
    return joined;
}

}  // namespace

void BudgetPeriodTitleView::didInit() {
    ui::Control::didInit();
    initialize();
}

BudgetPeriodTitleView::~BudgetPeriodTitleView() {
    if (changeLanguageObserver_) {
        fnd::NotificationCenter::defaultCenter().removeObserver(changeLanguageObserver_);
    }
}

void BudgetPeriodTitleView::initialize() {
    auto label = ui::create<ui::Label>(bounds());
    label->setFont(fnd::Font::systemFontOfSize(kFontSize));
    label->setNumberOfLines(2);
    label->setTextAlignment(fnd::TextAlignment::Center);
    label->setTextColor(UIColorOrvane::tintColor().value_or(cg::Color::black()));
    addSubview(label);
    // The member is weak and the view tree owns the label, so firstLabel() can return null and its
    // callers test for that.
    firstLabel_ = label;
    std::weak_ptr<BudgetPeriodTitleView> weak = self<BudgetPeriodTitleView>();
    // Delivered on the main queue because the callback changes a label.
    changeLanguageObserver_ = fnd::NotificationCenter::defaultCenter().addObserver(
        InterfaceLanguage::kChangeLanguageNotification, nullptr, &fnd::OperationQueue::mainQueue(),
        [weak](const fnd::Notification&) {
            if (auto view = weak.lock()) {
                view->setPeriod(view->period_);
            }
        });
}

void BudgetPeriodTitleView::setPeriod(const BudgetPeriod& period) {
    period_ = period;
    std::string text = period_.title().value_or("");
    // The flag is read here, so setShowOnBalance has to come before setPeriod to affect the text.
    if (showOnBalance_) {
        text = joinedLines(std::move(text));
    }
    if (auto label = firstLabel()) {
        label->setText(text);
    }
}

// Replaces the text but not period_, so the next language change brings the period's own title
// back.
void BudgetPeriodTitleView::setTitle(const std::string& title) {
    if (auto label = firstLabel()) {
        label->setText(title);
    }
}

void BudgetPeriodTitleView::setShowOnBalance(bool show) {
    showOnBalance_ = show;
    if (auto label = firstLabel()) {
        label->setTextAlignment(fnd::TextAlignment::Center);
    }
    setNeedsLayout();
}

void BudgetPeriodTitleView::updateTextColor() {
    const auto color = tintColor();
    for (const auto& label : {firstLabel(), secondLabel()}) {
        if (label) {
            label->setTextColor(color);
        }
    }
}

void BudgetPeriodTitleView::tintColorDidChange() {
    ui::Control::tintColorDidChange();
    updateTextColor();
}

void BudgetPeriodTitleView::layoutSubviews() {
    ui::Control::layoutSubviews();
    if (auto second = secondLabel()) {
        second->sizeToFit();
    }
    auto first = firstLabel();
    if (!first) {
        return;
    }
    if (!showOnBalance_) {
        first->sizeToFit();
    }
    first->setFrame(bounds());
}

}  // namespace orv
