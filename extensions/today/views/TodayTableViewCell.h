#pragma once

#include <memory>
#include <optional>
#include <string>

#include "extensions/today/logic/TodayWidgetLogic.h"
#include "extensions/today/views/TodayBaseTableViewCell.h"
#include "extensions/today/views/TodayButtonsPanel.h"
#include "platform/foundation/Geometry.h"
#include "platform/graphics/Color.h"

namespace fnd {
class TextMeasurer;
}  // namespace fnd

namespace ui {
class ImageView;
class Label;
class LayoutConstraint;
}  // namespace ui

namespace orv::today {

class TodayTableViewCell;

// The row's owner: told when a row opens its buttons panel and which action it chose.
class TodayTableViewCellDelegate {
public:
    virtual ~TodayTableViewCellDelegate() = default;
    virtual void todayCellDidExpand(TodayTableViewCell& cell) = 0;
    virtual void todayCell(TodayTableViewCell& cell, const TodayTransactionAction& action) = 0;
};

// One planned payment of the Today list: picture, name, date with an overdue or planned icon,
// and the amount on a badge coloured by kind. Every tap slides the content aside over the
// buttons panel or back. Loaded from the layout "TodayTableViewCell".
class TodayTableViewCell : public TodayBaseTableViewCell, public TodayButtonsPanelDelegate {
public:
    static constexpr const char* kClassName = "TodayTableViewCell";
    static constexpr double kSlideDuration = 0.2;
    static constexpr double kMinimumSumWidth = 50;
    static constexpr double kMaximumSumWidth = 140;
    // The title keeps the badge's width and this much more clear on its right.
    static constexpr double kTitleSpaceBesideSum = 8 + 12 + 18;
    static constexpr double kContentLeft = 15;

    using TodayBaseTableViewCell::TodayBaseTableViewCell;

    std::shared_ptr<TodayTableViewCellDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<TodayTableViewCellDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    const std::shared_ptr<TodayTransaction>& item() const { return item_; }
    bool isExpandedState() const { return isExpandedState_; }
    void setIsExpandedState(bool expanded) { isExpandedState_ = expanded; }
    const cg::Color& overdueColor() const { return overdueColor_; }
    const cg::Color& mainColor() const { return mainColor_; }
    const cg::Color& sumTextColor() const { return sumTextColor_; }

    std::shared_ptr<ui::View> cellContentView() const { return cellContentView_.lock(); }
    std::shared_ptr<ui::ImageView> transactionImageView() const {
        return transactionImageView_.lock();
    }
    std::shared_ptr<ui::Label> titleLabel() const { return titleLabel_.lock(); }
    std::shared_ptr<ui::Label> subtitleLabel() const { return subtitleLabel_.lock(); }
    std::shared_ptr<ui::View> sumBackgroundView() const { return sumBackgroundView_.lock(); }
    std::shared_ptr<ui::ImageView> transactionTypeImageView() const {
        return transactionTypeImageView_.lock();
    }
    std::shared_ptr<ui::Label> sumLabel() const { return sumLabel_.lock(); }
    std::shared_ptr<ui::LayoutConstraint> titleRightSpaceLayoutConstraint() const {
        return titleRightSpaceLayoutConstraint_.lock();
    }
    std::shared_ptr<ui::LayoutConstraint> widthConstraint() const {
        return widthConstraint_.lock();
    }
    std::shared_ptr<ui::LayoutConstraint> cellContentViewRightSpaceConstraint() const {
        return cellContentViewRightSpaceConstraint_.lock();
    }
    std::shared_ptr<ui::LayoutConstraint> subtitleWidthLayoutConstraint() const {
        return subtitleWidthLayoutConstraint_.lock();
    }
    std::shared_ptr<ui::LayoutConstraint> sumWidthLayoutConstraint() const {
        return sumWidthLayoutConstraint_.lock();
    }
    std::shared_ptr<ui::LayoutConstraint> contentLeftConstraint() const {
        return contentLeftConstraint_.lock();
    }
    std::shared_ptr<TodayButtonsPanel> rightButtonsPanel() const {
        return rightButtonsPanel_.lock();
    }

    // The badge's rounded corners, the picture's tint, the panel's buttons with this row as
    // their delegate, no selection look, the title right-aligned right to left.
    void awakeFromNib() override;
    // Fills the row for `transaction`; the badge `maxSumLength` wide within 50 to 140 (a value
    // that is not a number keeps the width). The row is laid out at once.
    void configure(const std::shared_ptr<TodayTransaction>& transaction, double maxSumLength);
    // The same without the layout, for a table's data source: the table adds the row to its
    // window after this, which asks every view of the row for layout again, and lays it out in
    // its own pass before anything reads or draws the row.
    void configureForTable(const std::shared_ptr<TodayTransaction>& transaction,
                           double maxSumLength);
    // Selection toggles the panel over 0.2 s (ease-out); the row shows no selection itself.
    void setSelected(bool selected, bool animated) override;
    // Slides the content by the panel's width (or back) and hides what then overlaps.
    void applyExpandedState(bool expanded);
    void hideOverlappedViews();
    // The action goes to the delegate; later and delete close the row.
    void buttonsPanel(const TodayTransactionAction& action) override;

    std::string className() const override { return kClassName; }

    static void registerLayout();

private:
    friend struct TodayRowLayout;

    // What the row's picture, texts, icon and badge were last filled from: a reload that shows
    // the same payment again leaves them, and the row's layout, as they are.
    struct ShownContent {
        std::string name;
        std::string imageName;
        std::string dateText;
        std::string amount;
        bool isIncome = false;
        bool isExpense = false;
        bool overdue = false;
        int64_t theme = 0;
        fnd::Size pictureSize;
        std::shared_ptr<const fnd::TextMeasurer> measurer;
        friend bool operator==(const ShownContent&, const ShownContent&) = default;
    };

    void takeColours();
    void slide(bool expanded);

    std::weak_ptr<TodayTableViewCellDelegate> delegate_;
    std::shared_ptr<TodayTransaction> item_;
    std::optional<ShownContent> shown_;
    bool isExpandedState_ = false;
    cg::Color overdueColor_;
    cg::Color mainColor_;
    cg::Color sumBackgroundIncomeColor_;
    cg::Color sumBackgroundExpenseColor_;
    cg::Color sumBackgroundDefaultColor_;
    cg::Color sumTextColor_;
    std::weak_ptr<ui::View> cellContentView_;
    std::weak_ptr<ui::ImageView> transactionImageView_;
    std::weak_ptr<ui::Label> titleLabel_;
    std::weak_ptr<ui::Label> subtitleLabel_;
    std::weak_ptr<ui::View> sumBackgroundView_;
    std::weak_ptr<ui::ImageView> transactionTypeImageView_;
    std::weak_ptr<ui::Label> sumLabel_;
    std::weak_ptr<ui::LayoutConstraint> titleRightSpaceLayoutConstraint_;
    std::weak_ptr<ui::LayoutConstraint> widthConstraint_;
    std::weak_ptr<ui::LayoutConstraint> cellContentViewRightSpaceConstraint_;
    std::weak_ptr<ui::LayoutConstraint> subtitleWidthLayoutConstraint_;
    std::weak_ptr<ui::LayoutConstraint> sumWidthLayoutConstraint_;
    std::weak_ptr<ui::LayoutConstraint> contentLeftConstraint_;
    std::weak_ptr<TodayButtonsPanel> rightButtonsPanel_;
};

}  // namespace orv::today
