#pragma once

#include <memory>

#include "platform/ui/View.h"

namespace orv {

class Balance;
class BalanceCell;

// The account row's drawing view: draws what its cell's hooks describe, in one pass.
class BalanceView : public ui::View {
public:
    static constexpr const char* kClassName = "BalanceView";
    using ui::View::View;

    const std::shared_ptr<Balance>& balance() const { return balance_; }
    // Redraws.
    void setBalance(std::shared_ptr<Balance> balance);
    std::shared_ptr<BalanceCell> cell() const { return cell_.lock(); }
    void setCell(const std::shared_ptr<BalanceCell>& cell) { cell_ = cell; }

    // Draws only with both an account and a cell.
    void draw(cg::Context& context, const fnd::Rect& rect) override;

private:
    std::shared_ptr<Balance> balance_;
    std::weak_ptr<BalanceCell> cell_;
};

}  // namespace orv
