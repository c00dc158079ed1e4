// Importing parsed statements into the ledger (OfxFileLogic::importArray) on a template
// profile, checked against plain SQL over the rows.

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/domain/import/ofx/ImportFollowUp.h"
#include "app/domain/import/ofx/ImportTransactionLog.h"
#include "app/domain/import/ofx/ImportTransactionLogLogic.h"
#include "app/domain/import/ofx/Ofx.h"
#include "app/domain/import/ofx/OfxBalance.h"
#include "app/domain/import/ofx/OfxBalanceLogic.h"
#include "app/domain/import/ofx/OfxFileLogic.h"
#include "app/domain/import/ofx/OfxFileParser.h"
#include "app/domain/import/ofx/OfxLogic.h"
#include "app/domain/import/ofx/testing/ImportKillSupport.h"
#include "app/domain/ledger/accounts/AccountLifecycleHooks.h"
#include "app/domain/ledger/accounts/PayeeLogic.h"
#include "app/domain/ledger/transactions/OfxTransaction.h"
#include "app/domain/ledger/transactions/testing/RegistrationTestSupport.h"
#include "app/core/model/Payee.h"
#include "app/core/model/Transaction.h"
#include "app/core/storage/testing/HeldWrite.h"

namespace orv {
namespace {

// One line of a generated statement.
struct Line {
    std::string fitid;
    std::string day;  // yyyyMMdd
    std::string amount;
    std::string name;
    std::string memo;
};

// An SGML statement of the account id with the lines and a ledger balance.
std::string statementText(const std::string& accountId, const std::vector<Line>& lines,
                          const std::string& balance, const std::string& balanceDay) {
    std::ostringstream out;
    out << "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nSECURITY:NONE\nENCODING:USASCII\n"
           "CHARSET:1252\nCOMPRESSION:NONE\nOLDFILEUID:NONE\nNEWFILEUID:NONE\n\n"
           "<OFX>\n<SIGNONMSGSRSV1>\n<SONRS>\n<STATUS>\n<CODE>0\n<SEVERITY>INFO\n</STATUS>\n"
           "</SONRS>\n</SIGNONMSGSRSV1>\n<BANKMSGSRSV1>\n<STMTTRNRS>\n<TRNUID>1\n<STATUS>\n"
           "<CODE>0\n<SEVERITY>INFO\n</STATUS>\n<STMTRS>\n<CURDEF>EUR\n<BANKACCTFROM>\n"
           "<BANKID>1\n<ACCTID>"
        << accountId
        << "\n<ACCTTYPE>CHECKING\n</BANKACCTFROM>\n<BANKTRANLIST>\n<DTSTART>20240101\n"
           "<DTEND>20240131\n";
    for (const auto& line : lines) {
        out << "<STMTTRN>\n<TRNTYPE>" << (line.amount[0] == '-' ? "DEBIT" : "CREDIT")
            << "\n<DTPOSTED>" << line.day << "120000\n<TRNAMT>" << line.amount << "\n<FITID>"
            << line.fitid << "\n<NAME>" << line.name << "\n<MEMO>" << line.memo
            << "\n</STMTTRN>\n";
    }
    out << "</BANKTRANLIST>\n<LEDGERBAL>\n<BALAMT>" << balance << "\n<DTASOF>" << balanceDay
        << "120000\n</LEDGERBAL>\n</STMTRS>\n</STMTTRNRS>\n</BANKMSGSRSV1>\n</OFX>\n";
    return out.str();
}

const std::vector<Line> kFive = {
    {"F1", "20240105", "-42.10", "Corner Market", "Groceries"},
    {"F2", "20240110", "1000.00", "Employer", "Salary January"},
    {"F3", "20240112", "-12.50", "Cafe", "Coffee"},
    {"F4", "20240115", "-100.00", "Landlord", "Rent share"},
    {"F5", "20240120", "-7.25", "Kiosk", "Newspaper"},
};

class OfxImportTest : public testing::RegistrationTest {
protected:
    static constexpr double kImportDate = 1735689600.75;  // 2025-01-01 00:00:00.75 UTC
    static constexpr double kImportSeconds = 1735689600;

