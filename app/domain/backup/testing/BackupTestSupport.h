/*
 * Builds a small profile on disk for backup tests and turns folders and databases into plain
 * values that can be compared. A test takes folderHashes or databaseRows before and after an
 * operation and checks that the two results are equal. The fixture fills a sandbox through the
 * same write and SQL helpers before each test, and waits for background deletions before the
 * sandbox is taken down.
 */
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/domain/backup/BackupFileOperations.h"
#include "app/domain/backup/testing/DamagedDatabases.h"
#include "app/core/foundation/files/HashFunctions.h"
#include "app/core/model/UserAccount.h"
#include "app/core/storage/DatabaseTemplate.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv::testing {

namespace fs = std::filesystem;

// Creates missing parent folders and replaces earlier contents. The stream closes on return, so a
// reader that opens the file afterwards gets the bytes.
inline void writeBytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as an empty string, so a test that must tell a missing file
// from an empty one has to check for existence itself.
inline std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every file below `folder` (relative path → MD5 of its bytes); folders count as entries too,
// so an empty folder that appears or vanishes is seen.
inline std::map<std::string, std::string> folderHashes(const fs::path& folder) {
    std::map<std::string, std::string> hashes;
    std::error_code ec;
    // A missing folder gives the same empty map as an empty one.
    if (!fs::exists(folder, ec)) {
        return hashes;
    }
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // Keys are relative to the folder, so copies of one tree in two places give equal maps.
        const std::string relative = it->path().lexically_relative(folder).string();
        // The marker "<folder>" cannot be equal to an MD5 in hex, so a file that replaces a folder
        // of the same name shows up.
        hashes[relative] = it->is_directory() ? "<folder>" : HashFunctions::fileMD5(it->path());
    }
    return hashes;
}

// Runs SQL on a database file; fails the test when a statement fails.
inline void executeSQL(const fs::path& database, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    const int result = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
    // The message is copied before SQLite frees it, and the database is closed before the
    // assertion, which returns from this function when it fails.
    const std::string text = message ? message : "";
    sqlite3_free(message);
    sqlite3_close(db);
    ASSERT_EQ(result, SQLITE_OK) << text << "\n" << sql;
}

// Every row of every table, each value with its storage class, tables by name and rows in
// rowid order: two databases with the same rows give the same text.
inline std::string databaseRows(const fs::path& database) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a connection even when opening fails, and it has to be closed
        // as well.
        sqlite3_close(db);
        return "<cannot open>";
    }
    std::vector<std::string> tables;
    sqlite3_stmt* statement = nullptr;
    // SQLite's own tables are left out, such as sqlite_sequence, so a differing autoincrement
    // counter does not make two databases unequal.
    sqlite3_prepare_v2(db,
                       "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                       "'sqlite_%' ORDER BY name",
                       -1, &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    }
    sqlite3_finalize(statement);
    std::ostringstream out;
    for (const std::string& table : tables) {
        out << "# " << table << "\n";
        std::string quoted;
        for (const char c : table) {
            // A double quote inside a quoted name is written twice: a"b becomes "a""b".
            quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        }
        const std::string sql = "SELECT * FROM \"" + quoted + "\" ORDER BY rowid";
        // A table made WITHOUT ROWID ends up here, as it has no rowid to order by. A failed
        // prepare sets the statement to null, so there is nothing to finalize before going on.
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            out << "<unreadable>\n";
            continue;
        }
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                // The type is read before the value, because sqlite3_column_text may convert the
                // value and leave its type undefined. As a prefix it keeps the integer 1 ("1:1|")
                // apart from the text 1 ("3:1|"), and NULL ("5:|") apart from an empty text
                // ("3:|").
                const int type = sqlite3_column_type(statement, i);
                out << type << ":";
                if (type == SQLITE_BLOB) {
                    const auto* bytes =
                        static_cast<const unsigned char*>(sqlite3_column_blob(statement, i));
                    for (int k = 0; k < sqlite3_column_bytes(statement, i); ++k) {
                        static const char* kDigits = "0123456789abcdef";
                        // Blobs are written in hex, high half first, since they may hold zero
                        // bytes that would cut a C string short: the byte 79 gives "4f".
                        out << kDigits[bytes[k] >> 4] << kDigits[bytes[k] & 15];
                    }
                } else if (type != SQLITE_NULL) {
                    out << reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
                }
                out << "|";
            }
            out << "\n";
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return out.str();
}

