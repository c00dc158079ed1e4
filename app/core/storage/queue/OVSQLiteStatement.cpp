/*
 * Wraps one SQLite statement handle: binds values to its parameters, steps it, and reads the
 * current row by index or by name. The normal path is bind, step until no row is left, then reset,
 * which frees the statement for prepareForReuse(). Access by name resolves to an index through
 * lazily built maps and then takes the same path as access by index. The handle is the shared
 * state: close() sets it to null, and the methods that call SQLite test it first.
 */
#include "app/core/storage/queue/OVSQLiteStatement.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/storage/queue/OVSQLiteConnection.h"
#include "platform/foundation/UnicodeString.h"

#include <sqlite3.h>

namespace orv {
namespace {

constexpr const char* kStatementClassName = "OVSQLiteStatement";
constexpr const char* kBindCountText = "The bind count is not correct for the # of variables";

std::string statementAddress(const void* pointer) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%p", pointer);
    return buffer;
}

// Names are folded with this both when a lookup map is filled and when it is searched; the two
// sides must use the same folding to match.
std::string lowercased(std::string_view text) {
    return fnd::UnicodeString::lowercase(text);
}

// Shared by both ways of binding, so a wrong count gives the same code, SQLITE_RANGE (25), whether
// values come by position or by name.
fnd::Error bindCountError() {
    OV_LOG_DEBUG(std::string(kStatementClassName) +
                 ": Error: the bind count is not correct for the # of variables (executeQuery)");
    return OVSQLiteConnection::errorWithCode(SQLITE_RANGE, kBindCountText);
}

// Whole seconds, rounded down; a date that is not a finite number has none.
std::optional<int64_t> wholeSeconds(fnd::Date date) {
    // floor() rather than a plain cast, which would cut toward zero: -1.5 becomes -2, not -1.
    const double seconds = std::floor(date.timeIntervalSince1970());
    // The limits lie just inside the 64-bit range of about 9.22e18, because casting a double
    // outside it is undefined. NaN compares false with both limits, so it needs the isfinite()
    // test.
    if (!std::isfinite(seconds) || seconds < -9.2e18 || seconds > 9.2e18) {
        return std::nullopt;
    }
    return static_cast<int64_t>(seconds);
}

}  // namespace

// The connection is taken from the handle itself, so the two belong together. A new statement
// starts in use, as the header's initialiser sets it.
OVSQLiteStatement::OVSQLiteStatement(sqlite3_stmt* statement)
    : db_(statement ? sqlite3_db_handle(statement) : nullptr), pStmt_(statement) {}

// Does nothing to SQLite after an earlier close(), since the handle is null by then.
OVSQLiteStatement::~OVSQLiteStatement() {
    close();
}

std::shared_ptr<OVSQLiteStatement> OVSQLiteStatement::newWithStatement(sqlite3_stmt* statement) {
    return std::make_shared<OVSQLiteStatement>(statement);
}

void OVSQLiteStatement::reset() {
    if (pStmt_) {
        // sqlite3_reset() repeats the error of the last failed step. The statement is reset all
        // the same, so the code is only logged. Bound values stay in place until they are bound
        // again.
        const int rc = sqlite3_reset(pStmt_);
        if (rc != SQLITE_OK) {
            OV_LOG_DEBUG(std::string(kStatementClassName) + ": Error reseting statemnt '" +
                         query().value_or("") + "' with code: " + std::to_string(rc) +
                         " message: " + sqlite3_errmsg(db_));
        }
    }
    // SQLite may recompile a statement after a schema change, and the columns of a "SELECT *" can
    // then differ, so the maps do not outlive one use.
    dropColumnMaps();
    // Last, so that the cache hands the statement out only once it is reset.
    inUse_.store(false);
}

void OVSQLiteStatement::close() {
    if (pStmt_) {
        const int rc = sqlite3_finalize(pStmt_);
        if (rc != SQLITE_OK) {
            // A failed last step reports again here; the handle is gone either way.
            OV_LOG_DEBUG(std::string(kStatementClassName) +
                         ": Error finalizing statemnt with code: " + std::to_string(rc) +
                         " message: " + sqlite3_errmsg(db_));
        }
    }
    // A finalised handle must not be used again. The connection pointer is cleared only now
    // because the log message above still reads from it.
    pStmt_ = nullptr;
    db_ = nullptr;
    dropColumnMaps();
    inUse_.store(false);
}

