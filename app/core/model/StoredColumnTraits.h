#pragma once

// How a field of each type is read from its column and written to it (FieldDeclaration::
// column): the stored forms the profile database has always had. A position of -1 (a column the
// statement does not answer) reads as NULL does.

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "app/core/storage/Statement.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

namespace orv {

// Types without a column form (lists, records, values of open shape).
template <typename T>
struct StoredColumnTraits {
    static constexpr bool kStored = false;
};

// Text; NULL reads as "".
template <>
struct StoredColumnTraits<std::string> {
    static constexpr bool kStored = true;
    static std::string read(const StatementRow& row, int column, bool) {
        return row.string(column);
    }
    static std::string read(const StatementPtr& statement, int column, bool) {
        return column < 0 ? std::string() : statementColumnString(statement, column);
    }
    static fnd::Value value(const std::string& text) { return fnd::Value(text); }
};

// Text that may be none in memory: read back as a text, none written as "".
template <>
struct StoredColumnTraits<std::optional<std::string>> {
    static constexpr bool kStored = true;
    static std::optional<std::string> read(const StatementRow& row, int column, bool) {
        return row.string(column);
    }
    static std::optional<std::string> read(const StatementPtr& statement, int column, bool) {
        return StoredColumnTraits<std::string>::read(statement, column, false);
    }
    static fnd::Value value(const std::optional<std::string>& text) {
        return fnd::Value(text.value_or(std::string()));
    }
};

template <>
struct StoredColumnTraits<double> {
    static constexpr bool kStored = true;
    static double read(const StatementRow& row, int column, bool) { return row.real(column); }
    static double read(const StatementPtr& statement, int column, bool) {
        return column < 0 ? 0.0 : statementColumnDouble(statement, column);
    }
    static fnd::Value value(double number) { return fnd::Value(number); }
};

template <>
struct StoredColumnTraits<int32_t> {
    static constexpr bool kStored = true;
    static int32_t read(const StatementRow& row, int column, bool) { return row.int32(column); }
    static int32_t read(const StatementPtr& statement, int column, bool) {
        return column < 0 ? 0 : statementColumnInt(statement, column);
    }
    static fnd::Value value(int32_t number) { return fnd::Value(number); }
};

template <>
struct StoredColumnTraits<int64_t> {
    static constexpr bool kStored = true;
    static int64_t read(const StatementRow& row, int column, bool) { return row.int64(column); }
    static int64_t read(const StatementPtr& statement, int column, bool) {
        return column < 0 ? 0 : statementColumnInt64(statement, column);
    }
    static fnd::Value value(int64_t number) { return fnd::Value(number); }
};

// Codes kept unsigned in memory are stored as 64-bit integers.
template <>
struct StoredColumnTraits<uint64_t> {
    static constexpr bool kStored = true;
    static uint64_t read(const StatementRow& row, int column, bool) {
        return static_cast<uint64_t>(row.int64(column));
    }
    static uint64_t read(const StatementPtr& statement, int column, bool) {
        return static_cast<uint64_t>(StoredColumnTraits<int64_t>::read(statement, column, false));
    }
    static fnd::Value value(uint64_t number) { return fnd::Value(static_cast<int64_t>(number)); }
};

// A flag: written as 1 or 0, any non-zero number reads true.
template <>
struct StoredColumnTraits<bool> {
    static constexpr bool kStored = true;
    static bool read(const StatementRow& row, int column, bool) { return row.int32(column) != 0; }
    static bool read(const StatementPtr& statement, int column, bool) {
        return StoredColumnTraits<int32_t>::read(statement, column, false) != 0;
    }
    static fnd::Value value(bool flag) { return fnd::Value(flag ? 1 : 0); }
};

// A date: whole seconds since 1970, rounded down, 0 for none. Read as whole seconds, or as a
// real number of seconds with its fraction (FieldDeclaration::columnReadsFraction), where 0 and
// a number that is no number are none.
template <>
struct StoredColumnTraits<std::optional<fnd::Date>> {
    static constexpr bool kStored = true;
    static std::optional<fnd::Date> read(const StatementRow& row, int column, bool fraction) {
        if (fraction) {
            return fromSeconds(row.real(column));
        }
        return fromWholeSeconds(row.int64(column));
    }
    static std::optional<fnd::Date> read(const StatementPtr& statement, int column, bool fraction) {
        if (column < 0) {
            return std::nullopt;
        }
        if (fraction) {
            return fromSeconds(statementColumnDouble(statement, column));
        }
        return statementColumnDate(statement, column);
    }
    static fnd::Value value(const std::optional<fnd::Date>& date) {
        return date ? fnd::Value(*date) : fnd::Value(int64_t(0));
    }

private:
    static std::optional<fnd::Date> fromWholeSeconds(int64_t seconds) {
        if (seconds == 0) {
            return std::nullopt;
        }
        return fnd::Date(static_cast<double>(seconds));
    }
    static std::optional<fnd::Date> fromSeconds(double seconds) {
        if (seconds == 0 || !std::isfinite(seconds)) {
            return std::nullopt;
        }
        return fnd::Date(seconds);
    }
};

}  // namespace orv
