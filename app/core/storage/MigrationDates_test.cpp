/*
 * Checks the date conversion by letting SQLite evaluate the generated expression, since the
 * function itself only returns text. Each case goes through evaluate, which opens its own
 * in-memory database, stores one text, selects the expression over it and returns the result, so
 * no case sees another's row.
 */
#include "app/core/storage/MigrationDates.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <sqlite3.h>

namespace orv::migration {
namespace migration_dates_test {

// Evaluates the expression over one row whose column `d` holds `text` (NULL when none).
std::optional<long long> evaluate(const std::optional<std::string>& text, bool allowNull) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    sqlite3_exec(db, "CREATE TABLE t (d TEXT)", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?)", -1, &insert, nullptr);
    // Left unbound, the parameter is NULL, which is how the missing text gets into the row.
    if (text) {
        sqlite3_bind_text(insert, 1, text->c_str(), -1, SQLITE_TRANSIENT);
    }
    EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
    sqlite3_finalize(insert);
    const std::string sql = "SELECT " + queryConvertDateToDouble("d", allowNull) + " FROM t";
    sqlite3_stmt* select = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &select, nullptr), SQLITE_OK) << sql;
    std::optional<long long> value;
    // The type is asked first because reading a NULL as an integer gives 0, which could not be
    // told from the 0 that allowNull produces.
    if (sqlite3_step(select) == SQLITE_ROW && sqlite3_column_type(select, 0) != SQLITE_NULL) {
        value = sqlite3_column_int64(select, 0);
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
    return value;
}

TEST(MigrationDatesTest, DateTextsBecomeTheirInstants) {
    struct Case {
        std::optional<std::string> text;
        bool allowNull;
        std::optional<long long> seconds;
    };
    // 14:30 UTC on that day is 1367418600; the offset +0300 takes off 10800 and gives 1367407800,
    // while -0130 adds 5400 and gives 1367424000. 12:15 AM is read as 12:15 less 43200 seconds, so
    // 1367410500 becomes 1367367300.
    const Case cases[] = {
        {"2013-05-01 14:30:00 +0300", false, 1367407800},
        {"2013-05-01 14:30:00 -0130", false, 1367424000},
        {"2013-05-01 14:30:00 +0000", false, 1367418600},
        // The 12-hour form: its marker counts, 12 AM is midnight and 12 PM noon.
        {"2013-05-01 02:30:00 PM +0300", false, 1367407800},
        {"2013-05-01 02:30:00 AM +0300", false, 1367364600},
        {"2013-05-01 12:15:00 AM +0000", false, 1367367300},
        {"2013-05-01 12:15:00 PM +0000", false, 1367410500},
        // Other lengths are unreadable here.
        {"2013-05-01 14:30:00", false, std::nullopt},
        {"2013-05-01 14:30:00 +03:00", false, std::nullopt},
        {"", false, std::nullopt},
        {std::nullopt, false, std::nullopt},
        // With allowNull only the empty and the missing text become 0.
        {"", true, 0},
        {std::nullopt, true, 0},
        {"2013-05-01 14:30:00 +0300", true, 1367407800},
        {"2013-05-01 14:30", true, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(evaluate(c.text, c.allowNull), c.seconds)
            << (c.text ? *c.text : "NULL") << " allowNull " << c.allowNull;
    }
}

}  // namespace migration_dates_test
}  // namespace orv::migration
