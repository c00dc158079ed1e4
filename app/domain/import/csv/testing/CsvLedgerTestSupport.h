#pragma once

// A template profile for building and importing CSV files: the accounts "wallet" (its opening
// balance dated late) and "savings" in EUR, a USD rate of 0.8, files written into the
// documents folder, the records file forgotten around each test, and recording hooks for the
// backup, the iCloud notice and the shared profile's user.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/domain/import/csv/CsvFileParser.h"
#include "app/domain/import/ofx/OfxFileLogic.h"
#include "app/domain/ledger/accounts/AccountLifecycleHooks.h"
#include "app/domain/ledger/transactions/CsvTransaction.h"
#include "app/domain/ledger/transactions/testing/RegistrationTestSupport.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/ProfileDatabaseHooks.h"

namespace orv::testing {

class CsvLedgerTest : public RegistrationTest {
protected:
    // A backup service that notes each call with the number of CSV imports stored by then.
    class RecordingBackups : public ProfileBackupServices {
    public:
        explicit RecordingBackups(CsvLedgerTest& test) : test_(test) {}
        bool createBackupSilentMode(const std::string& key) override {
            test_.backupKeys.push_back(key);
            test_.importsAtBackup.push_back(test_.csvImports());
            return test_.backupSucceeds;
        }

    private:
        CsvLedgerTest& test_;
    };

    static constexpr double kWalletOpening = 100;
    // 2024-03-01: after every line of the test files.
    static constexpr double kLateOpeningDate = 1709251200;

    void SetUp() override {
        RegistrationTest::SetUp();
        ASSERT_EQ(exec("INSERT INTO `currency` (`key`, `name`, `symbol`, `rate`, `isDefault`, "
                       "`isFavorite`) VALUES ('USD', 'Dollar', '$', 0.8, 0, 1)"),
                  SQLITE_DONE);
        wallet = addAccount("wallet", Balance::kCashFlow, 0);
        auto opening = transaction(Transaction::kOpeningBalance, kWalletOpening);
        opening->setCashFlow(wallet);
        opening->setDate(fnd::Date(kLateOpeningDate));
        ASSERT_TRUE(transactions->addObject(opening).ok());
        settle(wallet);
        savings = addAccount("savings", Balance::kCashFlow, 250);

        CsvFileParser::forgetPreferenceDictionary();
        std::filesystem::create_directories(DatabaseProvider::documentsPath());
        savedHooks = ProfileDatabaseHooks::current();
        auto hooks = savedHooks;
        hooks.backups = std::make_shared<RecordingBackups>(*this);
        ProfileDatabaseHooks::setCurrent(hooks);
        OfxImportHooks notices;
        notices.sendImportDate = [this](fnd::Date, int64_t count, const std::string& last) {
            noticeCounts.push_back(count);
            noticeLastKey = last;
        };
        OfxImportHooks::setShared(notices);
        savedAccountHooks = AccountLifecycleHooks::shared();
    }
    void TearDown() override {
        OfxImportHooks::setShared({});
        AccountLifecycleHooks::setShared(savedAccountHooks);
        ProfileDatabaseHooks::setCurrent(savedHooks);
        CsvFileParser::forgetPreferenceDictionary();
        RegistrationTest::TearDown();
    }

    // The text written as a CSV file of the documents folder and fully parsed.
    std::unique_ptr<CsvFileParser> parsed(const std::string& text,
                                          const std::string& name = "statement.csv") {
        const auto path = DatabaseProvider::documentsPath() / name;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        auto parser = std::make_unique<CsvFileParser>(path, provider);
        EXPECT_TRUE(parser->parse()) << text;
        return parser;
    }
    // The value mapping as proposed for every value column of the parser.
    static void acceptProposals(CsvFileParser& parser) {
        for (int32_t type : {4, 5, 7, 10}) {
            if (parser.columnForType(type) != CsvFileParser::kNotFound) {
                parser.setValuesDictionary(parser.valuesDictionaryForColumnType(type), type);
            }
        }
    }

    int64_t csvImports() {
        return count("SELECT COUNT(*) FROM transactions WHERE importType = 2 AND isDeleted = 0");
    }
    // The account's balance as plain SQL counts it from its rows: money in positive, transfers
    // by their side.
    double recount(const std::string& key) {
        StatementPtr statement = provider->prepareStatement(
            "SELECT TOTAL(CASE WHEN transactionType = 2 THEN -sum WHEN transactionType IN "
            "(0, 3, 6) THEN -sum ELSE sum END) FROM transactions WHERE isDeleted = 0 AND "
            "cashFlowPrimaryKey = ?1");
        const StatementPtr keep = statement;
        statement->bindValues({fnd::Value(key)});
        double value = NAN;
        if (provider->sqlite3_step(statement) == SQLITE_ROW) {
            value = statementColumnDouble(keep, 0);
        }
        provider->sqlite_finalize(keep);
        StatementPtr incoming = provider->prepareStatement(
            "SELECT TOTAL(secondSum) FROM transactions WHERE isDeleted = 0 AND transactionType = "
            "2 AND secondCashFlowPrimaryKey = ?1");
        const StatementPtr keepIncoming = incoming;
        incoming->bindValues({fnd::Value(key)});
        if (provider->sqlite3_step(incoming) == SQLITE_ROW) {
            value += statementColumnDouble(keepIncoming, 0);
        }
        provider->sqlite_finalize(keepIncoming);
        return value;
    }
    // The figure the registrations left on the account's shared record.
    double figure(const std::string& key) { return balances->sharedAccount(key)->sum(); }
    std::string accountKeyNamed(const std::string& name) {
        return text("SELECT primaryKey FROM balance WHERE name = '" + name + "'");
    }

    std::shared_ptr<Balance> wallet, savings;
    ProfileDatabaseHooks savedHooks;
    AccountLifecycleHooks savedAccountHooks;
    bool backupSucceeds = true;
    std::vector<std::string> backupKeys;
    std::vector<int64_t> importsAtBackup;
    std::vector<int64_t> noticeCounts;
    std::string noticeLastKey;
};

}  // namespace orv::testing
