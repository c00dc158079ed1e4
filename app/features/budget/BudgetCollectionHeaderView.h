#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/foundation/KeyValueObserving.h"
#include "platform/ui/CollectionView.h"

namespace ui {
class Label;
class LayoutConstraint;
}  // namespace ui

namespace orv {

class BudgetSumView;
class KeyValueObserver;
class WhiteView;

// The section header of the budget grid: an upper-case title and the
// section's plan and fact (the total header: income minus expense). Its
// layout "BudgetCollectionHeaderView" is registered at start-up; the
// constraints hold the values layoutSubviews places the views by.
class BudgetCollectionHeaderView : public ui::CollectionReusableView,
                                   public fnd::KeyValueObservable {
public:
    static constexpr const char* kClassName = "BudgetCollectionHeaderView";
    // Header types.
    static constexpr int64_t kTotal = 0;
    static constexpr int64_t kExpense = 1;
    static constexpr int64_t kIncome = 2;
    // Changes of maxWidthTitleAndSum smaller than this are ignored.
    static constexpr double kWidthEpsilon = 2.220446049250313e-16;
    // The side margins of the title and the sum on a full-screen tablet, and
    // elsewhere (the layout's own).
    static constexpr double kFullPadMargin = 30;
    static constexpr double kMargin = 15;

    using ui::CollectionReusableView::CollectionReusableView;
    ~BudgetCollectionHeaderView() override;

    std::shared_ptr<ui::Label> title() const { return title_.lock(); }
    std::shared_ptr<BudgetSumView> budgetSumView() const { return budgetSumView_.lock(); }
    std::shared_ptr<WhiteView> topWhiteView() const { return topWhiteView_.lock(); }
    std::shared_ptr<WhiteView> bottomWhiteView() const { return bottomWhiteView_.lock(); }
    std::shared_ptr<ui::LayoutConstraint> horizontalTitleConstraint() const {
        return horizontalTitleConstraint_.lock();
    }
    std::shared_ptr<ui::LayoutConstraint> horizontalSumContstraint() const {
        return horizontalSumContstraint_.lock();
    }
    // The sum view's and the title's width; none until updateConstraints makes them.
    std::shared_ptr<ui::LayoutConstraint> sumViewWidth() const { return sumViewWidth_; }
    std::shared_ptr<ui::LayoutConstraint> titleWidth() const { return titleWidth_; }
    std::shared_ptr<ui::LayoutConstraint> widthConstraint() const {
        return widthConstraint_.lock();
    }
    std::shared_ptr<ui::LayoutConstraint> topWhiteViewRightConstraint() const {
        return topWhiteViewRightConstraint_.lock();
    }

    double planValue() const { return planValue_; }
    void setPlanValue(double value) { planValue_ = value; }
    double factValue() const { return factValue_; }
    void setFactValue(double value) { factValue_ = value; }
    int64_t budgetShowType() const { return budgetShowType_; }
    void setBudgetShowType(int64_t type) { budgetShowType_ = type; }
    int64_t headerType() const { return headerType_; }
    // Stores the type and shows the sums in the default currency.
    void setHeaderType(int64_t type);
    double maxWidthTitleAndSum() const { return maxWidthTitleAndSum_; }
    void setMaxWidthTitleAndSum(double width);
    int64_t aligment() const { return aligment_; }
    using HeaderTap = std::function<void(BudgetCollectionHeaderView&)>;
    void setHeaderTap(HeaderTap tap) { headerTap_ = std::move(tap); }
    // Runs the tap handler when set.
    void headerTap();

    void awakeFromNib() override;
    void configureForSplitScreen();
    void applyChangesForSplitScreen();
    void updateConstraints();
    void setTitleString(const std::string& text, int64_t aligment, bool showTopWhiteView);
    // Copies of the title, the sum and (while shown) the bottom strip in window coordinates.
    std::map<std::string, std::shared_ptr<ui::View>> dictionaryForTransition();

    void setFrame(const fnd::Rect& frame) override;
    void setBounds(const fnd::Rect& bounds) override;
    void layoutSubviews() override;

    std::string className() const override { return kClassName; }

    static void registerLayout();

private:
    // A tablet that does not share the screen.
    static bool isFullPad();
    void announceBounds(const fnd::Rect& old);
    void applySumFont();

    std::weak_ptr<ui::Label> title_;
    std::weak_ptr<BudgetSumView> budgetSumView_;
    std::weak_ptr<WhiteView> topWhiteView_;
    std::weak_ptr<WhiteView> bottomWhiteView_;
    std::weak_ptr<ui::LayoutConstraint> horizontalTitleConstraint_;
    std::weak_ptr<ui::LayoutConstraint> horizontalSumContstraint_;
    std::weak_ptr<ui::LayoutConstraint> widthConstraint_;
    std::weak_ptr<ui::LayoutConstraint> topWhiteViewRightConstraint_;
    std::shared_ptr<ui::LayoutConstraint> sumViewWidth_;
    std::shared_ptr<ui::LayoutConstraint> titleWidth_;
    double planValue_ = 0;
    double factValue_ = 0;
    int64_t headerType_ = 0;
    int64_t budgetShowType_ = 0;
    double maxWidthTitleAndSum_ = 0;
    int64_t aligment_ = 0;
    HeaderTap headerTap_;
    std::shared_ptr<KeyValueObserver> observer_;
};

}  // namespace orv
