/*
 * Holds the behaviour of an account record: setters that notify observers, a status that is
 * recomputed on demand, cached figures, display texts and JSON conversion. A changed sum marks the
 * status as not current, and the next status call on a cash account then asks the account logic
 * for a new one and takes the answer through a callback. Sum and status are also cached in the
 * settings store under keys built from the profile and account, which lets displayed figures fall
 * back on the last stored number. Bank data is reached through the bound online account; it is
 * written to JSON as flat keys and rebuilt from those keys on reading.
 */
#include "app/core/model/Balance.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <utility>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/foundation/prefs/StandardDefaultsWrites.h"
#include "app/core/foundation/mapping/OVJSONObjectToObjectTransformer.h"
#include "app/core/foundation/mapping/OVObjectMapping.h"
#include "app/core/foundation/text/OVStringFormat.h"
#include "app/core/foundation/text/OVStringUtils.h"
#include "app/core/foundation/text/OVTextServices.h"
#include "app/core/model/BaseModelObject.h"
#include "app/core/model/Currency.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/ModelLogicHooks.h"
#include "app/core/model/ModelSettingsHooks.h"
#include "app/core/model/OnlineBankAccount.h"
#include "app/core/model/RoundingMethods.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/UserAccountStore.h"
#include "platform/foundation/KeyValueCoding.h"

