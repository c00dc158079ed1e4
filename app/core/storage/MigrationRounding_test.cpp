/*
 * Runs bankingRounding through real SQLite statements, with a fresh in-memory database per test,
 * and compares the doubles that come back. The first test takes its expected values from
 * OVBankingRounding::round itself, so it shows that SQL and C++ agree, not that the rounding rule
 * is right; the second compares with literal results.
 */
#include "app/core/storage/MigrationRounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "app/core/foundation/text/OVBankingRounding.h"

namespace orv::migration {
namespace migration_rounding_test {

// One UPDATE over a table of values rounds each exactly as the C++ function rounds it alone.
TEST(MigrationRoundingTest, OneStatementRoundsEveryRowAsTheFunctionDoes) {
    const std::vector<double> values = {
        2.345,      2.355, -2.345,    -2.355,  0.125,       0.135,        1.005,
        1.015,      9.995, -9.995,    0.005,   -0.005,      0.0051,       12.004,
        -12.70,     100,   0,         -0.0,    1234567.895, -1234567.885, 123456789012.345,
        1e15 + 0.5, 1e300, 0.1 + 0.2, 3.14159, -1e-12,      99999999.999,
    };
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    ASSERT_EQ(registerRoundingFunction(db), SQLITE_OK);
    sqlite3_exec(db, "CREATE TABLE t (id INTEGER PRIMARY KEY, v REAL, p INTEGER)", nullptr, nullptr,
                 nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t (id, v, p) VALUES (?, ?, ?)", -1, &insert, nullptr);
    for (size_t i = 0; i < values.size(); ++i) {
        for (int places : {2, 0, 3}) {
            // The value's index and the places are packed into one key: index 3 at 2 places gives
            // 32, and 32 / 10 gives back 3 below. The places stay under 10, so no two rows share a
            // key.
            sqlite3_bind_int64(insert, 1, int64_t(i * 10 + size_t(places)));
            sqlite3_bind_double(insert, 2, values[i]);
            sqlite3_bind_int(insert, 3, places);
            ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
            // A stepped statement has to be reset before its parameters can be bound again.
            sqlite3_reset(insert);
        }
    }
    sqlite3_finalize(insert);
    // The CASE sends rows with 2 places through the one-argument form and the others through the
    // two-argument form, so both registrations are covered.
    ASSERT_EQ(sqlite3_exec(db,
                           "UPDATE t SET v = CASE p WHEN 2 THEN bankingRounding(v) ELSE "
                           "bankingRounding(v, p) END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "SELECT id, v, p FROM t ORDER BY id", -1, &select, nullptr);
    size_t rows = 0;
    while (sqlite3_step(select) == SQLITE_ROW) {
        const double original = values[size_t(sqlite3_column_int64(select, 0) / 10)];
        const int places = sqlite3_column_int(select, 2);
        const double expected = OVBankingRounding::round(original, places);
        EXPECT_EQ(sqlite3_column_double(select, 1), expected) << original << " to " << places;
        // -0.0 compares equal to 0, so the check above would let a negative zero pass; the sign
        // bit shows it.
        EXPECT_FALSE(std::signbit(sqlite3_column_double(select, 1)) && expected == 0) << original;
        ++rows;
    }
    sqlite3_finalize(select);
    // Without the count, a select that gives no rows would pass the loop unchecked.
    EXPECT_EQ(rows, values.size() * 3);
    sqlite3_close(db);
}

// What a row-by-row read gives for values that are no number: NULL and text read as 0.
TEST(MigrationRoundingTest, MissingValuesRoundToZero) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    ASSERT_EQ(registerRoundingFunction(db), SQLITE_OK);
    sqlite3_stmt* select = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "SELECT bankingRounding(NULL), bankingRounding('x'), "
                                 "bankingRounding('2.355'), bankingRounding(2.5, 0)",
                                 -1, &select, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(select), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_double(select, 0), 0);
    EXPECT_EQ(sqlite3_column_double(select, 1), 0);
    // The text is read as the number 2.355; here and in the next column the tie goes to the even
    // digit, giving 2.36 and 2.
    EXPECT_EQ(sqlite3_column_double(select, 2), 2.36);
    EXPECT_EQ(sqlite3_column_double(select, 3), 2);
    sqlite3_finalize(select);
    sqlite3_close(db);
}

}  // namespace migration_rounding_test
}  // namespace orv::migration
