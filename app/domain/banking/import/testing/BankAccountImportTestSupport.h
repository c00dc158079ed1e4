/*
 * Sets up a ledger whose account is bound to an online account, runs imports on it and reads the
 * outcome. SetUp prepares the categories and their mapping, reopens the ledger, fetches the logics
 * and binds the default account; a test then calls load with built transactions and compares what
 * bankRows, adjustmentSum, profileDump or storedCursor report. Those four query the tables
 * directly instead of asking the ledger's objects, so they show what was stored and not what is
 * held in memory.
 */
#pragma once

// A ledger account bound to an online account of a fixture bank, and what its imports leave,
// read by plain SQL.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/domain/banking/core/OBAccount.h"
#include "app/domain/banking/core/OBTransactionDataManager.h"
#include "app/domain/banking/import/OBImportTransactionsLogic.h"
#include "app/domain/banking/import/testing/BankingImportTestSupport.h"
#include "app/domain/banking/import/testing/LoadedTransactionBuilder.h"

namespace orv::testing {

class BankAccountImportTest : public BankingImportTest {
protected:
    void SetUp() override {
        BankingImportTest::SetUp();
        food = category("food", 2);
        rent = category("rent", 2);
        salary = category("salary", 1);
        // Supplies a fixed mapping whose targets are the three categories made above: the provider
        // text "groceries" leads to "food".
        OBCategoryLogic::setMappingSource([] {
            return std::unordered_map<std::string, std::string>{
                {"groceries", "food"}, {"rent", "rent"}, {"salary", "salary"}};
        });
        reopenLedger();
        matches = provider->getLogic<OnlineCategoryMatchLogic>();
        records = provider->getLogic<OBCategoryLogic>();
        bank = boundAccount("bank", Balance::kCashFlow, 1);
    }

    // A ledger account with an opening balance of 0 at kOpeningDate bound to an online account
    // of the bank source (1 Salt Edge, 3 Plaid).
    std::shared_ptr<Balance> boundAccount(const std::string& key, int32_t type, int32_t source) {
        auto account = addAccount(key, type, 0);
        auto opening = transaction(Transaction::kOpeningBalance, 0);
        opening->setCashFlow(account);
        opening->setDate(fnd::Date(kOpeningDate));
        EXPECT_TRUE(transactions->addObject(opening).ok());
        OBAccountValues values;
        values.identifier = "prov-" + key;
        values.name = key;
        values.type = type == Balance::kCreditCard ? "credit_card" : "checking";
        values.bankName = "Fixture Bank";
        values.bankCode = "fakebank_xf";
        values.source = source;
        account->setOnlineAccount(banking::OBAccount::accountWithValues(values));
        EXPECT_TRUE(balances->editObject(account).ok());
        return account;
    }

    // Builds the transactions in the given order and imports them through a fresh
    // OBImportTransactionsLogic. Without an account they go to the default one, and the operation
    // is passed on as it is, null included.
    fnd::Status load(const std::vector<LoadedTransactionBuilder>& load, double bankBalance,
                     const fnd::Operation* operation = nullptr,
                     const std::shared_ptr<Balance>& account = nullptr) {
        std::vector<std::shared_ptr<OBTransaction>> loaded;
        for (const auto& builder : load) {
            loaded.push_back(builder.build());
        }
        return OBImportTransactionsLogic(provider).importTransactions(
            loaded, account ? account : bank, bankBalance, 0, "", operation);
    }

