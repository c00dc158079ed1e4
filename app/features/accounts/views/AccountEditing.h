#pragma once

#include <functional>
#include <memory>

namespace orv {

class Balance;

// What a screen that opens the account editor (a library above this one) sets on it.
class AccountEditing {
public:
    virtual ~AccountEditing() = default;
    virtual const std::shared_ptr<Balance>& balance() const = 0;
    virtual void setBalance(std::shared_ptr<Balance> balance) = 0;
    virtual void setIsNew(bool isNew) = 0;
    // Called after a save that changed the account's bank link.
    virtual void setSaveHandler(std::function<void()> handler) = 0;
};

}  // namespace orv
