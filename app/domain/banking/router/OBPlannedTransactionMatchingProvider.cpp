/*
 * Finds delivered bank transactions that can settle one planned transaction and builds the
 * transaction that replaces both. Every search path passes its candidates through the same
 * yes-or-no match test; the suggestions are then rated against facts of the plan read once, and
 * kept from a rating of 2 upwards. Text searches wait on the main queue and run on a serial queue,
 * with a shared generation counter deciding whether a waiting search may still start. A bank load
 * stores its completion under a mutex before it is handed over, and the delegate message that ends
 * the load takes the completion out and calls it.
 */
#include "app/domain/banking/router/OBPlannedTransactionMatchingProvider.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "app/core/foundation/text/OVStringUtils.h"
#include "app/core/model/Balance.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/UserAccount.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/domain/banking/core/OBAccount.h"
#include "app/domain/banking/core/OBBank.h"
#include "app/domain/banking/router/OBCommonProvidersLogic.h"
#include "app/domain/banking/router/OVRatableObject.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/OperationQueue.h"

namespace orv {

namespace matching_detail {

// The distance between 1.0 and the next double. For amounts of 1 or more, a difference below it
// means the two doubles are equal, so it works as a test for equality or zero and not as a
// tolerance of cents.
constexpr double kEpsilon = 2.220446049250313e-16;

using BalancePtr = std::shared_ptr<Balance>;

// A side of a transaction holds its account either directly or as a link to an online account. The
// direct one wins when both are set, and the result is null when neither is.
BalancePtr firstOf(const BalancePtr& account, const BalancePtr& link) {
    return account ? account : link;
}

// Accounts are compared by primary key, so two objects of the same record count as equal. A null
// on either side gives false, even when both are null, so two empty sides do not pass for a match.
bool sameAccount(const BalancePtr& a, const BalancePtr& b) {
    return a && b && a->primaryKey() == b->primaryKey();
}

std::set<std::string> keysOf(const std::vector<BalancePtr>& accounts) {
    std::set<std::string> keys;
    for (const auto& account : accounts) {
        if (account) {
            keys.insert(account->primaryKey());
        }
    }
    return keys;
}

// The primary keys of the online accounts both transactions touch.
std::set<std::string> commonAccounts(const Transaction& bank, const Transaction& planned) {
    const auto plannedKeys = keysOf(planned.onlineBankingBalances());
    std::set<std::string> common;
    for (const auto& key : keysOf(bank.onlineBankingBalances())) {
        if (plannedKeys.count(key)) {
            common.insert(key);
        }
    }
    return common;
}

// A multiset ignores the order of the lines but keeps repetitions: two lines of one category
// differ from a single line of it. Lines without a category share one placeholder key, so they are
// counted and compared too.
std::multiset<std::string> categoryKeys(const Transaction::SplitList& lines) {
    std::multiset<std::string> keys;
    for (const auto& line : lines) {
        keys.insert(line->categoryPrimaryKey().value_or(""));
    }
    return keys;
}

bool singleUncategorisedLine(const Transaction& transaction) {
    const auto& lines = transaction.splitArray();
    return lines.size() == 1 && !lines.front()->categoryPrimaryKey();
}

fnd::Date dayStart(const fnd::Calendar& calendar, fnd::Date date) {
    return calendar.startOfDayForDate(date);
}

// Falls back to the unshifted date when the calendar cannot produce the shifted one, so callers
// need not handle a missing value.
fnd::Date daysFrom(const fnd::Calendar& calendar, fnd::Date date, int64_t days) {
    return calendar.dateByAddingUnit(fnd::CalendarUnitDay, days, date).value_or(date);
}

// A missing date counts as 0, the start of 1970, which puts undated transactions behind later ones
// in the newest-first sorts.
double dateOf(const Transaction& transaction) {
    return transaction.date() ? transaction.date()->timeIntervalSince1970() : 0;
}

// What the rating reads of the planned bill, read once for all the candidates it is rated
// against: its online accounts' keys with their sums, the words of its note, its lines'
// categories and the start of its day.
struct PlannedFacts {
    std::vector<std::pair<std::string, double>> accountSums;
    std::set<std::string> words;
    std::multiset<std::string> lineKeys;
    size_t lineCount = 0;
    bool singleUncategorised = false;
    bool isTransfer = false;
    std::optional<double> dayStart;

