#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

struct sqlite3;
struct sqlite3_stmt;

namespace orv {

// One prepared statement of an OVSQLiteConnection, with typed binding and
// typed column access.
//
// A statement is handed out in use by a prepare of its connection; the caller
// steps it and calls reset() when done, which returns it to the connection's
// cache for the next prepare of the same text. close() finalises it (at the
// latest when the connection closes or the statement is released); after
// that every operation is a harmless no-op that answers its neutral value or
// an error.
//
// Like its connection, a statement is used on one thread at a time (the
// database queue of OVSQLiteDatabase).
class OVSQLiteStatement {
public:
    explicit OVSQLiteStatement(sqlite3_stmt* statement);
    ~OVSQLiteStatement();
    OVSQLiteStatement(const OVSQLiteStatement&) = delete;
    OVSQLiteStatement& operator=(const OVSQLiteStatement&) = delete;

    static std::shared_ptr<OVSQLiteStatement> newWithStatement(sqlite3_stmt* statement);

    sqlite3* db() const { return db_; }
    sqlite3_stmt* pStmt() const { return pStmt_; }
    bool inUse() const { return inUse_.load(); }
    void setInUse(bool inUse) { inUse_.store(inUse); }
    int64_t useCount() const { return useCount_; }
    void setUseCount(int64_t useCount) { useCount_ = useCount; }

    // Resets the handle and the bindings' step position, drops the column maps
    // and makes the statement free for the cache.
    void reset();
    // Finalises the handle and forgets it and its connection.
    void close();
    // Takes a free statement: resets it and marks it in use. False when in use.
    bool prepareForReuse();

    // The statement's SQL text, or none once closed.
    std::optional<std::string> query() const;
    std::string description() const;

    // Binds the first N arguments (N the parameter count) to indexes 1..N.
    // Extra arguments are ignored; fewer than N fail with code 25.
    fnd::Status bindArguments(const std::optional<fnd::Value::Array>& arguments);
    // Binds by name: a key matches a parameter written with any prefix
    // (":", "@", "$") and in any letter case. Every parameter must be bound
    // and every key must name one, else code 25.
    fnd::Status bindParameters(const std::optional<fnd::Value::Dictionary>& parameters);
    // Binds one value at a 1-based index. Dates bind as whole seconds since
    // 1970 (64-bit, rounded down); numbers by their stored kind and width.
    fnd::Status bindObject(const fnd::Value& value, int index);

    // One step. The value tells whether a row is available; done (no more
    // rows) is success without a row.
    fnd::Result<bool> nextHasRow();
    fnd::Status nextWithError();
    bool next();

    int columnCount() const;

    // Column access by 0-based index. Outside the row's columns, and for NULL,
    // the values are none / 0 / false.
    fnd::Value objectForColumnIndex(int index) const;
    fnd::Value operator[](int index) const { return objectForColumnIndex(index); }
    bool isNullAtColumnIndex(int index) const;
    int32_t intForColumnIndex(int index) const;
    int64_t longLongForColumnIndex(int index) const;
    bool boolForColumnIndex(int index) const;
    double doubleForColumnIndex(int index) const;
    std::optional<std::string> stringForColumnIndex(int index) const;
    std::optional<fnd::Data> dataForColumnIndex(int index) const;

    // Column access by name (any letter case).
    fnd::Value objectForColumn(const std::string& name);
    fnd::Value operator[](const std::string& name) { return objectForColumn(name); }
    bool isNullAtColumn(const std::string& name);
    int32_t intForColumn(const std::string& name);
    int64_t longLongForColumn(const std::string& name);
    bool boolForColumn(const std::string& name);
    double doubleForColumn(const std::string& name);
    std::optional<std::string> stringForColumn(const std::string& name);
    std::optional<fnd::Data> dataForColumn(const std::string& name);

    // The index of a result column by name, -1 when there is none.
    int columnIndexForName(const std::string& name);
    std::optional<std::string> columnNameForIndex(int index) const;

    // The current row by column name, NULL columns left out; none when the
    // statement has no result columns.
    std::optional<fnd::Value::Dictionary> resultDictionary() const;

private:
    void buildColumnMaps();
    void dropColumnMaps();
    fnd::Error lastError(int code) const;

    sqlite3* db_ = nullptr;
    sqlite3_stmt* pStmt_ = nullptr;
    std::atomic<bool> inUse_{true};
    int64_t useCount_ = 0;
    // Built together on the first lookup by name; dropped by reset and close.
    bool columnMapsBuilt_ = false;
    std::map<std::string, int, std::less<>> columnIndexByName_;  // lower-cased name
    std::map<int, std::string> columnNameByIndex_;               // name as reported
};

}  // namespace orv
