#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/kit/uikit/cells/NewSwipeTableViewCell.h"
#include "platform/foundation/TextAttributes.h"
#include "platform/graphics/Image.h"
#include "platform/ui/LayoutConstraint.h"

namespace ui {
class Button;
class ImageView;
class Label;
}  // namespace ui

namespace orv {

class Balance;
class Categories;
class OVBillsTableCellViewModel;
class Transaction;
class TransactionView;

// The swipeable row of one transaction, shared by every transaction list: icon, title, a date
// line coloured by the transaction's state, a small state icon, the owner in a shared profile
// and the amount on a rounded plate in an amount column whose width the list measures once per
// load (maxDisplayedSumForArray) and hands to every row. Sliding it to the left shows the
// buttons the transaction's state allows; the list that owns the row (its swipe delegate) runs
// the actions.
//
// The icon and the text keep their place while the row slides: the amount plate moves over
// them, the labels narrow, and each label or icon hides once it no longer has room.
//
// Everything but the class measurements runs on the main thread. The measurements touch no
// view and may run on any thread.
class BillsTableViewCell : public NewSwipeTableViewCell {
public:
    static constexpr const char* kClassName = "BillsTableViewCell";
    // The reuse identifier of the row in the planner's lists.
    static constexpr const char* kReuseIdentifier = "Cell";
    static constexpr double kRowHeight = 60;
    static constexpr double kMinimumSumWidth = 50;
    static constexpr double kMaximumSumWidth = 140;

    using CategoryReturnHandler = std::function<void(BillsTableViewCell& cell)>;

    using NewSwipeTableViewCell::NewSwipeTableViewCell;
    ~BillsTableViewCell() override;

    // MARK: Flags set by the lists before configuring

    bool selectCategoryMode() const { return selectCategoryMode_; }
    void setSelectCategoryMode(bool on) { selectCategoryMode_ = on; }
    bool selectBalanceMode() const { return selectBalanceMode_; }
    void setSelectBalanceMode(bool on) { selectBalanceMode_ = on; }
    bool alwaysDisplayDecimalFractionPart() const { return alwaysDisplayDecimalFractionPart_; }
    void setAlwaysDisplayDecimalFractionPart(bool on) { alwaysDisplayDecimalFractionPart_ = on; }
    bool showLightTextColor() const { return showLightTextColor_; }
    // Re-applies the theme only when the value changes.
    void setShowLightTextColor(bool on);
    // The amount-column width last applied.
    float maxSum() const { return maxSum_; }
    const CategoryReturnHandler& categoryReturnHandler() const { return categoryReturnHandler_; }
    void setCategoryReturnHandler(CategoryReturnHandler handler) {
        categoryReturnHandler_ = std::move(handler);
    }

    // The transaction the row shows (the swipe row's object).
    const std::shared_ptr<Transaction>& transaction() const { return transaction_; }

    // MARK: Configuration

    // Fills the whole row; a NaN width keeps the current amount column, any other is clamped to
    // 50...140 points.
    virtual void configureForItem(const std::shared_ptr<Transaction>& transaction,
                                  double sumLabelWidth);
    void configureForItem(const std::shared_ptr<Transaction>& transaction);
    // The row seen from an account: the amount as the account sees it.
    virtual void configureForItem(const std::shared_ptr<Transaction>& transaction,
                                  const std::shared_ptr<Balance>& balance, double sumLabelWidth);
    // The row seen from a category (a drill-down): the category's share of the amount, and
    // the category's own icon for an expense or income that has a line in it.
    void configureForItemForCategory(const std::shared_ptr<Transaction>& transaction,
                                     const std::shared_ptr<Categories>& category,
                                     double sumLabelWidth);
    void configureForViewModel(const OVBillsTableCellViewModel& viewModel);

    // MARK: Class measurements

    // The width, in transactionAmountFont, of the amount text with the most characters (the
    // first of equal length); 0 for no transactions.
    static float maxDisplayedSumForArray(const std::vector<std::shared_ptr<Transaction>>& list,
                                         bool alwaysDisplayDecimalFractionPart);
    // The same over the amounts the transactions put on the category.
    static float maxDisplayedSumForArray(const std::vector<std::shared_ptr<Transaction>>& list,
                                         const std::shared_ptr<Categories>& category,
                                         bool alwaysDisplayDecimalFractionPart);
    static fnd::Font transactionAmountFont();

