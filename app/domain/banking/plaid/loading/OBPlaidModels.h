#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/domain/banking/core/OBAccount.h"
#include "app/domain/banking/core/OBBank.h"
#include "app/domain/ledger/transactions/OBTransaction.h"

namespace orv {

class OVPlaidAccount;
class OVPlaidProvider;
class OVPlaidTransaction;

// The online-banking models made from Plaid's records: a bank from an institution, an online
// account from an account, a loaded transaction from a transaction. (The core that owns the
// models knows none of Plaid's records, so their Plaid constructors live here.)
class OBPlaidModels {
public:
    // `bankWithPlaidProvider:source:`: name and code from the institution, the first of its
    // countries, active, mode "oauth", the institution as the bank's record.
    static std::shared_ptr<banking::OBBank> bankWithPlaidProvider(const std::shared_ptr<OVPlaidProvider>& provider,
                                                                  OBBankSource source);

    // `initWithPlaidAccount:bank:`: none (with a WARN line) unless the type is "depository" or
    // "credit". A depository account's balance is "available" when Plaid gave it, else
    // "current"; a credit account's is "current" with its "limit".
    static std::shared_ptr<banking::OBAccount> initWithPlaidAccount(const std::shared_ptr<OVPlaidAccount>& account,
                                                                    const std::shared_ptr<banking::OBBank>& bank);

    // `transactionWithPlaidTransaction:bankCode:timeInterval:transactionAction:`: a loaded
    // transaction with a new ledger transaction. Without a `datetime` it is placed
    // `timeInterval` seconds after its day's start and the counter moves on by one. The import
    // id is made from the Plaid date, never the shifted one.
    static std::shared_ptr<OBTransaction> transactionWithPlaidTransaction(
        const std::shared_ptr<OVPlaidTransaction>& transaction, const std::string& bankCode, int64_t& timeInterval,
        uint64_t transactionAction);
};

}  // namespace orv
