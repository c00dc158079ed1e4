#pragma once

#include <memory>
#include <string>

#include "app/kit/ledger/rows/BillsTableViewCell.h"

namespace orv {

// The row of one account's register: the transaction as seen from that account, the running
// balance after it, the cleared or not-cleared icon of a reconciled account and the Clear
// button for a transaction still to be cleared. It also shows the synthetic pending-total row
// of an online-banking account: no date, icon or buttons, the title moved into the icon's place.
class BalanceBillsTableViewCell : public BillsTableViewCell {
public:
    static constexpr const char* kClassName = "BalanceBillsTableViewCell";
    static constexpr double kRowHeight = 64;
    // The title's gaps of an ordinary row and of the pending-total row.
    static constexpr double kTitleGap = 8;
    static constexpr double kPendingTitleLeftGap = -28;

    using BillsTableViewCell::BillsTableViewCell;

    // Outlets.
    std::shared_ptr<ui::Label> clearedAmountLabel;
    std::shared_ptr<ui::ImageView> reconcileImageView;
    ui::LayoutConstraintPtr transactionTitleLeftContraint;
    ui::LayoutConstraintPtr transactionTitleTopContraint;

    using BillsTableViewCell::configureForItem;
    void configureForItem(const std::shared_ptr<Transaction>& transaction,
                          const std::shared_ptr<Balance>& balance,
                          double sumLabelWidth) override;

    // The running balance after the transaction in the account's currency; "-" when it was
    // not computed, or nothing on an online-banking account that neither calculates its
    // balance nor shows a running balance.
    static std::string runningBalanceText(const Transaction& transaction,
                                          const std::shared_ptr<Balance>& balance,
                                          bool alwaysDisplayDecimalFractionPart);

    void reloadTitle() override;
    void configureButtonPanelsForItem(const std::shared_ptr<Transaction>& transaction) override;
    void applyTheme() override;

    // Drawing hooks.
    cg::ImagePtr transactionImage(const Transaction& transaction) const override;
    fnd::AttributedString transactionTitle(const Transaction& transaction) const override;
    fnd::Rect transactionAmountRect() const override;
    virtual std::string transactionClearedAmountTitle(const Transaction& transaction) const;
    fnd::Rect transactionClearedAmountRect() const;
    fnd::TextAttributes transactionClearedAmountAttributes(const Transaction& transaction) const;

protected:
    // The balance the row is seen from (the transaction's own account when none was given).
    std::shared_ptr<Balance> seenFrom() const;
    bool hidesSubtitleWhileSliding() const override;
    void applyReconcileIcon(const Transaction& transaction);
};

}  // namespace orv