    void SetUp() override {
        RegistrationTest::SetUp();
        wallet = addAccount("wallet", Balance::kCashFlow, 0);
        savings = addAccount("savings", Balance::kCashFlow, 250);
        // The empty account's opening balance of 0, dated after the statement.
        auto opening = transaction(Transaction::kOpeningBalance, 0);
        opening->setCashFlow(wallet);
        opening->setDate(fnd::Date(1720000000));
        ASSERT_TRUE(transactions->addObject(opening).ok());
        settle(wallet);
        files = provider->getLogic<OfxFileLogic>();
        log = provider->getLogic<ImportTransactionLogLogic>();
        statements = provider->getLogic<OfxBalanceLogic>();
        ASSERT_TRUE(files && log && statements);
        folder = std::filesystem::temp_directory_path() / ("ofx-import-" + profileKey);
        std::filesystem::create_directories(folder);
        noticeCount = 0;
        OfxImportHooks hooks;
        hooks.sendImportDate = [this](fnd::Date, int64_t count, const std::string&) {
            ++noticeCount;
            noticeLines = count;
        };
        OfxImportHooks::setShared(hooks);
    }
    void TearDown() override {
        OfxImportHooks::setShared({});
        std::filesystem::remove_all(folder);
        RegistrationTest::TearDown();
    }

    // The statement parsed with every line selected and keyed into `account`, as the preview
    // hands it over.
    std::unique_ptr<OfxFileParser> parsed(const std::vector<Line>& lines,
                                          const std::shared_ptr<Balance>& account,
                                          const std::string& balance = "2000.00") {
        const auto path = folder / "statement.ofx";
        std::ofstream(path, std::ios::binary) << statementText("ACC-1", lines, balance, "20240131");
        auto parser = std::make_unique<OfxFileParser>(path, provider);
        EXPECT_TRUE(parser->parse());
        for (const auto& pair : parser->transactions()) {
            if (!pair->imported()) {
                pair->setOfxCashFlow(account, *transactions);
            }
            pair->setSelected(true);
        }
        return parser;
    }
    fnd::Status import(const OfxFileParser& parser, const std::shared_ptr<Balance>& account,
                       bool replace = true) {
        return files->importArray(parser.transactions(), replace, fnd::Date(kImportDate), account,
                                  parser.accountId(), parser.availableBalanceDate(),
                                  parser.availableBalanceSum());
    }
    // The account's balance as plain SQL counts it from its rows (money in positive).
    double recount(const std::string& key) {
        StatementPtr statement = provider->prepareStatement(
            "SELECT TOTAL(CASE WHEN transactionType IN (0, 3, 6) THEN -sum ELSE sum END) FROM "
            "transactions WHERE isDeleted = 0 AND cashFlowPrimaryKey = ?1 AND transactionType "
            "<> 2");
        const StatementPtr keep = statement;
        statement->bindValues({fnd::Value(key)});
        double value = NAN;
        if (provider->sqlite3_step(statement) == SQLITE_ROW) {
            value = statementColumnDouble(keep, 0);
        }
        provider->sqlite_finalize(keep);
        return value;
    }
    int64_t imports(const std::string& account) {
        return count("SELECT COUNT(*) FROM transactions WHERE importType = 1 AND isDeleted = 0 "
                     "AND cashFlowPrimaryKey = '" + account + "'");
    }
    // Keys of the stored imports, in date order.
    std::vector<std::string> importKeys() {
        std::vector<std::string> keys;
        StatementPtr statement = provider->prepareStatement(
            "SELECT primaryKey FROM transactions WHERE importType = 1 ORDER BY date, primaryKey");
        const StatementPtr keep = statement;
        while (statement && provider->sqlite3_step(statement) == SQLITE_ROW) {
            keys.push_back(statementColumnString(keep, 0));
        }
        provider->sqlite_finalize(keep);
        return keys;
    }

    std::shared_ptr<Balance> wallet, savings;
    std::shared_ptr<OfxFileLogic> files;
    std::shared_ptr<ImportTransactionLogLogic> log;
    std::shared_ptr<OfxBalanceLogic> statements;
    std::filesystem::path folder;
    int noticeCount = 0;
    int64_t noticeLines = 0;
};

// New lines: a transaction, a statement-line row and a log record each under the line's key;
// the empty account's opening balance takes the difference to the statement balance and moves
// before the first line; the account takes the statement's id and dates.
TEST_F(OfxImportTest, NewLinesAreWrittenAndTheAccountBroughtUpToDate) {
    auto parser = parsed(kFive, wallet);
    ASSERT_EQ(parser->transactions().size(), 5u);
    ASSERT_TRUE(import(*parser, wallet).ok());

    EXPECT_EQ(imports("wallet"), 5);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ofx INNER JOIN transactions ON transactions.importId = "
                    "ofx.primaryKey WHERE transactions.importType = 1"),
              5);
    EXPECT_EQ(count("SELECT COUNT(*) FROM importedTransactionLog INNER JOIN transactions ON "
                    "transactions.primaryKey = transactionPrimaryKey WHERE balancePrimaryKey = "
                    "'wallet' AND importedDate = " +
                    std::to_string(static_cast<int64_t>(kImportSeconds))),
              5);
    for (const auto& pair : parser->transactions()) {
        EXPECT_TRUE(pair->imported());
    }
    EXPECT_EQ(noticeCount, 1);
    EXPECT_EQ(noticeLines, 5);

