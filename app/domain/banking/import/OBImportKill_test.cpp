// An account's import killed at each of its fault points, and two processes importing into one
// profile at once: what the profile holds afterwards, read by python3's sqlite3.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/banking/import/BankingFaultPoints.h"
#include "app/domain/banking/import/testing/BankAccountImportTestSupport.h"
#include "app/domain/banking/import/testing/PythonRows.h"
#include "app/domain/ledger/testing/LedgerTestSupport.h"
#include "app/core/foundation/files/OVFilesUtils.h"
#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/foundation/prefs/OVUserDefaultsFile.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/testing/ChildTestProcess.h"

namespace orv {
namespace {

// The app-wide settings written out and the write finished: synchronize() only schedules it.
void writeSettingsOut() {
    OVUserDefaults::standardUserDefaults().synchronize();
    if (auto file = std::dynamic_pointer_cast<OVUserDefaultsFile>(
            OVUserDefaults::standardUserDefaults().storage())) {
        file->waitForPendingWork();
    }
}

constexpr double kKillDay = 1700006400;

// The load every child imports: four purchases of the bound account "bank".
std::vector<std::shared_ptr<OBTransaction>> killLoad() {
    std::vector<std::shared_ptr<OBTransaction>> load;
    for (int i = 0; i < 4; ++i) {
        load.push_back(testing::LoadedTransactionBuilder("kill-" + std::to_string(i))
                           .sum(10 + i)
                           .date(kKillDay + i * 86400)
                           .providerIds("prov-bank", "t-" + std::to_string(i))
                           .build());
    }
    return load;
}

// Run only as a child: imports the load into "bank" of the profile ORV_KILL_KEY in the data
// folder ORV_KILL_ROOT, killed at the ORV_KILL_COUNT-th time it reaches ORV_KILL_POINT (no
// point: runs to its end, answering whether the import committed).
TEST(BankImportKillChild, DISABLED_ImportUntilKilled) {
    const std::filesystem::path root = fnd::testing::childEnvironment("ORV_KILL_ROOT");
    // Beside another process the profile may be busy a moment while that one opens it.
    std::optional<testing::ProfileOfFolder> opened;
    for (int attempt = 0; attempt < 50; ++attempt) {
        opened.emplace(root, fnd::testing::childEnvironment("ORV_KILL_KEY"));
        if (opened->provider) {
            break;
        }
        opened.reset();
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    ASSERT_TRUE(opened && opened->provider);
    testing::useDefaultCurrency(*opened->provider);
    auto bank = opened->provider->getLogic<BalanceLogic>()->sharedAccount("bank");
    ASSERT_TRUE(bank);
    const std::string point = fnd::testing::childEnvironment("ORV_KILL_POINT");
    const int count = std::atoi(fnd::testing::childEnvironment("ORV_KILL_COUNT").c_str());
    BankingFaultPoints::setHandler([point, count, reached = 0](const std::string& name) mutable {
        if (name == point && ++reached == count) {
            std::raise(SIGKILL);
        }
        return true;
    });
    const fnd::Status status = OBImportTransactionsLogic(opened->provider)
                                   .importAndRecordLoad(killLoad(), bank, -46, 0, nullptr,
                                                        "kill-profile", std::string("cursor-2"),
                                                        std::nullopt);
    BankingFaultPoints::setHandler(nullptr);
    // The settings file as the program leaves it when it quits.
    writeSettingsOut();
    // Beside another writer the import may be refused (busy): it then changed nothing.
    if (fnd::testing::childEnvironment("ORV_KILL_MAY_FAIL").empty()) {
        EXPECT_TRUE(status.ok());
        EXPECT_EQ(OBTransactionDataManager().nextIdForBank("fakebank_xf", 1, "prov-bank",
                                                           "kill-profile"),
                  "cursor-2");
    }
}

class OBImportKillTest : public testing::BankAccountImportTest {
protected:
    void SetUp() override {
        BankAccountImportTest::SetUp();
        database = fnd::Sandbox::documents() / ("." + profileKey) / "database.sql";
        testing::closeProfileAndSettle(provider);
        provider.reset();
        pristine = database.parent_path().parent_path() / "pristine-bank.sql";
        std::filesystem::copy_file(database, pristine, std::filesystem::copy_options::overwrite_existing);
    }
    void putBack() {
        namespace fs = std::filesystem;
        for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
            fs::remove(database.string() + suffix);
        }
        fs::copy_file(pristine, database);
    }
    void runChild(const std::string& point, int count) {
        fnd::testing::ChildTestProcess child(
            "BankImportKillChild.DISABLED_ImportUntilKilled",
            {{"ORV_KILL_ROOT", fnd::Sandbox::root().string()},
             {"ORV_KILL_KEY", profileKey},
             {"ORV_KILL_POINT", point},
             {"ORV_KILL_COUNT", std::to_string(count)}});
        ASSERT_TRUE(child.started());
        EXPECT_EQ(child.wait(), point.empty()) << "killed: " << !point.empty();
    }
    // Each bank transaction's rows, by an independent reader: "importId|count" lines.
    std::string bankTransactions() {
        return testing::pythonRows(database, "SELECT importId, COUNT(*) FROM transactions WHERE "
                                    "importType = 3 AND isDeleted = 0 GROUP BY importId ORDER BY "
                                    "importId");
    }
    // The cursor the settings file holds, read from the file afresh.
    std::optional<std::string> storedCursor() {
        auto file = OVUserDefaultsFile::initWithFile(OVFilesUtils::userDefaultsPath());
        return OBTransactionDataManager(*file).nextIdForBank("fakebank_xf", 1, "prov-bank",
                                                             "kill-profile");
    }

    std::filesystem::path database, pristine;
};

TEST_F(OBImportKillTest, AKilledImportLeavesTheAccountsRowsAllOrNone) {
    const std::string all = "kill-0|1\nkill-1|1\nkill-2|1\nkill-3|1\n";
    struct Kill {
        const char* point;
        int count;
        bool committed;
    };
    const std::vector<Kill> kills = {
        {banking_fault_points::kAfterTransaction, 1, false},
        {banking_fault_points::kAfterTransaction, 3, false},
        {banking_fault_points::kBeforeCommit, 1, false},
        {banking_fault_points::kAfterCommit, 1, true},
        {banking_fault_points::kBeforeLoadBookkeeping, 1, true},
    };
    for (const Kill& kill : kills) {
        SCOPED_TRACE(std::string(kill.point) + " #" + std::to_string(kill.count));
        putBack();
        OVUserDefaults::resetStandardUserDefaults();
        OBTransactionDataManager().removeNextIdForProfile("kill-profile");
        // On disk before the child reads the file.
        writeSettingsOut();
        OVUserDefaults::resetStandardUserDefaults();
        runChild(kill.point, kill.count);
        EXPECT_EQ(bankTransactions(), kill.committed ? all : "");
        EXPECT_EQ(testing::pythonRows(database, "SELECT COUNT(*) FROM onlineCategories"),
                  kill.committed ? "4\n" : "0\n");
        // A cursor is never ahead of the ledger.
        EXPECT_EQ(storedCursor(), std::nullopt);
        // The restart, then the next import: each bank transaction once, and the cursor.
        runChild("", 0);
        EXPECT_EQ(bankTransactions(), all);
        EXPECT_EQ(testing::pythonRows(database, "SELECT COUNT(*), COUNT(DISTINCT primaryKey) FROM "
                                       "onlineCategories"),
                  "4|4\n");
        // The account stands at the bank's balance, with no adjustment needed.
        EXPECT_EQ(testing::pythonRows(database, "SELECT ROUND(sum, 2) FROM balance WHERE primaryKey = 'bank'"),
                  "-46.0\n");
        EXPECT_EQ(testing::pythonRows(database, "SELECT COUNT(*) FROM transactions WHERE transactionType = "
                                       "8 AND isDeleted = 0 AND sum <> 0"),
                  "0\n");
    }
}

TEST_F(OBImportKillTest, TwoProcessesImportingTheSameLoadLeaveEachTransactionOnce) {
    putBack();
    const std::map<std::string, std::string> child = {
        {"ORV_KILL_ROOT", fnd::Sandbox::root().string()},
        {"ORV_KILL_KEY", profileKey},
        {"ORV_KILL_POINT", ""},
        {"ORV_KILL_COUNT", "0"},
        {"ORV_KILL_MAY_FAIL", "1"}};
    EXPECT_TRUE(fnd::testing::runChildTestProcesses(
        "BankImportKillChild.DISABLED_ImportUntilKilled", {child, child}));
    const std::string once = bankTransactions();
    EXPECT_TRUE(once.empty() || once == "kill-0|1\nkill-1|1\nkill-2|1\nkill-3|1\n") << once;
    runChild("", 0);
    EXPECT_EQ(bankTransactions(), "kill-0|1\nkill-1|1\nkill-2|1\nkill-3|1\n");
    EXPECT_EQ(testing::pythonRows(database, "SELECT ROUND(sum, 2) FROM balance WHERE primaryKey = 'bank'"),
              "-46.0\n");
    EXPECT_EQ(testing::pythonRows(database, "SELECT COUNT(*) FROM onlineCategories"), "4\n");
}

}  // namespace
}  // namespace orv