    // The account's bank transactions as "importId:sum:category;" by import id.
    std::string bankRows(const std::string& account = "bank") {
        std::string all;
        // The left join keeps a transaction without a split, with an empty category, and gives one
        // with two splits two entries that each repeat the whole sum. ?1 stands twice, so a
        // transaction counts whichever of its two sides is the account. Types 7 and 8 are left
        // out; adjustmentSum covers 8.
        StatementPtr statement = provider->prepareStatement(
            "SELECT t.importId, t.sum, t.secondSum, IFNULL(s.categoryPrimaryKey, ''), t.isDeleted "
            "FROM transactions t LEFT JOIN splitTransaction s ON s.transactionsPrimaryKey = "
            "t.primaryKey WHERE t.transactionClassType = 3 AND t.transactionType NOT IN (7, 8) "
            "AND (t.cashFlowPrimaryKey = ?1 OR t.secondCashFlowPrimaryKey = ?1) ORDER BY "
            "t.importId, s.`index`");
        // A second handle to the same statement: columns are read and the statement is finalized
        // through it, while the stepping calls get the other.
        const StatementPtr keep = statement;
        statement->bindValues({fnd::Value(account)});
        while (provider->sqlite3_step(statement) == SQLITE_ROW) {
            const double sum = statementColumnDouble(keep, 1) + statementColumnDouble(keep, 2);
            // Deleted rows stay in the text with a ":deleted" mark, so a test can tell a deletion
            // from a row that never came.
            all += statementColumnString(keep, 0) + ":" + fnd::Value(sum).description() + ":" +
                   statementColumnString(keep, 3) +
                   (statementColumnInt64(keep, 4) ? ":deleted" : "") + ";";
        }
        provider->sqlite_finalize(keep);
        return all;
    }
    // SUM over no rows is NULL, which IFNULL turns into 0. Unlike bankRows this looks at the first
    // side only and skips deleted rows.
    double adjustmentSum(const std::string& account = "bank") {
        return firstDouble("SELECT IFNULL(SUM(sum), 0) FROM transactions WHERE transactionType = 8 "
                           "AND isDeleted = 0 AND cashFlowPrimaryKey = '" + account + "'");
    }
    double recountedSum(const std::shared_ptr<Balance>& account) {
        return balances->getSumForObject(account, false);
    }
    // Answers the first column of the first row, and 0 as well when the SQL does not prepare or
    // gives no row, so a 0 alone does not prove that a row exists.
    double firstDouble(const std::string& sql) {
        StatementPtr statement = provider->prepareStatement(sql);
        const StatementPtr keep = statement;
        double value = 0;
        if (statement && provider->sqlite3_step(statement) == SQLITE_ROW) {
            value = statementColumnDouble(keep, 0);
        }
        provider->sqlite_finalize(keep);
        return value;
    }
    // Every row of the tables an import writes, as one text: equal texts, equal profiles.
    std::string profileDump() {
        std::string all;
        // The fixed orders make two dumps comparable as text. Of the sync table only the three
        // named columns take part in the comparison.
        for (const char* sql :
             {"SELECT * FROM transactions ORDER BY primaryKey",
              "SELECT * FROM splitTransaction ORDER BY primaryKey",
              "SELECT * FROM onlineCategories ORDER BY primaryKey",
              "SELECT * FROM onlineCategoryMatch ORDER BY categoryName, isIncome",
              "SELECT itemId, tableName, action FROM sync ORDER BY itemId",
              "SELECT * FROM balance ORDER BY primaryKey"}) {
            StatementPtr statement = provider->prepareStatement(sql);
            const StatementPtr keep = statement;
            const int columns = statement ? sqlite3_column_count(statement->statement()) : 0;
            while (statement && provider->sqlite3_step(statement) == SQLITE_ROW) {
                for (int i = 0; i < columns; ++i) {
                    all += statementColumnString(keep, i) + "|";
                }
                all += "\n";
            }
            provider->sqlite_finalize(keep);
            all += "--\n";
        }
        return all;
    }
    // The sync cursor stored in the account's row, by SQL ("(no row)" without one).
    std::string storedCursor(const std::shared_ptr<Balance>& account) {
        StatementPtr statement = provider->prepareStatement("SELECT obCursor FROM balance WHERE primaryKey = ?1");
        const StatementPtr keep = statement;
        // Stays when the query finds no row, which keeps a missing account apart from one with an
        // empty cursor.
        std::string text = "(no row)";
        if (statement) {
            statement->bindValues({fnd::Value(account->primaryKey())});
            if (provider->sqlite3_step(statement) == SQLITE_ROW) {
                text = statementColumnString(keep, 0);
            }
        }
        provider->sqlite_finalize(keep);
        return text;
    }
    // Needs an account whose online account is an OBAccount, as boundAccount leaves it; with
    // anything else the cast gives null and there is no object to refer to.
    banking::OBAccount& onlineOf(const std::shared_ptr<Balance>& account) {
        return *dynamic_cast<banking::OBAccount*>(account->onlineAccount().get());
    }

    std::shared_ptr<Balance> bank;
    std::shared_ptr<Categories> food, rent, salary;
};

}  // namespace orv::testing