    // The unknown payee goes in front of the description; no payee is made.
    EXPECT_EQ(text("SELECT description FROM transactions WHERE importId LIKE 'ACC-1#F1#%'"),
              "Corner Market Groceries");
    EXPECT_EQ(count("SELECT COUNT(*) FROM payee"), 0);

    // Opening balance: 2000 - (-42.10 + 1000 - 12.50 - 100 - 7.25).
    const double lines = -42.10 + 1000 - 12.50 - 100 - 7.25;
    EXPECT_NEAR(std::stod(text("SELECT sum FROM transactions WHERE transactionType = 7 AND "
                               "cashFlowPrimaryKey = 'wallet'")),
                2000 - lines, 1e-9);
    EXPECT_NEAR(recount("wallet"), 2000, 1e-9);
    EXPECT_NEAR(wallet->sum(), recount("wallet"), 1e-9);
    // Moved to 2 seconds before the first line.
    EXPECT_EQ(count("SELECT CAST(date AS INTEGER) FROM transactions WHERE transactionType = 7 "
                    "AND cashFlowPrimaryKey = 'wallet'") +
                  2,
              count("SELECT CAST(MIN(date) AS INTEGER) FROM transactions WHERE importType = 1"));

    // The account's statement fields.
    EXPECT_EQ(text("SELECT ofxAccountId FROM balance WHERE primaryKey = 'wallet'"), "ACC-1");
    EXPECT_EQ(wallet->ofxLastUpdateDate(), fnd::Date(kImportSeconds));
    ASSERT_TRUE(wallet->ofxUpdateFromDate());
    EXPECT_LE(*wallet->ofxUpdateFromDate(), fnd::Date(kImportSeconds));
    EXPECT_EQ(*wallet->ofxUpdateFromDate(),
              fnd::Date(static_cast<double>(count(
                  "SELECT CAST(MIN(date) AS INTEGER) FROM transactions WHERE importType = 1"))));

    // The statement balance record: the balance, and its date cleared at once because the
    // account now agrees with it.
    auto record = statements->getObjectByBalancePrimaryKey("wallet");
    ASSERT_TRUE(record);
    EXPECT_DOUBLE_EQ(record->ofxBalance(), 2000);
    EXPECT_FALSE(record->ignoreDuplicate());
}