// A sandbox holding one profile of the ledger: a database made from the template with a few
// transactions and payees, a settings file, three custom icons and five attachments (one in a
// subfolder of "ObjectsData").
class BackupProfileTest : public fnd::testing::SandboxTest {
protected:
    static constexpr const char* kProfileKey = "4B1F8E2A-6C3D-4E5F-8A9B-0C1D2E3F4A5B";

    // A restore's old folder may still be being deleted in the background: it goes before the
    // sandbox does.
    void TearDown() override {
        BackupFileOperations::waitForBackgroundRemovals();
        fnd::testing::SandboxTest::TearDown();
    }

    void SetUp() override {
        fnd::testing::SandboxTest::SetUp();
        profile_ = UserAccount::create();
        profile_->setPrimaryKey(kProfileKey);
        profile_->setName("Home Budget");
        folder_ = profile_->accountPath();
        fs::create_directories(folder_);
        // A failed assertion in SetUp makes GoogleTest skip the test body, so no test runs without
        // its database.
        ASSERT_TRUE(DatabaseTemplate::createDatabaseFromResource("database", database()).ok());
        // The rows include an apostrophe in a name, a negative sum and a NULL description, values
        // that a careless copy could change.
        executeSQL(database(),
                   "INSERT INTO payee (primaryKey, name) VALUES ('P1', 'O''Brien');"
                   "INSERT INTO payee (primaryKey, name) VALUES ('P2', 'Grocer');"
                   "INSERT INTO transactions (primaryKey, sum, description, date) VALUES "
                   "('T1', 12.5, 'Lunch', 1714740000), ('T2', -99.99, NULL, 1714750000),"
                   "('T3', 1000, 'Salary', 1714760000);");
        writeBytes(folder_ / "SettingsData.plist",
                   "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key>"
                   "<integer>1</integer></dict></plist>");
        for (int i = 0; i < 3; ++i) {
            // Contents differ in both number and length, so a mixed-up file changes the hashes:
            // icon 0 has 6 + 100 = 106 bytes and icon 2 has 306.
            writeBytes(folder_ / "CustomGuideImages" / (iconName(i) + ".png"),
                       "icon " + std::to_string(i) + std::string(100 * (i + 1), 'i'));
        }
        for (int i = 0; i < 4; ++i) {
            // Sizes run from 12 + 1000 = 1012 bytes for attachment 0 to 4012 for attachment 3.
            writeBytes(folder_ / "ObjectsData" / (attachmentName(i) + ".jpg"),
                       "attachment " + std::to_string(i) + std::string(1000 * (i + 1), 'a'));
        }
        writeBytes(folder_ / "ObjectsData" / "2024" / (attachmentName(4) + ".pdf"),
                   "nested attachment" + std::string(5000, 'n'));
    }

    // The number supplies the last digit of the UUID's final group, so it must stay within 0 to 9
    // to keep the length right. The same holds for attachmentName.
    static std::string iconName(int i) {
        return "1C0A0B0C-0D0E-4F00-8000-00000000000" + std::to_string(i);
    }
    static std::string attachmentName(int i) {
        return "2A0A0B0C-0D0E-4F00-8000-00000000000" + std::to_string(i);
    }

    fs::path database() const { return folder_ / "database.sql"; }
    fs::path documents() const { return fnd::Sandbox::documents(); }

    // What lies in the documents folder besides the profile folders and the profile list.
    std::vector<std::string> storedBackups() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(documents())) {
            const std::string name = entry.path().filename().string();
            // ".back" has to be the extension, while ".partial" may stand anywhere in the name, so
            // a name with more text after it is found too.
            if (entry.path().extension() == ".back" || name.find(".partial") != std::string::npos) {
                names.push_back(name);
            }
        }
        // A directory is listed in no fixed order; sorting lets tests compare with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::shared_ptr<UserAccount> profile_;
    fs::path folder_;
};

}  // namespace orv::testing
