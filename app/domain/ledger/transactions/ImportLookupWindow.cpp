#include "app/domain/ledger/transactions/ImportLookupWindow.h"

#include <sqlite3.h>

#include <cmath>
#include <string>
#include <utility>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/model/Transaction.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/Statement.h"

namespace orv {
namespace {

thread_local ImportLookupWindow* openWindow = nullptr;

constexpr double kDaySeconds = 86400;

// The rows the look-ups can find, whatever their account: the conditions both look-ups share.
constexpr const char* kRowsOfTheDays =
    "SELECT `date`, `sum`, `obSum`, `secondSum`, `obSecondSum`, `transactionType`, `importType`, "
    "`cashFlowPrimaryKey` "
    "FROM `transactions` WHERE (transactionClassType = 0 OR transactionClassType = 3) AND "
    "isDeleted = 0 AND isHidden = 0 AND date >= ?1 AND date <= ?2 AND "
    // Only the kinds the import looks up: rows not imported from a bank and transfers always,
    // expenses for the counterparts of incomes, incomes for those of expenses.
    "(importType <= ?3 OR transactionType = ?4 OR (transactionType = ?5 AND ?6) OR "
    "(transactionType = ?7 AND ?8))";

}  // namespace

// What a row can be to the look-ups of an import into `account`, by the row's values as they
// stand: the other half of a transfer into the account (a transfer, or an expense of online
// banking in another account), of a transfer out of it (a transfer, or such an income), and a
// likely duplicate (a row not imported from a bank).
struct ImportLookupWindow::RowKinds {
    bool incomeCounterpart;
    bool expenseCounterpart;
    bool duplicate;
};

ImportLookupWindow::RowKinds ImportLookupWindow::kindsOf(int64_t type, int64_t importType,
                                                         const std::string& cashFlow,
                                                         const std::string& account) {
    const bool transfer = type == Transaction::kTransfer;
    const bool otherBankRow = importType > Transaction::kImportCSV && cashFlow != account;
    return {.incomeCounterpart = transfer || (type == Transaction::kExpense && otherBankRow),
            .expenseCounterpart = transfer || (type == Transaction::kIncome && otherBankRow),
            .duplicate = importType <= Transaction::kImportCSV};
}

ImportLookupWindow::ImportLookupWindow(BaseProvider& provider, std::string account,
                                       fnd::Date first, fnd::Date last)
    : ImportLookupWindow(provider, std::move(account), first, last, true, true) {}

ImportLookupWindow::ImportLookupWindow(BaseProvider& provider, std::string account,
                                       fnd::Date first, fnd::Date last, bool incomes,
                                       bool expenses)
    : provider_(provider),
      account_(std::move(account)),
      previous_(openWindow),
      incomes_(incomes),
      expenses_(expenses) {
    openWindow = this;
    // A day more on either side: a look-up's day is decided in the zone of its time.
    from_ = std::floor(OVDateBounds::startOfDay(first).timeIntervalSince1970()) - kDaySeconds;
    to_ = std::ceil(OVDateBounds::endOfDay(last).timeIntervalSince1970()) + kDaySeconds;
    CachedStatement statement(provider, kRowsOfTheDays);
    const auto flag = [](bool value) { return fnd::Value(int64_t(value ? 1 : 0)); };
    if (!statement ||
        statement.get()->bindValues(
            {fnd::Value(static_cast<int64_t>(from_)), fnd::Value(static_cast<int64_t>(to_)),
             fnd::Value(int64_t(Transaction::kImportCSV)), fnd::Value(int64_t(Transaction::kTransfer)),
             fnd::Value(int64_t(Transaction::kExpense)), flag(incomes_),
             fnd::Value(int64_t(Transaction::kIncome)), flag(expenses_)}) != SQLITE_OK) {
        return;
    }
    int rc = SQLITE_ROW;
    while ((rc = statement.step()) == SQLITE_ROW) {
        const StatementPtr& row = statement.get();
        const double date = statementColumnDouble(row, 0);
        const RowKinds kinds = kindsOf(statementColumnInt64(row, 5), statementColumnInt64(row, 6),
                                       statementColumnString(row, 7), account_);
        for (int column = 1; column <= 4; ++column) {
            add(kinds, statementColumnDouble(row, column), date);
        }
    }
    read_ = rc == SQLITE_DONE;
}

ImportLookupWindow::~ImportLookupWindow() {
    openWindow = previous_;
}

const ImportLookupWindow* ImportLookupWindow::current(const BaseProvider& provider) {
    for (const ImportLookupWindow* window = openWindow; window; window = window->previous_) {
        if (&window->provider_ == &provider) {
            return window->read_ ? window : nullptr;
        }
    }
    return nullptr;
}

void ImportLookupWindow::noteWritten(const BaseProvider& provider, const Transaction& row) {
    for (ImportLookupWindow* window = openWindow; window; window = window->previous_) {
        if (&window->provider_ != &provider) {
            continue;
        }
        if (!row.date()) {
            // Where an undated row is stored is not this window's to guess: it stops answering.
            window->read_ = false;
            continue;
        }
        // Its values as written decide until it is written again (noted again then): the
        // window never drops a row, so what a row was before stays in it too.
        const double date = row.date()->timeIntervalSince1970();
        const RowKinds kinds = kindsOf(row.transactionTypeIdentifier(), row.importType(),
                                       row.cashFlowPrimaryKey(), window->account_);
        for (double amount : {row.sum(), row.obSum(), row.secondSum(), row.obSecondSum()}) {
            window->add(kinds, amount, date);
        }
    }
}

void ImportLookupWindow::add(const RowKinds& kinds, double amount, double date) {
    if (kinds.incomeCounterpart) {
        incomeCounterparts_[amount].push_back(date);
    }
    if (kinds.expenseCounterpart) {
        expenseCounterparts_[amount].push_back(date);
    }
    if (kinds.duplicate) {
        duplicates_[amount].push_back(date);
    }
}

bool ImportLookupWindow::mayFind(Kind kind, const std::string& account, int64_t start,
                                 int64_t end, double amount) const {
    if (!read_ || account != account_ || static_cast<double>(start) < from_ ||
        static_cast<double>(end) > to_ || (kind == Kind::IncomeCounterpart && !incomes_) ||
        (kind == Kind::ExpenseCounterpart && !expenses_)) {
        return true;
    }
    const auto& rows = kind == Kind::IncomeCounterpart    ? incomeCounterparts_
                       : kind == Kind::ExpenseCounterpart ? expenseCounterparts_
                                                          : duplicates_;
    const auto found = rows.find(amount);
    if (found == rows.end()) {
        return false;
    }
    // A second either way: a stored date is the whole second of the time it was written with.
    for (double date : found->second) {
        if (date >= static_cast<double>(start) - 1 && date <= static_cast<double>(end) + 1) {
            return true;
        }
    }
    return false;
}

}  // namespace orv
