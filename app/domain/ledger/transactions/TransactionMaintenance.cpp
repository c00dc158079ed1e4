// Bulk repairs and rewrites of many transactions at once: daylight-saving duplicates of plan
// occurrences, moving transactions between categories, rescaling amounts, the opening balance
// correction of a statement import, anonymising, and the run of generated test transactions.

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/objects/OVDispatch.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/LedgerStatements.h"
#include "app/domain/ledger/accounts/UserLogic.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/ledger/hooks/LedgerWaitView.h"
#include "app/domain/ledger/transactions/SplitTransactionLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/domain/ledger/transactions/TransactionTypeLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/CurrencyFormatter.h"
#include "app/core/model/Money.h"
#include "app/core/model/Periodicity.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/User.h"
#include "app/core/storage/BaseProvider.h"
#include "platform/foundation/DispatchQueue.h"

namespace orv {

namespace ledger_maintenance {

// Passed to the statement helpers below, and used as the domain of the error raised when the split
// line logic can't be had.
constexpr const char* kDomain = "TransactionLogic";
// The window of a planned date, either side, in seconds.
constexpr int64_t kWindow = TransactionLogic::kPlanDateTolerance;
// More transactions than this show the wait view while a category moves.
constexpr size_t kWaitViewThreshold = 3;

int64_t wholeSeconds(fnd::Date date) {
    return static_cast<int64_t>(std::floor(date.timeIntervalSince1970()));
}

// Money's equality decides here, not that of the raw doubles, so both amounts go through the same
// conversion before they are compared.
bool sameAmount(double a, double b) {
    return Money(a) == Money(b);
}

// Both absent counts as the same reference.
bool sameReferences(const Transaction& a, const Transaction& b) {
    // Compares keys, not the objects behind them. The transaction type is not among them, so rows
    // of different types can still count as the same.
    return a.cashFlowPrimaryKey() == b.cashFlowPrimaryKey() &&
           a.secondCashFlowPrimaryKey() == b.secondCashFlowPrimaryKey() &&
           a.liabilitiesPrimaryKey() == b.liabilitiesPrimaryKey() &&
           a.assetsPrimaryKey() == b.assetsPrimaryKey() &&
           a.payeePrimaryKey() == b.payeePrimaryKey() &&
           a.classTypePrimaryKey() == b.classTypePrimaryKey();
}

// A registered row made again for the plan's date: the plan's amounts, accounts, payee,
// class and number of lines, dated within the window of its planned date.
bool isDuplicateOfPlan(const Transaction& row, const Transaction& plan) {
    // One differing amount is enough to keep the row, so a payment the user registered with
    // another sum than planned is not taken for a duplicate.
    if (!sameAmount(row.sum(), plan.sum()) || !sameAmount(row.secondSum(), plan.secondSum()) ||
        !sameAmount(row.interest(), plan.interest()) ||
        !sameAmount(row.principal(), plan.principal()) ||
        !sameAmount(row.extraPayment(), plan.extraPayment())) {
        return false;
    }
    // A row without a date or a planned date can't be shown to be a copy, so it is kept. The limit
    // is inclusive: a gap of exactly kWindow still passes. That the planned date belongs to this
    // plan is not tested here; the caller's query has already seen to it.
    if (!row.date() || !row.planDate() ||
        std::llabs(wholeSeconds(*row.date()) - wholeSeconds(*row.planDate())) > kWindow) {
        return false;
    }
    // Only the number of split lines is compared; their categories and sums are not looked at.
    return row.splitArray().size() == plan.splitArray().size() && sameReferences(row, plan);
}

// The planned dates stored rows of the plan hold near any of the dates, read in chunks.
std::vector<int64_t> takenPlanDates(const std::shared_ptr<BaseProvider>& owner,
                                    const std::string& planKey,
                                    const std::vector<fnd::Date>& dates) {
    // Holds one entry for each row found by each chunk. Where the windows of two dates overlap and
    // the dates fall in different chunks, the same row is listed twice, so the caller takes these
    // counts as a first filter and reads the rows themselves before it removes anything.
    std::vector<int64_t> taken;
    // SQLite limits the bound parameters and the expression depth of a statement, and each date
    // adds two parameters and one OR term. A chunk of n dates binds 2n + 1 values, the plan key
    // being the first.
    for (size_t start = 0; start < dates.size(); start += TransactionLogic::kDuplicateDateChunk) {
        const size_t end = std::min(dates.size(), start + TransactionLogic::kDuplicateDateChunk);
        std::string sql =
            "SELECT `planDate` FROM `transactions` WHERE `planPrimaryKey`= ? AND `isDeleted` = 0 "
            "AND (";
        std::vector<fnd::Value> values{fnd::Value(planKey)};
        for (size_t i = start; i < end; ++i) {
            if (i > start) {
                sql += " OR ";
            }
            sql += "(`planDate` >= ? AND `planDate` <= ?)";
            // Both ends of the window are included, the same rule as the in-memory count in
            // removeDuplicateTransactionSummerTime. If one of them changes, the other has to
            // follow.
            const int64_t seconds = wholeSeconds(dates[i]);
            values.emplace_back(static_cast<double>(seconds - kWindow));
            values.emplace_back(static_cast<double>(seconds + kWindow));
        }
        sql += ")";
        StatementPtr statement = owner->prepareStatement(sql);
        const StatementPtr keep = statement;
        // If preparing or binding fails, the chunk adds nothing. The caller then finds fewer than
        // two rows near those dates and leaves them alone.
        if (statement && statement->bindValues(values) == SQLITE_OK) {
            while (owner->sqlite3_step(statement) == SQLITE_ROW) {
                taken.push_back(statementColumnInt64(keep, 0));
            }
        }
        owner->sqlite_finalize(keep);
    }
    return taken;
}

// Looked up again inside each main queue block rather than held by the worker. The result can be
// null, so each caller tests it.
std::shared_ptr<LedgerWaitView> waitView() {
    return LedgerWaitView::shared();
}

}  // namespace ledger_maintenance

namespace lmaint = ledger_maintenance;

// MARK: Daylight-saving duplicates

int64_t TransactionLogic::removeDuplicateTransactionSummerTime() {
    // Read once, so that the occurrences of all plans are worked out up to the same moment however
    // long the run takes.
    const fnd::Date now = fnd::Date::now();
    const TransactionList plans = transactionsOf(
        "SELECT * FROM `transactions` WHERE (`transactionClassType` = 1 OR "
        "`transactionClassType` = 2)",
        {}, true);
    int64_t removed = 0;
    for (const auto& plan : plans) {
        // Asked for again with each plan. If the provider has gone, the loop ends, and what was
        // removed until then is still counted and followed by perform() below.
        auto owner = provider();
        if (!owner) {
            break;
        }
        const auto dates = datePossibleRegisteredTransactionByPlan(plan, std::nullopt, now, false);
        if (dates.empty()) {
            continue;
        }
        // One read for all dates of the plan. The full rows are loaded only for dates where this
        // list shows at least two entries, which spares a query per occurrence.
        const auto taken = lmaint::takenPlanDates(owner, plan->primaryKey(), dates);
        for (const fnd::Date date : dates) {
            const int64_t seconds = lmaint::wholeSeconds(date);
            // With a date at second 1000000 and rows planned at 1000000 and 1003600, both lie
            // within the window, near is 2 and the rows are loaded. A single row near the date
            // ends the work for it.
            const auto near = std::count_if(taken.begin(), taken.end(), [&](int64_t planDate) {
                return std::llabs(planDate - seconds) <= lmaint::kWindow;
            });
            if (near < 2) {
                continue;
            }
            const TransactionList rows = transactionsOf(
                "SELECT * FROM `transactions` WHERE `planPrimaryKey`=? AND (`planDate` >= ? AND "
                "`planDate` <=? ) AND `transactionClassType` = ? order by `date`",
                {fnd::Value(plan->primaryKey()), fnd::Value(seconds - lmaint::kWindow),
                 fnd::Value(seconds + lmaint::kWindow),
                 fnd::Value(int64_t{Transaction::kClassRegistered})},
                true);
            // Tested again because `taken` counts rows of every class and was read before the
            // removals for earlier dates, while this query asks for registered rows as they are
            // now.
            if (rows.size() < 2) {
                continue;
            }
            TransactionList duplicates;
            for (const auto& row : rows) {
                if (lmaint::isDuplicateOfPlan(*row, *plan)) {
                    duplicates.push_back(row);
                }
            }
            // At least one row must survive for the date. If all rows match the plan, the last by
            // date is spared: a and b, both 10 on a plan of 10, lose a. If some row differs, that
            // one represents the date and all matching rows go: with a further row c of 25, both a
            // and b are removed.
            if (duplicates.size() == rows.size()) {
                duplicates.pop_back();  // the latest stays
            }
            for (const auto& row : duplicates) {
                // Held to the end of this pass, so that taking the row off the balances, deleting
                // it and recounting happen within one change of figures.
                const auto change = BalanceLogic::beginFiguresChange(provider());
                // Copied before unregisterTransaction touches the row, so the failure branch can
                // register the state the row had before.
                const auto takenOff = std::dynamic_pointer_cast<Transaction>(row->copyObject());
                unregisterTransaction(row, true);
                const fnd::Status status = deleteObject(row, {.perform = false});
                // The balances have already given the amount back at this point. Since the row
                // stays stored, it must be registered again or the account would differ from its
                // transactions. The row is then neither counted nor recounted, and the loop goes
                // on to the next one.
                if (!status.ok()) {
                    registerTransaction(takenOff, true);
                    OV_LOG_ERROR("TransactionLogic: can't remove the duplicate " +
                                 row->primaryKey());
                    continue;
                }
                recountNotedAssets();
                ++removed;
            }
        }
    }
    // The deletes above ran with perform switched off, so one call here serves them all. Nothing
    // is performed when nothing was removed.
    if (removed > 0) {
        perform();
    }
    return removed;
}

// MARK: Moving transactions between categories

fnd::Status TransactionLogic::replaceInTransactionsCategory(const std::shared_ptr<Categories>& from,
                                                            const std::shared_ptr<Categories>& to) {
    auto owner = provider();
    // A missing category or provider gives a default status, which reads as success, and leaves
    // the rows and the wait view untouched.
    if (!from || !to || !owner) {
        return {};
    }
    // The keys are gathered and the statement finalized before the first edit, so no cursor is
    // open on the tables while the edits rewrite them. The join yields one row per split line: a
    // transaction with two lines of the category is listed twice, and its second pass finds no
    // line left to move.
    std::vector<std::string> keys;
    {
        StatementPtr statement = owner->prepareStatement(
            "SELECT `transactionsPrimaryKey` FROM `splitTransaction` JOIN `transactions` WHERE "
            "`splitTransaction`.`transactionsPrimaryKey` = `transactions`.`primaryKey` AND "
            "`transactions`.`isDeleted` = 0 AND `splitTransaction`.`categoryPrimaryKey` = ?1");
        const StatementPtr keep = statement;
        if (statement && statement->bindValues({fnd::Value(from->primaryKey())}) == SQLITE_OK) {
            while (owner->sqlite3_step(statement) == SQLITE_ROW) {
                keys.push_back(statementColumnString(keep, 0));
            }
        }
        owner->sqlite_finalize(keep);
    }
    // Counted in listed lines: three stay silent, four show the view.
    const bool showProgress = keys.size() > lmaint::kWaitViewThreshold;
    if (showProgress) {
        dispatchSyncOnMainQueue([] {
            if (auto view = lmaint::waitView()) {
                view->showWithSubText(" ");
            }
        });
    }
    const std::string fromKey = from->primaryKey();
    std::vector<TransactionPtr> edited;
    std::vector<TransactionPtr> plans;
    // All edits, the DELETE and the online matches share one savepoint. Any status that is not ok,
    // returned from this block, undoes everything written in it.
    const fnd::Status status = ledger_statements::inSavepoint(owner, lmaint::kDomain, [&] {
        for (size_t index = 0; index < keys.size(); ++index) {
            auto transaction = getTransaction(keys[index]);
            if (transaction) {
                // Noted before its lines are changed, so that the record whose own edit fails is
                // reloaded as well.
                edited.push_back(transaction);
                for (const auto& line : transaction->splitArray()) {
                    // An absent category reads as an empty key. Lines of other categories in the
                    // same transaction keep theirs.
                    if (line && line->categoryPrimaryKey().value_or("") == fromKey) {
                        line->setCategory(to);
                    }
                }
                const fnd::Status written = editObject(transaction, {.perform = false});
                if (!written.ok()) {
                    return written;
                }
                // Only collected here. Their child transactions are rebuilt after the savepoint
                // has succeeded, so a failed move leaves the children as they were.
                if (!transaction->isRegistered()) {
                    plans.push_back(transaction);
                }
            }
            if (showProgress) {
                // Whole percents done, as the count divides them.
                const size_t percent = (index + 1) * 100 / keys.size();
                const std::string text =
                    from->name() + " " +
                    CurrencyFormatter::stringFromPercent(static_cast<double>(percent) / 100.0);
                dispatchSyncOnMainQueue([text] {
                    if (auto view = lmaint::waitView()) {
                        view->setSubText(text);
                    }
                });
            }
        }
        // Lines of the category that no live transaction holds.
        fnd::Status cleared = ledger_statements::run(
            owner, lmaint::kDomain, "DELETE FROM `splitTransaction` WHERE `categoryPrimaryKey` = ?",
            {fnd::Value(fromKey)});
        if (!cleared.ok()) {
            OV_LOG_ERROR("TransactionLogic: Error: failed to update from database with message '" +
                         std::to_string(cleared.error().code) + "'.");
            return cleared;
        }
        // The hook is optional. It runs inside the savepoint, so if it fails, the moved lines
        // return to the old category too.
        if (const auto repoint = writeHooks().repointOnlineCategoryMatches) {
            return repoint(*owner, fromKey, to->primaryKey());
        }
        return fnd::Status();
    });
    // The savepoint restores the tables but not the objects in memory, whose lines already point
    // to the new category.
    if (!status.ok()) {
        // The rows are as they were; so are the records, read back from them.
        for (const auto& transaction : edited) {
            reloadObject(transaction);
        }
    } else {
        for (const auto& plan : plans) {
            // Children are removed first and then added, so the new ones are made from the plan as
            // it stands after the move.
            checkRemoveChildTransaction(plan);
            checkAddChildTransaction(plan);
        }
        perform();
    }
    // Reached after success and failure alike, so the view doesn't stay open when the move was
    // refused.
    if (showProgress) {
        dispatchSyncOnMainQueue([] {
            if (auto view = lmaint::waitView()) {
                view->hide();
            }
        });
    }
    return status;
}

// MARK: Rescaling amounts

fnd::Status TransactionLogic::updateAmountByCurrencyRate(double rate) {
    auto owner = provider();
    // Transactions and split lines are scaled together or not at all; otherwise a failure in the
    // second statement would leave sums in the new currency over lines in the old one.
    const fnd::Status status = ledger_statements::inSavepoint(owner, lmaint::kDomain, [&] {
        const fnd::Value bound(rate);
        // ?1 names the same parameter five times, so the single bound rate serves all columns.
        // SQLite's round() takes halves away from zero: 25 at a rate of 0.5 is 12.5 and is stored
        // as 13.
        fnd::Status step = ledger_statements::run(
            owner, lmaint::kDomain,
            "UPDATE transactions SET `sum`=round(sum*?1) ,  `secondSum`=round(secondSum*?1),  "
            "`interest`=round(interest*?1), `principal`=round(principal*?1), "
            "`extraPayment`=round(extraPayment*?1)",
            {bound});
        if (!step.ok()) {
            return step;
        }
        // Each line is rounded by itself, not derived from the rounded sum of its transaction.
        return ledger_statements::run(
            owner, lmaint::kDomain, "UPDATE `splitTransaction` SET `sum` = round(sum*?)", {bound});
    });
    if (!status.ok()) {
        OV_LOG_ERROR("TransactionLogic: Error: failed to update the database with message '" +
                     std::to_string(status.error().code) + "'.");
    }
    return status;
}

// MARK: Opening balance correction

fnd::Status TransactionLogic::updateOpenningTransactionForBalance(
    const std::shared_ptr<Balance>& account, double difference) {
    if (!account) {
        return {};
    }
    auto opening = openingTransaction(account->primaryKey());
    // An account without an opening transaction is left as it is and reported as success; none is
    // created.
    if (!opening) {
        return {};
    }
    const double before = opening->sum();
    // Shifting the opening amount shifts the whole balance by the same difference. With an opening
    // of 100 and a balance of 400, a statement of 450 gives a difference of 50 and an opening of
    // 150.
    opening->setSum(before + difference);
    const fnd::Status status = editObject(opening, {.perform = false});
    if (!status.ok()) {
        // The edit failed, so the record in memory goes back to the amount it had.
        opening->setSum(before);
        return status;
    }
    auto owner = provider();
    if (auto balances = owner ? owner->getLogic<BalanceLogic>() : nullptr) {
        // Computed after the edit is stored, so the account's sum includes the new opening amount.
        // The cleared sum is refreshed only for accounts that use reconciling.
        account->setSum(balances->getSumForObject(account, false));
        if (account->useReconcile()) {
            account->setClearedSum(balances->getSumForObject(account, true));
        }
    }
    return status;
}

// MARK: Anonymising

fnd::Status TransactionLogic::depersonalizeTransactions() {
    auto owner = provider();
    fnd::Status result;
    // Logs each failure but keeps the first as the result, and lets the following steps run. No
    // savepoint encloses them, so steps that succeeded stay in place when another fails.
    auto step = [&](const fnd::Status& status) {
        if (!status.ok()) {
            OV_LOG_ERROR(
                "TransactionLogic: Error: failed to insert into the database with "
                "message '" +
                std::to_string(status.error().code) + "'.");
            if (result.ok()) {
                result = status;
            }
        }
    };
    auto run = [&](const char* sql) { step(ledger_statements::run(owner, lmaint::kDomain, sql)); };
    // Empty texts stay empty, as do NULL ones, because a comparison with NULL is not true. Rows
    // keep showing whether they had a text at all.
    run("UPDATE `transactions` SET `description`= 'description' WHERE description <> ''");
    run("UPDATE `transactions` SET `checkNumber`= 'checkNumber' WHERE checkNumber <> ''");
    if (auto lines = owner ? owner->getLogic<SplitTransactionLogic>() : nullptr) {
        step(lines->depersonalizeLines());
    } else {
        // Without the logic the lines keep their data, so this counts as a failed step rather than
        // passing unnoticed.
        step(fnd::Error(lmaint::kDomain, -1));
    }
    // The three amount updates split the rows by type: above 6, exactly 2, and the rest below 7.
    // No row is hit twice, so their order doesn't matter.
    run("UPDATE `transactions` SET `sum` = 1000 WHERE transactionType > 6");
    // The comparison yields 0 for a zero amount and 1 for another, so zero stays 0 and anything
    // else becomes 500. A transfer of 80 with a second sum of 0 ends as 500 and 0.
    run("UPDATE `transactions` SET `sum` = (CASE sum <> 0  WHEN 0 THEN 0 ELSE 500 END), `obSum` = "
        "(CASE obSum <> 0  WHEN 0 THEN 0 ELSE 500 END), `secondSum` = (CASE secondSum <> 0  WHEN 0 "
        "THEN 0 ELSE 500 END), `obSecondSum` = (CASE obSecondSum <> 0  WHEN 0 THEN 0 ELSE 500 END) "
        "WHERE transactionType = 2");
    run("UPDATE `transactions` SET `sum` = 10, `interest` = (CASE interest<> 0  WHEN 0 THEN 0 ELSE "
        "10 END), `principal`=0, `extraPayment`= 0 WHERE transactionType <> 2 AND transactionType "
        "< 7");
    return result;
}

// MARK: Generated test transactions

void TransactionLogic::generateNewTransactions(int32_t count, GenerationStatus status) {
    // The block holds a weak reference, so waiting in the queue doesn't keep the logic alive. If
    // it has gone by the time the block runs, the block returns without calling `status`.
    std::weak_ptr<TransactionLogic> weak =
        std::static_pointer_cast<TransactionLogic>(shared_from_this());
    fnd::DispatchQueue::global(fnd::DispatchQueue::Priority::Background)
        .async([weak, count, status = std::move(status)] {
            auto logic = weak.lock();
            auto owner = logic ? logic->provider() : nullptr;
            if (!owner) {
                return;
            }
            auto balances = owner->getLogic<BalanceLogic>();
            auto categories = owner->getLogic<CategoryLogic>();
            auto types = owner->getLogic<TransactionTypeLogic>();
            auto users = owner->getLogic<UserLogic>();
            std::shared_ptr<Balance> account;
            if (balances) {
                // Takes the first active account of the lowest type that has one; the loop ends as
                // soon as an account is found.
                for (int32_t type = Balance::kCashFlow;
                     type <= Balance::kOtherLiability && !account; ++type) {
                    const auto list = balances->activeAccounts(type);
                    if (!list.empty()) {
                        account = list.front();
                    }
                }
            }
            const auto incomes =
                categories ? categories->arrayIncomeCategory() : CategoryLogic::List{};
            // Nothing can be generated without these two, and `status` is not called in this case,
            // not even with the finished flag.
            if (!account || incomes.empty()) {
                OV_LOG_WARN(
                    "TransactionLogic: no account or income category to generate "
                    "transactions with");
                return;
            }
            const auto category = incomes.front();
            const auto type =
                types ? types->getTransactionTypeByIdentifier(Transaction::kIncome) : nullptr;
            std::vector<std::string> userKeys;
            if (users) {
                for (const auto& object : users->getArray()) {
                    if (auto user = std::dynamic_pointer_cast<User>(object)) {
                        userKeys.push_back(user->primaryKey());
                    }
                }
            }
            // Starts count - 1 days back, so the last transaction falls on the present moment: for
            // a count of 3 the dates are two days ago, yesterday and now. Days are steps of 86400
            // seconds.
            fnd::Date date = fnd::Date::now().addingTimeInterval(86400.0 * (1 - count));
            for (int32_t i = 0; i < count; ++i) {
                auto transaction = Transaction::create();
                transaction->setCashFlow(account);
                transaction->setTransactionType(type);
                // Set on its own as well, because `type` is null when the type logic or the type
                // itself is missing.
                transaction->setTransactionTypeIdentifier(Transaction::kIncome);
                transaction->setTransactionClassType(Transaction::kClassRegistered);
                transaction->setPlanDate(date);
                transaction->setDate(date);
                transaction->setSum(1.0);
                if (!userKeys.empty()) {
                    // The users take turns: with three of them, transactions 0, 1, 2 and 3 go to
                    // users 0, 1, 2 and 0.
                    transaction->setUserId(userKeys[static_cast<size_t>(i) % userKeys.size()]);
                }
                transaction->setSplitArray({});
                // The single line carries the full sum of 1, so line and transaction agree.
                transaction->addCategories(category)->setSum(1.0);
                auto rule = Periodicity::create();
                rule->setPeriodicityType(0);
                rule->setCount(1);
                transaction->setPeriodicity(rule);
                if (!logic->addObject(transaction, {.perform = false}).ok()) {
                    OV_LOG_ERROR("TransactionLogic: a generated transaction was not added");
                }
                // Adds run with perform off and are flushed in tens: a count of 25 performs after
                // 10 and 20, and the call after the loop takes the last five. `status` is called
                // on the main queue, and i + 1 counts attempts, including those that failed.
                if ((i + 1) % 10 == 0) {
                    logic->perform();
                    if (status) {
                        dispatchAsyncOnMainQueue([status, i] { status(i + 1, false); });
                    }
                }
                date = date.addingTimeInterval(86400);
            }
            logic->perform();
            // Marked first, so that the call below recalculates the account, once for the whole
            // run rather than per transaction.
            account->setNeedRecalculateSum(true);
            if (balances) {
                balances->calcSumIfNeed({account});
            }
            if (status) {
                dispatchAsyncOnMainQueue([status, count] { status(count, true); });
            }
        });
}

}  // namespace orv
