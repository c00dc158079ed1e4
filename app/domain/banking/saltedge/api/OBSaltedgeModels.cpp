/*
 * Builds bank, account and transaction models from Salt Edge records, copying most fields and
 * adjusting a few, such as the account type and the sign of an amount. The bank builder answers
 * even without a record, while the account and transaction builders then return null. A
 * transaction is put together from three new objects: the loaded transaction, its import category
 * and its ledger transaction, joined at the end. The order inside that builder matters, because
 * the import id is made from the rounded sum and the description as they stand at that moment. The
 * factories at the end let core classes make Salt Edge records through registered functions.
 */
#include "app/domain/banking/saltedge/api/OBSaltedgeModels.h"

#include <algorithm>
#include <cmath>

#include "app/core/foundation/log/OVLogService.h"
#include "app/core/foundation/log/OVLogServiceFacade.h"
#include "app/core/model/RoundingMethods.h"
#include "app/core/model/Transaction.h"
#include "app/domain/banking/core/OBCategoryObject.h"
#include "app/domain/banking/core/OBTransactionFactory.h"
#include "app/domain/banking/saltedge/api/OVSaltedgeAccount.h"
#include "app/domain/banking/saltedge/api/OVSaltedgeConnection.h"
#include "app/domain/banking/saltedge/api/OVSaltedgeProvider.h"
#include "app/domain/banking/saltedge/api/OVSaltedgeTransaction.h"
#include "app/domain/sync/cloud/api/OVAPIOnlineBankingConnection.h"

