#pragma once

#include <memory>

#include "platform/ui/View.h"

namespace orv {

class Balance;
class BillsTableViewCell;
class Transaction;

// The content view of the transaction rows. It carries the account a register row is seen from
// and, given a transaction, draws the whole row through its cell's drawing hooks: icon,
// reconcile icon, title, date, the rounded amount plate and the amount, then the running
// balance of register rows and the larger icon of imported rows. Without a transaction it
// draws nothing of its own (the rows show their content through their labels).
class TransactionView : public ui::View {
public:
    static constexpr const char* kClassName = "TransactionView";

    using ui::View::View;

    // The row that owns the view (not retained).
    std::shared_ptr<BillsTableViewCell> cell() const { return cell_.lock(); }
    void setCell(std::weak_ptr<BillsTableViewCell> cell) { cell_ = std::move(cell); }
    const std::shared_ptr<Transaction>& object() const { return object_; }
    void setObject(std::shared_ptr<Transaction> object);
    const std::shared_ptr<Balance>& balance() const { return balance_; }
    void setBalance(std::shared_ptr<Balance> balance) { balance_ = std::move(balance); }

    void draw(cg::Context& context, const fnd::Rect& rect) override;
    void layoutSubviews() override;

private:
    std::weak_ptr<BillsTableViewCell> cell_;
    std::shared_ptr<Transaction> object_;
    std::shared_ptr<Balance> balance_;
};

}  // namespace orv