bool OVSQLiteStatement::prepareForReuse() {
    bool expected = false;
    // Test and set are one atomic step, so of two callers only one can take the statement; the
    // other returns without touching the handle.
    if (!inUse_.compare_exchange_strong(expected, true)) {
        return false;
    }
    if (pStmt_) {
        // setInUse(false) frees a statement without resetting it, and SQLite refuses to bind to
        // one that is in the middle of its rows. The result is ignored, as it would only repeat an
        // earlier step's error.
        sqlite3_reset(pStmt_);
    }
    dropColumnMaps();
    return true;
}

std::optional<std::string> OVSQLiteStatement::query() const {
    if (!pStmt_) {
        return std::nullopt;
    }
    // This is the text as prepared, with its placeholders and not the bound values. It is copied
    // because SQLite frees it with the handle.
    const char* text = sqlite3_sql(pStmt_);
    if (!text) {
        return std::nullopt;
    }
    return std::string(text);
}

std::string OVSQLiteStatement::description() const {
    return "<" + std::string(kStatementClassName) + ": " + statementAddress(this) + "> " +
           std::to_string(useCount_) + " hit(s) for query " + query().value_or("(null)");
}

// The message is the connection's most recent one, so call this right after the failure, before
// another SQLite call replaces it.
fnd::Error OVSQLiteStatement::lastError(int code) const {
    return OVSQLiteConnection::errorWithCode(code, db_ ? sqlite3_errmsg(db_) : "");
}

fnd::Status OVSQLiteStatement::bindObject(const fnd::Value& value, int index) {
    if (!pStmt_) {
        return OVSQLiteConnection::errorWithCode(SQLITE_MISUSE, "dbHandle does not exist");
    }
    int rc = SQLITE_OK;
    switch (value.type()) {
        case fnd::Value::Type::Null:
            rc = sqlite3_bind_null(pStmt_, index);
            break;
        case fnd::Value::Type::Bool:
            // SQLite has no boolean type: the value is stored as 1 or 0 and comes back from
            // objectForColumnIndex() as an integer.
            rc = sqlite3_bind_int(pStmt_, index, value.boolValue() ? 1 : 0);
            break;
        case fnd::Value::Type::Integer:
            rc = value.storageWidth() < 8
                     ? sqlite3_bind_int(pStmt_, index, static_cast<int>(value.integerValue()))
                     : sqlite3_bind_int64(pStmt_, index, value.integerValue());
            break;
        case fnd::Value::Type::Unsigned:
            // 8- and 16-bit values fit a 32-bit integer; a 32-bit one needs 64 bits; a
            // 64-bit one above the signed range keeps its bits.
            rc = value.storageWidth() < 4
                     ? sqlite3_bind_int(pStmt_, index, static_cast<int>(value.unsignedValue()))
                     : sqlite3_bind_int64(pStmt_, index,
                                          static_cast<sqlite3_int64>(value.unsignedValue()));
            break;
        case fnd::Value::Type::Real:
            rc = sqlite3_bind_double(pStmt_, index, value.doubleValue());
            break;
        case fnd::Value::Type::String: {
            const std::string& text = *value.string();
            // The length is passed, so the text need not end at a zero byte. SQLITE_TRANSIENT
            // makes SQLite copy the bytes during the call, so the value may go away afterwards.
            rc = sqlite3_bind_text64(pStmt_, index, text.data(), text.size(), SQLITE_TRANSIENT,
                                     SQLITE_UTF8);
            break;
        }
        case fnd::Value::Type::Data: {
            const fnd::Data& data = *value.data();
            // A null pointer would bind NULL: empty data is an empty blob.
            rc = data.empty() ? sqlite3_bind_zeroblob(pStmt_, index, 0)
                              : sqlite3_bind_blob64(pStmt_, index, data.bytes(), data.length(),
                                                    SQLITE_TRANSIENT);
            break;
        }
        case fnd::Value::Type::Date: {
            // A date without whole seconds binds NULL and does not fail.
            const auto seconds = wholeSeconds(*value.date());
            rc = seconds ? sqlite3_bind_int64(pStmt_, index, *seconds)
                         : sqlite3_bind_null(pStmt_, index);
            break;
        }
        case fnd::Value::Type::Array:
        case fnd::Value::Type::Dictionary: {
            // Containers are stored as their description and read back as plain text. The text is
            // local to this block, so SQLite has to take its own copy.
            const std::string text = value.description();
            rc = sqlite3_bind_text64(pStmt_, index, text.data(), text.size(), SQLITE_TRANSIENT,
                                     SQLITE_UTF8);
            break;
        }
    }
    if (rc != SQLITE_OK) {
        return lastError(rc);
    }
    return fnd::Status::success();
}

