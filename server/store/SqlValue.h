#pragma once

// The values a SQL statement binds and answers, on every back end of SqlStore.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace orvc {

// Bytes stored as a blob (BLOB on SQLite, BYTEA on PostgreSQL); may hold NUL bytes.
struct SqlBlob {
    std::string bytes;
    bool operator==(const SqlBlob&) const = default;
};

using SqlValue = std::variant<std::nullptr_t, std::int64_t, double, std::string, SqlBlob>;
using SqlParams = std::vector<SqlValue>;
using SqlRow = std::vector<SqlValue>;
using SqlRows = std::vector<SqlRow>;

// A statement or connection failed. The text names the statement's failure, never a bound value.
class SqlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The transaction met another one (SQLITE_BUSY, PostgreSQL 40001 or 40P01): running it again
// from its start may succeed. SqlStore::transaction does so before it gives up.
class SqlConflict : public SqlError {
public:
    using SqlError::SqlError;
};

inline bool isNull(const SqlValue& value) {
    return std::holds_alternative<std::nullptr_t>(value);
}

// The value as an integer: an integer, a whole double, or a text of digits; else SqlError.
std::int64_t sqlInt(const SqlValue& value);
// The value as text (a blob's bytes, a number's decimal form); null is "".
std::string sqlText(const SqlValue& value);
// A blob's or a text's bytes.
std::string sqlBytes(const SqlValue& value);

}  // namespace orvc
