#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

namespace orv {

class BaseProvider;

// What an import owes its accounts once its lines are stored: the follow-up. A statement import
// moves the opening balances of the accounts its lines touched before their earliest lines,
// gives an account that was empty the statement's balance as its opening balance, and keeps the
// statement's balance record, account id, import dates and the account's sums; a CSV import
// moves the opening balances.
//
// The follow-up is written in the same transaction as an import's last lines, so the two reach
// the disk together. An import whose lines take more than one transaction first writes a mark
// (a property list in the profile's folder, synced) describing its follow-up; the mark goes once
// the last transaction is in. A mark still there when the profile is next maintained (its import
// was stopped between two of its transactions) has its follow-up finished then.
struct ImportFollowUp {
    enum class Kind { Statement, Csv };

    Kind kind = Kind::Statement;
    // The import's date in whole seconds, as its log records keep it.
    fnd::Date importDate;
    // The key of the transaction of the first line stored: its log record of this import's date
    // tells whether any line was stored at all.
    std::string firstLineKey;
    // The accounts the lines touched, each with the date of its earliest line, in the order met.
    std::vector<std::pair<std::string, fnd::Date>> firstDates;
    // Statement imports: the import account, whether it had no transaction before the import
    // (asked only when the statement has a balance), and the statement's balance, its date and
    // its account id.
    std::string accountKey;
    bool accountWasEmpty = false;
    double statementBalance = 0;
    std::optional<fnd::Date> statementBalanceDate;
    std::string statementAccountId;

    fnd::Value toValue() const;
    static std::optional<ImportFollowUp> fromValue(const fnd::Value& value);
};

class ImportFollowUps {
public:
    ImportFollowUps() = delete;

    // The lines of an import are written in transactions of at most this many lines (10,000:
    // each commit writes out the pages its lines touched, and a statement of up to this many
    // lines commits once). Tests set a smaller number.
    static size_t linesPerCommit();
    static void setLinesPerCommit(size_t lines);
    // A transaction of lines also ends once it has written this long (0.1 s): it holds the
    // connection lock, which every other reader and writer of the profile waits for, and the
    // import gives it up between transactions. Tests that count transactions set a longer one;
    // zero or less sets the default again.
    static std::chrono::milliseconds batchTime();
    static void setBatchTime(std::chrono::milliseconds time);
    // Between two of an import's transactions, with the connection free: the threads already
    // waiting for it (a screen reading the profile) take it first, instead of the next
    // transaction taking it back at once.
    static void letWaitersIn(BaseProvider& provider);
    // Whether a CSV batch begun at `started` has held the connection long enough: the batch
    // time while another thread waits for the connection, ten batch times when none does (each
    // commit writes and syncs the pages its lines touched, so short batches that nobody waits
    // for only slow the import down; the longer bound still lets other processes' writers in).
    static bool batchTimeIsUp(BaseProvider& provider,
                              std::chrono::steady_clock::time_point started);

    // Writes the mark of an import whose lines take more than one transaction (in place of
    // `existing`, the import's earlier mark, when given), synced before it answers; none when it
    // could not be written.
    static std::optional<std::filesystem::path> writeMark(
        BaseProvider& provider, const ImportFollowUp& followUp,
        const std::optional<std::filesystem::path>& existing = std::nullopt);
    static void removeMark(const std::filesystem::path& mark);

    // Moves the opening balance of each account after which its earliest line lies; the
    // caller holds the transaction.
    static void moveOpeningBalances(BaseProvider& provider, const ImportFollowUp& followUp);

    // Finishes the follow-up of every import of the profile whose mark is still there: when
    // lines of it were stored and its follow-up was not, the follow-up is written now, in one
    // transaction; the mark goes once nothing is owed. Run by the profile's maintenance.
    static void finishInterruptedImports(BaseProvider& provider);
};

}  // namespace orv