fnd::Status OVSQLiteStatement::bindArguments(const std::optional<fnd::Value::Array>& arguments) {
    // A closed statement counts zero parameters, so nothing is bound and this succeeds; the error
    // comes from the next step.
    const int count = pStmt_ ? std::max(sqlite3_bind_parameter_count(pStmt_), 0) : 0;
    int bound = 0;
    if (arguments) {
        for (const fnd::Value& argument : *arguments) {
            // With three parameters and five arguments, the last two never reach bindObject().
            if (bound == count) {
                break;
            }
            // SQLite numbers parameters from 1, while bound counts from 0.
            if (auto status = bindObject(argument, bound + 1); !status) {
                return status;
            }
            ++bound;
        }
    }
    // Two arguments for three parameters end here with bound at 2. The two values already bound
    // stay bound.
    if (bound < count) {
        return bindCountError();
    }
    return fnd::Status::success();
}

fnd::Status OVSQLiteStatement::bindParameters(
    const std::optional<fnd::Value::Dictionary>& parameters) {
    const int count = pStmt_ ? std::max(sqlite3_bind_parameter_count(pStmt_), 0) : 0;
    std::map<std::string, int, std::less<>> indexByName;
    for (int index = 1; index <= count; ++index) {
        const char* name = sqlite3_bind_parameter_name(pStmt_, index);
        // Unnamed "?" parameters have no name; the prefix character is dropped.
        if (!name || name[0] == '\0') {
            // Such a parameter still counts in count but cannot be reached by a key, so a
            // statement mixing "?" with ":id" fails the count check below when each key names a
            // different parameter.
            continue;
        }
        // ":Id" is stored as "id". Names that differ only in prefix or letter case share one
        // entry, and the highest index wins.
        indexByName[lowercased(name + 1)] = index;
    }
    int bound = 0;
    if (parameters) {
        for (const auto& [key, value] : *parameters) {
            const std::string name = lowercased(key);
            const auto found = indexByName.find(name);
            if (found == indexByName.end()) {
                OV_LOG_DEBUG(std::string(kStatementClassName) + ": Could not find index for '" +
                             key + "'");
                return OVSQLiteConnection::errorWithCode(SQLITE_RANGE,
                                                         "Could not find index for '" + key + "'");
            }
            if (auto status = bindObject(value, found->second); !status) {
                return status;
            }
            ++bound;
        }
    }
    // A name used twice in the SQL has one index and counts once: "a=:x OR b=:x" needs a single
    // key.
    if (bound != count) {
        return bindCountError();
    }
    return fnd::Status::success();
}

// Each call moves the statement on, so values of the previous row must be read before it. A
// failure is an error and not false, which keeps "no more rows" apart from "could not step".
fnd::Result<bool> OVSQLiteStatement::nextHasRow() {
    if (!pStmt_ || !db_) {
        OV_LOG_DEBUG(std::string(kStatementClassName) + ": Error calling sqlite3_step (21: 21)");
        return OVSQLiteConnection::errorWithCode(SQLITE_MISUSE, "dbHandle does not exist");
    }
    const int rc = sqlite3_step(pStmt_);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    // Busy and locked are not retried here: the caller decides.
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
        OV_LOG_DEBUG(std::string(kStatementClassName) + ": Database busy");
    } else if (rc == SQLITE_ERROR || rc == SQLITE_MISUSE) {
        OV_LOG_DEBUG(std::string(kStatementClassName) + ": Error calling sqlite3_step (" +
                     std::to_string(rc) + ": " + sqlite3_errmsg(db_) + ")");
    } else {
        OV_LOG_DEBUG(std::string(kStatementClassName) + ": Unknown error calling sqlite3_step (" +
                     std::to_string(rc) + ": " + sqlite3_errmsg(db_) + ")");
    }
    return lastError(rc);
}