// Who the shared profile's user is comes from the cloud engine's store, read on its queue, and a
// received change holds that queue while it waits for the profile: the import asks once,
// before its savepoints hold the profile, and every line names the user.
TEST_F(OfxImportTest, TheSharedProfilesUserIsAskedBeforeTheImportHoldsTheProfile) {
    const AccountLifecycleHooks saved = AccountLifecycleHooks::shared();
    int asked = 0;
    int askedHoldingTheProfile = 0;
    AccountLifecycleHooks hooks = saved;
    hooks.currentProfileUserKey = [&]() -> std::optional<std::string> {
        ++asked;
        askedHoldingTheProfile += provider->inTransactionOnThisThread() ? 1 : 0;
        return std::string("USER-3");
    };
    AccountLifecycleHooks::setShared(hooks);
    auto parser = parsed(kFive, wallet);
    const bool imported = import(*parser, wallet).ok();
    AccountLifecycleHooks::setShared(saved);
    ASSERT_TRUE(imported);
    EXPECT_GE(asked, 1);
    EXPECT_EQ(askedHoldingTheProfile, 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE importType = 1 AND userId = 'USER-3'"), 5);
}

// The same statement again: every line comes back imported with its stored transaction. With
// replace the stored transactions are written again in place under their keys, with the
// statement lines as the file has them; without it they stay as they are. Nothing is added
// twice and every line is logged again.
TEST_F(OfxImportTest, ImportedLinesAreReplacedInPlaceOrLeftAlone) {
    auto first = parsed(kFive, wallet);
    ASSERT_TRUE(import(*first, wallet).ok());
    const auto keys = importKeys();
    const double balance = recount("wallet");

    for (const bool replace : {false, true}) {
        ASSERT_EQ(exec("UPDATE ofx SET MEMO = 'edited'"), SQLITE_DONE);
        auto again = parsed(kFive, wallet);
        for (const auto& pair : again->transactions()) {
            ASSERT_TRUE(pair->imported()) << replace;
        }
        ASSERT_TRUE(import(*again, wallet, replace).ok());
        EXPECT_EQ(importKeys(), keys) << replace;
        EXPECT_NEAR(recount("wallet"), balance, 1e-9) << replace;
        EXPECT_NEAR(wallet->sum(), balance, 1e-9) << replace;
        EXPECT_EQ(count("SELECT COUNT(*) FROM importedTransactionLog"), 5) << replace;
        EXPECT_EQ(count("SELECT COUNT(*) FROM ofx"), 5) << replace;
        EXPECT_EQ(count("SELECT COUNT(*) FROM ofx WHERE MEMO = 'edited'"), replace ? 0 : 5)
            << replace;
    }
}

// A stored import deleted meanwhile comes back as a new transaction; an unselected line is not
// written but logged.
TEST_F(OfxImportTest, ADeletedImportIsAddedAgainAndUnselectedLinesAreLogged) {
    auto first = parsed({kFive[0], kFive[1]}, wallet);
    first->transactions()[1]->setSelected(false);
    ASSERT_TRUE(import(*first, wallet).ok());
    EXPECT_EQ(imports("wallet"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM importedTransactionLog"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM importedTransactionLog WHERE transactionPrimaryKey = '" +
                    first->transactions()[1]->transaction()->primaryKey() + "'"),
              1);

    // The written line's transaction is deleted; the pair still says imported.
    auto pair = first->transactions()[0];
    auto stored = transactions->getTransactionByOfxTransaction(*pair);
    ASSERT_TRUE(stored);
    ASSERT_TRUE(transactions->deleteTransaction(stored));
    EXPECT_EQ(imports("wallet"), 0);
    // Its log record left with it.
    EXPECT_EQ(count("SELECT COUNT(*) FROM importedTransactionLog WHERE transactionPrimaryKey = '" +
                    stored->primaryKey() + "'"),
              0);
    ASSERT_TRUE(pair->imported());
    ASSERT_TRUE(files->importArray({pair}, true, fnd::Date(kImportDate), wallet, "ACC-1",
                                   std::nullopt, 0)
                    .ok());
    EXPECT_EQ(imports("wallet"), 1);
    EXPECT_TRUE(pair->imported());
}

// An account that had transactions keeps its opening balance; the statement id another account
// carries stays there.
TEST_F(OfxImportTest, AnAccountWithTransactionsKeepsItsOpeningAndAnIdHeldElsewhereStays) {
    wallet->setOfxAccountId("ACC-1");
    ASSERT_TRUE(balances->editObject(wallet).ok());
    auto earlier = transaction(Transaction::kExpense, 10);
    earlier->setCashFlow(savings);
    ASSERT_TRUE(transactions->addObject(earlier).ok());
    settle(savings);
    auto parser = parsed({kFive[0]}, savings, "5000");
    ASSERT_TRUE(import(*parser, savings).ok());
    EXPECT_EQ(text("SELECT ofxAccountId FROM balance WHERE primaryKey = 'savings'"), "");
    EXPECT_EQ(text("SELECT ofxAccountId FROM balance WHERE primaryKey = 'wallet'"), "ACC-1");
    EXPECT_DOUBLE_EQ(std::stod(text("SELECT sum FROM transactions WHERE transactionType = 7 AND "
                                    "cashFlowPrimaryKey = 'savings'")),
                     250);
    EXPECT_NEAR(recount("savings"), 250 - 10 - 42.10, 1e-9);
    EXPECT_NEAR(savings->sum(), recount("savings"), 1e-9);
    // The balances differ: the record keeps its date.
    auto record = statements->getObjectByBalancePrimaryKey("savings");
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->ofxBalanceDate());
}