namespace orv {
namespace {

constexpr const char* kBalanceZeroRateMessage = "Balance: Currency has zero rate %@";

// A missing entry and an entry that is not a number both give none, so callers can tell "nothing
// cached" from a cached 0.
std::optional<double> cachedNumber(const std::string& key) {
    fnd::Value value = OVUserDefaults::standardUserDefaults().objectForKey(key);
    if (!value.isNumber()) {
        return std::nullopt;
    }
    return value.doubleValue();
}

// Drops the fraction, so 1000.75 becomes 1000. No date is written as 0, which dateOfSeconds reads
// back as none; a date within the first second of 1970 therefore also comes back as none.
double secondsOf(const std::optional<fnd::Date>& date) {
    return date ? std::floor(date->timeIntervalSince1970()) : 0;
}

std::optional<fnd::Date> dateOfSeconds(const fnd::Value* value) {
    if (value == nullptr || !value->isNumber() || value->doubleValue() == 0) {
        return std::nullopt;
    }
    return fnd::Date(value->doubleValue());
}

// An absent key and a value that is not a string both read as empty text.
std::string textOf(const fnd::Value* value) {
    return value != nullptr && value->string() != nullptr ? *value->string() : std::string();
}

// Leaves the key out when there is no text, while a present but empty text is still written. After
// textOf reads them back, the two cases look the same.
void putText(fnd::Value::Dictionary& json, const std::string& key,
             const std::optional<std::string>& text) {
    if (text) {
        json[key] = fnd::Value(*text);
    }
}

}  // namespace

std::shared_ptr<BaseObject> Balance::defaultCurrencyRecord() {
    return ModelEnvironment::shared()->defaultCurrency();
}

// MARK: Sums and flags

std::optional<fnd::Date> Balance::ofxLastUpdateDate() const {
    // Loaded once, so the NaN test and the returned date use the same value even if another thread
    // stores in between.
    const double seconds = ofxLastUpdateSeconds_.load();
    return std::isnan(seconds) ? std::nullopt : std::optional<fnd::Date>(fnd::Date(seconds));
}

void Balance::setOfxLastUpdateDate(std::optional<fnd::Date> date) {
    // NaN stands for "no date" because a single atomic double has no room for a separate flag, and
    // 0 is a valid date.
    ofxLastUpdateSeconds_.store(date ? date->timeIntervalSince1970()
                                     : std::numeric_limits<double>::quiet_NaN());
}

void Balance::setBalanceType(int32_t balanceType) {
    // The old value is captured before the store because both notifications carry it; the store
    // has to sit between willChange and didChange for observers to see a consistent change.
    const fnd::PropertyValue before = fnd::PropertyTraits<int32_t>::get(balanceTypeValue_.load());
    willChangeValueForKey("balanceType", before);
    balanceTypeValue_.store(balanceType);
    didChangeValueForKey("balanceType", before, fnd::PropertyTraits<int32_t>::get(balanceType));
}

void Balance::setUseReconcile(bool useReconcile) {
    const fnd::PropertyValue before = fnd::PropertyTraits<bool>::get(useReconcileValue_.load());
    willChangeValueForKey("useReconcile", before);
    useReconcileValue_.store(useReconcile);
    didChangeValueForKey("useReconcile", before, fnd::PropertyTraits<bool>::get(useReconcile));
}

void Balance::setSum(double sum) {
    const double old = sumValue_.load();
    // The tolerance is absolute, about 2.2e-16. Going from 10.00 to 10.01 makes the status stale,
    // while storing 10.00 again leaves it current.
    if (std::fabs(sum - old) >= DBL_EPSILON) {
        statusCurrent_.store(false);
    }
    // Raised even when the value is unchanged: a write during a running computation means its
    // result may rest on old data.
    if (calculatingSumValue_.load()) {
        needRecalculateSumValue_.store(true);
    }
    const fnd::PropertyValue before = fnd::Value(old);
    willChangeValueForKey("sum", before);
    sumValue_.store(sum);
    didChangeValueForKey("sum", before, fnd::Value(sum));
}

void Balance::setClearedSum(double clearedSum) {
    clearedSumValue_.store(clearedSum);
}

void Balance::setCalculateSum(bool calculateSum) {
    calculateSumValue_.store(calculateSum);
}

void Balance::storeComputedSum() {
    // Kept per account key, and written only when it changed: reading accounts writes nothing.
    const double sum = sumValue_.load();
    const std::string key = userDefaultsCashSumKey();
    // The comparison is exact, and a missing entry never counts as equal. A first computed sum of
    // 0 is therefore written, and displayedSumNumber can later return 0 rather than none.
    if (std::optional<double> cached = cachedNumber(key); cached && *cached == sum) {
        return;
    }
    OVUserDefaults::standardUserDefaults().setDouble(sum, key);
    synchronizeStandardDefaults();
}

void Balance::setCalculatingSum(bool calculating) {
    calculatingSumValue_.store(calculating);
}

void Balance::setNeedRecalculateSum(bool need) {
    needRecalculateSumValue_.store(need);
}

// MARK: Status

uint32_t Balance::status(std::function<void(uint32_t)> completion) {
    // On this path the completion is not called, so a caller that needs the value here must use
    // the returned one.
    if (statusCurrent_.load() || !isCashAccount()) {
        return status_.load();
    }
    // Set before the logic is asked, so that later calls made while the answer is pending return
    // the held status instead of starting another computation.
    statusCurrent_.store(true);
    const std::string key = userDefaultsCashStatusKey();
    if (std::optional<double> cached = cachedNumber(key)) {
        // The cached status replaces the held one first, so both the logic and the caller start
        // from the last known answer.
        status_.store(static_cast<uint32_t>(*cached));
    }
    if (auto logic = modelLogicFor<AccountLogicHooks>("Balance")) {
        // The callback holds the account weakly, so a pending answer does not by itself keep the
        // record alive.
        std::weak_ptr<Balance> weakSelf = std::static_pointer_cast<Balance>(shared_from_this());
        logic->calcStatus(std::static_pointer_cast<Balance>(shared_from_this()), status_.load(),
                          [weakSelf, key, completion = std::move(completion)](uint32_t value) {
                              // Only the update of the record depends on it still existing; the
                              // completion and the cache write below happen either way. The key
                              // was copied when the request was made, so the answer is cached
                              // under the profile that was open then, even if another has been
                              // opened since.
                              if (auto self = weakSelf.lock()) {
                                  self->status_.store(value);
                              }
                              if (completion) {
                                  completion(value);
                              }
                              // An empty cache compares unequal to any value, so the first status
                              // is written, including 0. A repeated status skips the write and the
                              // synchronize.
                              if (cachedNumber(key) == std::optional<double>(value)) {
                                  return;
                              }
                              OVUserDefaults& defaults = OVUserDefaults::standardUserDefaults();
                              defaults.setObject(fnd::Value::unsignedInteger(value), key);
                              defaults.synchronize();
                          });
    }
    // Read again at the end, so the caller gets the cached value, or the new one if the logic has
    // already called back.
    return status_.load();
}

void Balance::refreshStatus() {
    // Without clearing the flag, status would return the held value at once and compute nothing.
    statusCurrent_.store(false);
    // status stores the new value before it runs this completion, so whoever reads the account
    // during the light refresh already finds the new status. For accounts that are not cash
    // accounts, status returns early and no refresh follows.
    status_.store(status([](uint32_t) {
        if (auto logic = modelLogicFor<AccountLogicHooks>("Balance")) {
            logic->liteRefresh();
        }
    }));
}

void Balance::refreshStatusIfNeed() {
    if (!statusCurrent_.load()) {
        refreshStatus();
    }
}

// For profile key "P1" and account key "A7" this gives "P1-A7", and the status key is
// "P1-A7Status". The profile key is read on each call, so opening another profile switches to
// another entry.
std::string Balance::userDefaultsCashSumKey() const {
    return OVStringFormat::stringWithFormat(
        "%@-%@", {AccountDataProvider::lastOpenedProfileKey(), primaryKey()});
}

std::string Balance::userDefaultsCashStatusKey() const {
    return OVStringFormat::stringWithFormat(
        "%@-%@Status", {AccountDataProvider::lastOpenedProfileKey(), primaryKey()});
}

// MARK: Figures and texts

double Balance::defaultCurrencySum() const {
    return BaseModelObject::amountInDefaultCurrency(sum(), currency().get(),
                                                    kBalanceZeroRateMessage);
}

double Balance::defaultCurrencyLimit() const {
    return BaseModelObject::amountInDefaultCurrency(limit(), currency().get(),
                                                    kBalanceZeroRateMessage);
}

// Reads the settings store even when a computed sum is held, and counts a missing entry as 0.
double Balance::defaultCurrencyCashSum() const {
    const double cached = cachedNumber(userDefaultsCashSumKey()).value_or(0);
    return BaseModelObject::amountInDefaultCurrency(cached, currency().get(),
                                                    kBalanceZeroRateMessage);
}

std::string Balance::currencySymbol() const {
    std::shared_ptr<Currency> held = currency();
    return held ? held->symbol() : std::string();
}

std::optional<double> Balance::displayedSumNumber() const {
    if (calculateSum()) {
        return sum();
    }
    return cachedNumber(userDefaultsCashSumKey());
}

// Shared by the display texts, so they all follow the account currency and the user's setting for
// showing the decimal part.
std::string Balance::amountText(double amount) const {
    return RoundingMethods::bankingRoundingString(
        amount, currency().get(),
        ModelSettingsHooks::shared()->alwaysDisplayDecimalFractionPartOnBalance());
}

std::string Balance::sumString() const {
    // A credit card shows what is left to spend: a limit of 1000 and a sum of 300 give 700. Other
    // kinds show the sum itself.
    return amountText(balanceType() == kCreditCard ? limit() - sum() : sum());
}

std::string Balance::titleString() const {
    return OVStringFormat::stringWithFormat("%@: %@", {name(), sumString()});
}

// Formats the plain sum for every kind, without the limit subtraction of sumString: the card with
// limit 1000 and sum 300 shows 300 here.
std::string Balance::displayedCacheSumString() const {
    return amountText(displayedSumNumber().value_or(0));
}

std::string Balance::displayedClearedSumString() const {
    return calculateSum() ? amountText(clearedSum()) : "-";
}

// Subtracts from the limit whatever the kind is, so it is up to the caller to show it only where a
// limit has meaning.
std::string Balance::displayedAvaliableBalanceString() const {
    return calculateSum() ? amountText(limit() - sum()) : "-";
}

std::string Balance::typeName() const {
    static const char* const kKeys[] = {"BalanceCategoryCashFlow", "BalanceCategoryCreditCard",
                                        "BalanceCategoryOtherTotalAssets",
                                        "BalanceCategoryOtherLiabilities"};
    const int32_t kind = balanceType();
    // The kind is used as an index into the table, whose order must match the constants kCashFlow
    // to kOtherLiability. A value such as 4 or -1 gives an empty name instead of reading outside
    // the array.
    if (kind < 0 || kind > 3) {
        return {};
    }
    return OVTextServices::shared()->localizedStringForKey(kKeys[kind]);
}

std::optional<std::string> Balance::defaultImageName() const {
    static const char* const kNames[] = {"488", "470", "1426", "463"};
    const int32_t kind = balanceType();
    // Same index rule as in typeName; returning none lets jsonObject leave the icon key alone for
    // an unknown kind.
    if (kind < 0 || kind > 3) {
        return std::nullopt;
    }
    return std::string(kNames[kind]);
}

std::optional<fnd::PropertyValue> Balance::valueForKeyPath(const std::string& keyPath) const {
    if (keyPath == "imageName" && imageName().empty()) {
        std::optional<std::string> fallback = defaultImageName();
        // An unknown kind yields a present but empty property value, not an absent optional.
        return fallback ? fnd::PropertyValue(fnd::Value(*fallback)) : fnd::PropertyValue();
    }
    return fnd::valueForKeyPath(*this, keyPath);
}

std::string Balance::onlineBankingLogString() const {
    const std::string none = "(null)";
    OBAccount* account = onlineBankAccount();
    std::shared_ptr<OBBank> bank = account != nullptr ? account->bank() : nullptr;
    std::optional<std::string> connection;
    // The connection is looked up only when there is both a hooks object and a bank; otherwise the
    // log line shows "(null)" for it.
    if (auto hooks = OnlineBankingHooks::shared(); hooks && bank) {
        connection = hooks->connectionWithBank(*bank);
    }
    return OVStringFormat::stringWithFormat(
        "Log Balance source = %@, account_id = %@, account_type = %@, bank_id = %@, "
        "connection_id = %@",
        {bank ? bank->sourceName() : none,
         account != nullptr ? account->identifier().value_or(none) : none,
         account != nullptr ? account->type().value_or(none) : none, bank ? bank->bankCode() : none,
         connection.value_or(none)});
}

// MARK: References

void Balance::setOnlineAccount(fnd::ObjectPtr account) {
    ORV_SET(onlineAccount, std::move(account));
    // Done after the new account is stored, so an account bound in the middle of loading takes
    // over the current flag. Clearing the binding skips this step.
    if (OBAccount* bound = onlineBankAccount()) {
        bound->setIsLoading(onlineBankingIsLoading());
    }
}

// Null when nothing is bound or when the bound object does not implement OBAccount. The pointer is
// not owning: onlineAccount_ keeps the object alive, so do not hold on to it across a rebinding.
OBAccount* Balance::onlineBankAccount() const {
    return dynamic_cast<OBAccount*>(onlineAccount_.get());
}

void Balance::setOnlineBankingIsLoading(bool loading) {
    // Observed by the account rows, which show the loading state while it is set.
    const fnd::PropertyValue before = fnd::Value(onlineBankingIsLoadingValue_.load());
    willChangeValueForKey("onlineBankingIsLoading", before);
    onlineBankingIsLoadingValue_.store(loading);
    // The bank account is updated before didChange, so observers reacting to that notification
    // find both flags in step.
    if (OBAccount* bound = onlineBankAccount()) {
        bound->setIsLoading(loading);
    }
    didChangeValueForKey("onlineBankingIsLoading", before, fnd::Value(loading));
}

// MARK: JSON and watch

OVObjectMapping Balance::jsonObjectMapping() const {
    OVObjectMapping mapping = ModelJSONMapping::jsonObjectMapping();
    // Accepts a nested currency object under "currency", in addition to the "currencyKey" mapping
    // declared with the field.
    mapping.mapKeyPath("currency", "currency",
                       OVJSONObjectToObjectTransformer::transformerForClass<Currency>());
    return mapping;
}

fnd::Value Balance::jsonObject() const {
    fnd::Value made = ModelJSONMapping::jsonObject();
    // Points into the value returned at the end, so the keys added below extend the inherited JSON
    // in place.
    fnd::Value::Dictionary* json = made.dictionary();
    if (json == nullptr) {
        return made;
    }
    // Writes the kind's default icon name, so a reader of the JSON needs no knowledge of the
    // defaults.
    if (imageName().empty()) {
        if (std::optional<std::string> fallback = defaultImageName()) {
            (*json)["imageName"] = fnd::Value(*fallback);
        }
    }
    OBAccount* account = onlineBankAccount();
    std::shared_ptr<OBBank> bank = account != nullptr ? account->bank() : nullptr;
    if (account != nullptr) {
        // The nested object is added only if the account can map itself to JSON. The flat keys
        // that follow are the ones readOwnJSONKeys uses, so a key renamed here must be renamed
        // there too.
        if (auto* mapped = dynamic_cast<const OVJSONMappingProtocol*>(onlineAccount_.get())) {
            (*json)["onlineAccount"] = mapped->jsonObject();
        }
        putText(*json, "obAccountIdentifier", account->identifier());
        putText(*json, "obAccountName", account->name());
        putText(*json, "obAccountType", account->type());
        putText(*json, "obDetailAccountName", account->accountName());
        putText(*json, "obCustomerHash", account->customerHash());
        putText(*json, "loginId", account->loginId());
        putText(*json, "obAccountOwnerUserId", account->accountOwnerUserId());
    }
    // The bank's name and code are left out without a bank, but the keys from "obSource" onward
    // are written in every case, with 0 standing for a missing bank or account.
    if (bank) {
        (*json)["obBankName"] = fnd::Value(bank->name());
        (*json)["obBankCode"] = fnd::Value(bank->bankCode());
    }
    (*json)["obSource"] = fnd::Value::integer(bank ? bank->source() : 0);
    (*json)["obCreatedDate"] =
        fnd::Value(account != nullptr ? secondsOf(account->createdDate()) : 0.0);
    (*json)["needEnterCode"] =
        fnd::Value::integer(account != nullptr && account->needEnterCode() ? 1 : 0);
    (*json)["isFinished"] =
        fnd::Value::integer(account != nullptr && account->isFinished() ? 1 : 0);
    (*json)["loadedSum"] = fnd::Value(account != nullptr ? account->loadedSum() : 0.0);
    (*json)["loadDate"] = fnd::Value(account != nullptr ? secondsOf(account->loadDate()) : 0.0);
    (*json)["isCalculated"] =
        fnd::Value::integer(account != nullptr && account->isCalculated() ? 1 : 0);
    (*json)["pendingSum"] = fnd::Value(account != nullptr ? account->pendingSum() : 0.0);
    (*json)["showRunningBalance"] =
        fnd::Value::integer(account != nullptr && account->showRunningBalance() ? 1 : 0);
    return made;
}

void Balance::readOwnJSONKeys(const fnd::Value& representation) {
    auto hooks = OnlineBankingHooks::shared();
    // Without the hooks no bank account can be built, so the current binding stays as it is.
    if (!hooks) {
        return;
    }
    OBAccountValues values;
    values.identifier = textOf(representation.find("obAccountIdentifier"));
    values.name = textOf(representation.find("obAccountName"));
    values.type = textOf(representation.find("obAccountType"));
    values.bankName = textOf(representation.find("obBankName"));
    values.bankCode = textOf(representation.find("obBankCode"));
    const fnd::Value* source = representation.find("obSource");
    values.source = source != nullptr ? static_cast<int32_t>(source->integerValue()) : 0;
    values.createdDate = dateOfSeconds(representation.find("obCreatedDate"));
    values.accountName = textOf(representation.find("obDetailAccountName"));
    // Matches the 1 and 0 that jsonObject writes: a positive integer is true, while 0, a negative
    // number or a missing key is false.
    auto flag = [&](const char* key) {
        const fnd::Value* value = representation.find(key);
        return value != nullptr && value->integerValue() > 0;
    };
    auto number = [&](const char* key) {
        const fnd::Value* value = representation.find(key);
        return value != nullptr ? value->doubleValue() : 0.0;
    };
    values.needEnterCode = flag("needEnterCode");
    values.isFinished = flag("isFinished");
    values.customerHash = textOf(representation.find("obCustomerHash"));
    values.loadedSum = number("loadedSum");
    values.loadDate = dateOfSeconds(representation.find("loadDate"));
    values.isCalculated = flag("isCalculated");
    values.pendingSum = number("pendingSum");
    values.showRunningBalance = flag("showRunningBalance");
    values.loginId = textOf(representation.find("loginId"));
    values.accountOwnerUserId = textOf(representation.find("obAccountOwnerUserId"));
    // Called even when the representation has no bank keys; the values are then empty texts, zeros
    // and missing dates, and whatever the hooks return replaces the current binding.
    setOnlineAccount(hooks->accountWithValues(values));
}

fnd::Value Balance::watchKitModel() const {
    std::string shown = name();
    // The description is added only next to a name: "Card" with description "Trip" gives "Card
    // (Trip)" if the shortening leaves it unchanged. An empty name stays empty.
    if (!shown.empty() && !description().empty()) {
        shown = OVStringFormat::stringWithFormat(
            "%@ (%@)", {shown, OVStringUtils::shortStringForString(description())});
    }
    std::shared_ptr<Currency> held = currency();
    // The icon name goes out as stored, without the default that jsonObject fills in. A balance
    // that is neither computed nor cached is sent as 0, and a missing currency as an empty key.
    return fnd::Value::dictionary({
        {"primaryKey", fnd::Value(primaryKey())},
        {"balanceType", fnd::Value::integer(balanceType())},
        {"name", fnd::Value(shown)},
        {"imageName", fnd::Value(imageName())},
        {"displayedSumNumber", fnd::Value(displayedSumNumber().value_or(0))},
        {"currencyKey", fnd::Value(held ? held->key() : std::string())},
    });
}

}  // namespace orv