namespace orv {

namespace saltedge_models_detail {

constexpr double kSecondsPerDay = 86400;
constexpr double kLowestKeptConfidence = 0.5;

// Changes only the ASCII letters A to Z, whatever the locale, so the bytes of other UTF-8
// characters stay intact.
std::string lowerCasedCategory(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return text;
}

// The seconds past midnight of a time read in UTC.
double secondsOfDay(fnd::Date time) {
    // fmod keeps the sign of its first argument, so a time before 1970 gives a negative rest. For
    // example, -3600 becomes 82800, which is 23:00 of the day before.
    const double seconds = std::fmod(time.timeIntervalSince1970(), kSecondsPerDay);
    return seconds < 0 ? seconds + kSecondsPerDay : seconds;
}

}  // namespace saltedge_models_detail

std::shared_ptr<banking::OBBank> OBSaltedgeModels::bankWithSaltedgeProvider(
    const std::shared_ptr<OVSaltedgeProvider>& provider, OBBankSource source) {
    auto bank = std::make_shared<banking::OBBank>();
    bank->setSource(source);
    // Without a record the caller still gets a bank, one that carries only its source.
    if (!provider) {
        return bank;
    }
    bank->setName(provider->name());
    bank->setBankCode(provider->code());
    bank->setCountryCode(provider->countryCode());
    // A missing status counts as inactive, and OBSaltedgeProvidersConverter then drops the bank.
    bank->setIsActive(provider->status().value_or("") == "active");
    bank->setMode(provider->mode());
    bank->setBankObject(provider);
    return bank;
}

std::shared_ptr<banking::OBAccount> OBSaltedgeModels::initWithSaltageAccount(
    const std::shared_ptr<OVSaltedgeAccount>& account,
    const std::shared_ptr<OVSaltedgeProvider>& provider, OBBankSource source) {
    if (!account) {
        return nullptr;
    }
    // A reference to the account's own optional extra part; each use below has to check that it is
    // there.
    const auto& extra = account->extra();
    auto online = std::make_shared<banking::OBAccount>();
    online->setIdentifier(account->id());
    online->setAccountObject(account);
    online->setName(account->name());
    online->setAccountName(extra ? extra->accountName : std::nullopt);
    std::string type = account->nature();
    // The type must be settled before setType and the supported-type check, since both work on the
    // adjusted value. A "credit" account without a limit keeps its type.
    if (type == "credit" && extra && extra->creditLimit) {
        type = "credit_card";
    }
    online->setType(type);
    // Only the code, name and source go into this bank; with no provider the first two are passed
    // as empty.
    online->setBank(banking::OBBank::bankWithBankCode(provider ? provider->code() : std::nullopt,
                                                      provider ? provider->name() : std::nullopt,
                                                      source));
    online->setBalance(account->balance());
    const auto& supported = banking::OBAccount::supportedAccounts();
    if (std::find(supported.begin(), supported.end(), type) == supported.end()) {
        OVLogServiceFacade::obLogWarnWithMethodName(
            "initWithSaltageAccount:provider:source:", __LINE__,
            "OBAccount: Init. Does not support account type: " + type);
        return nullptr;
    }
    // Limit and available amount are taken only as a pair; when either is missing, neither is set.
    if (online->balanceType() == 1 && extra && extra->creditLimit && extra->availableAmount) {
        const double limit = *extra->creditLimit;
        const double available = *extra->availableAmount;
        // Two zeros are treated as no limit data, and the flag is left unset. A limit of 0 with 50
        // available is still stored, because only one of them is zero. The tolerance stands in for
        // an exact comparison of doubles.
        const bool bothZero = std::fabs(limit) < banking::OBAccount::kZeroTolerance &&
                              std::fabs(available) < banking::OBAccount::kZeroTolerance;
        if (!bothZero) {
            online->setLimit(limit);
            online->setAvaliableAmount(available);
            online->setExistAvaliableAmountAndLimit(true);
        }
    }
    online->setCurrencyCode(account->currencyCode());
    online->setCreatedDate(extra ? extra->openDate : std::nullopt);
    return online;
}

// The counter is the caller's and is changed in place, so keeping one counter over several calls
// gives untimed transactions of the same day different seconds.
std::shared_ptr<OBTransaction> OBSaltedgeModels::transactionWithSaltegeTransaction(
    const std::shared_ptr<OVSaltedgeTransaction>& record, const std::string& accountIdentifier,
    const std::string& bankCode, int64_t& timeInterval) {
    using namespace saltedge_models_detail;
    if (!record) {
        return nullptr;
    }
    const auto& extra = record->extra();
    auto loaded = std::make_shared<OBTransaction>();
    auto ledger = Transaction::createClear();
    ledger->setIsPending(record->pending());
    ledger->setTransactionClassType(Transaction::kClassImported);
    ledger->setImportType(3);
    loaded->setIsDuplicate(record->duplicated());
    loaded->setMode(record->mode());

    auto category = OBCategoryObject::create();
    category->setImportDescription(record->transactionDescription());
    std::optional<std::string> providerCategory = lowerCasedCategory(record->category());
    category->setAccountId(accountIdentifier);
    category->setTransactionId(record->id());
    ledger->setObTransactionId(record->id());
    // Below 0.5 the category is dropped; exactly 0.5 keeps it, and so does a record that states no
    // confidence.
    if (extra && extra->categorizationConfidence &&
        *extra->categorizationConfidence < kLowestKeptConfidence) {
        providerCategory.reset();
    }
    // The text is already in lower case, so any capitalisation matches. An optional emptied above
    // equals neither word and passes through.
    if (providerCategory == "uncategorize" || providerCategory == "uncategorized") {
        providerCategory.reset();
    }
    category->setCategory(providerCategory);

    // Only the time of day is taken from the extra time; the day itself still comes from madeOn.
    // This branch leaves the counter alone.
    if (extra && extra->time) {
        ledger->setDate(record->madeOn().addingTimeInterval(secondsOfDay(*extra->time)));
    } else {
        // With the counter at 0, three untimed records of one day land at 0, 1 and 2 seconds after
        // madeOn, which keeps them in the order of the calls.
        ledger->setDate(record->madeOn().addingTimeInterval(static_cast<double>(timeInterval)));
        ++timeInterval;
    }
    // Written for every transaction of a page: its text is made only when debug lines are kept.
    if constexpr (OVLogService::writesLevel(kLogFlagDebug)) {
        OVLogServiceFacade::logDebugWithMethodName(
            "transactionWithSaltegeTransaction:accountIdentifier:bankCode:timeInterval:", __LINE__,
            "OBTransaction: made on = " + std::to_string(record->madeOn().timeIntervalSince1970()));
    }

    // The sign becomes the income flag and the sum is stored without it: -12.5 gives an expense of
    // 12.5. An amount of exactly 0 counts as income.
    double amount = record->amount();
    if (amount < 0) {
        amount = -amount;
    } else {
        loaded->setIsIncome(true);
    }
    ledger->setSum(RoundingMethods::bankingRounding(amount, 2));
    ledger->setIsIncomeImport(loaded->isIncome());

    // The id takes madeOn and not the ledger date, which may hold counter seconds that depend on a
    // record's place in the sequence. It reads the sum back after rounding, so setSum has to come
    // first.
    const std::string importId = OBTransactionFactory::identificatorWithBankCode(
        bankCode, record->madeOn(), ledger->sum(), category->importDescription(),
        loaded->isIncome());
    ledger->setImportId(importId);
    category->setPrimaryKey(importId);

    // The additional texts join the description only after the import id is made, so they
    // never change it.
    const std::string additional = extra ? extra->additionalDescription() : std::string();
    if (!additional.empty()) {
        // A line break separates the two texts only when there is a first one: "Shop" and "Card 1"
        // give two lines, an empty description gives just "Card 1".
        std::string description = category->importDescription();
        if (!description.empty()) {
            description += "\n";
        }
        category->setImportDescription(description + additional);
    }
    // Set after the joining, so the ledger and the category carry the same full text.
    ledger->setDescription(category->importDescription());
    if (extra && extra->possibleDuplicate) {
        OVLogServiceFacade::obLogInfoWithMethodName(
            "transactionWithSaltegeTransaction:accountIdentifier:bankCode:timeInterval:", __LINE__,
            "OBTransaction: Transaction has possible duplicate (" + record->id() + ")");
    }
    loaded->setImportCategory(category);
    // The ledger pointer is given away here, so every change to the ledger has to come before this
    // line.
    loaded->setTransaction(std::move(ledger));
    loaded->setTransactionAction(OBTransaction::kActionImport);
    return loaded;
}

// No status is set on the record, as the stored fields used here do not include one.
fnd::ObjectPtr OBSaltedgeModels::minimalRecordForBank(const banking::OBBank& bank) {
    auto record = std::make_shared<OVSaltedgeProvider>();
    record->setName(bank.optionalName());
    record->setCode(bank.optionalBankCode());
    record->setCountryCode(bank.countryCode());
    record->setMode(bank.mode());
    return record;
}

void OBSaltedgeModels::registerRecordFactories() {
    banking::OBBank::setSaltedgeRecordFactory(&OBSaltedgeModels::minimalRecordForBank);
    // A dictionary that makes no connection is answered with nullopt, not with a null connection
    // inside a result.
    OVAPIOnlineBankingConnection::setSaltedgeConnectionFactory(
        [](const fnd::Value::Dictionary& dictionary)
            -> std::optional<OVAPIOnlineBankingConnection::SaltedgeConnectionMade> {
            auto connection = OVSaltedgeConnection::initWithDictionary(dictionary);
            if (!connection) {
                return std::nullopt;
            }
            // Read before the pointer is moved: braces are evaluated from left to right, so asking
            // inside them would use an already emptied pointer.
            const bool inProgress = connection->inProgress();
            return OVAPIOnlineBankingConnection::SaltedgeConnectionMade{std::move(connection),
                                                                         inProgress};
        });
}

}  // namespace orv
