// An account's import in its batch form (the work its rows share done once for the load)
// against the row-by-row form: the same loads into the same profile made from the template,
// every table compared row by row; and a statement refused late in a load leaves nothing of
// the load behind in either form.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "app/domain/banking/core/OBCategoryObject.h"
#include "app/domain/banking/import/OBImportTransactionsLogic.h"
#include "app/domain/banking/import/testing/BankAccountImportTestSupport.h"
#include "platform/foundation/Clock.h"

namespace orv {
namespace import_batch_test {

using Builder = testing::LoadedTransactionBuilder;
constexpr double kDay = 86400;
constexpr double kFirstDay = 1700006400;  // a UTC midnight, after the opening balances
constexpr double kNow = 1700900000;

// Every table of a database file, row by row in rowid order, as one text. The keys made at
// random (UUIDs) become "#1", "#2", ... in the order they first appear, so two profiles that
// stored the same rows with keys of their own read the same.
std::string everyRow(const std::filesystem::path& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return "(no database)";
    }
    std::vector<std::string> tables;
    sqlite3_stmt* list = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", -1,
                       &list, nullptr);
    while (list && sqlite3_step(list) == SQLITE_ROW) {
        tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list, 0)));
    }
    sqlite3_finalize(list);
    static const std::regex uuid(
        "[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}");
    std::map<std::string, std::string> names;
    auto normalised = [&](const std::string& cell) {
        std::string out;
        auto from = cell.cbegin();
        for (std::sregex_iterator it(cell.begin(), cell.end(), uuid), end; it != end; ++it) {
            out.append(from, cell.cbegin() + it->position());
            auto [known, added] = names.emplace(it->str(), "#" + std::to_string(names.size() + 1));
            out += known->second;
            from = cell.cbegin() + it->position() + it->length();
        }
        out.append(from, cell.cend());
        return out;
    };
    std::string all;
    for (const auto& table : tables) {
        all += "== " + table + "\n";
        sqlite3_stmt* rows = nullptr;
        const std::string sql = "SELECT * FROM `" + table + "` ORDER BY rowid";
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &rows, nullptr) != SQLITE_OK) {
            // A table without rowids.
            sqlite3_prepare_v2(db, ("SELECT * FROM `" + table + "`").c_str(), -1, &rows, nullptr);
        }
        const int columns = rows ? sqlite3_column_count(rows) : 0;
        while (rows && sqlite3_step(rows) == SQLITE_ROW) {
            for (int i = 0; i < columns; ++i) {
                const int type = sqlite3_column_type(rows, i);
                if (type == SQLITE_NULL) {
                    all += "NULL";
                } else if (type == SQLITE_FLOAT) {
                    char exact[40];
                    std::snprintf(exact, sizeof exact, "%.17g", sqlite3_column_double(rows, i));
                    all += exact;
                } else {
                    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(rows, i));
                    const std::string cell(bytes ? bytes : "",
                                           static_cast<size_t>(sqlite3_column_bytes(rows, i)));
                    all += (type == SQLITE_BLOB ? "x'" : "'") + normalised(cell) + "'";
                }
                all += "|";
            }
            all += "\n";
        }
        sqlite3_finalize(rows);
    }
    sqlite3_close(db);
    return all;
}

class OBImportBatchTest : public testing::BankAccountImportTest {
protected:
    void SetUp() override {
        fnd::Clock::install(std::make_shared<fnd::ManualClock>(fnd::Date(kNow)));
        BankAccountImportTest::SetUp();
        other = boundAccount("other", Balance::kCashFlow, 1);
        plaid = boundAccount("plaid", Balance::kCashFlow, 3);
        // The user's own entry of the first day: the bank's transactions of that day on are new.
        auto mine = transaction(Transaction::kExpense, 12.5);
        mine->setCashFlow(bank);
        mine->setDate(fnd::Date(kFirstDay + 100));
        mine->addCategories(food)->setSum(12.5);
        ASSERT_TRUE(transactions->addWithRegisteredObject(mine, false).ok());
        // A learnt match of a category the shipped mapping does not know.
        storeMatch("zzz", false, rent->primaryKey());
        databasePath = *provider->databasePath();
    }
    void TearDown() override {
        BankAccountImportTest::TearDown();
        fnd::Clock::install(nullptr);
    }

