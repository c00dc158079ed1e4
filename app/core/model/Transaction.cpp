/*
 * Holds the behaviour of one ledger entry: it sets up and copies the record, works out the amount
 * and currency to show for a given account or category, and writes the entry as log text, archive
 * data, JSON and a watch dictionary. Each cash side can sit in a plain place or an online one
 * (cashFlow or obCashFlow, secondCashFlow or obSecondCashFlow) with its own amount, so the readers
 * here pick a place first and then the matching amount. The transaction type decides whether the
 * other side is a cash account, an asset or a liability. Split lines carry the amounts by
 * category; addCategories and removeSplitTransaction do not call calculateSumFromSplit, so the
 * caller has to when the total should follow.
 */
#include "app/core/model/Transaction.h"

#include <cmath>
#include <cstdio>
#include <set>
#include <utility>

#include "app/core/foundation/analytics/AnalyticsNames.h"
#include "app/core/model/archive/AnyCoder.h"
#include "app/core/foundation/dates/OVDateTexts.h"
#include "app/core/foundation/mapping/OVJSONObjectToObjectTransformer.h"
#include "app/core/foundation/mapping/OVObjectMapping.h"
#include "app/core/foundation/mapping/OVValueTransformer.h"
#include "app/core/foundation/text/OVStringFormat.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Currency.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/ModelSettingsHooks.h"
#include "app/core/model/OccurrenceFactory.h"
#include "app/core/model/OnlineBankAccount.h"
#include "app/core/model/ProfileSharingHooks.h"
#include "app/core/model/RoundingMethods.h"
#include "app/core/model/User.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "platform/foundation/KeyValueCoding.h"

