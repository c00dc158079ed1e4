#pragma once

#include "app/uikit/cells/BaseTableCell.h"

namespace orv {

// The account row. It places its count badge itself, so the base layout
// pass leaves the badge where the row put it; the accounts screens build
// the rest of the row on it.
class BalanceCell : public BaseTableCell {
public:
    static constexpr const char* kClassName = "BalanceCell";
    using BaseTableCell::BaseTableCell;

    bool placesOwnBadge() const override { return true; }
};

}  // namespace orv
