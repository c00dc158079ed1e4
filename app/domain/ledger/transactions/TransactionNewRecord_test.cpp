// The add of a transaction made for it (`WriteOptions::newRecord`, an import's new row) writes
// its row, rule, lines and journal entry without looking for stored ones first: what it stores
// must be what a plain add stores, and a write refused halfway must leave nothing of it.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "app/core/model/Periodicity.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/domain/ledger/testing/LedgerTestSupport.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "platform/foundation/Clock.h"

namespace orv {
namespace {

constexpr double kNow = 1700900000;

struct Shape {
    const char* name;
    // Fills a transaction whose key is given; `prefix` names its lines and rule.
    std::function<void(Transaction&, const std::string& prefix)> fill;
};

std::shared_ptr<SplitTransaction> line(const std::string& key, const std::string& owner,
                                       const std::string& category, double sum, int32_t index) {
    auto made = SplitTransaction::create();
    made->setPrimaryKey(key);
    made->setTransactionPrimaryKey(owner);
    made->setCategoryPrimaryKey(category);
    made->setSum(sum);
    made->setIndex(index);
    return made;
}

std::shared_ptr<Periodicity> rule(const std::string& key, int64_t type) {
    auto made = Periodicity::create();
    made->setPrimaryKey(key);
    made->setPeriodicityType(type);
    return made;
}

const std::vector<Shape>& shapes() {
    static const std::vector<Shape> all = {
        {"an expense of one line",
         [](Transaction& t, const std::string& p) {
             t.setSum(12.5);
             t.setDescription("CARD PAYMENT");
             t.setPeriodicity(rule(p + "R", 0));
             t.setSplitArray({line(p + "L1", t.primaryKey(), "food", 12.5, 0)});
         }},
        {"a split of three lines",
         [](Transaction& t, const std::string& p) {
             t.setSum(100.01);
             t.setPeriodicity(rule(p + "R", 0));
             t.setSplitArray({line(p + "L1", t.primaryKey(), "food", 50, 0),
                              line(p + "L2", t.primaryKey(), "rent", 0.01, 1),
                              line(p + "L3", t.primaryKey(), "", 50, 2)});
         }},
        {"an income without lines or rule",
         [](Transaction& t, const std::string&) {
             t.setTransactionTypeIdentifier(Transaction::kIncome);
             t.setSum(1200);
             t.setPeriodicity(nullptr);
             t.setSplitArray({});
         }},
        {"a line copied from another transaction",
         [](Transaction& t, const std::string& p) {
             t.setSum(7);
             t.setPeriodicity(rule(p + "R", 0));
             t.setSplitArray({line(p + "L1", "someone-else", "food", 7, 0)});
         }},
        {"a monthly rule",
         [](Transaction& t, const std::string& p) {
             t.setSum(30);
             t.setPeriodicity(rule(p + "R", 4));
             t.setSplitArray({line(p + "L1", t.primaryKey(), "rent", 30, 0)});
         }},
    };
    return all;
}

class TransactionNewRecordTest : public testing::LedgerTest {
protected:
    void SetUp() override {
        fnd::Clock::install(std::make_shared<fnd::ManualClock>(fnd::Date(kNow)));
        LedgerTest::SetUp();
        transactions = provider->getLogic<TransactionLogic>();
        ASSERT_TRUE(transactions);
    }
    void TearDown() override {
        LedgerTest::TearDown();
        fnd::Clock::install(nullptr);
    }

    std::shared_ptr<Transaction> made(const Shape& shape, const std::string& prefix) {
        auto t = Transaction::create();
        t->setPrimaryKey(prefix + "T");
        t->setTransactionClassType(Transaction::kClassImported);
        t->setTransactionTypeIdentifier(Transaction::kExpense);
        t->setDate(fnd::Date(kNow - 86400));
        t->setImportId(prefix + "import");
        shape.fill(*t, prefix);
        return t;
    }

