/*
 * Holds an online-bank account and converts it between plain values, a JSON form and a coder
 * archive. The JSON form is driven by one key table used for both reading and writing, while the
 * archive lists its keys by hand in an encode and a decode method that must stay in step. The rest
 * answers questions from the stored fields: the shown name, the balance type, equality, and
 * whether the signed-in user may update the account. The loading flag and the cached balance text
 * each have their own mutex; the other fields are read and written here without a lock.
 */
#include "app/domain/banking/core/OBAccount.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>

#include "app/core/foundation/mapping/OVObjectMapping.h"
#include "app/core/model/Currency.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/RoundingMethods.h"
#include "app/core/model/archive/AnyCoder.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/core/services/LocalizationServiceFacade.h"
#include "app/domain/sync/cloud/api/CloudAccountSession.h"
#include "platform/foundation/ClassRegistry.h"

namespace orv::banking {

namespace account_detail {

// Works on its own copy of the text. The unsigned char parameter matters, since tolower is
// undefined for negative char values.
std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool nonEmpty(const std::optional<std::string>& text) {
    return text && !text->empty();
}

// Folds empty text into "no value", so that code testing the optional needs no second check for an
// empty string.
std::optional<std::string> textOrNone(const std::string& text) {
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

// One entry of the JSON form: its key and how it is written and read.
struct JSONKey {
    const char* key;
    std::function<fnd::Value(const OBAccount&)> write;
    std::function<void(OBAccount&, const fnd::Value&)> read;
};

// Anything but a string, a number included, reads as no text instead of being converted.
std::optional<std::string> jsonText(const fnd::Value& value) {
    return value.isString() ? std::optional<std::string>(*value.string()) : std::nullopt;
}

// A date is seconds since 1970; zero or anything but a number reads as no date.
std::optional<fnd::Date> jsonDate(const fnd::Value& value) {
    if (!value.isNumber() || value.doubleValue() == 0) {
        return std::nullopt;
    }
    return fnd::Date(value.doubleValue());
}

// Missing text becomes a null value, which jsonObject() then leaves out of the form.
fnd::Value textValue(const std::optional<std::string>& text) {
    return text ? fnd::Value(*text) : fnd::Value();
}

fnd::Value dateValue(const std::optional<fnd::Date>& date) {
    return date ? fnd::Value(date->timeIntervalSince1970()) : fnd::Value();
}

// Flags are written as the integers 1 and 0; on reading, any nonzero number counts as true.
fnd::Value flagValue(bool flag) {
    return fnd::Value::integer(flag ? 1 : 0);
}

// Each of these macros makes one table entry from a key, a getter and a setter, so the write and
// read sides of a key sit together. They are undefined again after the table.
#define ORV_OB_TEXT(key, getter, setter)                                      \
    JSONKey {                                                                 \
        key, [](const OBAccount& a) { return textValue(a.getter()); },        \
            [](OBAccount& a, const fnd::Value& v) { a.setter(jsonText(v)); } \
    }
#define ORV_OB_DATE(key, getter, setter)                                      \
    JSONKey {                                                                 \
        key, [](const OBAccount& a) { return dateValue(a.getter()); },        \
            [](OBAccount& a, const fnd::Value& v) { a.setter(jsonDate(v)); } \
    }
#define ORV_OB_FLAG(key, getter, setter)                                            \
    JSONKey {                                                                       \
        key, [](const OBAccount& a) { return flagValue(a.getter()); },              \
            [](OBAccount& a, const fnd::Value& v) { a.setter(v.doubleValue() != 0); } \
    }
#define ORV_OB_NUMBER(key, getter, setter)                                       \
    JSONKey {                                                                    \
        key, [](const OBAccount& a) { return fnd::Value(a.getter()); },          \
            [](OBAccount& a, const fnd::Value& v) { a.setter(v.doubleValue()); } \
    }

// The JSON form, in mapping order.
const std::vector<JSONKey>& jsonKeys() {
    // Built on first use and then shared; the language makes that first initialisation
    // thread-safe. Adding an entry here extends both reading and writing of the JSON form.
    static const std::vector<JSONKey> keys = {
        ORV_OB_TEXT("identifier", identifier, setIdentifier),
        ORV_OB_TEXT("name", name, setName),
        ORV_OB_TEXT("type", type, setType),
        JSONKey{"bank",
                [](const OBAccount& a) {
                    // An account without a bank writes null, so the "bank" key is absent from the
                    // form.
                    return a.onlineBank() ? a.onlineBank()->jsonObject() : fnd::Value();
                },
                [](OBAccount& a, const fnd::Value& v) {
                    a.setBank(OBBank::objectWithJSONObject(v));
                }},
        ORV_OB_DATE("createdDate", createdDate, setCreatedDate),
        ORV_OB_FLAG("needEnterCode", needEnterCode, setNeedEnterCode),
        ORV_OB_FLAG("isFinished", isFinished, setIsFinished),
        ORV_OB_TEXT("accountName", accountName, setAccountName),
        ORV_OB_TEXT("customerHash", customerHash, setCustomerHash),
        ORV_OB_TEXT("container", container, setContainer),
        ORV_OB_DATE("loadDate", loadDate, setLoadDate),
        ORV_OB_NUMBER("loadedSum", loadedSum, setLoadedSum),
        ORV_OB_FLAG("isCalculated", isCalculated, setIsCalculated),
        ORV_OB_NUMBER("pendingSum", pendingSum, setPendingSum),
        ORV_OB_FLAG("showRunningBalance", showRunningBalance, setShowRunningBalance),
        ORV_OB_TEXT("loginId", loginId, setLoginId),
        ORV_OB_TEXT("accountOwnerUserId", accountOwnerUserId, setAccountOwnerUserId),
    };
    return keys;
}

#undef ORV_OB_TEXT
#undef ORV_OB_DATE
#undef ORV_OB_FLAG
#undef ORV_OB_NUMBER

// Online banking's services to the ledger; the members beyond the stored-form factory join
// with the stores they answer from.
class BankingHooks final : public OnlineBankingHooks {
public:
    fnd::ObjectPtr accountWithValues(const OBAccountValues& values) const override {
        return OBAccount::accountWithValues(values);
    }
    std::optional<std::string> connectionWithBank(const orv::OBBank&) const override {
        return std::nullopt;
    }
};

}  // namespace account_detail

using namespace account_detail;

// The list is a function-local static, so the returned reference stays valid after the call.
const std::vector<std::string>& OBAccount::supportedAccounts() {
    static const std::vector<std::string> types = {
        "account",  "bonus",   "card",      "checking",   "credit_card",
        "debit_card", "ewallet", "insurance", "investment", "savings"};
    return types;
}

// Plaid has its own type names, which do not overlap with the list above.
const std::vector<std::string>& OBAccount::supportedPlaidAccounts() {
    static const std::vector<std::string> types = {"depository", "credit"};
    return types;
}

// Returns null unless identifier, name, type, bank name and bank code are all non-empty. The
// source number is not checked, so 0 passes through to the bank.
std::shared_ptr<OBAccount> OBAccount::accountWithValues(const OBAccountValues& values) {
    if (values.identifier.empty() || values.name.empty() || values.type.empty() ||
        values.bankName.empty() || values.bankCode.empty()) {
        return nullptr;
    }
    auto account = std::make_shared<OBAccount>();
    account->identifier_ = values.identifier;
    account->name_ = values.name;
    account->type_ = values.type;
    account->bank_ = OBBank::bankWithBankCode(values.bankCode, values.bankName, values.source);
    account->createdDate_ = values.createdDate;
    // Optional texts arrive as plain strings, where empty means absent.
    account->accountName_ = textOrNone(values.accountName);
    account->needEnterCode_ = values.needEnterCode;
    account->isFinished_ = values.isFinished;
    account->customerHash_ = textOrNone(values.customerHash);
    account->loadedSum_ = values.loadedSum;
    account->loadDate_ = values.loadDate;
    account->isCalculated_ = values.isCalculated;
    account->pendingSum_ = values.pendingSum;
    account->showRunningBalance_ = values.showRunningBalance;
    account->loginId_ = textOrNone(values.loginId);
    account->accountOwnerUserId_ = textOrNone(values.accountOwnerUserId);
    return account;
}

// The class is registered once per process, however often this runs, but each call installs a
// fresh hooks object in place of the one before.
void OBAccount::registerClass() {
    static std::once_flag once;
    std::call_once(once, [] { fnd::registerClass<OBAccount, fnd::Object>("OBAccount"); });
    OnlineBankingHooks::setShared(std::make_shared<BankingHooks>());
}

// Returns null for anything but a dictionary. Unlike accountWithValues() it demands no field:
// {"identifier": "a"} gives an account with no name, type or bank.
std::shared_ptr<OBAccount> OBAccount::objectWithJSONObject(const fnd::Value& json) {
    if (!json.isDictionary()) {
        return nullptr;
    }
    auto account = std::make_shared<OBAccount>();
    for (const auto& entry : jsonKeys()) {
        // A key that is absent leaves the field at its default; a key that is present goes to its
        // reader even when the value has the wrong kind.
        if (const fnd::Value* value = json.find(entry.key)) {
            entry.read(*account, *value);
        }
    }
    return account;
}

OVObjectMapping OBAccount::jsonObjectMapping() const {
    // The form is written from the key table above; the mapping only names the class.
    return OVObjectMapping::mappingForClass(fnd::ClassRegistry::shared().classOf<OBAccount>());
}

fnd::Value OBAccount::jsonObject() const {
    fnd::Value::Dictionary form;
    for (const auto& entry : jsonKeys()) {
        fnd::Value value = entry.write(*this);
        // Absent texts, dates and banks are dropped here. Flags and sums always have a value, so
        // their keys are always written.
        if (!value.isNull()) {
            form[entry.key] = std::move(value);
        }
    }
    return fnd::Value(std::move(form));
}

// The identity texts and the bank parts are written even when absent, as "" and source 0. Other
// texts and dates are skipped when absent, so their keys may be missing from an archive.
void OBAccount::encodeWithAnyCoder(AnyCoder& coder) const {
    coder.encodeString(identifier_.value_or(""), "identifier");
    coder.encodeString(name_.value_or(""), "name");
    coder.encodeString(type_.value_or(""), "type");
    coder.encodeString(bank_ ? bank_->name() : "", "bankName");
    coder.encodeString(bank_ ? bank_->bankCode() : "", "bankCode");
    coder.encodeInteger(bank_ ? bank_->bankSource() : 0, "source");
    if (createdDate_) {
        coder.encodeObject(fnd::Value(*createdDate_), "createdDate");
    }
    coder.encodeBool(needEnterCode_, "needEnterCode");
    coder.encodeBool(isFinished_, "isFinished");
    if (accountName_) {
        coder.encodeString(*accountName_, "accountName");
    }
    if (customerHash_) {
        coder.encodeString(*customerHash_, "customerHash");
    }
    if (container_) {
        coder.encodeString(*container_, "container");
    }
    if (loadDate_) {
        coder.encodeObject(fnd::Value(*loadDate_), "loadDate");
    }
    coder.encodeDouble(loadedSum_, "loadedSum");
    coder.encodeBool(isCalculated_, "isCalculated");
    coder.encodeDouble(pendingSum_, "pendingSum");
    coder.encodeBool(showRunningBalance_, "showRunningBalance");
    if (loginId_) {
        coder.encodeString(*loginId_, "loginId");
    }
    if (accountOwnerUserId_) {
        // The archive key differs from the JSON key "accountOwnerUserId". Each form reads back
        // under its own key, so renaming either would lose the owner in data already stored.
        coder.encodeString(*accountOwnerUserId_, "obAccountOwnerUserId");
    }
}

// Reads the same keys that encodeWithAnyCoder() writes and overwrites the fields, so a key changed
// in one method must change in the other.
void OBAccount::initWithAnyCoder(AnyCoder& coder) {
    // Turns the "" that the encoder writes for a missing identity text back into no value.
    const auto text = [&coder](const char* key) {
        return textOrNone(coder.decodeStringForKey(key));
    };
    identifier_ = text("identifier");
    name_ = text("name");
    type_ = text("type");
    const auto bankName = text("bankName");
    const auto bankCode = text("bankCode");
    bank_ = OBBank::bankWithBankCode(bankCode, bankName, coder.decodeIntegerForKey("source"));
    createdDate_ = coder.decodeDateForKey("createdDate");
    needEnterCode_ = coder.decodeBoolForKey("needEnterCode");
    isFinished_ = coder.decodeBoolForKey("isFinished");
    accountName_ = text("accountName");
    customerHash_ = text("customerHash");
    container_ = text("container");
    loadDate_ = coder.decodeDateForKey("loadDate");
    loadedSum_ = coder.decodeDoubleForKey("loadedSum");
    isCalculated_ = coder.decodeBoolForKey("isCalculated");
    pendingSum_ = coder.decodeDoubleForKey("pendingSum");
    showRunningBalance_ = coder.decodeBoolForKey("showRunningBalance");
    loginId_ = text("loginId");
    accountOwnerUserId_ = text("obAccountOwnerUserId");
}

// The flag is guarded so that one thread can set it while another asks whether an update may
// start.
bool OBAccount::isLoading() const {
    std::lock_guard lock(loadingMutex_);
    return isLoading_;
}

void OBAccount::setIsLoading(bool loading) {
    std::lock_guard lock(loadingMutex_);
    isLoading_ = loading;
}

bool OBAccount::isPlaid() const {
    return bank_ && bank_->bankSource() == OBBankHelper::kPlaid;
}

// The separate account name wins when it is non-empty and the bank is not Plaid. Plaid accounts
// show the plain name, and the result is "" when that is missing too.
std::string OBAccount::displayedName() const {
    if (!isPlaid() && nonEmpty(accountName_)) {
        return *accountName_;
    }
    return name_.value_or("");
}

// Answers 1 for credit types and 0 for the rest, a missing type included. The match is exact and
// case-sensitive: "credit_card" gives 1 for other sources but 0 under Plaid, where "credit" is the
// one credit type.
int32_t OBAccount::balanceType() const {
    const std::string kind = type_.value_or("");
    if (isPlaid()) {
        return kind == "credit" ? 1 : 0;
    }
    return kind == "credit_card" || kind == "credit" ? 1 : 0;
}

// True when the account names an owner and a different user is signed in: owner "u1" with session
// user "u2" is restricted. Without an owner, a session or a login there is nobody to compare, and
// the answer is false.
bool OBAccount::isRestrictionsApply() const {
    if (!nonEmpty(accountOwnerUserId_)) {
        return false;
    }
    const auto session = CloudAccountSession::shared();
    if (!session || !session->isLoggedIn()) {
        return false;
    }
    return session->userId() != accountOwnerUserId_;
}

// A load already running blocks another one, and so does an account owned by a different user.
bool OBAccount::canUpdateOnlineTransactions() const {
    return !isLoading() && !isRestrictionsApply();
}

// Compares identity only; balances, dates, flags and the login do not count. An account lacking
// its identifier, name or type equals nothing, itself included.
bool OBAccount::isEqualTo(const OBAccount& other) const {
    if (!identifier_ || !name_ || !type_ || identifier_ != other.identifier_ ||
        name_ != other.name_ || type_ != other.type_ || container_ != other.container_) {
        return false;
    }
    // Two accounts without a bank can still be equal; one with and one without cannot.
    if (!bank_ || !other.bank_) {
        return !bank_ && !other.bank_;
    }
    return bank_->name() == other.bank_->name() && bank_->bankCode() == other.bank_->bankCode() &&
           bank_->bankSource() == other.bank_->bankSource();
}

// An object of another class fails the cast and compares as unequal.
bool OBAccount::isEqual(const fnd::Object& other) const {
    const auto* account = dynamic_cast<const OBAccount*>(&other);
    return account != nullptr && isEqualTo(*account);
}

// Formats the balance on the first call and returns the stored text afterwards. The lock is held
// throughout, so callers arriving together wait for one result instead of each formatting their
// own.
std::string OBAccount::balanceString() const {
    std::lock_guard lock(balanceStringMutex_);
    if (cachedBalanceString_) {
        return *cachedBalanceString_;
    }
    std::shared_ptr<Currency> currency;
    // Without an open database or currency logic, the currency stays null and the formatter is
    // called without one.
    if (const auto provider = ModelEnvironment::openDatabaseProvider()) {
        if (const auto currencies = provider->getLogic<CurrencyLogic>()) {
            if (currencyCode_) {
                currency =
                    std::dynamic_pointer_cast<Currency>(currencies->getObject(*currencyCode_, true));
            }
            // Reached when the account has no currency code or when its code finds no currency.
            if (!currency) {
                currency = currencies->getDefaultCurrency();
            }
        }
    }
    cachedBalanceString_ = RoundingMethods::bankingRoundingString(balance_, currency.get(), true);
    return *cachedBalanceString_;
}

// Returns what balanceString() has stored, or none before its first call, without starting a
// database lookup.
std::optional<std::string> OBAccount::cachedBalanceString() const {
    std::lock_guard lock(balanceStringMutex_);
    return cachedBalanceString_;
}

// Two types have fixed keys, matched in any letter case. For the others only the first letter is
// raised and the rest is kept: "savings" gives "OBAccountTypeSavings" and "debit_card" gives
// "OBAccountTypeDebit_card".
std::string OBAccount::localizedTypeKey(const std::string& type) {
    const std::string lower = lowercased(type);
    if (lower == "account") {
        return "AccountCellTitle";
    }
    if (lower == "credit_card") {
        return "BalanceTypeCreditCard";
    }
    std::string capitalised = type;
    if (!capitalised.empty()) {
        capitalised[0] =
            static_cast<char>(std::toupper(static_cast<unsigned char>(capitalised[0])));
    }
    return "OBAccountType" + capitalised;
}

std::string OBAccount::localizedType() const {
    const std::string raw = type_.value_or("");
    const std::string key = localizedTypeKey(raw);
    const std::string text = LocalizationServiceFacade::localizedStringForKey(key);
    // Getting the key itself back is taken to mean there is no translation; the raw type is shown
    // then, so the user does not see an internal key.
    return text == key ? raw : text;
}

}  // namespace orv::banking
