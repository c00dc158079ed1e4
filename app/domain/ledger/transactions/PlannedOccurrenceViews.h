#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/domain/ledger/transactions/TransactionQueries.h"
#include "platform/foundation/Date.h"

namespace orv {

class SQLiteConnection;

// The occurrences of the filtered rows (transaction_queries::filteredQuery) in a window, as
// views (TransactionLogic::OccurrenceView), keeping each series' record and its dates in the
// window from one list to the next.
//
// A list with nothing kept reads the selected rows whole, each with its rule and split lines, in
// the statement that selects them, then the plan dates the stored rows of the window hold (paid,
// edited or deleted occurrences). A list that keeps series runs one statement instead: the
// selection's keys, then those plan dates; and none when the last list ran the same selection
// (statement text and values) over the unchanged database, whose keys and plan dates are kept
// with the series. Only the records it does not keep are read, by one statement driven by their
// rowids. Every stored column is read as a record read alone has it;
// the records are neither cached nor filed into the planner lists. Only their series' dates are
// stepped; a kept series' dates are filtered by this list's stored dates. The record the object
// cache holds for a key is taken over a kept or read one.
//
// What it keeps is dropped whole when the window changes or the profile's database has
// changed since the last list: a change made on the provider's connection, a commit of any
// other connection to the file (another process, a backup restore), or another connection
// altogether. A list made while the calling thread has a transaction open keeps nothing from
// it (the transaction may still roll back). Safe to call from several threads.
class PlannedOccurrenceViews {
public:
    using View = TransactionLogic::OccurrenceView;

    // The views of the rows the filter selects, in its order (by date, then rowid), each
    // series expanded over `from` .. `to` (both included) but the dates its stored rows hold;
    // a row that is no series master is its own view. None without an open connection.
    std::vector<View> views(TransactionLogic& transactions, const TransactionFilter& filter,
                            fnd::Date from, fnd::Date to);

    // How many series records are kept (for tests).
    size_t keptCount() const;

private:
    // A series as kept: its record, whether it is a master of recurring dates, and its dates
    // in the window with each date's view key ("<master key>.<yyyyMMdd>" for a generated one).
    struct Series {
        std::shared_ptr<const Transaction> record;
        bool recurrent = false;
        std::vector<fnd::Date> dates;
        std::vector<std::string> keys;
    };
    // What the database and the window were when the kept series were read.
    struct State {
        std::weak_ptr<SQLiteConnection> connection;  // a reopened database is another one
        int64_t changes = 0;
        int64_t dataVersion = 0;
        double from = 0;
        double to = 0;
        bool sameAs(const State& other) const;
    };

    // A selection's rows as read over the database of `state_`: the statement that selected
    // them (text and values), their keys and rowids in the selection's order, and the plan
    // dates the window's stored rows hold, by master.
    struct Selection {
        std::string sql;
        std::vector<fnd::Value> values;
        std::vector<std::string> keys;
        std::vector<int64_t> rows;
        std::unordered_map<std::string, std::vector<double>> stored;
    };

    mutable std::mutex mutex_;
    std::optional<State> state_;
    std::shared_ptr<const Selection> selection_;
    std::unordered_map<std::string, std::shared_ptr<const Series>> kept_;
};

}  // namespace orv
