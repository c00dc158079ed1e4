#pragma once

// The days of one account's bank import, read once for its look-ups of transfer counterparts
// and likely duplicates.
//
// While a window is open on a thread, it holds the amounts (sum, second sum and their bank
// sides) of the stored rows of its days that those look-ups for its account can find: live,
// visible registered rows that are transfers, or online-banking expenses of another account
// (counterparts of an income), transfers or online-banking incomes of another account
// (counterparts of an expense), and rows not imported from a bank (duplicates). A look-up
// for the account of a day inside the window whose amount no such row of that day carries
// finds nothing, and answers so without reading. Every transaction row the ledger writes on
// the thread meanwhile joins it by its values as written; nothing is taken out again, so the
// window holds at least every row a look-up can find.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/foundation/Date.h"

namespace orv {

class BaseProvider;
class Transaction;

class ImportLookupWindow {
public:
    // What the look-up is for: the counterpart of a loaded income or of a loaded expense, or
    // a likely duplicate.
    enum class Kind { IncomeCounterpart, ExpenseCounterpart, Duplicate };

    // Reads the rows of the local days from `first` to `last`; called inside the import's
    // savepoint, so that the rows read and the rows written after are one state.
    ImportLookupWindow(BaseProvider& provider, std::string account, fnd::Date first,
                       fnd::Date last);
    // The same for an import that looks up counterparts of loaded incomes only when
    // `incomes`, of loaded expenses only when `expenses`: the kind not read is not answered
    // (its look-ups read the ledger).
    ImportLookupWindow(BaseProvider& provider, std::string account, fnd::Date first,
                       fnd::Date last, bool incomes, bool expenses);
    ~ImportLookupWindow();
    ImportLookupWindow(const ImportLookupWindow&) = delete;
    ImportLookupWindow& operator=(const ImportLookupWindow&) = delete;

    // The window open on this thread for `provider`, or null (none, or its read failed).
    static const ImportLookupWindow* current(const BaseProvider& provider);
    // A row the ledger wrote joins the window open on this thread for `provider`, if any.
    static void noteWritten(const BaseProvider& provider, const Transaction& row);

    // False only when the look-up is for the window's account, of a kind the window read, the
    // local day [start, end] lies inside the window and no row of `kind` of that day carries
    // `amount`: the look-up then finds nothing.
    bool mayFind(Kind kind, const std::string& account, int64_t start, int64_t end,
                 double amount) const;

private:
    struct RowKinds;
    static RowKinds kindsOf(int64_t type, int64_t importType, const std::string& cashFlow,
                            const std::string& account);
    void add(const RowKinds& kinds, double amount, double date);

    const BaseProvider& provider_;
    const std::string account_;
    ImportLookupWindow* previous_;
    const bool incomes_;
    const bool expenses_;
    double from_ = 0;
    double to_ = -1;
    bool read_ = false;
    // Dates of the rows by amount, for each kind.
    std::unordered_map<double, std::vector<double>> incomeCounterparts_;
    std::unordered_map<double, std::vector<double>> expenseCounterparts_;
    std::unordered_map<double, std::vector<double>> duplicates_;
};

}  // namespace orv
