// Two tools a developer starts by hand: a timer that keeps adding small random incomes to the
// open profile, and the replay of the profile's history that measures how well each weighting
// of the account guess would have done.

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <random>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/dates/OVDateFormatters.h"
#include "app/core/foundation/objects/OVDispatch.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/domain/ledger/transactions/TransactionQueries.h"
#include "app/domain/ledger/transactions/TransactionTypeLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Periodicity.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/core/storage/BaseProvider.h"
#include "platform/foundation/DispatchQueue.h"

namespace orv {

namespace developer_tools {

// Equals the number of weights per row in AccountGuessWeights. voteList stops at the shorter of
// list and row, so longer history lists would be gathered for nothing.
constexpr size_t kListLength = 7;
// Seconds, so seven minutes. The walk stops on a strictly greater gap: an earlier transaction
// exactly 420 seconds back still belongs to the short list.
constexpr double kShortWindow = 420;
constexpr double kLongWindow = 4200;
constexpr int32_t kMostTransactions = 25000;
constexpr int32_t kReportEvery = 50;

// One mutex covers both members, because a draw changes the engine's state and setRandomSource may
// replace the source from another thread.
struct RandomState {
    std::mutex mutex;
    TransactionLogic::RandomSource source;
    std::mt19937 engine{std::random_device{}()};
};

RandomState& randomState() {
    static RandomState state;
    return state;
}

// The source runs while the mutex is held, so it must not itself call setRandomSource or
// nextRandom: std::mutex is not recursive and the thread would block on itself.
uint32_t nextRandom() {
    RandomState& state = randomState();
    std::lock_guard lock(state.mutex);
    return state.source ? state.source() : static_cast<uint32_t>(state.engine());
}

// The process's one generator timer: each start moves the generation on, and a tick of an
// older generation does nothing, so a stopped timer never fires again.
struct GeneratorTimer {
    std::mutex mutex;
    bool running = false;
    uint64_t generation = 0;
};

GeneratorTimer& generatorTimer() {
    static GeneratorTimer timer;
    return timer;
}

// The number is needed besides the flag. Start takes generation 1, stop moves to 2, a new start
// takes 3: a block left over from the first start finds running true again, but 1 is not 3, so it
// ends.
bool isCurrentGeneration(uint64_t generation) {
    GeneratorTimer& timer = generatorTimer();
    std::lock_guard lock(timer.mutex);
    return timer.running && timer.generation == generation;
}

// Each block handles one tick and queues the next, so the timer is a chain that ends as soon as
// one block returns early. The weak pointer keeps the queued block from holding the logic alive.
void scheduleTick(std::weak_ptr<TransactionLogic> logic, double interval, uint64_t generation) {
    fnd::DispatchQueue::main().asyncAfter(interval, [logic, interval, generation] {
        if (!isCurrentGeneration(generation)) {
            return;
        }
        if (auto live = logic.lock()) {
            live->randomTransactionTick();
        }
        scheduleTick(logic, interval, generation);
    });
}

std::string keyOf(const std::shared_ptr<Balance>& account) {
    return account ? account->primaryKey() : std::string();
}

// Only the first split line counts. An empty array, a null first line, a missing key and an empty
// key all give nullopt, so a caller has one case to test.
std::optional<std::string> firstCategoryKey(const Transaction& transaction) {
    const auto& lines = transaction.splitArray();
    if (lines.empty() || !lines.front()) {
        return std::nullopt;
    }
    auto key = lines.front()->categoryPrimaryKey();
    if (!key || key->empty()) {
        return std::nullopt;
    }
    return key;
}

double secondsOf(const Transaction& transaction) {
    return transaction.date() ? transaction.date()->timeIntervalSince1970() : 0;
}

}  // namespace developer_tools

namespace devtools = developer_tools;

// MARK: The random-transaction generator

void TransactionDeveloperTools::setRandomSource(RandomSource source) {
    devtools::RandomState& state = devtools::randomState();
    std::lock_guard lock(state.mutex);
    state.source = std::move(source);
}

void TransactionDeveloperTools::startGenerateRandomTransactions(double interval) {
    uint64_t generation = 0;
    {
        devtools::GeneratorTimer& timer = devtools::generatorTimer();
        std::lock_guard lock(timer.mutex);
        if (timer.running) {
            return;
        }
        timer.running = true;
        generation = ++timer.generation;
    }
    devtools::scheduleTick(std::static_pointer_cast<TransactionLogic>(logic_.shared_from_this()),
                           interval, generation);
}

// The block already queued is not cancelled; it finds the generation moved on, returns and queues
// no successor. With no timer running this merely raises the number.
void TransactionDeveloperTools::stopGenerateRandomTransactions() {
    devtools::GeneratorTimer& timer = devtools::generatorTimer();
    std::lock_guard lock(timer.mutex);
    timer.running = false;
    ++timer.generation;
}

bool TransactionDeveloperTools::isGeneratingRandomTransactions() {
    devtools::GeneratorTimer& timer = devtools::generatorTimer();
    std::lock_guard lock(timer.mutex);
    return timer.running;
}

// Draws in a fixed order: account, category, subcategory if the category has any, then amount. A
// scripted source must therefore supply three or four numbers per tick.
bool TransactionDeveloperTools::randomTransactionTick() {
    auto owner = logic_.provider();
    auto balances = owner ? owner->getLogic<BalanceLogic>() : nullptr;
    auto categories = owner ? owner->getLogic<CategoryLogic>() : nullptr;
    if (!balances || !categories) {
        return false;
    }
    auto accounts = balances->getArrayByBalanceTypeIsList(Balance::kCashFlow, true);
    const auto cards = balances->getArrayByBalanceTypeIsList(Balance::kCreditCard, true);
    accounts.insert(accounts.end(), cards.begin(), cards.end());
    const auto incomes = categories->arrayIncomeCategory();
    // Besides giving the log its reason, this guard protects the draws below, where an empty list
    // would mean a remainder by zero.
    if (accounts.empty() || incomes.empty()) {
        OV_LOG_WARN(
            "TransactionLogic: no cash-flow account or income category for a random "
            "transaction");
        return false;
    }
    const auto account = accounts[devtools::nextRandom() % accounts.size()];
    auto category = incomes[devtools::nextRandom() % incomes.size()];
    if (const auto& children = category->categoryArray(); !children.empty()) {
        category = children[devtools::nextRandom() % children.size()];
    }
    // The remainder runs from 0 to 999, hence 0.00 to 9.99: a draw of 1234 leaves 234 and gives
    // 2.34.
    const double amount = static_cast<double>(devtools::nextRandom() % 1000) / 100.0;
    auto types = owner->getLogic<TransactionTypeLogic>();
    auto transaction = Transaction::create();
    transaction->setTransactionClassType(Transaction::kClassRegistered);
    transaction->setTransactionType(
        types ? types->getTransactionTypeByIdentifier(Transaction::kIncome) : nullptr);
    transaction->setTransactionTypeIdentifier(Transaction::kIncome);
    transaction->setCashFlow(account);
    const fnd::Date now = fnd::Date::now();
    transaction->setDate(now);
    transaction->setPlanDate(now);
    transaction->setSum(amount);
    // Cleared first so that the line added next is the one line, carrying the whole amount.
    transaction->setSplitArray({});
    transaction->addCategories(category)->setSum(amount);
    auto rule = Periodicity::create();
    rule->setPeriodicityType(0);
    rule->setCount(1);
    transaction->setPeriodicity(rule);
    if (!logic_.addObject(transaction).ok()) {
        OV_LOG_ERROR("TransactionLogic: the random transaction was not added");
        return false;
    }
    char amountText[32];
    std::snprintf(amountText, sizeof amountText, "%g", amount);
    OV_LOG_DEBUG("###RT: " + account->name() + " " + category->name() + " " + amountText + " " +
                 OVDateFormatters::dateFormatterShortTime()->stringFromDate(now));
    return true;
}

// MARK: The account-guess evaluation

const std::vector<TransactionLogic::AccountGuessWeights>&
TransactionDeveloperTools::accountGuessWeightings() {
    // Columns are category, short window, long window and last account. The row order is part of
    // the result: row w fills ratios w * 2 and w * 2 + 1. In the first two rows both ratios come
    // out equal, as the flag changes nothing there: the first already gives the last account
    // weight 1, and the second has 0 as its first long weight to lend.
    static const std::vector<AccountGuessWeights> weightings{
        {{0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}, 1},
        {{1, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}, 0},
        {{3, 3, 2, 2, 1, 1, 1}, {10, 7, 4, 0, 0, 0, 0}, {5, 4, 3, 0, 0, 0, 0}, 0},
        {{5, 4, 3, 2, 2, 1, 1}, {10, 7, 4, 0, 0, 0, 0}, {3, 2, 1, 0, 0, 0, 0}, 0},
        {{10, 5, 3, 2, 1, 1, 1}, {10, 5, 3, 2, 1, 1, 1}, {10, 5, 3, 2, 1, 1, 1}, 0},
        {{10, 5, 3, 2, 1, 1, 1}, {10, 5, 3, 2, 1, 1, 1}, {3, 3, 2, 2, 1, 1, 1}, 0},
        {{10, 9, 8, 7, 6, 5, 4}, {6, 3, 2, 2, 1, 1, 1}, {5, 3, 2, 1, 1, 1, 1}, 0},
        {{3, 3, 2, 2, 1, 1, 1}, {10, 7, 5, 3, 2, 1, 1}, {10, 7, 5, 3, 2, 1, 1}, 0},
        {{3, 3, 2, 2, 1, 1, 1}, {10, 7, 5, 3, 2, 1, 1}, {3, 3, 2, 2, 1, 1, 1}, 0},
        {{3, 3, 3, 2, 2, 2, 1}, {10, 7, 5, 0, 0, 0, 0}, {3, 3, 2, 0, 0, 0, 0}, 0},
        {{5, 4, 3, 2, 1, 1, 1}, {10, 7, 5, 3, 2, 1, 1}, {3, 3, 2, 2, 1, 1, 1}, 0},
        {{5, 4, 3, 2, 1, 1, 1}, {10, 7, 5, 3, 2, 1, 1}, {5, 4, 3, 2, 1, 1, 1}, 0},
    };
    return weightings;
}

// Adds up weighted votes per account key, picks the highest positive total and compares it with
// the transaction's own account. It works from its arguments alone, so the lists may be made up by
// hand.
bool TransactionDeveloperTools::checkTransactionAccountGoal(
    const TransactionList& transactions, size_t itemIndex, const AccountGuessWeights& weights,
    const std::vector<std::shared_ptr<Balance>>& byCategory,
    const std::vector<std::shared_ptr<Balance>>& timeShort,
    const std::vector<std::shared_ptr<Balance>>& timeLong,
    const std::shared_ptr<Balance>& lastAccount, bool useLastAccountAlways) {
    if (itemIndex >= transactions.size() || !transactions[itemIndex]) {
        return false;
    }
    // Candidates in first-seen order with their scores.
    std::vector<std::pair<std::string, int64_t>> scores;
    auto vote = [&](const std::shared_ptr<Balance>& account, int64_t weight) {
        if (!account) {
            return;
        }
        const std::string& key = account->primaryKey();
        auto found = std::find_if(scores.begin(), scores.end(),
                                  [&](const auto& entry) { return entry.first == key; });
        if (found == scores.end()) {
            scores.emplace_back(key, weight);
        } else {
            found->second += weight;
        }
    };
    auto voteList = [&](const std::vector<std::shared_ptr<Balance>>& list,
                        const std::array<int32_t, 7>& row) {
        for (size_t k = 0; k < list.size() && k < row.size(); ++k) {
            vote(list[k], row[k]);
        }
    };
    voteList(byCategory, weights.category);
    // The time lists are alternatives: one short entry is enough to silence the whole long list.
    const bool shortVotes = !timeShort.empty();
    if (shortVotes) {
        voteList(timeShort, weights.timeShort);
    } else {
        voteList(timeLong, weights.timeLong);
    }
    int64_t lastWeight = weights.lastAccount;
    // False whenever the short list voted, so the flag can lend weight only when both time lists
    // are empty. With the third weighting it then lends 5, the first long weight.
    const bool timeListEmpty = shortVotes ? false : timeLong.empty();
    if (timeListEmpty && lastWeight == 0 && useLastAccountAlways) {
        lastWeight = weights.timeLong[0];
    }
    if (lastAccount && lastWeight != 0) {
        vote(lastAccount, lastWeight);
    }
    const std::pair<std::string, int64_t>* best = nullptr;
    for (const auto& entry : scores) {
        // Strictly greater keeps the first-seen account on a tie. Category votes are cast first,
        // so an account from that list wins a tie against one seen later.
        if (entry.second > 0 && (!best || entry.second > best->second)) {
            best = &entry;
        }
    }
    const std::string own = devtools::keyOf(transactions[itemIndex]->cashFlow());
    return best && !own.empty() && best->first == own;
}

// Sorts the history by date, rebuilds for each transaction the lists a guess would have had at
// that moment, and counts the hits of each weighting. Without a provider the history is empty, yet
// the closing report is still made.
void TransactionDeveloperTools::calculateAutoInsertAccountChance(const AccountGuessStatus& report) {
    auto owner = logic_.provider();
    auto types = owner ? owner->getLogic<TransactionTypeLogic>() : nullptr;
    TransactionList transactions;
    if (owner) {
        TransactionFilter filter;
        filter.classTypes = {Transaction::kClassRegistered};
        filter.from = fnd::Date(0);
        filter.to = fnd::Date::now();
        if (types) {
            for (int32_t identifier : {Transaction::kExpense, Transaction::kIncome}) {
                if (auto type = types->getTransactionTypeByIdentifier(identifier)) {
                    filter.transactionTypes.push_back(type);
                }
            }
        }
        transactions = logic_.getTransactionArrayOfTypes(filter, devtools::kMostTransactions);
    }
    // The backward walks rely on ascending dates: they stop at the first transaction outside the
    // window. The stable sort leaves equal dates in the order the query gave.
    std::stable_sort(transactions.begin(), transactions.end(), [](const auto& a, const auto& b) {
        return devtools::secondsOf(*a) < devtools::secondsOf(*b);
    });
    const auto& weightings = accountGuessWeightings();
    std::vector<int64_t> counters(weightings.size() * 2, 0);
    int64_t evaluated = 0;
    const size_t count = transactions.size();
    for (size_t index = 0; index < count; ++index) {
        const Transaction& current = *transactions[index];
        const auto category = devtools::firstCategoryKey(current);
        // The first transaction has no history to guess from. Those with a plan transaction or
        // without a category are not evaluated either, but they still serve as history for later
        // ones.
        if (index > 0 && !current.hasPlanTransaction() && category) {
            ++evaluated;
            const double seconds = devtools::secondsOf(current);
            std::vector<std::shared_ptr<Balance>> byCategory, timeShort, timeLong;
            std::shared_ptr<Balance> lastAccount;
            // The test happens before the decrement, so the unsigned index starts at index - 1,
            // reaches 0 and does not wrap. No time limit applies to this walk.
            for (size_t back = index; back-- > 0;) {
                const Transaction& earlier = *transactions[back];
                if (byCategory.size() < devtools::kListLength &&
                    devtools::firstCategoryKey(earlier) == category && earlier.cashFlow()) {
                    byCategory.push_back(earlier.cashFlow());
                }
                if (!lastAccount && earlier.cashFlow()) {
                    lastAccount = earlier.cashFlow();
                }
            }
            // The short walk takes the immediately preceding ones inside its window; the long
            // walk goes on from where it stopped.
            size_t next = index;
            // A transaction without an account is passed over without using a slot. Example: with
            // the current one at 10000, one at 9600 is 400 seconds back and goes in the short
            // list; one at 9000 is 1000 back, ends this walk unconsumed and becomes the first of
            // the long list.
            while (next > 0 && timeShort.size() < devtools::kListLength) {
                const Transaction& earlier = *transactions[next - 1];
                if (seconds - devtools::secondsOf(earlier) > devtools::kShortWindow) {
                    break;
                }
                if (earlier.cashFlow()) {
                    timeShort.push_back(earlier.cashFlow());
                }
                --next;
            }
            // After a full short list this begins at the next older transaction, which may still
            // lie inside the short window. The gap is measured from the current transaction, not
            // from the edge of the short window.
            while (next > 0 && timeLong.size() < devtools::kListLength) {
                const Transaction& earlier = *transactions[next - 1];
                if (seconds - devtools::secondsOf(earlier) > devtools::kLongWindow) {
                    break;
                }
                if (earlier.cashFlow()) {
                    timeLong.push_back(earlier.cashFlow());
                }
                --next;
            }
            for (size_t w = 0; w < weightings.size(); ++w) {
                for (bool always : {false, true}) {
                    if (checkTransactionAccountGoal(transactions, index, weightings[w], byCategory,
                                                    timeShort, timeLong, lastAccount, always)) {
                        ++counters[w * 2 + (always ? 1 : 0)];
                    }
                }
            }
        }
        const size_t position = index + 1;
        // Fires at 50, 100 and so on; a history of fewer than 50 gives just the closing report.
        if (position % devtools::kReportEvery == 0 && report) {
            report(static_cast<double>(position * 100 + 100) / static_cast<double>(count), false,
                   {});
        }
    }
    std::vector<float> ratios;
    ratios.reserve(counters.size());
    for (int64_t counter : counters) {
        // With nothing evaluated the ratio is set to 1 instead of dividing by zero, so a 1 does
        // not by itself prove a perfect weighting.
        ratios.push_back(
            evaluated == 0 ? 1.0f : static_cast<float>(counter) / static_cast<float>(evaluated));
    }
    if (report) {
        report(100, true, ratios);
    }
}

// If the logic is gone before the background block starts, no report arrives, not even the
// finished one.
void TransactionDeveloperTools::calculateAutoInsertAccountChanceWithStatus(
    AccountGuessStatus status) {
    std::weak_ptr<TransactionLogic> weak =
        std::static_pointer_cast<TransactionLogic>(logic_.shared_from_this());
    fnd::DispatchQueue::global(fnd::DispatchQueue::Priority::Background)
        .async([weak, status = std::move(status)] {
            auto logic = weak.lock();
            if (!logic) {
                return;
            }
            logic->calculateAutoInsertAccountChance(
                [status](double percent, bool finished, const std::vector<float>& ratios) {
                    if (status) {
                        // ratios is captured by copy because the reference ends with the call,
                        // while the main queue runs the block later.
                        dispatchAsyncOnMainQueue([status, percent, finished, ratios] {
                            status(percent, finished, ratios);
                        });
                    }
                });
        });
}

}  // namespace orv