namespace orv {

namespace transaction_record {

// Stands for an absent value in the logs and also inside the key built by
// onlineBankingBalanceAdjasmentPK. That key is compared with a held one, so changing this text
// would break the match for accounts without a bank.
constexpr const char* kNone = "(null)";

// Compares by primary key, so two objects holding the same record count as one account. Two nulls
// are not the same account, which lets callers pass an empty place without testing it first.
bool sameAccount(const std::shared_ptr<Balance>& a, const std::shared_ptr<Balance>& b) {
    return a && b && a->primaryKey() == b->primaryKey();
}

// Callers pass the plain place first and the fallback second, so the plain one wins when both are
// filled. Both arguments are evaluated before the choice is made.
std::shared_ptr<Balance> firstOf(std::shared_ptr<Balance> a, std::shared_ptr<Balance> b) {
    return a ? std::move(a) : std::move(b);
}

std::shared_ptr<Currency> currencyOf(const std::shared_ptr<Balance>& account) {
    return account ? account->currency() : nullptr;
}

// The cast gives null when the environment has no default currency or holds one of another class,
// so the result has to be tested before use.
std::shared_ptr<Currency> profileDefaultCurrency() {
    return std::dynamic_pointer_cast<Currency>(ModelEnvironment::shared()->defaultCurrency());
}

bool isBoundOnline(const std::shared_ptr<Balance>& account) {
    return account && account->onlineBankAccount() != nullptr;
}

// Absent text reads as empty text. The reference points into the argument or at the static string,
// so the argument must outlive every use of the result.
const std::string& textOf(const std::optional<std::string>& text) {
    static const std::string empty;
    return text ? *text : empty;
}

// Rounds down instead of cutting toward zero, so that times before 1970 behave like later ones:
// 10.9 gives 10 and -0.5 gives -1. Two dates at 10.2 and 10.9 are therefore equal, while 10.9 and
// 11.0 are not. An absent date stays absent and equals only another absent one.
std::optional<int64_t> wholeSeconds(const std::optional<fnd::Date>& date) {
    if (!date) {
        return std::nullopt;
    }
    return static_cast<int64_t>(std::floor(date->timeIntervalSince1970()));
}

std::string nameOrNone(const std::shared_ptr<Balance>& account) {
    return account ? account->name() : std::string(kNone);
}

std::string numberText(double value) {
    return fnd::Value(value).description();
}

// The online-banking category record of an imported line (`category`, `transactionId`), read
// through its logic and its property table: online banking lives above the model.
fnd::ObjectPtr onlineCategoryRecord(const std::optional<std::string>& importId) {
    // An absent import id is looked up as empty text.
    return ModelEnvironment::lookUpRecord("OBCategoryObject", textOf(importId));
}

// A missing record, a missing key and a value that is not a string all give nullopt. A caller that
// must tell these apart has to test the record itself, as needShowOnlineCategorizationAlert does.
std::optional<std::string> textProperty(const fnd::ObjectPtr& record, std::string_view key) {
    if (!record) {
        return std::nullopt;
    }
    std::optional<fnd::PropertyValue> value = fnd::valueForKey(*record, key);
    if (!value || !value->isValue() || !value->value().isString()) {
        return std::nullopt;
    }
    return *value->value().string();
}

// JSON keeps a transaction's kind as its identifier; reading gives the open profile's type.
class TransactionTypeIdentifierTransformer final : public OVValueTransformer {
public:
    // An absent value gives an empty property and leaves the type unset, while a value that is
    // present is read as an integer and looked up in the open profile.
    fnd::PropertyValue transformedValue(const fnd::PropertyValue& value) const override {
        if (!value.isValue() || value.isNone()) {
            return {};
        }
        return fnd::PropertyValue(
            TransactionType::openProfileTypeWithIdentifier(value.value().integerValue()));
    }
    // A missing type, or an object of another class, is written as identifier 0.
    fnd::PropertyValue reverseTransformedValue(const fnd::PropertyValue& value) const override {
        auto type = std::dynamic_pointer_cast<TransactionType>(value.object());
        return fnd::Value::integer(type ? type->identifier() : 0);
    }
    bool allowsReverseTransformation() const override { return true; }
};

}  // namespace transaction_record

namespace tr = transaction_record;

// MARK: Creation and copies

std::shared_ptr<Transaction> Transaction::createClear() {
    // Stops at the blank values: the default type from the settings and the profile's default
    // class are added only by applyCreationDefaults.
    auto record = std::make_shared<Transaction>();
    record->applyClearCreationDefaults();
    return record;
}

// The base defaults come first, so the blank values set afterwards have the last word.
void Transaction::applyClearCreationDefaults() {
    BaseModelObject::applyCreationDefaults();
    setClearDefaultValue();
}

// Lays the user's defaults over the blank record: the type from the settings replaces expense, and
// the profile's default class replaces null. The blank values must be set first, since they would
// otherwise wipe both.
void Transaction::applyCreationDefaults() {
    applyClearCreationDefaults();
    if (auto type = ModelSettingsHooks::shared()->defaultTransactionType()) {
        setTransactionType(std::move(type));
    }
    auto database = std::dynamic_pointer_cast<DatabaseProvider>(
        ModelEnvironment::shared()->openProfileProvider());
    ClassTypeRecordPtr defaultClass = database ? database->defaultClassType() : nullptr;
    // With no open database provider or no default class the record keeps the null class set by
    // the blank values.
    if (!defaultClass) {
        return;
    }
    // A full ClassType is held as an object. A record of another class can only give its key, so
    // just the key is kept.
    if (auto held = std::dynamic_pointer_cast<ClassType>(defaultClass)) {
        setClassType(std::move(held));
    } else {
        setClassTypePrimaryKey(defaultClass->primaryKey());
    }
}

// Puts links, secondary amounts, plan fields and import fields back to blank, with expense as the
// type and a registered, cleared state. Sum, date, description and split lines are not set here,
// so calling it on an entry in use does not empty it completely.
void Transaction::setClearDefaultValue() {
    setTransactionType(TransactionType::openProfileTypeWithIdentifier(kExpense));
    setCashFlow(nullptr);
    setSecondCashFlow(nullptr);
    setAssets(nullptr);
    setLiabilities(nullptr);
    setSecondSum(0);
    setClassType(nullptr);
    setPayee(nullptr);
    // A new rule is made on each call, so two entries do not share one Periodicity object and a
    // change to one leaves the other alone.
    auto once = Periodicity::create();
    once->setOnce();
    setPeriodicity(std::move(once));
    setInterest(0);
    setPrincipal(0);
    setExtraPayment(0);
    setTransactionClassType(kClassRegistered);
    setPlanPrimaryKey(std::nullopt);
    setPlanDate(std::nullopt);
    setBalanceAdjasmentPK("");
    setIsCleared(true);
    setCheckNumber("");
    setOfxSIC("");
    setOfxTRNTYPE("");
    setOfxPAYEEID("");
    setOfxNAME("");
    setOfxMEMO("");
    setCsvDescription("");
    setCsvPayee("");
    setImportType(0);
    setImportId(std::string());
    setImportCategory(std::string());
    setImportDescription(std::string());
    setObCashFlow(nullptr);
    setObSecondCashFlow(nullptr);
    setObSecondSum(0);
    setObTransactionId("");
    setUserId("");
    setBalance(0);
    setCalculateBalance(false);
}

void Transaction::copyPropertyFromObject(const BaseObject& other) {
    // The declared fields: references as objects, values, flags and import fields.
    BaseModelObject::copyPropertyFromObject(other);
    const auto* source = dynamic_cast<const Transaction*>(&other);
    // A source of another class gets only the base copying; the fields below exist on a
    // Transaction alone.
    if (source == nullptr) {
        return;
    }
    setSum(source->sum());
    setDescription(source->description());
    setDate(source->date());
    std::shared_ptr<Periodicity> rule = source->periodicity();
    // The rule is copied, not shared, so editing the copy's periodicity does not alter the source.
    setPeriodicity(rule ? std::dynamic_pointer_cast<Periodicity>(rule->copyObject()) : nullptr);
    // Starts from the lines this record holds at this point, so the copied ones are added after
    // them: two lines here and three in the source give five. The target should have no lines when
    // an exact copy is wanted.
    SplitList lines = splitArray_;
    for (const auto& line : source->splitArray()) {
        // A null line, or one whose copy is of another class, is skipped, so no null enters the
        // list from here.
        if (auto copied =
                line ? std::dynamic_pointer_cast<SplitTransaction>(line->copyObject()) : nullptr) {
            lines.push_back(std::move(copied));
        }
    }
    setSplitArray(std::move(lines));
}

// Blanks only the description and the check number. It does not itself assign a new key, date or
// plan link, so use transactionCopy when the result is to stand as a separate entry.
std::shared_ptr<Transaction> Transaction::clearCopy() const {
    auto copy = std::dynamic_pointer_cast<Transaction>(copyObject());
    if (copy) {
        copy->setDescription("");
        copy->setCheckNumber("");
    }
    return copy;
}

// Makes a copy that can live beside the source: it gets its own key and the present moment as its
// date, and it loses the plan link, the user and the import marks. Returns null when the copied
// object is not a Transaction.
std::shared_ptr<Transaction> Transaction::transactionCopy() const {
    auto copy = std::dynamic_pointer_cast<Transaction>(copyObject());
    if (!copy) {
        return nullptr;
    }
    copy->setPrimaryKey(generateNewPrimaryKey());
    copy->setPlanDate(std::nullopt);
    copy->setPlanPrimaryKey(std::nullopt);
    copy->setDate(fnd::Date::now());
    copy->setUserId("");
    // The copied rule needs a key of its own too, or two entries could refer to one rule record.
    copy->givePeriodicityNewKey();
    copy->setIsPending(false);
    copy->setImportType(0);
    copy->setImportId(std::string());
    // The import id has just been cleared, so the copy can no longer count as an imported line.
    // Planned and automatic entries keep their class.
    if (copy->transactionClassType() == kClassImported) {
        copy->setTransactionClassType(kClassRegistered);
    }
    return copy;
}

// Needs the record to be owned by a shared_ptr, as createClear arranges; shared_from_this throws
// for one that is not.
std::shared_ptr<Transaction> Transaction::createOccurrenceAtDate(fnd::Date date) {
    return OccurrenceFactory(std::static_pointer_cast<Transaction>(shared_from_this()))
        .occurrenceAtDate(date);
}

void Transaction::givePeriodicityNewKey() {
    if (std::shared_ptr<Periodicity> rule = periodicity()) {
        rule->setPrimaryKey(generateNewPrimaryKey());
        setPeriodicity(std::move(rule));  // and its key field
    }
}

// MARK: Kind and class

int32_t Transaction::transactionTypeIdentifier() const {
    // An entry without a type counts as an expense, so the switches below need no test for null.
    return transactionType_ ? transactionType_->identifier() : kExpense;
}

void Transaction::setTransactionTypeIdentifier(int32_t identifier) {
    setTransactionType(TransactionType::openProfileTypeWithIdentifier(identifier));
}

bool Transaction::isIncome() const {
    return transactionType_ && transactionType_->isIncome();
}

// Imported lines count as registered, so a test for real as opposed to planned entries should use
// this and not compare with kClassRegistered.
bool Transaction::isRegistered() const {
    return transactionClassType_ == kClassRegistered || transactionClassType_ == kClassImported;
}

// Automatic entries are planned ones too; isAutomatic tells the two apart.
bool Transaction::isPlanned() const {
    return transactionClassType_ == kClassPlanned || transactionClassType_ == kClassAutomatic;
}

// Compares moments, not days: a plan for 9:00 today is overdue at 9:01. An entry without a date is
// not overdue.
bool Transaction::isOverdue() const {
    return isPlanned() && date() && *date() < fnd::Date::now();
}

// An absent key and an empty key both mean that there is no plan.
bool Transaction::hasPlanTransaction() const {
    return planPrimaryKey_ && !planPrimaryKey_->empty();
}

// The head of a series: it repeats and points to no other plan. A weekly plan with no plan key is
// recurrent; the same entry with a plan key is not, and becomes an occurrence if it also has a
// plan date.
bool Transaction::isRecurrent() const {
    std::shared_ptr<Periodicity> rule = periodicity();
    return isPlanned() && rule && rule->isRecurrent() && !hasPlanTransaction();
}

// One date taken out of a repeating plan. The plan date is required as well as the plan key,
// because it names the place in the series even when the entry's own date has been moved.
bool Transaction::isOccurrence() const {
    std::shared_ptr<Periodicity> rule = periodicity();
    return isPlanned() && rule && !rule->isOnce() && hasPlanTransaction() && planDate_.has_value();
}

// Still linked to a plan but no longer repeating. The class is not tested, so a registered entry
// can be detached as well.
bool Transaction::isDetached() const {
    std::shared_ptr<Periodicity> rule = periodicity();
    return rule && rule->isOnce() && hasPlanTransaction();
}

// The type decides, not the fields: an asset held by an expense is not returned. Transfers give
// null, so callers that want their second side must read secondCashFlow themselves.
std::shared_ptr<Balance> Transaction::assetOrLiabilityAccount() const {
    switch (transactionTypeIdentifier()) {
        case kAssetIn:
        case kAssetOut:
            return assets();
        case kLiabilityGrows:
        case kLiabilityPayment:
            return liabilities();
        default:
            return nullptr;
    }
}

std::shared_ptr<TransactionType> Transaction::typeOrExpense() const {
    return transactionType_ ? transactionType_
                            : TransactionType::openProfileTypeWithIdentifier(kExpense);
}

std::string Transaction::typeName() const {
    return transactionType_ ? transactionType_->name() : std::string();
}

// MARK: Split lines

std::shared_ptr<SplitTransaction> Transaction::addCategories(
    const std::shared_ptr<Categories>& category) {
    // The new line goes last, so with two lines present it gets index 2. Its sum stays zero until
    // the caller sets it, as decodeOlderKeys does.
    auto line = SplitTransaction::create();
    line->setCategory(category);
    line->setTransactionPrimaryKey(primaryKey());
    line->setIndex(static_cast<int32_t>(splitArray_.size()));
    line->setSum(0);
    // The list is changed as a copy and handed to the setter, so the change passes through
    // setSplitArray and not around it.
    SplitList lines = splitArray_;
    lines.push_back(line);
    setSplitArray(std::move(lines));
    return line;
}

// Matches by object, not by key: passing an equal copy of a line removes nothing.
void Transaction::removeSplitTransaction(const std::shared_ptr<SplitTransaction>& line) {
    SplitList lines;
    lines.reserve(splitArray_.size());
    for (const auto& kept : splitArray_) {
        if (kept != line) {
            lines.push_back(kept);
        }
    }
    // Numbers the remaining lines from zero without gaps: taking the middle one out of 0, 1, 2
    // leaves 0, 1. addCategories relies on this, since it uses the line count as the next index.
    for (size_t i = 0; i < lines.size(); ++i) {
        lines[i]->setIndex(static_cast<int32_t>(i));
    }
    setSplitArray(std::move(lines));
}

// Brings the total in line with its parts. Transfers, opening balances and adjustments keep the
// sum they have, as theirs does not come from categories.
void Transaction::calculateSumFromSplit() {
    const int32_t kind = transactionTypeIdentifier();
    if (kind != kTransfer && kind != kOpeningBalance && kind != kBalanceAdjustment) {
        double total = 0;
        for (const auto& line : splitArray_) {
            total += line->sum();
        }
        // An entry of these kinds without lines gets a sum of 0.
        setSum(total);
    }
    // The three parts of a payment replace the total of the lines set just above: a principal of
    // 80, interest of 15 and an extra payment of 5 give 100.
    if (kind == kLiabilityPayment) {
        setSum(principal_ + interest_ + extraPayment_);
    }
    // When only the online place is filled, sumFromBalance reads obSum_ for the cash side. Without
    // this copy it would go on giving the amount from before the change.
    if ((kind == kLiabilityGrows || kind == kLiabilityPayment) && !cashFlow() && obCashFlow()) {
        setObSum(sum());
    }
}

// Null means either that there are no lines or that the first one has no category.
std::shared_ptr<Categories> Transaction::firstCategoryInSplit() const {
    return splitArray_.empty() ? nullptr : splitArray_.front()->category();
}

// A line matches through its own category or that category's direct parent. Levels above the
// parent are not followed, and a null category matches nothing.
bool Transaction::containsSplitCategory(const std::shared_ptr<Categories>& category) const {
    if (!category) {
        return false;
    }
    for (const auto& line : splitArray_) {
        const std::shared_ptr<Categories>& held = line->category();
        if (held && (held->primaryKey() == category->primaryKey() ||
                     held->parentCategoryPrimaryKey() == category->primaryKey())) {
            return true;
        }
    }
    return false;
}

std::string Transaction::joinedSplitNames(
    const std::function<std::string(const Categories&)>& nameOf) const {
    std::string title;
    for (const auto& line : splitArray_) {
        // Comparing addresses finds the first line without a counter; it works because the loop
        // variable is a reference into the list.
        if (&line != &splitArray_.front()) {
            title += ", ";
        }
        const std::shared_ptr<Categories>& held = line->category();
        // A line without a category shows the name of the type: a line in Food followed by one
        // without a category reads "Food, Expense" when the type is named Expense.
        title += held ? nameOf(*held) : typeName();
    }
    return title;
}

std::string Transaction::splitCategoryTitle() const {
    return joinedSplitNames([](const Categories& category) { return category.name(); });
}

std::string Transaction::splitCategoryFullTitleWithoutDescription() const {
    return joinedSplitNames(
        [](const Categories& category) { return category.fullNameWithoutDescription(); });
}

// MARK: Currencies

std::shared_ptr<Currency> Transaction::currency() const {
    // The profile's currency is used only when neither place holds an account. An account that has
    // no currency gives null, not the default.
    if (std::shared_ptr<Balance> own = tr::firstOf(cashFlow(), obCashFlow())) {
        return own->currency();
    }
    return tr::profileDefaultCurrency();
}

std::shared_ptr<Currency> Transaction::secondCurrency() const {
    if (std::shared_ptr<Balance> other = tr::firstOf(secondCashFlow(), obSecondCashFlow())) {
        return other->currency();
    }
    return tr::profileDefaultCurrency();
}

std::shared_ptr<Currency> Transaction::sumCurrency() const {
    // The first account held decides, so an entry with only an asset or a liability is shown in
    // that account's currency and not in the profile's.
    for (const std::shared_ptr<Balance>& account :
         {cashFlow(), obCashFlow(), assets(), liabilities(), secondCashFlow()}) {
        if (account) {
            return account->currency();
        }
    }
    return tr::profileDefaultCurrency();
}

std::shared_ptr<Currency> Transaction::secondSumCurrency() const {
    // Without a second account this falls back to the currency of the sum, while secondCurrency
    // falls back to the profile's.
    if (std::shared_ptr<Balance> other = tr::firstOf(secondCashFlow(), obSecondCashFlow())) {
        return other->currency();
    }
    return sumCurrency();
}

// Follows the same choices as sumFromBalance. The two must change together, because
// sumStringFromBalance joins the amount from one with the currency from the other.
std::shared_ptr<Currency> Transaction::currencyFromBalance(
    const std::shared_ptr<Balance>& account) const {
    if (!account) {
        // Only the second place may be filled; its currency then goes with the secondSum_ that
        // sumFromBalance gives for the same call.
        if (!cashFlow() && secondCashFlow()) {
            return secondCashFlow()->currency();
        }
        return currency();
    }
    if (tr::sameAccount(account, tr::firstOf(cashFlow(), obCashFlow()))) {
        return currency();
    }
    const std::string& key = account->primaryKey();
    switch (transactionTypeIdentifier()) {
        case kTransfer:
            if (std::shared_ptr<Balance> destination =
                    tr::firstOf(secondCashFlow(), obSecondCashFlow());
                tr::sameAccount(account, destination)) {
                return destination->currency();
            }
            break;
        case kLiabilityPayment:
            if (liabilities() && key == liabilitiesPrimaryKey()) {
                return liabilities()->currency();
            }
            break;
        case kLiabilityGrows:
            // With isBalanceChange_ set, the liability is not treated as a separate side, and the
            // entry's own currency at the end applies. The asset case works the same way.
            if (!isBalanceChange_ && liabilities() && key == liabilitiesPrimaryKey()) {
                return liabilities()->currency();
            }
            break;
        case kAssetIn:
            if (!isBalanceChange_ && assets() && key == assetsPrimaryKey()) {
                return assets()->currency();
            }
            break;
        default:
            break;
    }
    // An account that plays no part in the entry gets the entry's own currency, not null.
    return currency();
}

std::string Transaction::sumCurrencySymbol() const {
    std::shared_ptr<Currency> shown = sumCurrency();
    return shown ? shown->symbol() : std::string();
}

// MARK: Amounts

double Transaction::sumFromBalance(const std::shared_ptr<Balance>& account) const {
    // The starting amount is the one stored for the place that is filled: sum for the plain
    // account, obSum_ for the online one, and secondSum_ when only the second account is there.
    double start = sum();
    if (!cashFlow() && obCashFlow()) {
        start = obSum_;
    } else if (!cashFlow() && !obCashFlow() && secondCashFlow()) {
        start = secondSum_;
    }
    // With no account asked for, a filled second account goes before the online place. If both are
    // filled and cashFlow is empty, the result is secondSum_, although the starting amount is
    // obSum_.
    if (!account) {
        return !cashFlow() && secondCashFlow() ? secondSum_ : start;
    }
    if (tr::sameAccount(account, tr::firstOf(cashFlow(), obCashFlow()))) {
        return start;
    }
    switch (transactionTypeIdentifier()) {
        case kTransfer:
            if (tr::sameAccount(account, tr::firstOf(secondCashFlow(), obSecondCashFlow()))) {
                // The two places keep separate amounts, so the one read must belong to the place
                // that firstOf picked.
                return secondCashFlow() ? secondSum_ : obSecondSum_;
            }
            break;
        case kLiabilityPayment:
            if (liabilities() && account->primaryKey() == liabilitiesPrimaryKey()) {
                // Interest is paid from the cash side but does not reduce the debt. With a
                // principal of 80, interest of 15 and an extra payment of 5, the liability sees
                // 85.
                return principal_ + extraPayment_;
            }
            break;
        case kLiabilityGrows:
            // The liability side counts as 0 unless isBalanceChange_ is set, in which case the
            // starting amount is returned. Assets are handled alike below.
            if (!isBalanceChange_ && tr::sameAccount(account, liabilities())) {
                return 0;
            }
            break;
        case kAssetIn:
            if (!isBalanceChange_ && tr::sameAccount(account, assets())) {
                return 0;
            }
            break;
        default:
            break;
    }
    // An account unrelated to the entry gets the full amount, not 0, so check that it belongs to
    // the entry before adding results up.
    return start;
}

// Adds the lines filed under the category or directly below it. With lines of 30 for Food and 20
// for Rent in an entry of 50, Food gives 30.
double Transaction::sumFromCategory(const std::shared_ptr<Categories>& category) const {
    if (!category) {
        return obCashFlow() ? obSum_ : sum();
    }
    double total = 0;
    bool matched = false;
    for (const auto& line : splitArray_) {
        const std::shared_ptr<Categories>& held = line->category();
        // Lines without a category are counted only for the category that stands for uncategorized
        // entries.
        const bool counts = held ? held->primaryKey() == category->primaryKey() ||
                                       held->parentCategoryPrimaryKey() == category->primaryKey()
                                 : category->forUncategorized();
        if (counts) {
            total += line->sum();
            matched = true;
        }
    }
    // With no matching line the whole sum is returned, not 0. The flag is needed because matching
    // lines can themselves add up to 0, and that 0 must be kept. Use containsSplitCategory first
    // where no match has to mean nothing.
    return matched ? total : sum();
}

namespace transaction_record {

// Null categories are left out and repeated ones merge, so a category listed twice does not count
// its lines twice.
std::set<std::string> keysOf(const Transaction::CategoryList& categories) {
    std::set<std::string> keys;
    for (const auto& category : categories) {
        if (category) {
            keys.insert(category->primaryKey());
        }
    }
    return keys;
}

// Looks only at the line's own category key, not at its parent. Unlike sumFromCategory, a list
// holding just a parent category does not match lines filed under its children, so the caller must
// list those too.
bool lineIn(const SplitTransaction& line, const std::set<std::string>& keys) {
    const std::optional<std::string>& key = line.categoryPrimaryKey();
    return key && keys.count(*key) != 0;
}

}  // namespace transaction_record

double Transaction::sumFromCategoryArray(const CategoryList& categories) const {
    // An empty list means no filter, not an empty result.
    if (categories.empty()) {
        return sumFromCategory(nullptr);
    }
    const std::set<std::string> keys = tr::keysOf(categories);
    double total = 0;
    bool matched = false;
    for (const auto& line : splitArray_) {
        if (tr::lineIn(*line, keys)) {
            total += line->sum();
            matched = true;
        }
    }
    // As for a single category, a list that matches no line gives the whole sum.
    return matched ? total : sum();
}

double Transaction::defaultCurrencySum() const {
    const int32_t kind = transactionTypeIdentifier();
    // Opening balances and adjustments are returned as they stand, with no conversion.
    if (kind == kOpeningBalance || kind == kBalanceAdjustment) {
        return sum();
    }
    return amountInDefaultCurrency(sum(), currency().get());
}

double Transaction::defaultCurrencySecondSum() const {
    return amountInDefaultCurrency(secondSum_, secondCurrency().get());
}

double Transaction::defaultCurrencyInterest() const {
    return amountInDefaultCurrency(interest_, currency().get());
}

double Transaction::defaultCurrencyPrincipal() const {
    return amountInDefaultCurrency(principal_, currency().get());
}

double Transaction::defaultCurrencyExtraPayment() const {
    return amountInDefaultCurrency(extraPayment_, currency().get());
}

// The line is converted with the currency of the whole entry. A null line counts as 0.
double Transaction::defaultCurrencySplitSum(const std::shared_ptr<SplitTransaction>& line) const {
    return line ? amountInDefaultCurrency(line->sum(), currency().get()) : 0;
}

// Gives 0 when no line matches, unlike defaultCurrencySumFromCategoryArray, which falls back to
// the whole amount. It also accepts a match through the parent category, which the list version
// does not.
double Transaction::defaultCurrencySumForCategoryPrimaryKey(const std::string& key) const {
    double total = 0;
    for (const auto& line : splitArray_) {
        const std::shared_ptr<Categories>& held = line->category();
        if (held && (held->primaryKey() == key || held->parentCategoryPrimaryKey() == key)) {
            total += defaultCurrencySplitSum(line);
        }
    }
    return total;
}

double Transaction::defaultCurrencySumFromCategoryArray(const CategoryList& categories) const {
    if (categories.empty()) {
        return defaultCurrencySum();
    }
    const std::set<std::string> keys = tr::keysOf(categories);
    double total = 0;
    bool matched = false;
    for (const auto& line : splitArray_) {
        if (tr::lineIn(*line, keys)) {
            total += defaultCurrencySplitSum(line);
            matched = true;
        }
    }
    // Falls back to the converted total, so the result is in the default currency only as far as
    // defaultCurrencySum is.
    return matched ? total : defaultCurrencySum();
}

// MARK: Amount texts

std::string Transaction::sumString(bool alwaysDisplayDecimalFractionPart) const {
    double amount = sum();
    std::shared_ptr<Currency> shownIn = sumCurrency();
    // Amount and currency have to switch together: an entry holding only a second account shows
    // its second amount in that account's currency. This comes before the online place, as it does
    // in sumFromBalance without an account.
    if (!cashFlow() && secondCashFlow()) {
        amount = secondSum_;
        shownIn = secondCashFlow()->currency();
    } else if (!cashFlow() && obCashFlow()) {
        // The currency needs no change here, since sumCurrency already takes the online account
        // when cashFlow is empty.
        amount = obSum_;
    }
    return RoundingMethods::bankingRoundingString(amount, shownIn.get(),
                                                  alwaysDisplayDecimalFractionPart);
}

std::string Transaction::secondSumString() const {
    // A filled online place decides which second amount is shown.
    const double amount = obSecondCashFlow() ? obSecondSum_ : secondSum_;
    return RoundingMethods::bankingRoundingString(amount, secondSumCurrency().get());
}

std::string Transaction::sumStringFromBalance(const std::shared_ptr<Balance>& account,
                                              bool alwaysDisplayDecimalFractionPart) const {
    return RoundingMethods::bankingRoundingString(sumFromBalance(account),
                                                  currencyFromBalance(account).get(),
                                                  alwaysDisplayDecimalFractionPart);
}

std::string Transaction::sumStringFromCategory(const std::shared_ptr<Categories>& category,
                                               bool alwaysDisplayDecimalFractionPart) const {
    if (!category) {
        return sumString(alwaysDisplayDecimalFractionPart);
    }
    return RoundingMethods::bankingRoundingString(sumFromCategory(category), sumCurrency().get(),
                                                  alwaysDisplayDecimalFractionPart);
}

// MARK: Plan relations

bool Transaction::isEqualToPlanedTransaction(const Transaction& other) const {
    const std::string& planKey = tr::textOf(planPrimaryKey_);
    const std::string& otherPlanKey = tr::textOf(other.planPrimaryKey());
    // Two planned entries, the other being without a plan key, match only when they are the same
    // record and this one has no plan key either. Dates are not compared in this case.
    if (otherPlanKey.empty() && isPlanned() && other.isPlanned()) {
        return planKey.empty() && primaryKey() == other.primaryKey();
    }
    // When the dates differ, this entry may still stand on the other's planned date, provided it
    // has no plan date of its own. An entry dated 1 May thus matches an occurrence planned for 1
    // May that was moved to 3 May.
    if (tr::wholeSeconds(date()) != tr::wholeSeconds(other.date())) {
        if (planDate_) {
            return false;
        }
        if (tr::wholeSeconds(date()) != tr::wholeSeconds(other.planDate())) {
            return false;
        }
    }
    // The date alone is not enough: both must share a plan key, or the other must be the plan
    // itself.
    return planKey == otherPlanKey || planKey == other.primaryKey();
}

bool Transaction::isChaildOfPlanedTransaction(const Transaction& other) const {
    const std::string& planKey = tr::textOf(planPrimaryKey_);
    // When the other entry has a plan key, this one belongs with it by sharing that plan or by
    // pointing at the other as its plan. Without one, only the same record with no plan key
    // matches. Dates play no part, unlike in isEqualToPlanedTransaction.
    if (other.hasPlanTransaction()) {
        return planKey == *other.planPrimaryKey() || planKey == other.primaryKey();
    }
    return planKey.empty() && primaryKey() == other.primaryKey();
}

// MARK: Account choice in the editor

void Transaction::placeChosenAccount(const std::shared_ptr<Balance>& account, bool destination) {
    // Tells from the key field where this side's amount is kept now. It must be read before the
    // setters below replace the accounts.
    const bool onlineHeld =
        !(destination ? obSecondCashFlowPrimaryKey() : obCashFlowPrimaryKey()).empty();
    double plainAmount = destination ? secondSum_ : sum();
    double onlineAmount = destination ? obSecondSum_ : obSum_;
    std::shared_ptr<Balance> plainPlace = account;
    std::shared_ptr<Balance> onlinePlace;
    // The online place is used only when the account is bound to a bank and the entry itself came
    // from online banking. A bound account chosen for any other entry goes to the plain place.
    if (tr::isBoundOnline(account) && importType_ == kImportOnlineBanking) {
        // The amount belongs to the online place from now on.
        if (!onlineHeld) {
            onlineAmount = plainAmount;
            plainAmount = 0;
        }
        // The online place is still empty here, so the swap moves the account across and leaves
        // the plain place null. One side then has its account in a single place.
        std::swap(plainPlace, onlinePlace);
    } else if (onlineHeld) {
        // Moves the amount back when the side leaves the online place: obSum_ 40 and sum 0 become
        // sum 40 and obSum_ 0. Choosing no account takes this path too, so the amount is not lost.
        plainAmount = onlineAmount;
        onlineAmount = 0;
    }
    if (destination) {
        setSecondSum(plainAmount);
        setObSecondSum(onlineAmount);
        setSecondCashFlow(std::move(plainPlace));
        setObSecondCashFlow(std::move(onlinePlace));
    } else {
        setSum(plainAmount);
        setObSum(onlineAmount);
        setCashFlow(std::move(plainPlace));
        setObCashFlow(std::move(onlinePlace));
    }
}

void Transaction::setCashFlowByEdit(const std::shared_ptr<Balance>& account,
                                    const std::shared_ptr<Transaction>& oldTransaction) {
    (void)oldTransaction;
    placeChosenAccount(account, false);
    // Only an account that uses reconciliation sets the cleared mark; for others, and for no
    // account, it stays as it was.
    if (account && account->useReconcile()) {
        setIsCleared(account->defaultCleared());
    }
}

void Transaction::setSecondCashFlowByEdit(const std::shared_ptr<Balance>& account,
                                          const std::shared_ptr<Transaction>& oldTransaction) {
    (void)oldTransaction;
    placeChosenAccount(account, true);
    if (std::shared_ptr<Balance> source = cashFlow(); account && source && source->useReconcile()) {
        setIsCleared(account->defaultCleared());
    }
}

// A transfer needs an account on both sides, and either place can fill a side. Other types do not
// ask for this choice.
bool Transaction::needSelectCash() const {
    if (transactionTypeIdentifier() != kTransfer) {
        return false;
    }
    return (!cashFlow() && !obCashFlow()) || (!secondCashFlow() && !obSecondCashFlow());
}

// MARK: Online banking

bool Transaction::fromOnlineBankingAccount() const {
    for (const std::shared_ptr<Balance>& account :
         {cashFlow(), obCashFlow(), secondCashFlow(), obSecondCashFlow(), liabilities()}) {
        if (tr::isBoundOnline(account)) {
            return true;
        }
    }
    return false;
}

// Depends on the numeric order of the import kinds: one numbered above kImportCSV counts as a bank
// import, so a new constant must be placed with that in mind.
bool Transaction::isOnlineBankingTransaction() const {
    return importType_ > kImportCSV && fromOnlineBankingAccount();
}

// Joins the account key and the bank code: account "A1" at bank "100" gives "A1_100", and without
// a bank "A1_(null)". isOnlineBankingAdjustment compares the text as a whole, so its form must not
// change while held keys use it.
std::string Transaction::onlineBankingBalanceAdjasmentPK() const {
    std::shared_ptr<Balance> account = tr::firstOf(cashFlow(), secondCashFlow());
    OBAccount* bound = account ? account->onlineBankAccount() : nullptr;
    std::shared_ptr<OBBank> bank = bound != nullptr ? bound->bank() : nullptr;
    return OVStringFormat::stringWithFormat(
        "%@_%@", {account ? account->primaryKey() : std::string(tr::kNone),
                  bank ? bank->bankCode() : std::string(tr::kNone)});
}

bool Transaction::isOnlineBankingAdjustment() const {
    return transactionTypeIdentifier() == kBalanceAdjustment &&
           balanceAdjasmentPK_ == onlineBankingBalanceAdjasmentPK();
}

// Looks at the plain places and the liability in this order and returns the first one bound to a
// bank. The online places are not searched, though fromOnlineBankingAccount does count them.
std::shared_ptr<Balance> Transaction::sourceBalanceWithOnlineAccount() const {
    for (std::shared_ptr<Balance> account : {cashFlow(), secondCashFlow(), liabilities()}) {
        if (tr::isBoundOnline(account)) {
            return account;
        }
    }
    return nullptr;
}

std::vector<std::shared_ptr<Balance>> Transaction::onlineBankingBalances() const {
    const int32_t kind = transactionTypeIdentifier();
    std::vector<std::shared_ptr<Balance>> candidates;
    // Opening balances and adjustments give an empty list even when their account is bound.
    if (kind == kOpeningBalance || kind == kBalanceAdjustment) {
        return candidates;
    }
    // This may add a null, as may the pushes below; isBoundOnline drops it later. The cash side
    // goes first, so the result keeps the order of source and then other side.
    candidates.push_back(tr::firstOf(cashFlow(), obCashFlow()));
    if (kind == kTransfer) {
        candidates.push_back(tr::firstOf(secondCashFlow(), obSecondCashFlow()));
    } else if (kind == kAssetIn || kind == kAssetOut) {
        candidates.push_back(assets());
    } else if (kind == kLiabilityGrows || kind == kLiabilityPayment) {
        candidates.push_back(liabilities());
    }
    std::vector<std::shared_ptr<Balance>> bound;
    for (auto& account : candidates) {
        if (tr::isBoundOnline(account)) {
            bound.push_back(std::move(account));
        }
    }
    return bound;
}

bool Transaction::needShowOnlineCategorizationAlert() const {
    // An entry with no line or with several does not raise the alert, and no record is looked up
    // for it.
    if (!isOnlineBankingTransaction() || splitArray_.size() != 1) {
        return false;
    }
    // Only a category record whose bank category is the empty text turns the alert off.
    fnd::ObjectPtr record = tr::onlineCategoryRecord(importId_);
    std::optional<std::string> bankCategory = tr::textProperty(record, "category");
    return !(record && bankCategory && bankCategory->empty());
}

// MARK: Users of a shared profile

std::shared_ptr<User> Transaction::user(bool showCurrent) const {
    if (isPendingBalanceTransaction_) {
        return nullptr;
    }
    auto accounts = AccountDataProvider::sharedProvider();
    UserAccountRecordPtr profile = accounts ? accounts->lastAccount() : nullptr;
    std::shared_ptr<const ProfileSharingHooks> sharing = ProfileSharingHooks::shared();
    // In a profile that nobody shares there is no user to show, so the stored user id is not
    // looked up.
    if (!sharing->hasSharingUsersForProfile(profile)) {
        return nullptr;
    }
    return sharing->getTransactionUserById(userId_, showCurrent);
}

// MARK: Logs

std::string Transaction::transactionLogString() const {
    auto dateText = [](const std::optional<fnd::Date>& date) {
        return date ? OVDateTexts::description(*date) : std::string(tr::kNone);
    };
    char sumText[64];
    // The buffer holds 63 characters, and "%f" spends seven of them on the point and decimals. An
    // amount with more than 56 digits before the point is cut short and does not overrun the
    // buffer.
    std::snprintf(sumText, sizeof sumText, "%f", sum());
    std::shared_ptr<Periodicity> rule = periodicity();
    std::shared_ptr<Balance> source = tr::firstOf(cashFlow(), obCashFlow());
    std::shared_ptr<Balance> destination = tr::firstOf(secondCashFlow(), obSecondCashFlow());
    return "primaryKey=" + primaryKey() +
           " planPrimaryKey=" + (planPrimaryKey_ ? *planPrimaryKey_ : std::string(tr::kNone)) +
           " transactionClassType=" + std::to_string(transactionClassType_) +
           " date=" + dateText(date()) + " " +
           (planDate_ ? " planDate=" + OVDateTexts::description(*planDate_) : std::string()) +
           "sum=" + sumText + " isDeleted=" + std::to_string(isDeleted() ? 1 : 0) +
           " periodicity=" + (rule ? rule->description() : std::string(tr::kNone)) + " " +
           dateText(rule ? rule->endDate() : std::nullopt) +
           " transactionType=" + std::to_string(transactionTypeIdentifier()) +
           " cashflow=" + (source ? source->primaryKey() : std::string(tr::kNone)) + " " +
           tr::nameOrNone(source) + " secondCashFlow = " +
           (destination ? destination->primaryKey() : std::string(tr::kNone)) + " " +
           tr::nameOrNone(destination);
}

std::string Transaction::debugDescription() const {
    char head[160];
    // A long class name is cut at the buffer's end, which can also take away the opening brace.
    std::snprintf(head, sizeof head, "<%s: %p> {", className().c_str(),
                  static_cast<const void*>(this));
    std::string text = head;
    auto line = [&text](const std::string& name, const std::string& value) {
        text += "\n\t" + name + " = " + value + ";";
    };
    line("transactionClassType", AnalyticsNames::transactionClassTypeName(transactionClassType_));
    line("transactionType",
         transactionType_ ? transactionType_->nameForLanguage("en") : std::string(tr::kNone));
    line("category", splitCategoryTitle());
    line("date", date() ? OVDateTexts::description(*date()) : std::string(tr::kNone));
    line("cashFlow", tr::nameOrNone(cashFlow()));
    line("onCashFlow", tr::nameOrNone(obCashFlow()));
    line("sum", tr::numberText(sum()));
    line("obSum", tr::numberText(obSum_));
    const int32_t kind = transactionTypeIdentifier();
    // An asset or a liability is listed under the same labels as the second account of a transfer,
    // so the transaction type line is needed to tell which one is meant.
    std::shared_ptr<Balance> other = assetOrLiabilityAccount();
    if (other) {
        line("secondCashFlow", tr::nameOrNone(other));
        line("secondSum", tr::numberText(sumFromBalance(other)));
    } else if (kind == kTransfer) {
        line("secondCashFlow", tr::nameOrNone(secondCashFlow()));
        line("obSecondCashFlow", tr::nameOrNone(obSecondCashFlow()));
        line("secondSum", tr::numberText(sumFromBalance(secondCashFlow())));
        line("obSecondSum", tr::numberText(sumFromBalance(obSecondCashFlow())));
    }
    return text + "\n}";
}

std::string Transaction::onlineBankingLogString() const {
    const std::string none = tr::kNone;
    std::shared_ptr<Balance> cash = cashFlow();
    OBAccount* account = cash ? cash->onlineBankAccount() : nullptr;
    // The second account is tried only when the first has no bank link, so one bank is logged even
    // if both sides are bound.
    if (account == nullptr) {
        std::shared_ptr<Balance> second = secondCashFlow();
        account = second ? second->onlineBankAccount() : nullptr;
    }
    std::shared_ptr<OBBank> bank = account != nullptr ? account->bank() : nullptr;
    std::optional<std::string> connection;
    if (auto hooks = OnlineBankingHooks::shared(); hooks && bank) {
        connection = hooks->connectionWithBank(*bank);
    }
    std::optional<std::string> bankTransaction =
        tr::textProperty(tr::onlineCategoryRecord(importId_), "transactionId");
    // The five values must stay in the order of the five placeholders; each has its own fallback
    // text, so the line can be written for an entry with no bank at all.
    return OVStringFormat::stringWithFormat(
        "Log Transaction transaction_id = %@, importType = %@ account_id = %@, bank_id = %@, "
        "connection_id = %@",
        {bankTransaction.value_or(none), std::to_string(importType_),
         account != nullptr ? account->identifier().value_or(none) : none,
         bank ? bank->bankCode() : none, connection.value_or(none)});
}

// MARK: Archive

void Transaction::encodeWithAnyCoder(AnyCoder& coder) const {
    // Loading is forced only for a Bluetooth sync archive and has to come before the base
    // encoding. The cast lets a const method fill in the pictures, so the record must not itself
    // be a const object.
    if (ModelEnvironment::shared()->archiveForBluetoothSync()) {
        // The base writes only pictures that are loaded.
        const_cast<Transaction*>(this)->loadImageArray();
    }
    BaseModelObject::encodeWithAnyCoder(coder);
}

void Transaction::decodeOlderKeys(AnyCoder& coder) {
    if (auto category = coder.decodeObjectOfClass<Categories>("category")) {
        // An older single category becomes one line that carries the whole amount, so the sum must
        // be decoded before this method is called.
        addCategories(category)->setSum(sum());
    }
    // An empty id leaves the import fields untouched; otherwise id and kind are set together,
    // since an id is of little use without its kind.
    if (std::string csvId = coder.decodeStringForKey("csvId"); !csvId.empty()) {
        setImportId(std::move(csvId));
        setImportType(kImportCSV);
    }
    // Read after the CSV id, so a statement id wins when both are present.
    if (std::string ofxId = coder.decodeStringForKey("ofxId"); !ofxId.empty()) {
        setImportId(std::move(ofxId));
        setImportType(kImportOFX);
    }
}

// MARK: JSON and watch

OVObjectMapping Transaction::jsonObjectMapping() const {
    OVObjectMapping mapping = ModelJSONMapping::jsonObjectMapping();
    // These three properties hold objects, not plain values, so each needs a transformer: the type
    // travels as its identifier, while the rule and the split lines go through their own classes.
    mapping.mapKeyPath("transactionType", "transactionType",
                       std::make_shared<tr::TransactionTypeIdentifierTransformer>());
    mapping.mapKeyPath("periodicity", "periodicity",
                       OVJSONObjectToObjectTransformer::transformerForClass<Periodicity>());
    mapping.mapKeyPath("splitTransactionList", "splitArray",
                       OVJSONObjectToObjectTransformer::transformerForClass<SplitTransaction>());
    return mapping;
}

fnd::Value Transaction::jsonObject() const {
    fnd::Value made = ModelJSONMapping::jsonObject();
    // When the base result is not a dictionary, it is returned as it is and the two extra entries
    // are left out.
    if (fnd::Value::Dictionary* json = made.dictionary()) {
        // Derived and read-only: written for the reader, never read back.
        (*json)["sumCurrencySymbol"] = fnd::Value(sumCurrencySymbol());
        (*json)["isCreatedByAppAction"] = fnd::Value::integer(createdByAppAction_ ? 1 : 0);
    }
    return made;
}

fnd::Value Transaction::watchKitModelForCategory(
    const std::shared_ptr<Categories>& category) const {
    auto keyOf = [](const std::shared_ptr<Balance>& account) {
        return fnd::Value(account ? account->primaryKey() : std::string());
    };
    fnd::Value::Dictionary model;
    model["primaryKey"] = fnd::Value(primaryKey());
    model["name"] = fnd::Value(titleStringForWatch());
    model["isRegistered"] = fnd::Value(isRegistered());
    // A negative identifier would turn into a huge number in the unsigned cast, so it is raised to
    // 0.
    model["transactionTypeIdentifier"] =
        fnd::Value(static_cast<uint64_t>(std::max(0, transactionTypeIdentifier())));
    model["cashFlowPrimaryKey"] = keyOf(cashFlow());
    // An absent date leaves the key out of the model, so the receiver must not count on it.
    if (date()) {
        model["date"] = fnd::Value(*date());
    }
    // With a category, only its share is sent: lines of 30 and 20 give 30 for the first category.
    // A category that matches no line gives the whole sum, as sumFromCategory does.
    model["sum"] = fnd::Value(category ? sumFromCategory(category) : sum());

    const int32_t kind = transactionTypeIdentifier();
    std::shared_ptr<Balance> other = assetOrLiabilityAccount();
    if (kind == kTransfer) {
        model["secondCashFlowPrimaryKey"] = keyOf(secondCashFlow());
        model["secondSum"] = fnd::Value(secondSum_);
    } else if (kind >= kAssetIn && kind <= kLiabilityPayment) {
        model["secondCashFlowPrimaryKey"] = keyOf(other);
        // The second amount is the one the asset or liability sees, so a loan payment sends
        // principal plus extra payment, without interest.
        model["secondSum"] = fnd::Value(sumFromBalance(other));
    }

    // A model made for one category names just that category, and the list of split lines is not
    // sent with it.
    if (category) {
        model["categoryPrimaryKey"] = fnd::Value(category->primaryKey());
    } else if (kind != kTransfer && kind != kOpeningBalance && kind != kBalanceAdjustment) {
        // Up to one line is sent as a single category key, which is empty when there is none. From
        // two lines on, the key is replaced by a list giving the category and sum of each.
        if (splitArray_.size() < 2) {
            std::shared_ptr<Categories> first = firstCategoryInSplit();
            model["categoryPrimaryKey"] = fnd::Value(first ? first->primaryKey() : std::string());
        } else {
            fnd::Value::Array lines;
            for (const auto& line : splitArray_) {
                lines.push_back(fnd::Value::dictionary({
                    {"categoryPrimaryKey", fnd::Value(tr::textOf(line->categoryPrimaryKey()))},
                    {"sum", fnd::Value(line->sum())},
                }));
            }
            model["splitArray"] = fnd::Value(std::move(lines));
        }
    }

    if (isPlanned()) {
        if (planPrimaryKey_) {
            model["planPrimaryKey"] = fnd::Value(*planPrimaryKey_);
        }
        // A plan without a plan date of its own sends its ordinary date under this key; the key is
        // left out only when both are absent.
        if (std::optional<fnd::Date> shown = planDate_ ? planDate_ : date()) {
            model["planDate"] = fnd::Value(*shown);
        }
        model["isAutomatic"] = fnd::Value::integer(isAutomatic() ? 1 : 0);
    }
    return fnd::Value(std::move(model));
}

}  // namespace orv
