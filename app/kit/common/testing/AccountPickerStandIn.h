#pragma once

#include <optional>
#include <utility>

#include "app/kit/common/AccountPicking.h"
#include "app/kit/uikit/controllers/ViewController.h"

namespace orv::testing {

// An account picker standing in for the accounts screens' one (registered by a test under
// `AccountPicking::kControllerID`): it records the kinds it was set to list and hands over the
// account a test chooses through `pick`.
class AccountPickerStandIn : public ViewController, public AccountPicking {
public:
    void setSelectType(int32_t type) override { selectType = type; }
    void setSelectBalanceHandler(BalanceHandler handler) override { pick = std::move(handler); }
    std::optional<int32_t> selectType;
    BalanceHandler pick;
};

}  // namespace orv::testing