    // MARK: Row behaviour

    virtual void reloadTitle();
    fnd::TextAttributes titleAttributDictionary() const;
    virtual void configureButtonPanelsForItem(const std::shared_ptr<Transaction>& transaction);
    // The buttons of the panel for the transaction, in ascending type order.
    static std::vector<int32_t> buttonTypesForItem(const Transaction& transaction);
    virtual void ofxCategoryButtonClick();

    // MARK: Drawing hooks (TransactionView draws a row through them)

    virtual cg::ImagePtr transactionImage(const Transaction& transaction) const;
    virtual fnd::Rect transactionImageRect() const;
    virtual cg::ImagePtr reconcileImage(const Transaction& transaction) const;
    virtual fnd::Rect reconcileImageRect() const;
    virtual fnd::AttributedString transactionTitle(const Transaction& transaction) const;
    virtual fnd::Rect transactionTitleRect() const;
    fnd::TextAttributes transactionTitleAttributes() const;
    virtual std::string transactionSubtitleTitle(const Transaction& transaction) const;
    virtual fnd::Rect transactionSubtitleRect() const;
    fnd::TextAttributes transactionSubtitleAttributes(const Transaction& transaction) const;
    std::string transactionAmountTitle(const Transaction& transaction) const;
    std::string transactionAmountTitle(const Transaction& transaction,
                                       const std::shared_ptr<Balance>& balance) const;
    virtual fnd::Rect transactionAmountRect() const;
    fnd::TextAttributes transactionAmountAttributes() const;
    fnd::Rect amountBackgroundRect() const;
    cg::Color amountBackgroundColor(const Transaction& transaction) const;
    cg::Color sumTextColor(const Transaction& transaction) const;

    // The amount colours of a transaction seen from `balance` (none: from no account).
    struct AmountColors {
        cg::Color text;
        cg::Color background;
    };
    static AmountColors amountColors(const Transaction& transaction,
                                     const std::shared_ptr<Balance>& balance);
    // Whether a transaction whose account, destination (transfers) or liability account (kinds
    // 5 and 6) uses reconciliation.
    static bool usesReconcile(const Transaction& transaction);
    // The date-line colour of a registered, frequent or planned transaction.
    static cg::Color subtitleColor(const Transaction& transaction);

    // MARK: Outlets

    std::shared_ptr<ui::ImageView> transactionImageView;
    std::shared_ptr<ui::Label> subtitleLabel;
    std::shared_ptr<ui::Label> sumLabel;
    std::shared_ptr<ui::Button> ofxCategoryButton;
    std::shared_ptr<ui::ImageView> transactionTypeImageView;
    std::shared_ptr<ui::View> sumBackgroundView;
    std::shared_ptr<TransactionView> transactionView;
    ui::LayoutConstraintPtr sumWidthLayoutConstraint;
    ui::LayoutConstraintPtr subtitleTrailingLayoutConstraint;
    std::shared_ptr<ui::Label> ownerLabel;
    // The distance of the icon from the leading edge: grows with the revealed panel so that
    // the icon and the texts stay in place while the row slides.
    ui::LayoutConstraintPtr transactionImageLeadingConstraint;
    static constexpr double kImageLeading = 18;

    void swipeInProgress() override;
    void awakeFromNib() override;
    void layoutSubviews() override;
    void applyTheme() override;

protected:
    // Applies a width (clamped) to the amount column; NaN keeps it. Answers whether it changed.
    bool applySumWidth(double sumLabelWidth, bool recordMaxSum);
    // The labels' and icons' visibility for the room they have now.
    void updateVisibilityForRoom();
    // Shows the title, date line and icons again.
    void showContent();
    void applyStateIcon(const Transaction& transaction);
    void applyOwner(const Transaction& transaction);
    // Sets a button panel of exactly these types.
    void setPanelButtons(const std::vector<int32_t>& types);
    virtual bool hidesSubtitleWhileSliding() const { return false; }

    std::shared_ptr<Transaction> transaction_;

private:
    bool selectCategoryMode_ = false;
    bool selectBalanceMode_ = false;
    bool alwaysDisplayDecimalFractionPart_ = false;
    bool showLightTextColor_ = false;
    float maxSum_ = 0;
    CategoryReturnHandler categoryReturnHandler_;
    // The title label's size the title was last built for.
    fnd::Size titleSize_;
};

}  // namespace orv
