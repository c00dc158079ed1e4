#pragma once

#include <memory>
#include <vector>

namespace orv {

class Balance;

// What the report filters ask of the account logic, which lives above the settings: it
// implements this interface, and the settings find it as every lookup does, through the open
// profile's logic of the model class "Balance" (modelLogicFor). Tests register fakes.
class SettingsAccountLogicHooks {
public:
    virtual ~SettingsAccountLogicHooks() = default;
    // The open profile's accounts that are cash assets, and cash liabilities, in the logic's
    // order.
    virtual std::vector<std::shared_ptr<Balance>> arrayCashAssets() = 0;
    virtual std::vector<std::shared_ptr<Balance>> arrayCashLiabilities() = 0;
};

}  // namespace orv
