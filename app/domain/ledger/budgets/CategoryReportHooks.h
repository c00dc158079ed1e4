#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/core/model/TransactionFilter.h"
#include "app/core/settings/ReportType.h"
#include "platform/foundation/Color.h"
#include "platform/foundation/Date.h"

namespace orv {

class Balance;
class BaseProvider;
class Transaction;

// What the category store's report arrays take from libraries above it, registered at
// start-up: the transaction query (the transaction logic), the accounts a report type covers
// (the account store's report sets) and the red of report charts (the interface
// configuration). Without a registration: no transactions, no account filter (every cash
// account counts) and the plain red below.
struct CategoryReportHooks {
    using Transactions = std::vector<std::shared_ptr<Transaction>>;
    using Accounts = std::vector<std::shared_ptr<Balance>>;

    std::function<Transactions(BaseProvider&, const TransactionFilter&)> reportTransactions;
    std::function<Accounts(BaseProvider&, ReportType reportType)> reportAccounts;
    std::function<fnd::Color()> reportRedColor;

    static constexpr fnd::Color kPlainRed{1, 0, 0, 1};

    // The registered hooks; set one at a time so that each registering library keeps the
    // others' (set* with nullptr removes one).
    static CategoryReportHooks current();
    static void setReportTransactions(
        std::function<Transactions(BaseProvider&, const TransactionFilter&)> hook);
    static void setReportAccounts(std::function<Accounts(BaseProvider&, ReportType)> hook);
    static void setReportRedColor(std::function<fnd::Color()> hook);
};

}  // namespace orv
