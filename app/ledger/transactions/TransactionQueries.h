#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

namespace orv {

class Balance;
class BaseProvider;
class Categories;
class ClassType;
class Payee;
class Transaction;
class TransactionType;
class User;

// The filters of the general transaction query behind reports, exports and the budget's report
// arrays. An empty list sets no condition; dates are optional.
struct TransactionFilter {
    // Transaction class types to read; planned (1) and automatic (2) masters are also read
    // when dated before the period, and come back as their occurrences.
    std::vector<int32_t> classTypes;
    std::optional<fnd::Date> from, to;
    std::vector<std::shared_ptr<ClassType>> classes;
    std::vector<std::shared_ptr<TransactionType>> transactionTypes;
    std::vector<std::shared_ptr<Payee>> payees;
    std::vector<std::shared_ptr<User>> users;
    std::vector<std::shared_ptr<Balance>> accounts;
    std::vector<std::shared_ptr<Categories>> categories;
    // Opening balances and balance adjustments (types 7 and 8) are left out without it.
    bool showSystemTransaction = false;
    // 0 every transaction, 1 cleared only, any other value uncleared only.
    int32_t clearedTransaction = 0;
};

// Statement text and the values to bind, in order from parameter 1.
struct TransactionQuery {
    std::string sql;
    std::vector<fnd::Value> values;
};

// Where a page of the filtered query continues: after the last row read, in (`date`, rowid)
// order.
struct TransactionPageCursor {
    int64_t date = 0;
    int64_t rowid = 0;
};

// The report period of the open profile, kept by the report engine, which registers it at
// start-up. Without a registration there is no period and the report list is empty.
struct TransactionReportPeriod {
    fnd::Date beginDate;
    fnd::Date endDate;

    using Source = std::function<std::optional<TransactionReportPeriod>(BaseProvider&)>;
    static void setSource(Source source);
    static std::optional<TransactionReportPeriod> of(BaseProvider& provider);
};

namespace transaction_queries {

constexpr int32_t kReaderPageSize = 1000;
constexpr int64_t kDayMinusOneSecond = 86399;

// The statement of the filtered query: "count(primaryKey)" when `onlyCount`, else every column
// with the row id last; rows in (`date`, rowid) order. A limit above 0 ends it with a bound
// LIMIT and OFFSET, or, with a cursor, continues after the cursor's row instead of skipping.
TransactionQuery filteredQuery(const TransactionFilter& filter, int32_t limit, int32_t offset,
                               bool onlyCount,
                               const std::optional<TransactionPageCursor>& after = std::nullopt);

// Newest first: by date descending, equal dates (whole seconds) by key ascending.
void sortNewestFirst(std::vector<std::shared_ptr<Transaction>>& transactions);

}  // namespace transaction_queries

}  // namespace orv
