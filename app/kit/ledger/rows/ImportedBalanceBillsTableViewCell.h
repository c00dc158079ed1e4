#pragma once

#include <memory>

#include "app/kit/ledger/rows/BalanceBillsTableViewCell.h"

namespace orv {

// The row of an imported transaction (the register's imports and the statement previews): an
// import-style title (the payee or the note while no category is chosen), a larger icon taken
// from the category that carries most of the amount, dimmed while a category or an account
// still has to be chosen, and a category button with press feedback.
class ImportedBalanceBillsTableViewCell : public BalanceBillsTableViewCell {
public:
    static constexpr const char* kClassName = "ImportedBalanceBillsTableViewCell";
    static constexpr double kImportedImageSide = 32;

    using BalanceBillsTableViewCell::BalanceBillsTableViewCell;

    bool showRunnningBalance() const { return showRunnningBalance_; }
    // Shows or hides the running balance.
    void setShowRunnningBalance(bool show);

    using BillsTableViewCell::configureForItem;
    void configureForItem(const std::shared_ptr<Transaction>& transaction,
                          const std::shared_ptr<Balance>& balance,
                          double sumLabelWidth) override;

    // Press feedback of the category button: the icon fades to 0.3 of its opacity while
    // pressed, only when a category handler is set.
    void ofxButtonDown();
    void ofxButtonUnDown();
    void ofxCategoryButtonClick() override;

    void reloadTitle() override;
    void awakeFromNib() override;
    void applyTheme() override;

    // Drawing hooks.
    cg::ImagePtr transactionImage(const Transaction& transaction) const override;
    cg::ImagePtr reconcileImage(const Transaction& transaction) const override;
    std::string transactionClearedAmountTitle(const Transaction& transaction) const override;
    fnd::Rect transactionImageRect() const override;
    fnd::Rect transactionAmountRect() const override;
    fnd::AttributedString transactionTitle(const Transaction& transaction) const override;
    fnd::Rect importedImageRect() const;
    cg::ImagePtr transactionImportedImage(const Transaction& transaction) const;
    float transactionImportedImageAlpha(const Transaction& transaction) const;

private:
    // The icon's opacity before a press dimmed it.
    float restingAlpha() const;
    bool showRunnningBalance_ = true;
};

}  // namespace orv
