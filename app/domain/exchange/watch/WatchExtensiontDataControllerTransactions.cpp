// Transactions and planned-transaction actions made on the watch, applied one after another on
// the controller's serial queue: each is checked and stored to its commit before the watch is
// answered, so a refused one is never reported as saved and a second copy finds the first.

#include <algorithm>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Periodicity.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/TransactionType.h"
#include "app/core/model/User.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/domain/account/syncswitch/OVCloudSyncManager.h"
#include "app/domain/exchange/watch/WatchExtensiontDataController.h"
#include "app/domain/exchange/watch/WatchOpenProfile.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/domain/ledger/transactions/TransactionTypeLogic.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/DateComponents.h"
#include "platform/foundation/DispatchQueue.h"

namespace orv {
namespace watch_transactions_detail {

// Returns a pointer into the dictionary, or null for a missing key, so it must not outlive the
// request it reads.
const fnd::Value* entryAt(const fnd::Value::Dictionary& dictionary, const std::string& key) {
    const auto found = dictionary.find(key);
    return found != dictionary.end() ? &found->second : nullptr;
}

// A missing key and a value that is not text both give an empty string, so callers need only test
// for emptiness.
std::string textAt(const fnd::Value::Dictionary& dictionary, const std::string& key) {
    const auto* value = entryAt(dictionary, key);
    return value ? value->stringOr("") : std::string();
}

// A missing or non-numeric amount reads as 0, and the caller cannot tell it from a zero that was
// sent.
double numberAt(const fnd::Value::Dictionary& dictionary, const std::string& key) {
    const auto* value = entryAt(dictionary, key);
    return value && value->isNumber() ? value->doubleValue() : 0;
}

std::optional<fnd::Date> dateAt(const fnd::Value::Dictionary& dictionary, const std::string& key) {
    const auto* value = entryAt(dictionary, key);
    if (value && value->date()) return *value->date();
    return std::nullopt;
}

// A key made on the watch becomes a row's key: only a plain name of at most 64 bytes.
bool isPlainWatchKey(const std::string& key) {
    // A dot is allowed inside a key but not in front, so "a.b" passes while ".b" and ".." do not.
    // A UUID in its usual form of 36 characters passes.
    if (key.empty() || key.size() > 64 || key.front() == '.') return false;
    return std::all_of(key.begin(), key.end(), [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '_' || c == '.';
    });
}

}  // namespace watch_transactions_detail

namespace wtxd = watch_transactions_detail;

// Serves two kinds of request: one with an action changes a known or planned transaction, one
// without stores a new transaction. Both callers run it on the serial queue, which the check for
// duplicates in saveTransaction relies on. The rejected key may be null when the caller does not
// need it.
fnd::Value::Dictionary WatchExtensiontDataController::handleTransactionRequest(
    const fnd::Value::Dictionary& request, std::optional<std::string>* rejectedKey) {
    const auto* transactionValue = wtxd::entryAt(request, "transaction");
    const auto* transaction = transactionValue ? transactionValue->dictionary() : nullptr;
    const fnd::Value::Dictionary empty;
    const std::string action = wtxd::textAt(request, "action");
    // An action is answered with an empty reply whether or not it found its transaction, and it
    // never fills the rejected key.
    if (!action.empty()) {
        applyAction(action, transaction ? *transaction : empty);
        return {};
    }
    auto accounts = AccountDataProvider::sharedProvider();
    // The save stands last in the chain, so it is tried only with an open profile, a last account
    // and a transaction dictionary; a failure of any of them gives the same error.
    if (watchOpenProfile() && accounts && accounts->lastAccount() && transaction && saveTransaction(*transaction)) {
        return {{"status", "Ok"}};
    }
    // The optional being filled is itself the sign of a refusal, even when the key inside is empty
    // because the request had no transaction.
    if (rejectedKey) *rejectedKey = transaction ? wtxd::textAt(*transaction, "primaryKey") : std::string();
    return {{"error", "can't save"}};
}

// Builds a transaction from the watch's dictionary, checks it and stores it. True means that a row
// with this key exists, whether stored now or by an earlier copy of the request.
bool WatchExtensiontDataController::saveTransaction(const fnd::Value::Dictionary& dictionary) {
    auto provider = watchOpenProfile();
    auto transactions = provider ? provider->getLogic<TransactionLogic>() : nullptr;
    auto types = provider ? provider->getLogic<TransactionTypeLogic>() : nullptr;
    auto accounts = provider ? provider->getLogic<BalanceLogic>() : nullptr;
    auto categories = provider ? provider->getLogic<CategoryLogic>() : nullptr;
    if (!transactions || !types || !accounts || !categories) return false;
    const std::string key = wtxd::textAt(dictionary, "primaryKey");
    // The key is tested before its first use, so a malformed one reaches neither the lookup nor
    // the new row.
    if (!wtxd::isPlainWatchKey(key)) return false;
    // A request that arrives twice is stored once: the first copy has committed by now.
    if (transactions->getObjectFromBase(key)) return true;
    std::optional<std::string> userKey;
    // The author is recorded only in a shared profile; elsewhere the user's key stays unset and
    // setUserId is not called.
    if (auto sync = OVCloudSyncManager::sharedInstance(); sync && sync->isCurrentProfileShared()) {
        if (auto user = sync->currentProfileUser()) userKey = user->primaryKey();
    }
    auto transaction = Transaction::createClear();
    transaction->setPeriodicity(Periodicity::create());
    transaction->setPrimaryKey(key);
    const auto* typeValue = wtxd::entryAt(dictionary, "transactionTypeIdentifier");
    // A missing or non-numeric type is read as 0 and looked up like any other identifier.
    const int64_t typeIdentifier = typeValue && typeValue->isNumber() ? typeValue->integerValue() : 0;
    transaction->setTransactionType(types->getTransactionTypeByIdentifier(typeIdentifier));
    // An unknown account gives null here without ending the save; the decision is left to
    // checkDataBeforeSaving once the transaction is filled in.
    auto account = std::dynamic_pointer_cast<Balance>(accounts->getObject(wtxd::textAt(dictionary, "cashFlowPrimaryKey")));
    transaction->setCashFlow(account);
    if (account && account->useReconcile()) transaction->setIsCleared(account->defaultCleared());
    transaction->setDate(wtxd::dateAt(dictionary, "date"));
    // Type 2 moves money between two accounts, each with its own sum and without a category. Every
    // other type has one account and carries its sum on a category line.
    if (typeIdentifier == 2) {
        transaction->setCashFlow(account);
        transaction->setSum(wtxd::numberAt(dictionary, "sum"));
        auto second = std::dynamic_pointer_cast<Balance>(
            accounts->getObject(wtxd::textAt(dictionary, "secondCashFlowPrimaryKey")));
        transaction->setSecondCashFlow(second);
        transaction->setSecondSum(wtxd::numberAt(dictionary, "secondSum"));
        // When both accounts use reconciling, the first one's default decides; the second is asked
        // only when the first does not use it.
        if (account && account->useReconcile()) {
            transaction->setIsCleared(account->defaultCleared());
        } else if (second && second->useReconcile()) {
            transaction->setIsCleared(second->defaultCleared());
        }
    } else {
        auto category = std::dynamic_pointer_cast<Categories>(
            categories->getObject(wtxd::textAt(dictionary, "categoryPrimaryKey")));
        // The amount goes on the category line, not on the transaction, whose own sum is worked
        // out from its lines below.
        if (auto line = transaction->addCategories(category)) line->setSum(wtxd::numberAt(dictionary, "sum"));
    }
    if (userKey) transaction->setUserId(*userKey);
    // This must follow the setting of the line's sum. Type 2 is left out because its sum was set
    // directly and no category line was added.
    if (typeIdentifier != 2) transaction->calculateSumFromSplit();
    // The check comes after every field is set, since it judges the finished transaction; a
    // refusal leaves nothing stored.
    if (!transactions->checkDataBeforeSaving(transaction)) return false;
    return transactions->saveToBaseTransaction(nullptr, transaction, true);
}

// Finds the transaction first and then applies the action. It looks for a stored row under the
// transaction's own key, and failing that derives the occurrence from its plan. When neither works
// it returns without a change, and the caller is not told.
void WatchExtensiontDataController::applyAction(const std::string& action, const fnd::Value::Dictionary& dictionary) {
    auto provider = watchOpenProfile();
    auto logic = provider ? provider->getLogic<TransactionLogic>() : nullptr;
    if (!logic) return;
    const auto date = wtxd::dateAt(dictionary, "date");
    const std::string key = wtxd::textAt(dictionary, "primaryKey");
    auto transaction = key.empty() ? nullptr : logic->getObjectFromBase(key);
    if (!transaction) {
        // An occurrence of a series is not stored under its own key.
        const std::string planKey = wtxd::textAt(dictionary, "planPrimaryKey");
        if (planKey.empty()) {
            OV_LOG_ERROR("Watch extension data controller: Can't find plan transaction with plan pk = " + planKey +
                         ", pk = " + key);
            return;
        }
        auto plan = logic->getObjectFromBase(planKey);
        // The occurrence is computed from both dates, the one sent and the plan's own, so neither
        // may be missing.
        if (!plan || !date || !plan->date()) return;
        auto calendar = fnd::Calendar::currentCalendar();
        constexpr uint64_t units = fnd::CalendarUnitYear | fnd::CalendarUnitMonth | fnd::CalendarUnitDay |
                                   fnd::CalendarUnitHour | fnd::CalendarUnitMinute | fnd::CalendarUnitSecond |
                                   fnd::CalendarUnitTimeZone;
        // Day and hour come from the date the watch sent, minute and second from the plan. For a
        // plan at 09:30:15 and a sent date of 10 May 09:00:00, the occurrence is looked for at 10
        // May 09:30:15.
        auto components = calendar->components(units, *date);
        const auto planComponents = calendar->components(fnd::CalendarUnitMinute | fnd::CalendarUnitSecond, *plan->date());
        components.minute = planComponents.minute;
        components.second = planComponents.second;
        const auto occurrenceDate = calendar->dateFromComponents(components);
        if (!occurrenceDate) return;
        transaction = logic->childTransaction(plan, *occurrenceDate);
        if (!transaction) return;
    }
    // Any other action name falls through without a change, although the transaction has been
    // found by then.
    if (action == "paid") {
        logic->markAsPaidTransaction(transaction, std::nullopt);
    } else if (action == "reshedule") {
        logic->resheduleTransaction(transaction, 1);
    } else if (action == "delete") {
        logic->deleteTransaction(transaction, TransactionLogic::kSpanThisOccurrence);
    }
}

// Applies a batch in the order it arrived, then reports the latest action date and the refused
// keys.
void WatchExtensiontDataController::handleTransactionRequests(const fnd::Value::Array& requests) {
    std::optional<double> latest;
    std::vector<std::string> rejected;
    // The whole batch is one block on the queue, so no single request from the watch runs between
    // its entries. The block is waited for, which makes it possible to fill the two locals by
    // reference.
    transactionProcessQueue_->sync([&] {
        for (const auto& entry : requests) {
            const auto* request = entry.dictionary();
            if (!request) continue;
            const std::string kind = wtxd::textAt(*request, "request");
            OV_LOG_DEBUG("requestIdentifier: " + kind);
            // Entries of another kind are skipped altogether, so their action date does not count
            // towards the latest either.
            if (kind != "transaction") continue;
            std::optional<std::string> rejectedKey;
            handleTransactionRequest(*request, &rejectedKey);
            if (rejectedKey) {
                // The batch has no reply: the context's list is the watch's only way to learn it.
                OV_LOG_WARN("Watch extension data controller: a transaction from the watch was refused, key = " +
                            *rejectedKey);
                rejected.push_back(*rejectedKey);
            }
            // The date is read after refused entries too, so a refusal does not hold the latest
            // date back. Dates of 100, 300 and 200 give 300, whatever their order.
            const auto* actionDate = wtxd::entryAt(*request, "actionDate");
            if (!actionDate || !actionDate->isNumber()) continue;
            const double value = actionDate->doubleValue();
            if (!latest || value > *latest) latest = value;
        }
    });
    // With no usable date in the batch the stored one is left alone.
    if (latest) updateTransactionActionDateIfNeeded(*latest);
    // This is called for an empty list as well, when nothing in the batch was refused.
    publishRejectedKeys(rejected);
}

}  // namespace orv
