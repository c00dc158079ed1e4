/*
 * Copies Plaid's institution, account and transaction records into the app's banking models. The
 * methods keep no state of their own; what lives across calls is the caller's seconds counter,
 * which transactionWithPlaidTransaction reads and advances by reference. A loaded transaction is
 * built in two halves, a ledger transaction and an import category, tied together by one import
 * id. A missing record is answered differently by kind: a bank or a transaction still comes back
 * with its basic fields set, an account comes back null.
 */
#include "app/domain/banking/plaid/loading/OBPlaidModels.h"

#include <algorithm>
#include <cmath>

#include "app/core/foundation/log/OVLogServiceFacade.h"
#include "app/core/model/RoundingMethods.h"
#include "app/core/model/Transaction.h"
#include "app/domain/banking/core/OBCategoryObject.h"
#include "app/domain/banking/core/OBTransactionFactory.h"
#include "app/domain/banking/plaid/loading/OVPlaidProvider.h"
#include "app/domain/banking/plaid/api/OVPlaidAccount.h"
#include "app/domain/banking/plaid/api/OVPlaidTransaction.h"

namespace orv {

std::shared_ptr<banking::OBBank> OBPlaidModels::bankWithPlaidProvider(const std::shared_ptr<OVPlaidProvider>& provider,
                                                                      OBBankSource source) {
    auto bank = std::make_shared<banking::OBBank>();
    bank->setSource(source);
    bank->setIsActive(true);
    bank->setMode(std::string("oauth"));
    if (!provider) {
        return bank;
    }
    bank->setName(provider->name());
    bank->setBankCode(provider->institutionId());
    const auto& countries = provider->countryCodes();
    bank->setCountryCode(countries && !countries->empty() ? std::optional<std::string>(countries->front())
                                                          : std::nullopt);
    bank->setCachedIsOAuth(provider->oauth());
    bank->setBankObject(provider);
    return bank;
}

std::shared_ptr<banking::OBAccount> OBPlaidModels::initWithPlaidAccount(const std::shared_ptr<OVPlaidAccount>& account,
                                                                        const std::shared_ptr<banking::OBBank>& bank) {
    if (!account) {
        return nullptr;
    }
    const auto& supported = banking::OBAccount::supportedPlaidAccounts();
    if (std::find(supported.begin(), supported.end(), account->type()) == supported.end()) {
        OVLogServiceFacade::obLogWarnWithMethodName("initWithPlaidAccount:bank:", __LINE__,
                                                    "OBAccount: Init. Does not support account type: " + account->type());
        return nullptr;
    }
    auto online = std::make_shared<banking::OBAccount>();
    online->setIdentifier(account->accountId());
    online->setName(account->name());
    online->setAccountName(account->officialName());
    online->setType(account->type());
    online->setBank(bank);
    online->setAccountObject(account);
    if (const auto& balances = account->balances()) {
        // The ISO code wins; the unofficial one, such as BTC, is used when there is no ISO code.
        online->setCurrencyCode(balances->isoCurrencyCode() ? balances->isoCurrencyCode()
                                                            : balances->unofficialCurrencyCode());
        if (account->type() == "depository") {
            // An available balance of 0 is a real figure, so its presence is asked for rather than
            // its value: 0 available and 100 current gives 0.
            online->setBalance(balances->availableExists() ? balances->available() : balances->current());
        } else {
            online->setBalance(balances->current());
            online->setLimit(balances->limit());
        }
    }
    return online;
}

std::shared_ptr<OBTransaction> OBPlaidModels::transactionWithPlaidTransaction(
    const std::shared_ptr<OVPlaidTransaction>& record, const std::string& bankCode, int64_t& timeInterval,
    uint64_t transactionAction) {
    auto loaded = std::make_shared<OBTransaction>();
    auto ledger = Transaction::createClear();
    // A null record still makes a transaction with a clear ledger part and the action, so the
    // converter's output keeps one entry for each input.
    if (!record) {
        loaded->setTransaction(std::move(ledger));
        loaded->setTransactionAction(transactionAction);
        return loaded;
    }
    const double amount = record->amount();
    const bool isIncome = amount < 0;
    ledger->setIsPending(record->pending());
    ledger->setTransactionClassType(Transaction::kClassImported);
    ledger->setImportType(5);
    ledger->setIsCleared(true);
    ledger->setSum(std::fabs(amount));
    ledger->setCheckNumber(record->checkNumber().value_or(""));
    ledger->setObTransactionId(record->transactionId());
    // Plaid counts money going out as positive, so 12.34 is an expense and -2500.5 an income of
    // 2500.5. A zero amount gets the income type while both income flags stay false.
    ledger->setTransactionTypeIdentifier(amount > 0 ? Transaction::kExpense : Transaction::kIncome);
    ledger->setIsIncomeImport(isIncome);
    loaded->setIsIncome(isIncome);
    std::string description = record->name();
    if (record->originalDescription()) {
        description += "\n" + *record->originalDescription();
    }
    ledger->setDescription(description);
    if (record->datetime()) {
        ledger->setDate(*record->datetime());
    } else {
        // With a counter of 4 the transaction lands 4 seconds after its date and the counter
        // leaves as 5, which keeps neighbours of one day in their given order. The datetime branch
        // leaves the counter alone.
        ledger->setDate(record->date().addingTimeInterval(static_cast<double>(timeInterval)));
        ++timeInterval;
    }
    loaded->setPendingTransactionId(record->pendingTransactionId());

    auto category = OBCategoryObject::create();
    category->setImportDescription(record->originalDescription().value_or(""));
    category->setCategory(record->personalFinanceCategory()->detailed());
    category->setAccountId(record->accountId());
    category->setTransactionId(record->transactionId());
    // Either sign is enough: payment details that hold something, or a transfer in the primary
    // category. The detailed category isn't consulted.
    if (record->paymentMeta()->isNotNull() ||
        OBTransactionFactory::containsTransferInOrOut(record->personalFinanceCategory()->primary())) {
        loaded->setMode(std::string("transfer"));
    }
    // The sum has lost its sign by now, so isIncome carries the direction. Rounding to 2 places
    // applies to the id alone; the ledger keeps 12.3456. This has to run before the ledger is
    // moved into the loaded transaction.
    const std::string importId = OBTransactionFactory::identificatorWithBankCode(
        bankCode, record->date(), RoundingMethods::bankingRounding(ledger->sum(), 2), record->name(), isIncome);
    ledger->setImportId(importId);
    category->setPrimaryKey(importId);
    loaded->setImportCategory(category);
    loaded->setTransaction(std::move(ledger));
    loaded->setTransactionAction(transactionAction);
    return loaded;
}

}  // namespace orv
