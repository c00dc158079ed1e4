#pragma once

// Databases damaged on purpose, for the tests and the mutation loop of the repair (header only,
// no test framework).

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace orv::testing {

// Gives the leaf cell of `table` that holds rowid `from` the rowid `to` instead, in the file's
// bytes (a varint of the same length): the page then holds its rowids out of order, as "PRAGMA
// integrity_check" reports. SQLite's own dbstat table names the table's leaf pages and where
// they lie. False when no such cell was found or the new rowid needs a varint of another length.
inline bool reorderRowid(const std::filesystem::path& database, const std::string& table,
                         int64_t from, int64_t to) {
    struct Leaf {
        int64_t page;
        int64_t offset;
    };
    std::vector<Leaf> leaves;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT pageno, pgoffset FROM dbstat WHERE name = ?1 AND pagetype = "
                           "'leaf'",
                           -1, &statement, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(statement, 1, table.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            leaves.push_back(
                {sqlite3_column_int64(statement, 0), sqlite3_column_int64(statement, 1)});
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    std::string bytes;
    {
        std::ifstream in(database, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const auto byte = [&](size_t at) { return static_cast<unsigned char>(bytes.at(at)); };
    const auto varint = [&](size_t at, size_t& length) {
        uint64_t value = 0;
        for (length = 1; length <= 9; ++length) {
            const unsigned char b = byte(at + length - 1);
            if (length == 9) {
                return (value << 8) | b;
            }
            value = (value << 7) | (b & 0x7f);
            if ((b & 0x80) == 0) {
                break;
            }
        }
        return value;
    };
    for (const Leaf& leaf : leaves) {
        const size_t page = static_cast<size_t>(leaf.offset);
        const size_t header = page + (leaf.page == 1 ? 100 : 0);
        const size_t cells = (size_t(byte(header + 3)) << 8) | byte(header + 4);
        for (size_t i = 0; i < cells; ++i) {
            const size_t pointer = header + 8 + 2 * i;
            const size_t cell = page + ((size_t(byte(pointer)) << 8) | byte(pointer + 1));
            size_t payloadLength = 0;
            size_t rowidLength = 0;
            (void)varint(cell, payloadLength);
            if (static_cast<int64_t>(varint(cell + payloadLength, rowidLength)) != from) {
                continue;
            }
            std::string encoded;
            for (uint64_t value = static_cast<uint64_t>(to); value != 0 || encoded.empty();
                 value >>= 7) {
                encoded.insert(encoded.begin(),
                               static_cast<char>((value & 0x7f) | (encoded.empty() ? 0 : 0x80)));
            }
            if (encoded.size() != rowidLength) {
                return false;
            }
            bytes.replace(cell + payloadLength, rowidLength, encoded);
            std::ofstream out(database, std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            return static_cast<bool>(out);
        }
    }
    return false;
}

// Fills the `csv` table of a profile database with 50 rows and gives it an index whose stored
// definition then names another column than the one it was built from: the file's structure
// stays sound ("PRAGMA quick_check" passes) while the index no longer matches its table (the full
// "PRAGMA integrity_check" fails). The rows themselves read back whole through the table.
inline bool putIndexOutOfStep(const std::filesystem::path& database) {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    ok = ok && sqlite3_exec(db,
                            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE "
                            "i < 50) INSERT INTO `csv` SELECT i, 'description ' || i, 'payee ' "
                            "|| i FROM n;"
                            "CREATE INDEX `checkIndex_csv` ON `csv` (`description`);"
                            "PRAGMA writable_schema = ON;"
                            "UPDATE sqlite_master SET sql = 'CREATE INDEX `checkIndex_csv` ON "
                            "`csv` (`payee`)' WHERE name = 'checkIndex_csv';"
                            "PRAGMA writable_schema = OFF;",
                            nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

}  // namespace orv::testing
