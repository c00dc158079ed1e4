/*
 * Binds values to prepared SQLite statements and reads their columns, holding the connection's
 * lock and touching the handle only while the statement is live. Most statement functions go
 * through withLiveHandle, which locks, checks and then calls SQLite; statementReadRow does the
 * same once for a whole row, and StatementRow then reads without locking. The lock is recursive,
 * so bindValues can hold it while the functions it calls take it again. A handle goes away through
 * finalizeHandle or when its connection closes, and calls after that give neutral values.
 */
#include "app/core/storage/Statement.h"

#include <cmath>
#include <limits>
#include <utility>

#include <sqlite3.h>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/OpenProfileServices.h"

namespace orv {
namespace {

// Something threw inside a statement function: show the database error alert once for the
// open profile's provider, when a profile is open and the statement's database still is.
void reportException(const StatementPtr& statement) noexcept {
    // The function is noexcept, so an exception leaving it would end the program; the alert is
    // given up instead. The statement is used without a null check, which callers must have made.
    try {
        auto services = OpenProfileServices::shared();
        auto provider = services ? services->openProfileProvider() : nullptr;
        if (provider && statement->connection() && statement->connection()->isOpen()) {
            provider->presentDatabaseErrorAlert();
        }
    } catch (...) {
    }
}

// Runs `work` on the live handle under the connection lock; answers `neutral` for a null,
// finished or closed statement and after an exception.
template <typename T, typename Work>
T withLiveHandle(const StatementPtr& statement, T neutral, Work&& work) {
    if (!statement) {
        return neutral;
    }
    // A reference is enough: the statement's connection member is const and lives as long as the
    // statement.
    const SQLiteConnectionPtr& connection = statement->connection();
    if (!connection) {
        return neutral;
    }
    try {
        // The finished mark and the handle are checked under the same lock hold that covers the
        // work, so the handle cannot be finalised by another lock holder between check and use.
        std::lock_guard<std::recursive_mutex> guard(connection->mutex());
        if (statement->finished() || !statement->statement()) {
            return neutral;
        }
        return work(statement->statement());
    } catch (...) {
        // The guard has been destroyed by the time this handler runs, so this function's hold on
        // the lock is over before the alert is shown.
        reportException(statement);
        return neutral;
    }
}

// The text bound as SQLite's own copy; the length is given so that text holding a zero byte is
// bound whole.
int bindText(sqlite3_stmt* handle, int index, const std::string& text) {
    // SQLite takes the length as an int. Above 2147483647 the cast could turn negative, which
    // SQLite reads as "up to the first zero byte".
    if (text.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
        return SQLITE_TOOBIG;
    }
    return sqlite3_bind_text(handle, index, text.c_str(), static_cast<int>(text.size()),
                             SQLITE_TRANSIENT);
}

int64_t wholeSeconds(fnd::Date date) {
    // Rounds down rather than towards zero: 1.9 gives 1 and -0.5 gives -1, where a plain cast
    // would give 0. NaN and infinities pass through floor unchanged and are caught next.
    const double seconds = std::floor(date.timeIntervalSince1970());
    if (!std::isfinite(seconds)) {
        return 0;
    }
    // Slightly below 2^63 (about 9.223e18). Converting a double outside the int64_t range is
    // undefined, so larger magnitudes are clamped before the cast.
    constexpr double kLimit = 9.2e18;
    if (seconds >= kLimit) {
        return std::numeric_limits<int64_t>::max();
    }
    if (seconds <= -kLimit) {
        return std::numeric_limits<int64_t>::min();
    }
    return static_cast<int64_t>(seconds);
}

}  // namespace

// The new statement takes over the handle and will finalise it, so the caller must not finalise it
// as well.
StatementPtr Statement::statemetWithSqliteStatement(sqlite3_stmt* statement,
                                                    SQLiteConnectionPtr connection) {
    return std::make_shared<Statement>(statement, std::move(connection));
}

Statement::Statement(sqlite3_stmt* statement, SQLiteConnectionPtr connection)
    : statement_(statement), connection_(std::move(connection)) {}

// After an earlier finalise the handle is null and there is nothing to do. Otherwise the shared
// connection pointer keeps the mutex alive while it is held here.
Statement::~Statement() {
    if (!statement_ || !connection_) {
        return;
    }
    std::lock_guard<std::recursive_mutex> guard(connection_->mutex());
    // A closed connection already finalised every handle it had.
    if (connection_->isOpen()) {
        finalizeHandle();
    }
}

// The mark is checked first, so a marked statement answers without asking the connection. A
// statement without a connection counts as finished.
bool Statement::finished() const {
    if (finished_.load()) {
        return true;
    }
    if (connection_ && connection_->isOpen()) {
        return false;
    }
    // The connection closed under a statement that was never marked: look once more, since
    // either may have changed meanwhile.
    if (finished_.load() || (connection_ && connection_->isOpen())) {
        return true;
    }
    // Only logged: the mark stays unset, so a later call can come this way and warn again.
    OV_LOG(kLogFlagWarning, kOVLogContextGeneral,
           "Base provider: statement connection nil but finished flag no YES");
    return true;
}

void Statement::setFinished(bool finished) {
    std::lock_guard<std::mutex> guard(finishedMutex_);
    finished_.store(finished);
}

int Statement::finalizeHandle() {
    // The member is cleared before SQLite frees the handle, so no freed pointer stays behind. A
    // second call, or the destructor, then finds null and does nothing.
    sqlite3_stmt* handle = std::exchange(statement_, nullptr);
    return handle ? sqlite3_finalize(handle) : SQLITE_OK;
}

int Statement::bindValues(const std::vector<fnd::Value>& values) {
    if (!connection_) {
        return SQLITE_OK;
    }
    // A collection has no SQL form: refused before anything is bound, so a statement is never
    // run with some of its parameters silently left at their previous values.
    for (const fnd::Value& value : values) {
        if (value.isArray() || value.isDictionary()) {
            return SQLITE_MISMATCH;
        }
    }
    // Needs a statement already owned by a shared pointer, since the bind functions take a
    // StatementPtr; on a bare object shared_from_this throws.
    auto self = std::static_pointer_cast<Statement>(shared_from_this());
    // Held across the whole list so that no other thread can step or finalise the statement
    // between two parameters. Each bind below locks again, which the recursive mutex allows.
    std::lock_guard<std::recursive_mutex> guard(connection_->mutex());
    int first = SQLITE_OK;
    int index = 0;
    for (const fnd::Value& value : values) {
        // Raised before use because SQLite numbers parameters from 1.
        ++index;
        int rc = SQLITE_OK;
        switch (value.type()) {
            case fnd::Value::Type::Null:
                rc = statementBindNull(self, index);
                break;
            case fnd::Value::Type::Bool:
            case fnd::Value::Type::Integer:
                // Both calls store the same SQL integer. The 32-bit one is taken only for integers
                // stored in at most four bytes, so the cast loses nothing.
                if (value.isInteger() && value.storageWidth() <= 4) {
                    rc = statementBindInt(self, index, static_cast<int32_t>(value.integerValue()));
                } else {
                    rc = statementBindInt64(self, index, value.integerValue());
                }
                break;
            case fnd::Value::Type::Unsigned:
                // 9223372036854775807 still binds as an integer; 9223372036854775808 becomes a
                // double, which may round the low digits of such large values.
                if (value.unsignedValue() >
                    static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
                    // Beyond a 64-bit integer: keep the magnitude rather than wrap the sign.
                    rc = statementBindDouble(self, index, value.doubleValue());
                } else {
                    rc = statementBindInt64(self, index, value.integerValue());
                }
                break;
            case fnd::Value::Type::Real:
                rc = statementBindDouble(self, index, value.doubleValue());
                break;
            case fnd::Value::Type::String:
                // Bound from the value's own text: SQLite takes its copy, no other is made.
                rc = withLiveHandle(self, SQLITE_OK, [&](sqlite3_stmt* handle) {
                    return bindText(handle, index, *value.string());
                });
                break;
            case fnd::Value::Type::Date:
                rc = statementBindDate(self, index, *value.date());
                break;
            case fnd::Value::Type::Data:
                rc = withLiveHandle(self, SQLITE_OK, [&](sqlite3_stmt* handle) {
                    const fnd::Data& data = *value.data();
                    // An empty blob is bound explicitly, because a null data pointer given to
                    // sqlite3_bind_blob64 would bind NULL instead.
                    if (data.length() == 0) {
                        return sqlite3_bind_zeroblob(handle, index, 0);
                    }
                    return sqlite3_bind_blob64(handle, index, data.bytes(), data.length(),
                                               SQLITE_TRANSIENT);
                });
                break;
            case fnd::Value::Type::Array:
            case fnd::Value::Type::Dictionary:
                rc = SQLITE_MISMATCH;  // refused above
                break;
        }
        // Keeps the first failure but goes on binding. Three values for a two-parameter statement
        // bind the first two, and the third makes the answer SQLITE_RANGE.
        if (first == SQLITE_OK && rc != SQLITE_OK) {
            first = rc;
        }
    }
    return first;
}

int statementBindInt(const StatementPtr& statement, int index, int32_t value) {
    if (!statement) {
        return SQLITE_MISUSE;
    }
    // A null statement was refused above; a finished or closed one answers SQLITE_OK here, so 0
    // does not prove that the value was bound.
    return withLiveHandle(statement, SQLITE_OK, [&](sqlite3_stmt* handle) {
        return sqlite3_bind_int(handle, index, value);
    });
}

int statementBindInt64(const StatementPtr& statement, int index, int64_t value) {
    if (!statement) {
        return SQLITE_MISUSE;
    }
    return withLiveHandle(statement, SQLITE_OK, [&](sqlite3_stmt* handle) {
        return sqlite3_bind_int64(handle, index, value);
    });
}

int statementBindDouble(const StatementPtr& statement, int index, double value) {
    if (!statement) {
        return SQLITE_MISUSE;
    }
    return withLiveHandle(statement, SQLITE_OK, [&](sqlite3_stmt* handle) {
        return sqlite3_bind_double(handle, index, value);
    });
}

int statementBindText(const StatementPtr& statement, int index, const char* text, int length) {
    if (!statement) {
        return SQLITE_MISUSE;
    }
    return withLiveHandle(statement, SQLITE_OK, [&](sqlite3_stmt* handle) {
        // SQLite would bind a null pointer as NULL, so null text becomes the empty string, and its
        // length 0 overrides the caller's.
        return sqlite3_bind_text(handle, index, text ? text : "", text ? length : 0,
                                 SQLITE_TRANSIENT);
    });
}

void statementBindString(const StatementPtr& statement, int index,
                         const std::optional<std::string>& string) {
    if (!statement) {
        return;
    }
    withLiveHandle(statement, SQLITE_OK, [&](sqlite3_stmt* handle) {
        // A named empty string lets the conditional below pick a reference, so a present string is
        // not copied before SQLite takes its own copy. The bind result is dropped, as the function
        // returns nothing.
        static const std::string kEmpty;
        return bindText(handle, index, string ? *string : kEmpty);
    });
}

void statementBindStringSynchronized(const StatementPtr& statement, int index,
                                     const std::optional<std::string>& string) {
    if (!statement || !statement->connection()) {
        return;
    }
    std::lock_guard<std::recursive_mutex> guard(statement->connection()->mutex());
    statementBindString(statement, index, string);
}

int statementBindNull(const StatementPtr& statement, int index) {
    if (!statement) {
        return SQLITE_MISUSE;
    }
    return withLiveHandle(statement, SQLITE_OK,
                          [&](sqlite3_stmt* handle) { return sqlite3_bind_null(handle, index); });
}

int statementBindDate(const StatementPtr& statement, int index, std::optional<fnd::Date> date) {
    // No date is stored as 0, which statementColumnDate turns back into none.
    return statementBindInt64(statement, index, date ? wholeSeconds(*date) : 0);
}

std::string statementColumnString(const StatementPtr& statement, int column) {
    return withLiveHandle(statement, std::string(), [&](sqlite3_stmt* handle) {
        // The text is asked for before its size: sqlite3_column_text may convert the value, and
        // sqlite3_column_bytes then gives the size of the converted text. Using that size keeps
        // text after a zero byte.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(handle, column));
        if (!text) {
            return std::string();
        }
        return std::string(text, static_cast<size_t>(sqlite3_column_bytes(handle, column)));
    });
}

const char* statementColumnText(const StatementPtr& statement, int column) {
    // The lock is released on return while the pointer still belongs to SQLite, so the caller must
    // use or copy the text before anyone steps, resets or finalises the statement.
    return withLiveHandle(statement, static_cast<const char*>(nullptr), [&](sqlite3_stmt* handle) {
        return reinterpret_cast<const char*>(sqlite3_column_text(handle, column));
    });
}

int32_t statementColumnInt(const StatementPtr& statement, int column) {
    return withLiveHandle(statement, int32_t{0}, [&](sqlite3_stmt* handle) {
        // SQLite answers the low 32 bits of a larger integer; use statementColumnInt64 for values
        // that may not fit.
        return static_cast<int32_t>(sqlite3_column_int(handle, column));
    });
}

int64_t statementColumnInt64(const StatementPtr& statement, int column) {
    return withLiveHandle(statement, int64_t{0}, [&](sqlite3_stmt* handle) {
        return static_cast<int64_t>(sqlite3_column_int64(handle, column));
    });
}

double statementColumnDouble(const StatementPtr& statement, int column) {
    return withLiveHandle(statement, 0.0, [&](sqlite3_stmt* handle) {
        return sqlite3_column_double(handle, column);
    });
}

std::optional<fnd::Date> statementColumnDate(const StatementPtr& statement, int column) {
    // A NULL column also reads as 0 here, and so does a finished statement; both give no date.
    const int64_t seconds = statementColumnInt64(statement, column);
    if (seconds == 0) {
        return std::nullopt;
    }
    return fnd::Date(static_cast<double>(seconds));
}

std::string StatementRow::string(int column) const {
    // Takes no lock of its own and relies on the one statementReadRow holds. The negative check
    // lets a position of -1 from positions() be passed straight in.
    if (!handle_ || column < 0) {
        return {};
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(handle_, column));
    if (!text) {
        return {};
    }
    return std::string(text, static_cast<size_t>(sqlite3_column_bytes(handle_, column)));
}

const char* StatementRow::text(int column) const {
    if (!handle_ || column < 0) {
        return nullptr;
    }
    return reinterpret_cast<const char*>(sqlite3_column_text(handle_, column));
}

int32_t StatementRow::int32(int column) const {
    return handle_ && column >= 0 ? static_cast<int32_t>(sqlite3_column_int(handle_, column)) : 0;
}

int64_t StatementRow::int64(int column) const {
    return handle_ && column >= 0 ? static_cast<int64_t>(sqlite3_column_int64(handle_, column)) : 0;
}

double StatementRow::real(int column) const {
    return handle_ && column >= 0 ? sqlite3_column_double(handle_, column) : 0.0;
}

bool StatementRow::isNull(int column) const {
    // A row without a handle and a position of -1 count as NULL, so a missing column looks like an
    // empty one.
    return !handle_ || column < 0 || sqlite3_column_type(handle_, column) == SQLITE_NULL;
}

const std::vector<int>& StatementRow::positions(const ColumnNames& names) const {
    if (handle_ && statement_) {
        return statement_->columnPositions().of(handle_, names);
    }
    // No statement to keep them with: found for this read alone.
    thread_local std::vector<int> found;
    // One vector per thread is reused, so the returned reference holds only until the next such
    // call on the same thread; copy it to keep two lists.
    found.clear();
    for (const std::string& name : names.names()) {
        found.push_back(columnPositionByName(handle_, name));
    }
    return found;
}

int StatementRow::position(std::string_view name) const {
    return columnPositionByName(handle_, name);
}

void statementReadRow(const StatementPtr& statement,
                      const std::function<void(const StatementRow& row)>& read) {
    if (statement && statement->connection()) {
        try {
            std::lock_guard<std::recursive_mutex> guard(statement->connection()->mutex());
            if (!statement->finished() && statement->statement()) {
                // The row borrows the raw handle, so it must not outlive the callback. The return
                // below keeps the callback from running a second time with a neutral row.
                read(StatementRow(statement->statement(), statement.get()));
                return;
            }
        } catch (...) {
            // As a column read that throws: reported, and the rest of the row is not read.
            reportException(statement);
            return;
        }
    }
    // Reached without a live handle. No lock is held by this function now, and an exception from
    // the callback goes on to the caller instead of being reported.
    read(StatementRow(nullptr));
}

std::vector<int> statementColumnPositions(const StatementPtr& statement, const ColumnNames& names) {
    // One entry for each name, so callers can index the answer in every case: three names give -1,
    // -1, -1.
    std::vector<int> none(names.names().size(), -1);
    if (!statement || !statement->connection()) {
        return none;
    }
    try {
        std::lock_guard<std::recursive_mutex> guard(statement->connection()->mutex());
        if (statement->finished() || !statement->statement()) {
            return none;
        }
        // Returned by value, so the list stays usable after the lock is released.
        return statement->columnPositions().of(statement->statement(), names);
    } catch (...) {
        reportException(statement);
        return none;
    }
}

int statementFinalize(const StatementPtr& statement) {
    if (!statement || !statement->connection()) {
        return SQLITE_OK;
    }
    try {
        std::lock_guard<std::recursive_mutex> guard(statement->connection()->mutex());
        // True for a closed connection too, whose handles are already finalised; finalising one
        // again would touch freed memory.
        if (statement->finished()) {
            return SQLITE_OK;
        }
        return statement->finalizeHandle();
    } catch (...) {
        // Unlike the reads and binds, an exception here raises no alert.
        return SQLITE_OK;
    }
}

std::string jsonTextArray(const std::vector<std::string>& texts) {
    // Made once at its size (escapes aside): a list of hundreds of keys grows by no copies.
    size_t size = 2;
    for (const std::string& text : texts) {
        size += text.size() + 3;
    }
    std::string out;
    out.reserve(size);
    out += '[';
    for (const std::string& text : texts) {
        // More than the opening bracket means a text came before. This holds for empty texts too,
        // since each writes its two quotes.
        if (out.size() > 1) {
            out += ',';
        }
        out += '"';
        for (const char c : text) {
            if (c == '"' || c == '\\') {
                out += '\\';
                out += c;
            } else if (static_cast<unsigned char>(c) < 0x20) {
                static constexpr char kHex[] = "0123456789abcdef";
                out += "\\u00";
                out += kHex[(c >> 4) & 0xf];
                out += kHex[c & 0xf];
            } else {
                out += c;
            }
        }
        out += '"';
    }
    out += ']';
    return out;
}

}  // namespace orv
