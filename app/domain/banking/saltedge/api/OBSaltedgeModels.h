#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/domain/banking/core/OBAccount.h"
#include "app/domain/banking/core/OBBank.h"
#include "app/domain/ledger/transactions/OBTransaction.h"

namespace orv {

class OVSaltedgeAccount;
class OVSaltedgeProvider;
class OVSaltedgeTransaction;

// The online-banking models made from Salt Edge's records: a bank from its record, an online
// account from an account record, a loaded transaction from a transaction record. (The core
// that owns the models knows none of Salt Edge's records, so their Salt Edge constructors live
// here.)
class OBSaltedgeModels {
public:
    // `bankWithSaltedgeProvider:source:`: name, code, country and mode from the record, active
    // exactly when its status is "active", the record itself as the bank's record.
    static std::shared_ptr<banking::OBBank> bankWithSaltedgeProvider(
        const std::shared_ptr<OVSaltedgeProvider>& provider, OBBankSource source);

    // `initWithSaltageAccount:provider:source:`: none (with a WARN line in the online-banking
    // log) for an account type the application does not take; a "credit" account with a credit
    // limit becomes a "credit_card" one.
    static std::shared_ptr<banking::OBAccount> initWithSaltageAccount(
        const std::shared_ptr<OVSaltedgeAccount>& account,
        const std::shared_ptr<OVSaltedgeProvider>& provider, OBBankSource source);

    // `transactionWithSaltegeTransaction:accountIdentifier:bankCode:timeInterval:`: a loaded
    // transaction with a new ledger transaction. Without a time of day the transaction is placed
    // `timeInterval` seconds after its day's start and the counter moves on by one. None only
    // without a record.
    static std::shared_ptr<OBTransaction> transactionWithSaltegeTransaction(
        const std::shared_ptr<OVSaltedgeTransaction>& transaction,
        const std::string& accountIdentifier, const std::string& bankCode, int64_t& timeInterval);

    // The minimal record of a Salt Edge bank made from its stored fields (name, code, country
    // code and mode), for OBBank::setSaltedgeRecordFactory.
    static fnd::ObjectPtr minimalRecordForBank(const banking::OBBank& bank);

    // Registers, at start-up, the minimal bank record with the banking core and the connection
    // record with the cloud client's connection list.
    static void registerRecordFactories();
};

}  // namespace orv