// A line whose write fails (its statement-line row is refused) rolls back alone and ends the
// walk: the lines before it stay with their balances, the rest is not written, the import
// answers the failure and sends no notice. The same statement imported again adds the rest.
TEST_F(OfxImportTest, AFailedLineEndsTheImportAndASecondImportAddsTheRest) {
    ASSERT_EQ(exec("CREATE TRIGGER refuse_f3 BEFORE INSERT ON ofx WHEN NEW.FITID = 'F3' BEGIN "
                   "SELECT RAISE(ABORT, 'refused'); END"),
              SQLITE_DONE);
    const int64_t journalBefore = journalRows();
    auto parser = parsed(kFive, wallet);
    EXPECT_FALSE(import(*parser, wallet).ok());
    EXPECT_EQ(noticeCount, 0);
    EXPECT_EQ(imports("wallet"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ofx"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM importedTransactionLog"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE importId LIKE 'ACC-1#F3#%'"), 0);
    const std::vector<bool> written = {true, true, false, false, false};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(parser->transactions()[i]->imported(), written[i]) << i;
    }
    // Each written line has its journal entries; the failed one left none.
    EXPECT_GT(journalRows(), journalBefore);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sync WHERE itemId LIKE 'ACC-1#F3#%'"), 0);
    // The account figures follow the rows written (the opening took the statement's
    // difference for the two lines).
    EXPECT_NEAR(wallet->sum(), recount("wallet"), 1e-9);
    EXPECT_NEAR(recount("wallet"), 2000, 1e-9);

    ASSERT_EQ(exec("DROP TRIGGER refuse_f3"), SQLITE_DONE);
    auto again = parsed(kFive, wallet);
    const std::vector<std::string> before = importKeys();
    ASSERT_TRUE(import(*again, wallet).ok());
    EXPECT_EQ(imports("wallet"), 5);
    const std::vector<std::string> after = importKeys();
    for (const auto& key : before) {
        EXPECT_NE(std::find(after.begin(), after.end(), key), after.end());
    }
    EXPECT_EQ(count("SELECT COUNT(DISTINCT importId) FROM transactions WHERE importType = 1"), 5);
    EXPECT_NEAR(wallet->sum(), recount("wallet"), 1e-9);
}

// A long import writes in batches of about 0.1 s and gives the connection up between them: a
// reader on another connection sees the batches already committed while a later one is still
// being written, and a reader of the same profile on another thread gets in between two
// batches instead of waiting for the whole import.
TEST_F(OfxImportTest, ALongImportCommitsInShortBatchesAndLetsOthersInBetween) {
    auto parser = parsed(kFive, wallet);
    const auto path = provider->databasePath();
    ASSERT_TRUE(path);
    fnd::Status status;
    int64_t seenByReader = -1;
    {
        // Each of the first two lines writes for longer than a batch may; the third is held.
        testing::HeldWrite hold(*provider, "ofx", "INSERT", 3, std::chrono::milliseconds(120));
        std::thread importing([&] { status = import(*parser, wallet); });
        EXPECT_TRUE(hold.waitUntilHeld());
        EXPECT_EQ(testing::committedCount(*path, "SELECT COUNT(*) FROM ofx"), 2)
            << "the first two batches are committed";
        // Held longer than a batch may write: the third line's batch ends with it.
        seenByReader = hold.releaseAfterAReaderAsks(
            [&] { return count("SELECT COUNT(*) FROM ofx"); }, importing,
            std::chrono::milliseconds(150));
    }
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(count("SELECT COUNT(*) FROM ofx"), 5);
    EXPECT_GE(seenByReader, 3);
    EXPECT_LT(seenByReader, 5) << "the reader waited for the whole import";
    EXPECT_NEAR(wallet->sum(), recount("wallet"), 1e-9);
}

// The parse judges every line against one state of the profile. Another writer deletes two of
// the stored imports just as the parse looks the first of them up: the deletion waits for the
// parse (its read transaction keeps the database as it was), so the statement reads as wholly
// imported; it cannot come back half imported, half new.
TEST_F(OfxImportTest, TheParseJudgesEveryLineAgainstOneStateOfTheProfile) {
    ASSERT_TRUE(import(*parsed(kFive, wallet), wallet).ok());
    const std::vector<std::string> storedKeys = importKeys();
    ASSERT_EQ(storedKeys.size(), 5u);
    const auto path = provider->databasePath();
    ASSERT_TRUE(path);
    struct Meeting {
        sqlite3* other = nullptr;
        const char* deleteTwo = "DELETE FROM transactions WHERE importId LIKE 'ACC-1#F4#%' OR "
                                "importId LIKE 'ACC-1#F5#%'";
        int deletion = -1;
    } meeting;
    ASSERT_EQ(sqlite3_open_v2(path->c_str(), &meeting.other, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    // Called on the parsing thread as each statement starts: the first one that asks for the
    // fourth line's key lets the other writer in.
    const auto onStatement = [](unsigned, void* context, void* statement, void*) -> int {
        auto* met = static_cast<Meeting*>(context);
        char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement));
        if (met->deletion == -1 && sql && std::string(sql).find("ACC-1#F4#") != std::string::npos) {
            met->deletion = sqlite3_exec(met->other, met->deleteTwo, nullptr, nullptr, nullptr);
        }
        sqlite3_free(sql);
        return 0;
    };
    sqlite3* own = provider->connection()->pDb();
    sqlite3_trace_v2(own, SQLITE_TRACE_STMT, onStatement, &meeting);
    auto again = parsed(kFive, wallet);
    sqlite3_trace_v2(own, 0, nullptr, nullptr);
    EXPECT_EQ(meeting.deletion, SQLITE_BUSY) << "the deletion waits for the parse";
    ASSERT_EQ(again->transactions().size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        const auto& pair = again->transactions()[i];
        EXPECT_TRUE(pair->imported()) << i;
        EXPECT_EQ(pair->transaction()->primaryKey(), storedKeys[i]) << "the stored one, " << i;
    }
    // Once the parse is over the deletion goes through, and the next parse sees it whole. It
    // waits as any writer beside the profile does: the profile's own connection may be writing
    // or checkpointing on its storage queue just then.
    sqlite3_busy_timeout(meeting.other, 10000);
    EXPECT_EQ(sqlite3_exec(meeting.other, meeting.deleteTwo, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(meeting.other);
    auto third = parsed(kFive, wallet);
    const std::vector<bool> stored = {true, true, true, false, false};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(third->transactions()[i]->imported(), stored[i]) << i;
    }
}

// A write refused deep inside the third line (the transaction's split line, the journal row of
// the transaction, the log record: each after other rows of the line were written) takes the
// whole line back: none of its rows stays, orphaned or not, the lines before it stay, and a
// second import adds the rest.
class OfxImportRefusalTest : public OfxImportTest,
                             public ::testing::WithParamInterface<const char*> {};

TEST_P(OfxImportRefusalTest, ARefusedInnerWriteTakesTheWholeLineBack) {
    ASSERT_EQ(exec(GetParam()), SQLITE_DONE);
    auto parser = parsed(kFive, wallet);
    EXPECT_FALSE(import(*parser, wallet).ok());
    EXPECT_EQ(noticeCount, 0);
    EXPECT_EQ(imports("wallet"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE importId LIKE 'ACC-1#F3#%'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ofx WHERE FITID = 'F3'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ofx"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM importedTransactionLog"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM splitTransaction WHERE transactionsPrimaryKey NOT IN "
                    "(SELECT primaryKey FROM transactions)"),
              0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sync WHERE (tableName = 'transactions' AND itemId NOT "
                    "IN (SELECT primaryKey FROM transactions)) OR (tableName = 'ofx' AND itemId "
                    "NOT IN (SELECT primaryKey FROM ofx)) OR (tableName = "
                    "'importedTransactionLog' AND itemId NOT IN (SELECT primaryKey FROM "
                    "importedTransactionLog))"),
              0);
    const std::vector<bool> written = {true, true, false, false, false};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(parser->transactions()[i]->imported(), written[i]) << i;
    }
    EXPECT_NEAR(wallet->sum(), recount("wallet"), 1e-9);
    EXPECT_NEAR(recount("wallet"), 2000, 1e-9);

    ASSERT_EQ(exec("DROP TRIGGER refuse_f3"), SQLITE_DONE);
    auto again = parsed(kFive, wallet);
    ASSERT_TRUE(import(*again, wallet).ok());
    EXPECT_EQ(imports("wallet"), 5);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ofx"), 5);
    EXPECT_EQ(count("SELECT COUNT(*) FROM importedTransactionLog"), 5);
    EXPECT_NEAR(wallet->sum(), recount("wallet"), 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    InnerWrites, OfxImportRefusalTest,
    ::testing::Values(
        "CREATE TRIGGER refuse_f3 BEFORE INSERT ON splitTransaction WHEN (SELECT importId FROM "
        "transactions WHERE primaryKey = NEW.transactionsPrimaryKey) LIKE 'ACC-1#F3#%' BEGIN "
        "SELECT RAISE(ABORT, 'refused'); END",
        "CREATE TRIGGER refuse_f3 BEFORE INSERT ON sync WHEN NEW.tableName = 'transactions' AND "
        "(SELECT importId FROM transactions WHERE primaryKey = NEW.itemId) LIKE 'ACC-1#F3#%' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END",
        "CREATE TRIGGER refuse_f3 BEFORE INSERT ON importedTransactionLog WHEN (SELECT importId "
        "FROM transactions WHERE primaryKey = NEW.transactionPrimaryKey) LIKE 'ACC-1#F3#%' BEGIN "
        "SELECT RAISE(ABORT, 'refused'); END"));

TEST_F(OfxImportTest, TheLineCheckAsksForTheAccountsOfTheType) {
    struct Case {
        const char* name;
        int32_t type;
        bool selected, first, second, asset, liability;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"unselected without accounts", Transaction::kExpense, false, false, false, false, false,
         true},
        {"expense with its account", Transaction::kExpense, true, true, false, false, false, true},
        {"expense without an account", Transaction::kExpense, true, false, false, false, false,
         false},
        {"transfer without its second account", Transaction::kTransfer, true, true, false, false,
         false, false},
        {"transfer with both", Transaction::kTransfer, true, true, true, false, false, true},
        {"asset without the asset", Transaction::kAssetIn, true, true, false, false, false, false},
        {"asset sold with the asset", Transaction::kAssetOut, true, true, false, true, false, true},
        {"liability without it", Transaction::kLiabilityPayment, true, true, false, false, false,
         false},
        {"liability with it but no first account", Transaction::kLiabilityGrows, true, false,
         false, false, true, false},
    };
    for (const auto& c : cases) {
        OfxTransaction line;
        line.setSelected(c.selected);
        auto t = line.transaction();
        t->setTransactionTypeIdentifier(c.type);
        t->setCashFlow(c.first ? wallet : nullptr);
        t->setSecondCashFlow(c.second ? savings : nullptr);
        t->setAssets(c.asset ? savings : nullptr);
        t->setLiabilities(c.liability ? savings : nullptr);
        EXPECT_EQ(OfxFileLogic::checkOfxTransactionBeforeImport(line), c.expected) << c.name;
    }
}


constexpr double kKillImportDate = 1735689600.75;  // the import date of OfxImportTest

// Run only as a child: imports the statement of ORV_KILL_STATEMENT into "wallet" of the profile
// ORV_KILL_KEY in the data folder ORV_KILL_ROOT, ORV_KILL_PER_COMMIT lines a transaction, and is
// killed when it reaches the fault point ORV_KILL_POINT for the ORV_KILL_COUNT-th time.
TEST(OfxImportKillChild, DISABLED_ImportUntilKilled) {
    const testing::ImportKillChild given;
    const auto provider = given.provider();
    ASSERT_TRUE(provider);
    auto balances = provider->getLogic<BalanceLogic>();
    auto transactions = provider->getLogic<TransactionLogic>();
    auto files = provider->getLogic<OfxFileLogic>();
    ASSERT_TRUE(balances && transactions && files);
    auto wallet = balances->sharedAccount("wallet");
    ASSERT_TRUE(wallet);
    OfxFileParser parser(given.statement().string(), provider);
    ASSERT_TRUE(parser.parse());
    for (const auto& pair : parser.transactions()) {
        pair->setOfxCashFlow(wallet, *transactions);
        pair->setSelected(true);
    }
    testing::ImportKillChild::arm();
    (void)files->importArray(parser.transactions(), true, fnd::Date(kKillImportDate), wallet,
                             parser.accountId(), parser.availableBalanceDate(),
                             parser.availableBalanceSum());
}

// An import killed at any point of its write path, with its lines in one transaction or in
// several: after the restart (the profile opened again and maintained) the empty account holds
// none of the lines and no trace of the import, or the lines stored so far with all the account
// owes them (its opening balance making up the statement's balance, dated before them, the
// statement's id, import date and balance record); no mark is left. Importing the statement
// again then gives every line once, the opening balance still before them.
TEST_F(OfxImportTest, AKillAnywhereLeavesTheLinesWithTheirFollowUpOrNone) {
    namespace fs = std::filesystem;
    const fs::path statementPath = folder / "killed.ofx";
    std::ofstream(statementPath, std::ios::binary) << statementText("ACC-1", kFive, "2000.00",
                                                                  "20240131");
    const fs::path database = fnd::Sandbox::documents() / ("." + profileKey) / "database.sql";
    testing::closeProfileAndSettle(provider);
    provider.reset();
    const fs::path pristine = folder / "pristine.sql";
    fs::copy_file(database, pristine);
    auto reopen = [&] {
        reopenLedger();
        ASSERT_TRUE(provider);
        files = provider->getLogic<OfxFileLogic>();
        log = provider->getLogic<ImportTransactionLogLogic>();
        statements = provider->getLogic<OfxBalanceLogic>();
        wallet = balances->sharedAccount("wallet");
        ASSERT_TRUE(wallet);
    };
    auto marks = [&] { return testing::importFollowUpMarks(database.parent_path()); };
    // The follow-up the stored lines are owed, and nothing else of the import.
    auto expectConsistent = [&](const std::string& when) {
        SCOPED_TRACE(when);
        const int64_t stored = imports("wallet");
        EXPECT_EQ(count("SELECT COUNT(*) FROM importedTransactionLog"), stored);
        EXPECT_EQ(count("SELECT COUNT(*) FROM ofx"), stored);
        EXPECT_EQ(marks(), 0u);
        if (stored == 0) {
            EXPECT_EQ(text("SELECT ofxAccountId FROM balance WHERE primaryKey = 'wallet'"), "");
            EXPECT_EQ(count("SELECT COUNT(*) FROM ofxBalance"), 0);
            EXPECT_NEAR(recount("wallet"), 0, 1e-9);
            return;
        }
        EXPECT_NEAR(recount("wallet"), 2000, 1e-9) << "the opening balance makes up the rest";
        EXPECT_LT(count("SELECT CAST(date AS INTEGER) FROM transactions WHERE transactionType = "
                        "7 AND cashFlowPrimaryKey = 'wallet'"),
                  count("SELECT CAST(MIN(date) AS INTEGER) FROM transactions WHERE importType = 1"));
        EXPECT_EQ(text("SELECT ofxAccountId FROM balance WHERE primaryKey = 'wallet'"), "ACC-1");
        EXPECT_EQ(count("SELECT CAST(ofxLastUpdateDate AS INTEGER) FROM balance WHERE primaryKey "
                        "= 'wallet'"),
                  static_cast<int64_t>(kImportSeconds));
        EXPECT_EQ(count("SELECT COUNT(*) FROM ofxBalance WHERE balancePrimaryKey = 'wallet' AND "
                        "ofxBalance = 2000"),
                  1);
    };

    const testing::ImportKill kills[] = {
        {"ofx.lines", 1, 10000, 0},   {"ofx.followUp", 1, 10000, 0},
        {"ofx.committed", 1, 10000, 5}, {"ofx.mark", 1, 2, 0},
        {"ofx.batch", 1, 2, 2},       {"ofx.mark", 2, 2, 2},
        {"ofx.batch", 2, 2, 4},       {"ofx.lines", 1, 2, 4},
        {"ofx.followUp", 1, 2, 4},    {"ofx.committed", 1, 2, 5},
    };
    for (const auto& p : kills) {
        SCOPED_TRACE(p.describe());
        testing::closeProfileAndSettle(provider);
        testing::putBackPristineDatabase(database, pristine);
        testing::runKilledImport("OfxImportKillChild.DISABLED_ImportUntilKilled", profileKey, p,
                                 statementPath);

        // The restart: the profile opened again, then its maintenance.
        reopen();
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(imports("wallet"), p.storedAfter);
        ImportFollowUps::finishInterruptedImports(*provider);
        expectConsistent("after the restart");

        auto again = parsed(kFive, wallet);
        ASSERT_TRUE(import(*again, wallet).ok());
        EXPECT_EQ(imports("wallet"), 5);
        EXPECT_EQ(count("SELECT COUNT(DISTINCT importId) FROM transactions WHERE importType = 1"),
                  5);
        EXPECT_EQ(marks(), 0u);
        EXPECT_LT(count("SELECT CAST(date AS INTEGER) FROM transactions WHERE transactionType = "
                        "7 AND cashFlowPrimaryKey = 'wallet'"),
                  count("SELECT CAST(MIN(date) AS INTEGER) FROM transactions WHERE importType = 1"));
        EXPECT_NEAR(wallet->sum(), recount("wallet"), 1e-9);
    }
}

}  // namespace
}  // namespace orv
