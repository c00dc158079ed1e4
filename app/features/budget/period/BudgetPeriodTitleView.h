#pragma once

#include <memory>
#include <string>

#include "app/domain/ledger/budgets/BudgetPeriod.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Control.h"

namespace ui {
class Label;
}

namespace orv {

// The title of a budget period centred on up to two lines in the tint
// colour, retitled when the interface language changes. With
// `showOnBalance` the title stays on one visual line, its line breaks
// joined with " - ".
class BudgetPeriodTitleView : public ui::Control {
public:
    static constexpr const char* kClassName = "BudgetPeriodTitleView";
    static constexpr double kFontSize = 17;

    using ui::Control::Control;
    ~BudgetPeriodTitleView() override;

    bool showOnBalance() const { return showOnBalance_; }
    void setShowOnBalance(bool show);
    const BudgetPeriod& period() const { return period_; }
    void setPeriod(const BudgetPeriod& period);
    void setTitle(const std::string& title);
    std::shared_ptr<ui::Label> firstLabel() const { return firstLabel_.lock(); }
    std::shared_ptr<ui::Label> secondLabel() const { return secondLabel_.lock(); }
    // The interface file's optional second label.
    void setSecondLabel(std::weak_ptr<ui::Label> label) { secondLabel_ = std::move(label); }
    void updateTextColor();
    void tintColorDidChange() override;
    void layoutSubviews() override;
    std::string className() const override { return kClassName; }

protected:
    void didInit() override;

private:
    void initialize();

    bool showOnBalance_ = false;
    BudgetPeriod period_;
    std::weak_ptr<ui::Label> firstLabel_;
    std::weak_ptr<ui::Label> secondLabel_;
    fnd::NotificationObserverToken changeLanguageObserver_;
};

}  // namespace orv
