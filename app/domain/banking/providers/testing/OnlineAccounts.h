#pragma once

// Online accounts and banks made field by field for the providers' tests.

#include <memory>
#include <optional>
#include <string>

#include "app/domain/banking/core/OBAccount.h"
#include "app/domain/banking/core/OBBank.h"

namespace orv::testing {

inline std::shared_ptr<banking::OBBank> testBank(std::optional<std::string> code, OBBankSource source) {
    return banking::OBBank::bankWithBankCode(std::move(code), "Bank", source);
}

// An account of `bank` (none: without a bank) with `identifier`.
inline std::shared_ptr<banking::OBAccount> testOnlineAccount(std::shared_ptr<banking::OBBank> bank,
                                                             std::optional<std::string> identifier) {
    auto account = std::make_shared<banking::OBAccount>();
    account->setBank(std::move(bank));
    account->setIdentifier(std::move(identifier));
    return account;
}

}  // namespace orv::testing