    // Every row of the table whose text mentions the prefix, each cell exact, with the prefix
    // and the keys made at random put as "*" and "#" (two adds of one shape read the same).
    std::string rowsOf(const std::string& table, const std::string& prefix) {
        StatementPtr statement = provider->prepareStatement("SELECT * FROM `" + table + "` ORDER BY rowid");
        const StatementPtr keep = statement;
        static const std::regex uuid(
            "[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}");
        std::string all;
        while (statement && provider->sqlite3_step(statement) == SQLITE_ROW) {
            sqlite3_stmt* row = keep->statement();
            std::string text;
            for (int i = 0; i < sqlite3_column_count(row); ++i) {
                const int type = sqlite3_column_type(row, i);
                if (type == SQLITE_NULL) {
                    text += "NULL";
                } else if (type == SQLITE_FLOAT) {
                    char exact[40];
                    std::snprintf(exact, sizeof exact, "%.17g", sqlite3_column_double(row, i));
                    text += exact;
                } else {
                    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(row, i));
                    text += "'" + std::string(bytes ? bytes : "") + "'";
                }
                text += "|";
            }
            if (text.find(prefix) == std::string::npos) {
                continue;
            }
            for (size_t at; (at = text.find(prefix)) != std::string::npos;) {
                text.replace(at, prefix.size(), "*");
            }
            all += std::regex_replace(text, uuid, "#") + "\n";
        }
        provider->sqlite_finalize(keep);
        return all;
    }
    std::string everythingOf(const std::string& prefix) {
        std::string all;
        for (const char* table : {"transactions", "splitTransaction", "periodicity", "sync"}) {
            all += std::string("== ") + table + "\n" + rowsOf(table, prefix);
        }
        return all;
    }
    fnd::Status add(const std::shared_ptr<Transaction>& t, bool newRecord) {
        return transactions->addWithRegisteredObject(
            t, WriteOptions{.perform = false, .checkOpening = false, .newRecord = newRecord});
    }

    std::shared_ptr<TransactionLogic> transactions;
};

TEST_F(TransactionNewRecordTest, ANewRecordsAddStoresExactlyWhatAPlainAddStores) {
    for (const Shape& shape : shapes()) {
        SCOPED_TRACE(shape.name);
        const std::string plainPrefix = std::string("plain ") + shape.name + " ";
        const std::string newPrefix = std::string("new ") + shape.name + " ";
        ASSERT_TRUE(add(made(shape, plainPrefix), false).ok());
        auto fresh = made(shape, newPrefix);
        ASSERT_TRUE(add(fresh, true).ok());
        const std::string plain = everythingOf(plainPrefix);
        // A guard against two empty dumps: the row and its journal entry are there.
        EXPECT_NE(plain.find("'*T'|'transactions'"), std::string::npos) << plain;
        EXPECT_EQ(everythingOf(newPrefix), plain);
        // The record reads back whole.
        provider->removeObjectForKey(fresh->primaryKey());
        auto stored = transactions->getObjectFromBase(fresh->primaryKey());
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->splitArray().size(), fresh->splitArray().size());
    }
}

// Without a savepoint of the lines' own, the add's savepoint is what takes a failed new row
// back: a refused line, rule or journal entry leaves no row, line, rule or entry of it, the
// copied line keeps its key and owner, and the same add goes through afterwards.
TEST_F(TransactionNewRecordTest, AWriteRefusedHalfwayLeavesNothingOfTheNewRecord) {
    const Shape& copied = shapes()[3];
    const Shape& split = shapes()[1];
    struct Refusal {
        const char* table;
        const Shape* shape;
        // Refuses only the write of this shape's key, so earlier lines of the row do land first.
        std::string when;
    };
    const std::vector<Refusal> refusals = {
        {"splitTransaction", &split, "NEW.`primaryKey` LIKE '%L3'"},
        {"splitTransaction", &copied, "1"},
        {"periodicity", &split, "1"},
        {"sync", &split, "NEW.`itemId` LIKE '%T'"},
    };
    int round = 0;
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(std::string(refusal.table) + " " + refusal.shape->name);
        const std::string prefix = "refused " + std::to_string(++round) + " ";
        const std::string before = everythingOf(prefix);
        const int64_t journal = journalRows();
        ASSERT_EQ(exec(std::string("CREATE TRIGGER refuse BEFORE INSERT ON `") + refusal.table +
                       "` WHEN " + refusal.when + " BEGIN SELECT RAISE(ABORT, 'refused'); END"),
                  SQLITE_DONE);
        auto t = made(*refusal.shape, prefix);
        std::vector<std::pair<std::string, std::string>> lineKeys;
        for (const auto& each : t->splitArray()) {
            lineKeys.emplace_back(each->primaryKey(), each->transactionPrimaryKey());
        }
        EXPECT_FALSE(add(t, true).ok());
        exec("DROP TRIGGER refuse");
        EXPECT_EQ(everythingOf(prefix), before);
        EXPECT_EQ(journalRows(), journal);
        EXPECT_EQ(count("SELECT COUNT(*) FROM `splitTransaction` WHERE `transactionsPrimaryKey` = '" +
                        t->primaryKey() + "'"),
                  0);
        for (size_t i = 0; i < lineKeys.size(); ++i) {
            EXPECT_EQ(t->splitArray()[i]->primaryKey(), lineKeys[i].first);
            EXPECT_EQ(t->splitArray()[i]->transactionPrimaryKey(), lineKeys[i].second);
        }
        ASSERT_TRUE(add(t, true).ok());
        EXPECT_EQ(count("SELECT COUNT(*) FROM `splitTransaction` WHERE `transactionsPrimaryKey` = '" +
                        t->primaryKey() + "'"),
                  static_cast<int64_t>(t->splitArray().size()));
    }
}

}  // namespace
}  // namespace orv