// Drops the row flag: success covers both a row and the end of the rows.
fnd::Status OVSQLiteStatement::nextWithError() {
    auto result = nextHasRow();
    if (!result) {
        return result.error();
    }
    return fnd::Status::success();
}

// True means that the step did not fail, which includes the step that finds no more rows. A loop
// over rows needs nextHasRow().
bool OVSQLiteStatement::next() {
    return nextHasRow().ok();
}

// Comes from the compiled statement, so it is known before the first step, unlike the data count
// that the value readers test.
int OVSQLiteStatement::columnCount() const {
    return pStmt_ ? sqlite3_column_count(pStmt_) : 0;
}

// Values are read only within the current row's columns: outside a row
// SQLite leaves the result undefined.
fnd::Value OVSQLiteStatement::objectForColumnIndex(int index) const {
    // sqlite3_data_count() is 0 before the first step, after the last row and after a reset, so
    // this one test also covers "no current row". It also catches the -1 of an unknown column
    // name.
    if (!pStmt_ || index < 0 || index >= sqlite3_data_count(pStmt_)) {
        return {};
    }
    // The type is asked before the value is read, because reading can convert the value and the
    // reported type is then undefined.
    switch (sqlite3_column_type(pStmt_, index)) {
        case SQLITE_INTEGER:
            return fnd::Value::integer(sqlite3_column_int64(pStmt_, index));
        case SQLITE_FLOAT:
            return fnd::Value(sqlite3_column_double(pStmt_, index));
        case SQLITE_BLOB: {
            auto data = dataForColumnIndex(index);
            // dataForColumnIndex() gives none for an empty blob, so that becomes a null value
            // here.
            return data ? fnd::Value(std::move(*data)) : fnd::Value();
        }
        case SQLITE_TEXT: {
            auto text = stringForColumnIndex(index);
            return text ? fnd::Value(std::move(*text)) : fnd::Value();
        }
        default:
            return {};
    }
}

// Answers true for a column that does not exist, so true alone does not prove a stored NULL.
bool OVSQLiteStatement::isNullAtColumnIndex(int index) const {
    if (!pStmt_ || index < 0 || index >= sqlite3_data_count(pStmt_)) {
        return true;
    }
    return sqlite3_column_type(pStmt_, index) == SQLITE_NULL;
}

int32_t OVSQLiteStatement::intForColumnIndex(int index) const {
    if (!pStmt_ || index < 0 || index >= sqlite3_data_count(pStmt_)) {
        return 0;
    }
    // SQLite keeps the lower 32 bits of a larger integer: 4294967297 reads as 1. Use
    // longLongForColumnIndex() for such columns.
    return sqlite3_column_int(pStmt_, index);
}

int64_t OVSQLiteStatement::longLongForColumnIndex(int index) const {
    if (!pStmt_ || index < 0 || index >= sqlite3_data_count(pStmt_)) {
        return 0;
    }
    return sqlite3_column_int64(pStmt_, index);
}

bool OVSQLiteStatement::boolForColumnIndex(int index) const {
    // The value is first converted to an integer, so a stored 0.5 reads as false.
    return intForColumnIndex(index) != 0;
}

double OVSQLiteStatement::doubleForColumnIndex(int index) const {
    if (!pStmt_ || index < 0 || index >= sqlite3_data_count(pStmt_)) {
        return 0;
    }
    return sqlite3_column_double(pStmt_, index);
}

std::optional<std::string> OVSQLiteStatement::stringForColumnIndex(int index) const {
    if (isNullAtColumnIndex(index)) {
        return std::nullopt;
    }
    // The text is fetched before its length: this call may convert the value, and the byte count
    // must be that of the converted text. An integer 42 gives "42" and 2 bytes.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(pStmt_, index));
    if (!text) {
        return std::nullopt;
    }
    // The explicit length keeps zero bytes inside the text, and the copy is needed because
    // SQLite's pointer ends with the next step or reset.
    return std::string(text, static_cast<size_t>(sqlite3_column_bytes(pStmt_, index)));
}

std::optional<fnd::Data> OVSQLiteStatement::dataForColumnIndex(int index) const {
    if (isNullAtColumnIndex(index)) {
        return std::nullopt;
    }
    // The pointer is asked for first and the length after it, so that both describe the same form
    // of the value.
    const void* bytes = sqlite3_column_blob(pStmt_, index);
    const int length = sqlite3_column_bytes(pStmt_, index);
    // An empty blob reads as none.
    if (!bytes || length <= 0) {
        return std::nullopt;
    }
    return fnd::Data(bytes, static_cast<size_t>(length));
}