    PlannedFacts(const Transaction& planned, const fnd::Calendar& calendar) {
        // An account can be listed more than once. Only its first appearance is stored, so its sum
        // cannot add to the rating twice.
        for (const auto& account : planned.onlineBankingBalances()) {
            if (!account) continue;
            const bool seen = std::any_of(accountSums.begin(), accountSums.end(), [&](const auto& entry) {
                return entry.first == account->primaryKey();
            });
            if (!seen) accountSums.emplace_back(account->primaryKey(), planned.sumFromBalance(account));
        }
        const auto plannedWords = OVStringUtils::wordsFromText(planned.description());
        words = std::set<std::string>(plannedWords.begin(), plannedWords.end());
        lineKeys = categoryKeys(planned.splitArray());
        lineCount = planned.splitArray().size();
        singleUncategorised = singleUncategorisedLine(planned);
        isTransfer = planned.transactionTypeIdentifier() == Transaction::kTransfer;
        // The qualified name is needed because the member dayStart hides the function of the same
        // name here. Without a planned date the member stays empty and the rating leaves out its
        // date part.
        if (planned.date()) dayStart = matching_detail::dayStart(calendar, *planned.date()).timeIntervalSince1970();
    }
};

// Sets one side of the combined transaction to `account` with `amount`: an account bound to an
// online account stands only as a link there, since its own bank delivers its side.
void setFirstSide(Transaction& combined, const BalancePtr& account, double amount) {
    // Both forms of the side are written in either branch. The combined transaction starts as a
    // copy of the bank's, so an account or sum left in the unused form would count beside the new
    // one.
    if (account && account->onlineAccount()) {
        combined.setCashFlow(nullptr);
        combined.setSum(0);
        combined.setObCashFlow(account);
        combined.setObSum(amount);
        return;
    }
    combined.setCashFlow(account);
    combined.setSum(amount);
    combined.setObCashFlow(nullptr);
    combined.setObSum(0);
}

// The counterpart of setFirstSide for the second account, with the same rule: either the link pair
// or the direct pair is filled, and the other pair is cleared.
void setSecondSide(Transaction& combined, const BalancePtr& account, double amount) {
    if (account && account->onlineAccount()) {
        combined.setSecondCashFlow(nullptr);
        combined.setSecondSum(0);
        combined.setObSecondCashFlow(account);
        combined.setObSecondSum(amount);
        return;
    }
    combined.setSecondCashFlow(account);
    combined.setSecondSum(amount);
    combined.setObSecondCashFlow(nullptr);
    combined.setObSecondSum(0);
}

// Writes the account directly even if it is bound to an online account, because this is the side
// whose amount the bank has delivered. The link fields stay as they are; a caller that needs them
// empty clears them itself.
void setFirstAccount(Transaction& combined, const BalancePtr& account, double amount) {
    combined.setCashFlow(account);
    combined.setSum(amount);
}

std::shared_ptr<SplitTransaction> lineOf(const std::string& transactionKey,
                                         const std::optional<std::string>& category, double sum,
                                         int32_t index) {
    auto line = SplitTransaction::create();
    line->setTransactionPrimaryKey(transactionKey);
    line->setCategoryPrimaryKey(category);
    line->setSum(sum);
    line->setIndex(index);
    return line;
}

}  // namespace matching_detail

namespace md = matching_detail;

// Creation goes through make_shared because searching and loading take weak_from_this and
// shared_from_this, which need an instance owned by a shared_ptr.
std::shared_ptr<OBPlannedTransactionMatchingProvider>
OBPlannedTransactionMatchingProvider::initWithPlannedTransaction(
    TransactionPtr plannedTransaction, std::shared_ptr<TransactionLogic> transactionLogic,
    Services services) {
    return std::make_shared<OBPlannedTransactionMatchingProvider>(
        std::move(plannedTransaction), std::move(transactionLogic), std::move(services));
}

OBPlannedTransactionMatchingProvider::OBPlannedTransactionMatchingProvider(
    TransactionPtr plannedTransaction, std::shared_ptr<TransactionLogic> transactionLogic,
    Services services)
    : plannedTransaction_(std::move(plannedTransaction)),
      transactionLogic_(std::move(transactionLogic)),
      services_(std::move(services)) {
    char name[96];
    // The object's address in the name tells the queues of several live providers apart.
    std::snprintf(name, sizeof name, "%s.searchQueue.%p", "OBPlannedTransactionMatchingProvider",
                  static_cast<const void*>(this));
    searchQueue_ = fnd::OperationQueue::make(name);
    // One operation at a time: a new search does not start on this queue until the cancelled one
    // before it has returned.
    searchQueue_->setMaxConcurrentOperationCount(1);
    if (plannedTransaction_) {
        const auto accounts = plannedTransaction_->onlineBankingBalances();
        // With no online account, or with several, the member stays null, and
        // loadTransactionsForOnlineBankingBalance then reports false at once.
        if (accounts.size() == 1) {
            singleOnlineBankingBalance_ = accounts.front();
        }
    }
}

OBPlannedTransactionMatchingProvider::~OBPlannedTransactionMatchingProvider() {
    // A start waiting on the main queue holds its own reference to the counter and can outlive
    // this object. The new number makes it do nothing, while the line below cancels what is
    // already queued or running.
    ++*searchGeneration_;
    searchQueue_->cancelAllOperations();
}

OBPlannedTransactionMatchingProvider::BalancePtr
OBPlannedTransactionMatchingProvider::balanceFromTransaction(const Transaction& transaction,
                                                             bool isIncome) {
    const BalancePtr first = md::firstOf(transaction.cashFlow(), transaction.obCashFlow());
    const BalancePtr second =
        md::firstOf(transaction.secondCashFlow(), transaction.obSecondCashFlow());
    // Type 0 has an account only on the outgo side and type 1 only on the income side. Type 2 goes
    // from the first account to the second. In types 3 and 6 the first account pays and the assets
    // or liabilities account receives; in types 4 and 5 it is the reverse. An unknown type yields
    // null and therefore matches nothing.
    switch (transaction.transactionTypeIdentifier()) {
        case 0:
            return isIncome ? nullptr : first;
        case 1:
            return isIncome ? first : nullptr;
        case 2:
            return isIncome ? second : first;
        case 3:
            return isIncome ? transaction.assets() : first;
        case 4:
            return isIncome ? first : transaction.assets();
        case 5:
            return isIncome ? first : transaction.liabilities();
        case 6:
            return isIncome ? transaction.liabilities() : first;
        default:
            return nullptr;
    }
}

bool OBPlannedTransactionMatchingProvider::isTransactionMatchingToPlannedTransaction(
    const Transaction& bank, const Transaction& planned) {
    // Pending transactions are left out, so a plan is settled only with an entry that the bank no
    // longer reports as pending.
    if (!bank.isOnlineBankingTransaction() || bank.isPending()) {
        return false;
    }
    const auto common = md::commonAccounts(bank, planned);
    if (common.empty()) {
        return false;
    }
    // Sharing an account is not enough, it must stand on the same side in both. A planned type 0
    // on account A matches a bank type 0 on A, but not a bank type 1 on A, where A is on the
    // income side. For a planned type 2 from A to B, a bank type 0 on A is enough.
    for (const bool income : {true, false}) {
        const auto bankSide = balanceFromTransaction(bank, income);
        if (bankSide && common.count(bankSide->primaryKey()) &&
            md::sameAccount(bankSide, balanceFromTransaction(planned, income))) {
            return true;
        }
    }
    return false;
}

double OBPlannedTransactionMatchingProvider::calculateSuggestionRatingOfTransaction(
    const Transaction& bank, const Transaction& planned) {
    const auto calendar = fnd::Calendar::currentCalendar();
    return ratingAgainst(bank, md::PlannedFacts(planned, *calendar), *calendar);
}

double OBPlannedTransactionMatchingProvider::ratingAgainst(const Transaction& bank,
                                                           const md::PlannedFacts& planned,
                                                           const fnd::Calendar& calendar) {
    // With one shared account the highest rating is 3.5: 1 for the lines, 0.5 for the words, 1 for
    // the sum and 1 for the date. Equal categories, a sum within ten percent and three days'
    // distance give 1 + 0.5 + 0.7 = 2.2, which passes kSuggestionRating.
    double rating = 0;
    const auto& bankLines = bank.splitArray();
    // Equal line counts settle this part by themselves: if the categories then differ, it gives 0
    // and the transfer cases below are not tried. Those cases cover a transfer on one side facing
    // a single uncategorised line on the other, when the counts differ.
    if (!bankLines.empty() && bankLines.size() == planned.lineCount) {
        rating += md::categoryKeys(bankLines) == planned.lineKeys ? 1 : 0;
    } else if (md::singleUncategorisedLine(bank) && planned.isTransfer) {
        rating += 1;
    } else if (planned.singleUncategorised &&
               bank.transactionTypeIdentifier() == Transaction::kTransfer) {
        rating += 1;
    }
    const auto bankWords = OVStringUtils::wordsFromText(bank.description());
    // Compared as sets, so word order and repetition do not matter. Two notes without any words
    // are equal as well and earn the half point.
    if (std::set<std::string>(bankWords.begin(), bankWords.end()) == planned.words) {
        rating += 0.5;
    }
    // The online accounts both touch, each once.
    std::set<std::string> seen;
    for (const auto& account : bank.onlineBankingBalances()) {
        if (!account || !seen.insert(account->primaryKey()).second) continue;
        const auto found = std::find_if(planned.accountSums.begin(), planned.accountSums.end(),
                                        [&](const auto& entry) { return entry.first == account->primaryKey(); });
        if (found == planned.accountSums.end()) continue;
        const double b = bank.sumFromBalance(account);
        const double p = found->second;
        // A shared account adds 1 for an equal sum or 0.5 for one within ten percent, so a
        // transaction that shares two accounts can collect up to 2 here.
        if (std::fabs(b - p) < md::kEpsilon) {
            rating += 1;
        } else if (b >= std::min(0.9 * p, 1.1 * p) && b <= std::max(0.9 * p, 1.1 * p)) {
            rating += 0.5;
        }
    }
    if (bank.date() && planned.dayStart) {
        const double seconds = md::dayStart(calendar, *bank.date()).timeIntervalSince1970() - *planned.dayStart;
        // Whole calendar days; a day of a time-zone change is an hour off, so round.
        const double days = std::fabs(std::round(seconds / 86400));
        if (days <= static_cast<double>(kSuggestionDays)) {
            // The same day gives 1, three days 0.7 and ten days 0. Distances beyond that are
            // skipped, since the term would turn negative and lower the rating.
            rating += 1 - 0.1 * days;
        }
    }
    return rating;
}

OBPlannedTransactionMatchingProvider::TransactionList
OBPlannedTransactionMatchingProvider::matchingTransactionsFrom(
    int64_t daysBefore, int64_t daysAfter, const std::optional<double>& center) {
    if (!plannedTransaction_ || !transactionLogic_) {
        return {};
    }
    const auto calendar = fnd::Calendar::currentCalendar();
    // The centre is in seconds since 1970; without one the range is built around the current time.
    const fnd::Date middle = center ? fnd::Date(*center) : fnd::Clock::current()->now();
    const fnd::Date from = md::dayStart(*calendar, md::daysFrom(*calendar, middle, -daysBefore));
    // The query reaches to the end of its last day itself.
    const fnd::Date to = md::dayStart(*calendar, md::daysFrom(*calendar, middle, daysAfter));
    TransactionList kept;
    for (const auto& candidate : transactionLogic_->getTransactionsForBalances(
             plannedTransaction_->onlineBankingBalances(), from, to)) {
        // The query selects by account and date only. The match test then drops pending entries
        // and those with the account on the other side.
        if (isTransactionMatchingToPlannedTransaction(*candidate, *plannedTransaction_)) {
            kept.push_back(candidate);
        }
    }
    return kept;
}

OBPlannedTransactionMatchingProvider::TransactionList
OBPlannedTransactionMatchingProvider::fetchSuggestedTransactions() {
    if (!plannedTransaction_ || !plannedTransaction_->date()) {
        return {};
    }
    std::vector<std::shared_ptr<OVRatableObject>> rated;
    const auto calendar = fnd::Calendar::currentCalendar();
    const md::PlannedFacts facts(*plannedTransaction_, *calendar);
    // The range spans ten calendar days on each side of the planned date, the same limit at which
    // the date part of the rating reaches 0.
    for (const auto& candidate :
         matchingTransactionsFrom(kSuggestionDays, kSuggestionDays,
                                  plannedTransaction_->date()->timeIntervalSince1970())) {
        const double rating = ratingAgainst(*candidate, facts, *calendar);
        if (rating >= kSuggestionRating) {
            rated.push_back(std::make_shared<OVRatableObject>(candidate, rating));
        }
    }
    // Best rating first, then the newer date. Being stable, the sort leaves candidates equal in
    // both in the order of the query.
    std::stable_sort(rated.begin(), rated.end(), [](const auto& a, const auto& b) {
        if (a->rating() != b->rating()) {
            return a->rating() > b->rating();
        }
        // The static casts are valid because the loop above puts nothing but transactions into the
        // rated objects.
        return md::dateOf(static_cast<const Transaction&>(*a->object())) >
               md::dateOf(static_cast<const Transaction&>(*b->object()));
    });
    TransactionList suggestions;
    for (const auto& each : rated) {
        suggestions.push_back(std::static_pointer_cast<Transaction>(each->object()));
    }
    return suggestions;
}

OBPlannedTransactionMatchingProvider::TransactionList
OBPlannedTransactionMatchingProvider::fetchOtherTransactions() {
    // Sixty days back and none ahead, counted from now and not from the planned date. Suggested
    // transactions are not taken out, so one can appear in both lists.
    auto others = matchingTransactionsFrom(kOtherDays, 0, std::nullopt);
    std::stable_sort(others.begin(), others.end(),
                     [](const auto& a, const auto& b) { return md::dateOf(*a) > md::dateOf(*b); });
    return others;
}

void OBPlannedTransactionMatchingProvider::searchTransactionsWithText(
    const std::string& text, SearchCompletion completionBlock) {
    // The cancel must come before the counter is read: it raises the number, and this search then
    // remembers the raised one as its own.
    cancelSearchTransactions();
    const uint64_t generation = searchGeneration_->load();
    std::weak_ptr<OBPlannedTransactionMatchingProvider> weak = weak_from_this();
    auto generations = searchGeneration_;
    auto operation = fnd::BlockOperation::make({});
    // The block is stored inside the operation, so capturing it strongly would make a cycle that
    // keeps both alive. The provider is also captured weakly, so a waiting search does not prolong
    // its life.
    std::weak_ptr<fnd::BlockOperation> weakOperation = operation;
    operation->addExecutionBlock([weak, weakOperation, text, completionBlock] {
        const auto self = weak.lock();
        const auto running = weakOperation.lock();
        if (!self || !running || !self->transactionLogic_ || !self->plannedTransaction_) {
            return;
        }
        const auto found = self->transactionLogic_->searchTransactions(text, running.get(), false);
        // Cancellation is checked after the search, before each candidate and before the
        // completion, so a search seen as cancelled reports nothing. One that ends normally with
        // no hits, or without a result, calls the completion with an empty list.
        if (running->isCancelled()) {
            return;
        }
        TransactionList kept;
        for (const auto& candidate : found.value_or(TransactionList{})) {
            if (running->isCancelled()) {
                return;
            }
            if (isTransactionMatchingToPlannedTransaction(*candidate, *self->plannedTransaction_)) {
                kept.push_back(candidate);
            }
        }
        if (!running->isCancelled() && completionBlock) {
            completionBlock(kept);
        }
    });
    std::weak_ptr<fnd::OperationQueue> queue = searchQueue_;
    // The operation is not yet in the queue during the delay, so cancelling the queue cannot reach
    // it, and the counter does that work. If search 5 is waiting when a new text raises the
    // counter to 6, its start finds 6 instead of 5 and adds nothing. Fast typing thus runs only
    // the last text.
    fnd::DispatchQueue::main().asyncAfter(kSearchDelaySeconds,
                                          [generations, generation, queue, operation] {
                                              const auto target = queue.lock();
                                              if (target && generations->load() == generation) {
                                                  target->addOperation(operation);
                                              }
                                          });
}

void OBPlannedTransactionMatchingProvider::cancelSearchTransactions() {
    // The counter stops a search still in its delay; the queue's cancel reaches those already
    // queued or running.
    ++*searchGeneration_;
    searchQueue_->cancelAllOperations();
}

void OBPlannedTransactionMatchingProvider::loadTransactionsForOnlineBankingBalance(
    LoadCompletion completionBlock) {
    const auto single = singleOnlineBankingBalance_;
    const auto online =
        single ? std::dynamic_pointer_cast<banking::OBAccount>(single->onlineAccount()) : nullptr;
    const auto profileRecord =
        services_.accountDataProvider ? services_.accountDataProvider->lastAccount() : nullptr;
    const auto profile = std::dynamic_pointer_cast<UserAccount>(profileRecord);
    // Each of these is needed for a load: a single online account that can be updated, the router
    // and a user profile. If one is missing, the completion is called on the spot and is not
    // stored.
    if (!online || !online->canUpdateOnlineTransactions() || !services_.providersLogic ||
        !profile) {
        if (completionBlock) {
            completionBlock(false, std::nullopt);
        }
        return;
    }
    {
        // Stored before the load is started, so that it is in place even if the end is reported at
        // once. There is room for one completion, and a later call replaces it.
        std::lock_guard<std::mutex> lock(mutex_);
        loadTransactionsCompletionBlock_ = std::move(completionBlock);
    }
    std::vector<BalancePtr> accounts;
    if (services_.balanceLogic && online->onlineBank()) {
        accounts =
            services_.balanceLogic->arrayAllAccountsForBank(online->onlineBank()->bankCode());
    }
    // Adds the single account when the bank's list lacks it, which includes the case of an empty
    // list because there is no account logic or no bank.
    if (std::none_of(accounts.begin(), accounts.end(),
                     [&](const BalancePtr& each) { return md::sameAccount(each, single); })) {
        accounts.push_back(single);
    }
    std::vector<BalancePtr> loadable;
    for (const auto& account : accounts) {
        const auto bound = std::dynamic_pointer_cast<banking::OBAccount>(account->onlineAccount());
        if (bound && bound->canUpdateOnlineTransactions()) {
            loadable.push_back(account);
        }
    }
    // The provider passes itself as the delegate, so the messages of the load arrive in the
    // methods at the end of this class.
    services_.providersLogic->loadTransactionsForBalances(loadable, profile, false,
                                                          shared_from_this());
}

OBPlannedTransactionMatchingProvider::TransactionPtr
OBPlannedTransactionMatchingProvider::combinedPlannedTransactionWithOnlineBankingTransaction(
    const TransactionPtr& bankTransaction) {
    if (!bankTransaction || !plannedTransaction_) {
        return nullptr;
    }
    const Transaction& planned = *plannedTransaction_;
    // Working on a copy leaves the bank transaction and the planned one unchanged. Whether the two
    // match is not tested here; callers are expected to pass one that
    // isTransactionMatchingToPlannedTransaction accepts.
    auto combined = std::dynamic_pointer_cast<Transaction>(bankTransaction->copyObject());
    if (!combined) {
        return nullptr;
    }
    // The copy keeps the bank's amounts, date and texts of the record it copies.
    combined->setSum(bankTransaction->sum());
    combined->setSecondSum(bankTransaction->secondSum());
    combined->setDescription(bankTransaction->description());
    combined->setDate(bankTransaction->date());
    combined->setPlanPrimaryKey(planned.planPrimaryKey());
    combined->setPlanDate(planned.planDate());
    const int32_t type = planned.transactionTypeIdentifier();
    if (combined->transactionTypeIdentifier() != type) {
        combined->setTransactionTypeIdentifier(type);
    }
    const bool income = bankTransaction->isIncomeImport();
    // k is the plan's account on the side the bank has delivered and m the one opposite. For a
    // plan from A to B and an outgoing bank entry on A, k is A and m is B.
    const BalancePtr k = balanceFromTransaction(planned, income);
    const BalancePtr m = balanceFromTransaction(planned, !income);
    // The amount paid is the bank's sum on k, or its sum on m when the first is zero. From here on
    // n replaces the planned amount.
    double n = bankTransaction->sumFromBalance(k);
    if (std::fabs(n) < md::kEpsilon) {
        n = bankTransaction->sumFromBalance(m);
    }
    switch (type) {
        case 0:
        case 1:
            md::setFirstAccount(*combined, k, n);
            break;
        case 2: {
            // The bank delivers one side only, so the opposite side takes the plan's own amount.
            // With a plan of 100 out of A and 90 into B, and 102 delivered on A, the result is 102
            // on A and 90 on B.
            const double f = planned.sumFromBalance(m);
            if (income) {
                md::setFirstSide(*combined, m, f);
                combined->setSecondCashFlow(k);
                combined->setSecondSum(n);
                combined->setObSecondCashFlow(nullptr);
            } else {
                md::setFirstAccount(*combined, k, n);
                combined->setObCashFlow(nullptr);
                md::setSecondSide(*combined, m, f);
            }
            break;
        }
        // In types 3 to 6 one side is an assets or liabilities account, which goes into its own
        // field while the other account takes the first side with n. Whether k or m belongs in
        // that field depends on the bank's direction, hence the mirrored branches.
        case 3:
            if (income) {
                md::setFirstSide(*combined, m, n);
                combined->setAssets(k);
            } else {
                md::setFirstAccount(*combined, k, n);
                combined->setAssets(m);
            }
            break;
        case 4:
            if (income) {
                md::setFirstAccount(*combined, k, n);
                combined->setAssets(m);
            } else {
                md::setFirstSide(*combined, m, n);
                combined->setAssets(k);
            }
            break;
        case 5:
            if (income) {
                md::setFirstAccount(*combined, k, n);
                combined->setLiabilities(m);
            } else {
                md::setFirstSide(*combined, m, n);
                combined->setLiabilities(k);
            }
            break;
        case 6: {
            if (income) {
                md::setFirstSide(*combined, m, n);
                combined->setLiabilities(k);
            } else {
                md::setFirstAccount(*combined, k, n);
                combined->setLiabilities(m);
            }
            // The paid amount covers principal first, then interest, and the rest is the extra
            // payment, so the three add up to n. With a planned 400 and 150, paying 500 gives 400,
            // 100 and 0, while paying 600 gives 400, 150 and 50.
            const double principal = std::max(0.0, std::min(n, planned.principal()));
            const double interest = std::max(0.0, std::min(n - principal, planned.interest()));
            combined->setPrincipal(principal);
            combined->setInterest(interest);
            combined->setExtraPayment(n - principal - interest);
            break;
        }
        default:
            break;
    }

    Transaction::SplitList lines;
    const std::string key = combined->primaryKey();
    if (type == 0 || type == 1) {
        double remaining = n;
        int32_t index = 0;
        for (const auto& plannedLine : planned.splitArray()) {
            // The amount fills the plan's lines in their order, each up to its planned sum. For
            // lines of 60 and 40, a payment of 90 gives 60 and 30. Lines that receive nothing stay
            // with a sum of 0.
            const double sum = std::max(0.0, std::min(plannedLine->sum(), remaining));
            lines.push_back(
                md::lineOf(key, plannedLine->categoryPrimaryKey(), sum, plannedLine->index()));
            remaining -= sum;
            index = std::max(index, plannedLine->index() + 1);
        }
        // An amount above the plan becomes an uncategorised line after the highest index: 110 paid
        // on lines of 60 and 40 adds one of 10.
        if (std::fabs(remaining) >= md::kEpsilon) {
            lines.push_back(md::lineOf(key, std::nullopt, remaining, index));
        }
    } else if (type >= 3 && type <= 6) {
        const auto& plannedLines = planned.splitArray();
        if (!plannedLines.empty() && plannedLines.front()->categoryPrimaryKey()) {
            lines.push_back(md::lineOf(key, plannedLines.front()->categoryPrimaryKey(), n, 0));
        }
    }
    // Replaces the lines copied from the bank transaction. For type 2 the list is empty, so such a
    // transaction ends up without lines.
    combined->setSplitArray(lines);

    const std::string& plannedText = planned.description();
    // The bank's text comes first and the plan's follows on a new line. Identical texts are not
    // doubled, and an empty one leaves the other alone.
    if (!plannedText.empty()) {
        const std::string own = combined->description();
        if (own.empty()) {
            combined->setDescription(plannedText);
        } else if (own != plannedText) {
            combined->setDescription(own + "\n" + plannedText);
        }
    }
    // Payee, check number and class are taken over only where the plan has them; otherwise the
    // copy keeps its own values.
    if (planned.payee()) {
        combined->setPayee(planned.payee());
    }
    if (!planned.checkNumber().empty()) {
        combined->setCheckNumber(planned.checkNumber());
    }
    if (planned.classType()) {
        combined->setClassType(planned.classType());
    }
    return combined;
}

bool OBPlannedTransactionMatchingProvider::skipCombineTransactions() {
    // Gives false without a planned transaction or ledger logic, and otherwise the result of the
    // deletion.
    return plannedTransaction_ && transactionLogic_ &&
           transactionLogic_->deleteTransaction(plannedTransaction_, 0);
}

void OBPlannedTransactionMatchingProvider::didFinishLoadTransactionsWithData(
    const std::shared_ptr<OBLoadTransactionsData>& data, const std::optional<fnd::Error>& error) {
    // The requester is held weakly and may be gone. Only the forwarding is then skipped, and the
    // completion below still runs, after the requester when there is one.
    if (const auto requester = services_.applicationRequester.lock()) {
        requester->didFinishLoadTransactionsWithData(data, error);
    }
    LoadCompletion completion;
    {
        // The completion is taken out under the lock but called outside it, so it may start
        // another load, which locks the same mutex. The explicit nullptr is needed because a
        // moved-from std::function has no guaranteed state; a second end message then finds
        // nothing to call.
        std::lock_guard<std::mutex> lock(mutex_);
        completion = std::move(loadTransactionsCompletionBlock_);
        loadTransactionsCompletionBlock_ = nullptr;
    }
    if (completion) {
        completion(!error, error);
    }
}

void OBPlannedTransactionMatchingProvider::didFinishLoadTransactionsWithBalance(
    const std::shared_ptr<Balance>& balance, const std::optional<fnd::Error>& error) {
    // Reports one account only, so the stored completion is left in place until the end of the
    // whole load.
    if (const auto requester = services_.applicationRequester.lock()) {
        requester->didFinishLoadTransactionsWithBalance(balance, error);
    }
}

void OBPlannedTransactionMatchingProvider::needsRefreshConnectionWithDataRedirectUrl(
    const std::shared_ptr<OBLoadTransactionsData>& data, const std::string& redirectUrl) {
    // The request to renew the connection is only passed on. It does not count as an end of the
    // load, so the completion keeps waiting, as it does for the link token below.
    if (const auto requester = services_.applicationRequester.lock()) {
        requester->needsRefreshConnectionWithDataRedirectUrl(data, redirectUrl);
    }
}

void OBPlannedTransactionMatchingProvider::needsRefreshConnectionWithDataLinkToken(
    const std::shared_ptr<OBLoadTransactionsData>& data, const std::string& linkToken) {
    if (const auto requester = services_.applicationRequester.lock()) {
        requester->needsRefreshConnectionWithDataLinkToken(data, linkToken);
    }
}

}  // namespace orv
