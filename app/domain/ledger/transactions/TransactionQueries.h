#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/model/TransactionFilter.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

namespace orv {

class Balance;
class BaseProvider;
class Transaction;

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

// The keys of the filtered query's rows ("primaryKey", then "date" and the row id as
// "orderRow", by which a statement selecting from it keeps its order), in its order: for a
// reader that takes most records from a cache and reads only the others whole.
TransactionQuery filteredKeysQuery(const TransactionFilter& filter);

// Newest first: by date descending, equal dates (whole seconds) by key ascending.
void sortNewestFirst(std::vector<std::shared_ptr<Transaction>>& transactions);

}  // namespace transaction_queries

}  // namespace orv