// An unknown name becomes index -1 and reads as null, so only the debug log tells a misspelt name
// from a NULL column. The other readers by name work the same way.
fnd::Value OVSQLiteStatement::objectForColumn(const std::string& name) {
    return objectForColumnIndex(columnIndexForName(name));
}

bool OVSQLiteStatement::isNullAtColumn(const std::string& name) {
    return isNullAtColumnIndex(columnIndexForName(name));
}

int32_t OVSQLiteStatement::intForColumn(const std::string& name) {
    return intForColumnIndex(columnIndexForName(name));
}

int64_t OVSQLiteStatement::longLongForColumn(const std::string& name) {
    return longLongForColumnIndex(columnIndexForName(name));
}

bool OVSQLiteStatement::boolForColumn(const std::string& name) {
    return boolForColumnIndex(columnIndexForName(name));
}

double OVSQLiteStatement::doubleForColumn(const std::string& name) {
    return doubleForColumnIndex(columnIndexForName(name));
}

std::optional<std::string> OVSQLiteStatement::stringForColumn(const std::string& name) {
    return stringForColumnIndex(columnIndexForName(name));
}

std::optional<fnd::Data> OVSQLiteStatement::dataForColumn(const std::string& name) {
    return dataForColumnIndex(columnIndexForName(name));
}

void OVSQLiteStatement::buildColumnMaps() {
    if (columnMapsBuilt_ || !pStmt_) {
        return;
    }
    const int count = sqlite3_column_count(pStmt_);
    for (int index = 0; index < count; ++index) {
        const char* name = sqlite3_column_name(pStmt_, index);
        if (!name) {
            continue;
        }
        // When two result columns share a name, the later one wins: with "id" at 0 and 3, a lookup
        // gives 3. Reach the first by index or give it an alias.
        columnIndexByName_[lowercased(name)] = index;
        columnNameByIndex_[index] = name;
    }
    columnMapsBuilt_ = true;
}

// Clearing the flag makes the next lookup by name read the names from SQLite again.
void OVSQLiteStatement::dropColumnMaps() {
    columnMapsBuilt_ = false;
    columnIndexByName_.clear();
    columnNameByIndex_.clear();
}

// Not const, because the first lookup after a reset fills the maps.
int OVSQLiteStatement::columnIndexForName(const std::string& name) {
    buildColumnMaps();
    const std::string key = lowercased(name);
    const auto found = columnIndexByName_.find(key);
    if (found == columnIndexByName_.end()) {
        OV_LOG_DEBUG(std::string(kStatementClassName) +
                     ": Warning: I could not find the column named '" + key + "'.");
        return -1;
    }
    return found->second;
}

std::optional<std::string> OVSQLiteStatement::columnNameForIndex(int index) const {
    // Tests against the column count and not the current row, so names can be read before the
    // first step.
    if (!pStmt_ || index < 0 || index >= sqlite3_column_count(pStmt_)) {
        return std::nullopt;
    }
    const char* name = sqlite3_column_name(pStmt_, index);
    if (!name) {
        return std::nullopt;
    }
    return std::string(name);
}

std::optional<fnd::Value::Dictionary> OVSQLiteStatement::resultDictionary() const {
    const int count = pStmt_ ? sqlite3_data_count(pStmt_) : 0;
    // The count is that of the current row, so none is also returned before the first step and
    // after the last row.
    if (count <= 0) {
        OV_LOG_DEBUG(std::string(kStatementClassName) +
                     ": Warning: There seem to be no columns in this set.");
        return std::nullopt;
    }
    fnd::Value::Dictionary row;
    for (int index = 0; index < count; ++index) {
        fnd::Value value = objectForColumnIndex(index);
        // A missing key therefore stands for NULL: id 7 with a NULL name gives only id. A row of
        // nothing but NULLs gives an empty dictionary, not none.
        if (value.isNull()) {
            continue;
        }
        if (auto name = columnNameForIndex(index)) {
            // Keys keep the letter case SQLite reports, unlike lookups by name. Of columns with
            // the same name, the last one that is not null stays.
            row[*name] = std::move(value);
        }
    }
    return row;
}

}  // namespace orv
