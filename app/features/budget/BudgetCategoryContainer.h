#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/features/budget/BudgetHistogramChart.h"
#include "app/kit/uikit/views/UIViewThemeTarget.h"
#include "platform/ui/View.h"

namespace ui {
class Button;
class ImageView;
class Label;
class LayoutConstraint;
class StoryboardSegue;
}  // namespace ui

namespace orv {

class BudgetArcRing;
class BudgetInfo;
class BudgetPeriod;
class BudgetSumView;
class Categories;
class WhiteView;

// What the plan editor of an opened category takes from the container
// (the editor registers under "BudgetEditViewController" and adopts it).
class BudgetEditConfiguring {
public:
    virtual ~BudgetEditConfiguring() = default;
    virtual void setBudgetInfo(std::shared_ptr<BudgetInfo> budget) = 0;
    virtual void setPeriod(std::shared_ptr<BudgetPeriod> period) = 0;
    virtual void setCloseHandler(std::function<void()> handler) = 0;
};

// The wide tile above the budget grid while a category (or its parent, or a
// flow header) is open: the icon in its ring, the name, plan and fact, a
// back arrow and the two close buttons. It only draws, hands out copies of
// its parts for the opening animation and reports its buttons; every other
// touch passes through to the grid beneath. Layout "BudgetCategoryContainer".
class BudgetCategoryContainer : public ui::View, public ThemeApplying {
public:
    static constexpr const char* kClassName = "BudgetCategoryContainer";
    static constexpr const char* kBudgetEditSegue = "BudgetEditViewController";
    using Handler = std::function<void()>;
    using TransitionData = std::map<std::string, std::shared_ptr<ui::View>>;

    using ui::View::View;
    ~BudgetCategoryContainer() override;

    int64_t budgetShowType() const { return budgetShowType_; }
    // Redraws only on a change.
    void setBudgetShowType(int64_t type);
    std::shared_ptr<BudgetArcRing> arcView() const { return arcView_.lock(); }
    std::shared_ptr<BudgetArcRing> backArcView() const { return backArcView_.lock(); }
    std::shared_ptr<ui::ImageView> imageView() const { return imageView_.lock(); }
    std::shared_ptr<ui::Label> nameField() const { return nameField_.lock(); }
    std::shared_ptr<BudgetSumView> sumView() const { return sumView_.lock(); }
    std::shared_ptr<ui::View> containerNameSum() const { return containerNameSum_.lock(); }
    std::shared_ptr<ui::ImageView> backImageView() const { return backImageView_.lock(); }
    std::shared_ptr<ui::Button> closeButton() const { return closeButton_.lock(); }
    std::shared_ptr<ui::Button> closeParentButton() const { return closeParentButton_.lock(); }
    std::shared_ptr<WhiteView> bottomWhiteView() const { return bottomWhiteView_.lock(); }
    std::shared_ptr<ui::LayoutConstraint> sizeImageConstraints() const {
        return sizeImageConstraints_.lock();
    }
    std::shared_ptr<ui::LayoutConstraint> arcViewSizeConstraint() const {
        return arcViewSizeConstraint_.lock();
    }
    std::shared_ptr<ui::LayoutConstraint> backImageViewSizeConstraint() const {
        return backImageViewSizeConstraint_.lock();
    }
    std::shared_ptr<ui::LayoutConstraint> imageViewCenterVerticalConstraint() const {
        return imageViewCenterVerticalConstraint_.lock();
    }
    std::shared_ptr<ui::LayoutConstraint> nameViewCenterVerticalConstraint() const {
        return nameViewCenterVerticalConstraint_.lock();
    }
    std::shared_ptr<ui::LayoutConstraint> sumViewCenterVerticalConstraint() const {
        return sumViewCenterVerticalConstraint_.lock();
    }
    std::shared_ptr<ui::LayoutConstraint> whiteLineTopConstraint() const {
        return whiteLineTopConstraint_.lock();
    }
    std::shared_ptr<ui::LayoutConstraint> sumViewLeftConstraint() const {
        return sumViewLeftConstraint_.lock();
    }

