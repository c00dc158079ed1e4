#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace orv {

class Balance;

// What a screen that opens the account picker (a library above this one) sets on it.
class AccountPicking {
public:
    static constexpr const char* kControllerID = "BalanceListViewController";
    using BalanceHandler = std::function<void(const std::shared_ptr<Balance>&)>;

    virtual ~AccountPicking() = default;
    // The kinds listed (0 to 8; 3: all four kinds).
    virtual void setSelectType(int32_t type) = 0;
    // Called with the account the user picks.
    virtual void setSelectBalanceHandler(BalanceHandler handler) = 0;
};

}  // namespace orv
