/*
 * Holds one shared account for a table row; it is fixed at construction, may be null, and its type
 * is only forward declared here.
 */
#pragma once

#include <memory>
#include <utility>

#include "app/kit/uikit/cells/OVCellViewModelProtocols.h"

namespace orv {

class Balance;

// A row of one account.
class OVBalanceCellViewModel : public virtual OVCellViewModelProtocol {
public:
    explicit OVBalanceCellViewModel(std::shared_ptr<Balance> balance)
        : balance_(std::move(balance)) {}
    const std::shared_ptr<Balance>& balance() const { return balance_; }

private:
    std::shared_ptr<Balance> balance_;
};

}  // namespace orv
