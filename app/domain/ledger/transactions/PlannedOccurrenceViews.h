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

// The occurrences of a selection of planned rows in a window, as views
// (TransactionLogic::OccurrenceView), keeping each series' record and its dates in the window
// from one list to the next.
//
// Every list runs one statement: the selection's keys, then the plan dates the stored rows of
// the window hold (paid, edited or deleted occurrences). Only the records it does not keep yet
// are read, by two statements (each row with its rule, then all their split lines), every
// stored column as a record read alone has it; they are neither cached nor filed into the
// planner lists. Only their series' dates are stepped; a kept series' dates are filtered by
// this list's stored dates. The record the object cache holds for a key is taken over a kept
// one.
//
// What it keeps is dropped whole when the window changes or the profile's database has
// changed since the last list: a change made on the provider's connection, a commit of any
// other connection to the file (another process, a backup restore), or another connection
// altogether. A list made while the calling thread has a transaction open keeps nothing from
// it (the transaction may still roll back). Safe to call from several threads.
class PlannedOccurrenceViews {
public:
    using View = TransactionLogic::OccurrenceView;

    // The views of the rows `selection` selects (first column "primaryKey", with "date" and
    // "orderRow" giving its order: transaction_queries::filteredKeysQuery), in its order, each
    // series expanded over `from` .. `to` (both included) but the dates its stored rows hold;
    // a row that is no series master is its own view. None without an open connection.
    std::vector<View> views(TransactionLogic& transactions, const TransactionQuery& selection,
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

    mutable std::mutex mutex_;
    std::optional<State> state_;
    std::unordered_map<std::string, std::shared_ptr<const Series>> kept_;
};

}  // namespace orv
