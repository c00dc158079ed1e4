#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/foundation/Color.h"
#include "platform/foundation/Date.h"

namespace orv {

class Balance;
class BaseProvider;
class Categories;
class ClassType;
class Payee;
class Transaction;
class TransactionType;
class User;

// The transactions a budget report asks for: registered classes, a period of days and the
// saved report filters (empty lists filter nothing).
struct ReportTransactionQuery {
    std::vector<int32_t> classTypes;
    std::optional<fnd::Date> from, to;
    std::vector<std::shared_ptr<ClassType>> classes;
    std::vector<std::shared_ptr<TransactionType>> transactionTypes;
    std::vector<std::shared_ptr<Payee>> payees;
    std::vector<std::shared_ptr<User>> users;
    std::vector<std::shared_ptr<Balance>> accounts;
    std::vector<std::shared_ptr<Categories>> categories;
    bool showSystemTransaction = false;
    // 0 every transaction, 1 cleared only, any other value uncleared only.
    int32_t clearedTransaction = 0;
};

// What the category store's report arrays take from libraries above it, registered at
// start-up: the transaction query (the transaction logic), the accounts a report type covers
// (the account store's report sets) and the red of report charts (the interface
// configuration). Without a registration: no transactions, no account filter (every cash
// account counts) and the plain red below.
struct CategoryReportHooks {
    using Transactions = std::vector<std::shared_ptr<Transaction>>;
    using Accounts = std::vector<std::shared_ptr<Balance>>;

    std::function<Transactions(BaseProvider&, const ReportTransactionQuery&)> reportTransactions;
    std::function<Accounts(BaseProvider&, int64_t reportType)> reportAccounts;
    std::function<fnd::Color()> reportRedColor;

    static constexpr fnd::Color kPlainRed{1, 0, 0, 1};

    // The registered hooks; set one at a time so that each registering library keeps the
    // others' (set* with nullptr removes one).
    static CategoryReportHooks current();
    static void setReportTransactions(
        std::function<Transactions(BaseProvider&, const ReportTransactionQuery&)> hook);
    static void setReportAccounts(std::function<Accounts(BaseProvider&, int64_t)> hook);
    static void setReportRedColor(std::function<fnd::Color()> hook);
};

}  // namespace orv