    static Builder purchase(const std::string& id, double sum, double day,
                            const std::string& category = "groceries") {
        return Builder(id).sum(sum).date(kFirstDay + day * kDay).category(category).providerIds(
            "prov-bank", "t-" + id);
    }
    static std::shared_ptr<OBTransaction> plaidChange(const std::string& id, double sum, double day,
                                                      int action) {
        auto loaded = purchase(id, sum, day).importType(5).providerIds("prov-plaid", id).build();
        loaded->transaction()->setObTransactionId(id);
        loaded->setTransactionAction(action);
        return loaded;
    }

    // The profile closed (its file then holds every row), the file copied, the profile opened
    // again as the program's next start finds it.
    void copyProfile(const std::filesystem::path& from, const std::filesystem::path& to) {
        testing::closeProfileAndSettle(provider);
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
            std::filesystem::remove(to.string() + suffix);
            if (std::filesystem::exists(from.string() + suffix)) {
                std::filesystem::copy_file(from.string() + suffix, to.string() + suffix);
            }
        }
        provider = openLedgerProfile(profileKey);
        ASSERT_TRUE(provider);
        model->environment->provider = provider;
        JournalHooks journalHooks;
        journalHooks.cloud = cloud;
        JournalHooks::setCurrent(journalHooks);
        testing::useDefaultCurrency(*provider);
        balances = provider->getLogic<BalanceLogic>();
        transactions = provider->getLogic<TransactionLogic>();
        matches = provider->getLogic<OnlineCategoryMatchLogic>();
        records = provider->getLogic<OBCategoryLogic>();
        bank = balances->sharedAccount("bank");
        other = balances->sharedAccount("other");
        plaid = balances->sharedAccount("plaid");
    }

    fnd::Status importInto(const std::shared_ptr<Balance>& account,
                           std::vector<std::shared_ptr<OBTransaction>> loaded, double bankBalance,
                           bool rowByRow) {
        OBImportTransactionsLogic importer(provider);
        importer.setWritesRowByRow(rowByRow);
        return importer.importTransactions(loaded, account, bankBalance, 0, "", nullptr);
    }
    static std::vector<std::shared_ptr<OBTransaction>> built(const std::vector<Builder>& load) {
        std::vector<std::shared_ptr<OBTransaction>> loaded;
        for (const auto& builder : load) {
            loaded.push_back(builder.build());
        }
        return loaded;
    }

    // Loads touching every kind of row an import writes: new purchases and income, a transfer
    // counterpart on another account, the same id three times, an unknown category, a hand
    // entry's likely duplicate, a pending one and its posted form, an overlapping second load,
    // and a Plaid sync adding, changing and removing.
    void runLoads(bool rowByRow) {
        fnd::Clock::install(std::make_shared<fnd::ManualClock>(fnd::Date(kNow)));
        ASSERT_TRUE(importInto(other, built({purchase("o1", 40, 3).providerIds("prov-other", "t-o1")}),
                               -40, rowByRow).ok());
        ASSERT_TRUE(importInto(bank,
                               built({purchase("h", 12.5, 0), purchase("a", 10, 0),
                                      purchase("b", 500, 1, "rent"),
                                      purchase("c", 1000, 2, "salary").income(),
                                      purchase("t", 40, 3).income(), purchase("y", 7, 4),
                                      purchase("y", 7, 4).providerIds("prov-bank", "t-y2"),
                                      purchase("y", 7, 4).providerIds("prov-bank", "t-y3"),
                                      purchase("u", 3, 5, "zzz"),
                                      purchase("p", 12, 6).pending().description("COFFEE")}),
                               480, rowByRow).ok());
        ASSERT_TRUE(importInto(bank,
                               built({purchase("b", 500, 1, "rent"), purchase("d", 5, 7),
                                      purchase("q", 12, 7, "zzz").description("COFFEE")}),
                               463, rowByRow).ok());
        ASSERT_TRUE(importInto(plaid,
                               {plaidChange("pa", 20, 1, OBTransaction::kActionImport),
                                plaidChange("pb", 30, 2, OBTransaction::kActionImport),
                                plaidChange("pc", 15, 2, OBTransaction::kActionImport)},
                               -65, rowByRow).ok());
        ASSERT_TRUE(importInto(plaid,
                               {plaidChange("pb", 25, 2, OBTransaction::kActionUpdate),
                                plaidChange("pc", 15, 2, OBTransaction::kActionDelete),
                                plaidChange("pd", 9, 3, OBTransaction::kActionImport)},
                               -54, rowByRow).ok());
        // A journal entry left by a bank record whose row is gone; one bank transaction twice in
        // a load under two import ids; one stored by an earlier load, again under another id.
        ASSERT_EQ(exec("INSERT INTO `sync` (`itemId`, `tableName`, `action`, `systemDate`, "
                       "`sourceID`) VALUES ('pj', 'onlineCategories', 3, 1700000000, 'APP')"),
                  SQLITE_DONE);
        auto twin = plaidChange("pf", 11, 4, OBTransaction::kActionImport);
        auto again = plaidChange("pa-again", 20, 1, OBTransaction::kActionImport);
        for (const auto& [loaded, providerId] : {std::pair{twin, "pe"}, std::pair{again, "pa"}}) {
            auto view = std::dynamic_pointer_cast<OBCategoryObject>(loaded->importCategory());
            ASSERT_TRUE(view);
            view->setTransactionId(providerId);
            loaded->transaction()->setObTransactionId(providerId);
        }
        ASSERT_TRUE(importInto(plaid,
                               {plaidChange("pj", 6, 4, OBTransaction::kActionImport),
                                plaidChange("pe", 11, 4, OBTransaction::kActionImport), twin, again},
                               -71, rowByRow).ok());
    }

    std::filesystem::path databasePath;
    std::shared_ptr<Balance> other, plaid;
};

