#pragma once

namespace orv {

// Start-up of the account register: its classes, registry identifiers and segues.
class AccountsRegister {
public:
    AccountsRegister() = delete;
    static void registerServices();
};

}  // namespace orv
