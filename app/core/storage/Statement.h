#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/storage/SQLiteConnection.h"
#include "app/core/storage/StatementColumns.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

struct sqlite3_stmt;

namespace orv {

class Statement;
using StatementPtr = std::shared_ptr<Statement>;

// One prepared SQLite statement and the connection it was prepared on.
//
// A statement is usable until it is finished (finalised through its provider, swept when the
// database closes) or its connection closes; from then on every statement function is a
// harmless no-op that answers its neutral value. The handle is read and changed only under the
// connection lock.
class Statement : public fnd::Object {
public:
    // The name keeps its established spelling.
    static StatementPtr statemetWithSqliteStatement(sqlite3_stmt* statement,
                                                    SQLiteConnectionPtr connection);
    Statement(sqlite3_stmt* statement, SQLiteConnectionPtr connection);
    // Finalises a handle that is still live, so a statement dropped without finalising does
    // not stay open until the connection closes.
    ~Statement() override;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // True when marked finished, and also whenever the connection has no open handle (closed,
    // or no connection at all).
    bool finished() const;
    void setFinished(bool finished);
    // Handed out by a provider's statement cache and not yet given back.
    bool isBusy() const { return isBusy_.load(); }
    void setIsBusy(bool busy) { isBusy_.store(busy); }

    // The SQLite handle; null once finalised. Use it only under the connection lock.
    sqlite3_stmt* statement() const { return statement_; }
    const SQLiteConnectionPtr& connection() const { return connection_; }

    // Binds the values to the parameters 1, 2, 3 ... in order: integers (any width) and
    // booleans as 64-bit integers, reals as doubles, strings as text, dates as whole seconds
    // since 1970 (rounded down), data as blobs, null as NULL. An array or dictionary cannot be
    // bound: a list holding one binds nothing and answers SQLITE_MISMATCH (20). Otherwise
    // answers the first failing SQLite result code, or 0.
    int bindValues(const std::vector<fnd::Value>& values);

    // Finalises the handle (caller holds the connection lock) and forgets it; answers the
    // result of sqlite3_finalize, 0 when there was no handle.
    int finalizeHandle();

    // The positions readers found for their column names in this statement (see
    // StatementRow::positions). Use it only under the connection lock.
    ColumnPositions& columnPositions() { return columnPositions_; }

    std::string className() const override { return "Statement"; }

private:
    sqlite3_stmt* statement_;
    ColumnPositions columnPositions_;
    const SQLiteConnectionPtr connection_;
    std::atomic<bool> finished_{false};
    std::atomic<bool> isBusy_{false};
    // Serialises writers of the finished mark.
    std::mutex finishedMutex_;
};

// The statement functions. Each takes the statement's connection lock for its whole duration
// and becomes a no-op with its neutral value once the statement is finished or its connection
// closed. A null statement is accepted without a lock: binds answer SQLITE_MISUSE (21), column
// reads their neutral value, statementFinalize 0.
int statementBindInt(const StatementPtr& statement, int index, int32_t value);
// Dates and other values beyond 32 bits bind here.
int statementBindInt64(const StatementPtr& statement, int index, int64_t value);
int statementBindDouble(const StatementPtr& statement, int index, double value);
// `length` in bytes, -1 for up to the terminating zero. SQLite copies the text.
int statementBindText(const StatementPtr& statement, int index, const char* text, int length);
// An absent string binds the empty string, not NULL.
void statementBindString(const StatementPtr& statement, int index,
                         const std::optional<std::string>& string);
void statementBindStringSynchronized(const StatementPtr& statement, int index,
                                     const std::optional<std::string>& string);
int statementBindNull(const StatementPtr& statement, int index);
// A date binds as whole seconds since 1970, rounded down (0 for no date).
int statementBindDate(const StatementPtr& statement, int index, std::optional<fnd::Date> date);

// Column indexes start at 0. A NULL column reads as the empty string.
std::string statementColumnString(const StatementPtr& statement, int column);
// Owned by SQLite until the next step, reset or finalise; null for a NULL column.
const char* statementColumnText(const StatementPtr& statement, int column);
int32_t statementColumnInt(const StatementPtr& statement, int column);
int64_t statementColumnInt64(const StatementPtr& statement, int column);
double statementColumnDouble(const StatementPtr& statement, int column);
// Whole seconds since 1970; 0 (no date) reads as none.
std::optional<fnd::Date> statementColumnDate(const StatementPtr& statement, int column);

// The columns of a statement's current row, read while statementReadRow holds the connection
// lock. Without a live handle every column reads its neutral value, as the statement functions
// answer for a finished statement; so does a column position of -1 (a name the statement does
// not answer). Valid only inside the reading callback.
class StatementRow {
public:
    explicit StatementRow(sqlite3_stmt* handle, Statement* statement = nullptr)
        : handle_(handle), statement_(statement) {}

    // A NULL column reads as the empty string.
    std::string string(int column) const;
    // The column's text as SQLite holds it (null for NULL), without a copy: valid until the
    // next column of the row is read as another type or the callback returns.
    const char* text(int column) const;
    int32_t int32(int column) const;
    int64_t int64(int column) const;
    double real(int column) const;
    // Whether the column is NULL (or absent).
    bool isNull(int column) const;

    // Where each of `names` is among the row's columns (-1 for a name the statement does not
    // answer): found by name the first time the statement is read with the list, then kept
    // with the statement.
    const std::vector<int>& positions(const ColumnNames& names) const;
    // Where the column of this name is (-1 when none), looked for at each call.
    int position(std::string_view name) const;

private:
    sqlite3_stmt* handle_;
    Statement* statement_;
};

// Runs `read` once on the current row, holding the connection lock throughout, so that a row
// of many columns takes the lock once rather than once a column. A null, finished or closed
// statement gives a row of neutral values.
void statementReadRow(const StatementPtr& statement,
                      const std::function<void(const StatementRow& row)>& read);

// The positions of `names` in the statement's current columns (all -1 for a null, finished or
// closed statement), under one hold of the connection lock.
std::vector<int> statementColumnPositions(const StatementPtr& statement, const ColumnNames& names);

// Finalises the handle without marking the statement finished or leaving the provider's
// registry; the corruption paths use it. The handle is forgotten, so later calls are no-ops.
int statementFinalize(const StatementPtr& statement);

// The texts as one JSON array of strings to bind, read back in order with
// `json_each(?)` (`IN (SELECT value FROM json_each(?))`): written directly, with quotes,
// backslashes and control characters escaped.
std::string jsonTextArray(const std::vector<std::string>& texts);

}  // namespace orv
