#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/kit/uikit/views/UIViewCopy.h"
#include "platform/foundation/Font.h"
#include "platform/ui/View.h"

namespace ui {
class Label;
}

namespace orv {

class Currency;

// One budget figure as a pair of labels: the fact, then "/" and the plan.
// The font shrinks a point at a time (not below 3) until both fit the
// view's width; the pair sits at the left, in the middle or at the right.
class BudgetSumView : public ui::View, public MainPropertyCopying {
public:
    static constexpr const char* kClassName = "BudgetSumView";
    // Colour codes of showPlan.
    static constexpr int64_t kColorPositive = 0;
    static constexpr int64_t kColorNegative = 1;
    static constexpr int64_t kColorTint = 2;
    // The smallest point size the shrinking goes down to.
    static constexpr double kMinimumPointSize = 3;

    using ui::View::View;

    // Unset: the platform's body text font, stored on first read.
    fnd::Font maxFont();
    void setMaxFont(const fnd::Font& font) { maxFont_ = font; }
    // 0 left edge, 1 centred (the default), 2 right edge.
    int64_t aligment() const { return aligment_; }
    void setAligment(int64_t aligment) { aligment_ = aligment; }
    // 0 plan and fact, 1 fact only, 2 plan minus fact.
    int64_t budgetShowType() const { return budgetShowType_; }
    void setBudgetShowType(int64_t type) { budgetShowType_ = type; }
    std::shared_ptr<ui::Label> factSumLabel() const { return factSumLabel_.lock(); }
    std::shared_ptr<ui::Label> planSumLabel() const { return planSumLabel_.lock(); }

    // Texts and colours of a plan and a fact in `currency` (none: whole units
    // without a symbol); colour codes above, any other keeps the fact's colour.
    void showPlan(double plan, double fact, const Currency* currency, int64_t sumColor);
    // The width the pair takes in maxFont, plus 15, rounded.
    double width();
    void layoutSubviews() override;
    void copyMainPropertyFrom(const ui::View& source) override;

    std::string className() const override { return kClassName; }

protected:
    void didInit() override;
    void initialize();

private:
    std::optional<fnd::Font> maxFont_;
    int64_t aligment_ = 1;
    int64_t budgetShowType_ = 0;
    std::weak_ptr<ui::Label> factSumLabel_;
    std::weak_ptr<ui::Label> planSumLabel_;
};

}  // namespace orv