TEST_F(OBImportBatchTest, TheBatchFormStoresEveryRowTheRowByRowFormStores) {
    const auto start = databasePath.string() + ".start";
    copyProfile(databasePath, start);

    runLoads(false);
    const double batchSum = bank->sum();
    copyProfile(databasePath, databasePath.string() + ".batch");
    const std::string batch = everyRow(databasePath.string() + ".batch");

    copyProfile(start, databasePath);
    runLoads(true);
    const double rowSum = bank->sum();
    copyProfile(databasePath, databasePath.string() + ".rows");
    const std::string rows = everyRow(databasePath.string() + ".rows");

    // The loads stored something of every kind (a guard against comparing two empty imports).
    for (const char* kind : {"'t'", "'y2'", "'pd'", "'q'", "'rent'|3|", "'pj'", "'pe'"}) {
        EXPECT_NE(batch.find(kind), std::string::npos) << kind;
    }
    // The bank transactions stored before, or earlier in their load, are not imported again.
    for (const char* twice : {"'pf'", "'pa-again'"}) {
        EXPECT_EQ(batch.find(twice), std::string::npos) << twice;
    }
    EXPECT_EQ(batchSum, rowSum);
    EXPECT_EQ(batch, rows);
}

// A statement refused late in a load (the 40th of 50 transactions): in either form the load
// leaves no row, journal entry or figure behind, and goes through whole afterwards.
TEST_F(OBImportBatchTest, ARefusedInsertLateInALoadLeavesNothingOfIt) {
    ASSERT_TRUE(importInto(bank, built({purchase("first", 10, 0)}), -10, false).ok());
    const std::string before = profileDump();
    const double sumBefore = bank->sum();
    const int64_t journalBefore = journalRows();
    std::vector<Builder> load;
    for (int i = 0; i < 50; ++i) {
        load.push_back(purchase("late-" + std::to_string(i), 1 + i, 1 + i % 5));
    }
    for (bool rowByRow : {false, true}) {
        SCOPED_TRACE(rowByRow ? "row by row" : "batch");
        ASSERT_EQ(exec("CREATE TRIGGER refuse_late BEFORE INSERT ON transactions WHEN "
                       "NEW.importId = 'late-39' BEGIN SELECT RAISE(ABORT, 'refused'); END"),
                  SQLITE_DONE);
        EXPECT_FALSE(importInto(bank, built(load), -1285, rowByRow).ok());
        exec("DROP TRIGGER refuse_late");
        EXPECT_EQ(profileDump(), before);
        EXPECT_EQ(journalRows(), journalBefore);
        EXPECT_EQ(bank->sum(), sumBefore);
        EXPECT_EQ(count("SELECT sum FROM balance WHERE primaryKey = 'bank'"),
                  static_cast<int64_t>(sumBefore));
    }
    ASSERT_TRUE(importInto(bank, built(load), -1285, false).ok());
    EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE importId LIKE 'late-%'"), 50);
    EXPECT_NEAR(bank->sum(), -1285, 1e-9);
}

}  // namespace import_batch_test
}  // namespace orv