    void setCloseHandler(Handler handler) { closeHandler_ = std::move(handler); }
    void setCloseParentHandler(Handler handler) { closeParentHandler_ = std::move(handler); }
    void setShowTransitionObjectHandler(Handler handler) {
        showTransitionObjectHandler_ = std::move(handler);
    }
    void setHideTransitionObjectHandler(Handler handler) {
        hideTransitionObjectHandler_ = std::move(handler);
    }
    const std::shared_ptr<BudgetInfo>& budgetInfo() const { return budgetInfo_; }
    void setBudgetInfo(std::shared_ptr<BudgetInfo> budget) { budgetInfo_ = std::move(budget); }
    std::shared_ptr<BudgetPeriod> period() const { return period_.lock(); }
    void setPeriod(const std::shared_ptr<BudgetPeriod>& period) { period_ = period; }
    // The screen's cached histogram bars of this category; only kept here.
    // None until built; dropped when the container closes.
    const HistogramBars& chartArray() const { return chartArray_; }
    void setChartArray(HistogramBars items) {
        chartArray_ = std::move(items);
    }
    bool isDisabled() const { return disabled_; }
    void setDisabled(bool disabled);

    void awakeFromNib() override;
    void configureForSplitScreen();
    void updateUI();
    // Hides or shows the superview with the container.
    void setHidden(bool hidden) override;
    void close();
    void closeButtonTap();
    void closeParentButtonTap();
    // Only the two close buttons take touches.
    std::shared_ptr<ui::View> hitTest(const fnd::Point& point) override;
    void applyTheme() override;
    void prepareForSegue(ui::StoryboardSegue& segue, const std::shared_ptr<fnd::Object>& sender);

    // The opening animation's side: copies for its own category only.
    TransitionData transitionData();
    TransitionData transitionDataForCategory(const std::shared_ptr<Categories>& category);
    void hideTransitionObject();
    void showTransitionObject();
    std::shared_ptr<Categories> transitionObject() const;
    bool hideNavigationBar() const { return true; }

    void layoutSubviews() override;
    std::string className() const override { return kClassName; }

    static void registerLayout();

private:
    // A tablet that does not share the screen.
    static bool isFullPad();
    static bool isSplitScreen();
    void applyAlignmentAndFont();

    int64_t budgetShowType_ = 0;
    std::weak_ptr<BudgetArcRing> arcView_;
    std::weak_ptr<BudgetArcRing> backArcView_;
    std::weak_ptr<ui::ImageView> imageView_;
    std::weak_ptr<ui::Label> nameField_;
    std::weak_ptr<BudgetSumView> sumView_;
    std::weak_ptr<ui::View> containerNameSum_;
    std::weak_ptr<ui::ImageView> backImageView_;
    std::weak_ptr<ui::Button> closeButton_;
    std::weak_ptr<ui::Button> closeParentButton_;
    std::weak_ptr<WhiteView> bottomWhiteView_;
    std::weak_ptr<ui::LayoutConstraint> sizeImageConstraints_;
    std::weak_ptr<ui::LayoutConstraint> arcViewSizeConstraint_;
    std::weak_ptr<ui::LayoutConstraint> backImageViewSizeConstraint_;
    std::weak_ptr<ui::LayoutConstraint> imageViewCenterVerticalConstraint_;
    std::weak_ptr<ui::LayoutConstraint> nameViewCenterVerticalConstraint_;
    std::weak_ptr<ui::LayoutConstraint> sumViewCenterVerticalConstraint_;
    std::weak_ptr<ui::LayoutConstraint> whiteLineTopConstraint_;
    std::weak_ptr<ui::LayoutConstraint> sumViewLeftConstraint_;
    Handler closeHandler_;
    Handler closeParentHandler_;
    Handler showTransitionObjectHandler_;
    Handler hideTransitionObjectHandler_;
    std::shared_ptr<BudgetInfo> budgetInfo_;
    std::weak_ptr<BudgetPeriod> period_;
    HistogramBars chartArray_;
    bool disabled_ = false;
};

}  // namespace orv
