/*
 * Checks the support texts, the stored contact data and the depersonalised backup against a real
 * profile store that the fixture opens. Expected texts are put together from the same system
 * sources or from rows read with plain SQL, so they do not depend on the code under test. The
 * backup tests note the documents folder and, on success, the profile rows and the backup list
 * too, run the operation and compare. The largest test fills a profile with recognisable values,
 * searches the backup for them and then opens the copied database to see that replaced identifiers
 * still match across tables.
 */
#include "app/features/more/support/FeedbackSupportManager.h"

#include <sys/utsname.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/domain/backup/OVBackupFile.h"
#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/features/more/support/MoreHooks.h"
#include "app/features/more/support/testing/SupportTestFixture.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "platform/foundation/Bundle.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// Splits into a set, so order does not matter to the caller. "v1_s, v2_p" with ", " is cut at 4,
// goes on at 6 and gives both versions. An empty text gives one empty part, which is what the case
// with source 4 expects. The separator must not be empty, or the start would not advance and the
// loop would not end.
std::set<std::string> splitSet(const std::string& text, const std::string& separator) {
    std::set<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t found = text.find(separator, start);
        // At the last part found is npos, and the huge count that results is clamped by substr to
        // the end of the text.
        parts.insert(text.substr(start, found - start));
        if (found == std::string::npos) {
            return parts;
        }
        start = found + separator.size();
    }
}

class FeedbackSupportManagerTest : public testing::SupportTest {
protected:
    void TearDown() override {
        // The hooks are shared by the whole process, so the sync name set by one test would
        // otherwise show up in the next.
        MoreHooks::reset();
        SupportTest::TearDown();
    }
    FeedbackSupportManager& manager() { return *FeedbackSupportManager::sharedInstance(); }
};

// The first half of the expected text comes from this machine, the second is spelled out, so the
// locale and zone must be the fixture's fixed ones.
TEST_F(FeedbackSupportManagerTest, TheDiagnosticTextAtAFixedLocaleAndZone) {
    struct utsname names {};
    ASSERT_EQ(uname(&names), 0);
    // A test program may carry no version in its bundle; the fallback is the text the manager
    // writes for an absent value.
    const std::string version =
        fnd::Bundle::mainBundle().objectForInfoDictionaryKey("CFBundleShortVersionString").stringOr(
            "(null)");
    const std::string expectedStart = "\n\n\nPlatform : Mobile\nAppVersion : Orvane " + version +
                                      "\nAppLanguage : " + InterfaceLanguage::currentLanguage() +
                                      "\nDevice : " + names.machine + " (" + names.sysname + " " +
                                      names.release + ")\n";
    const std::string expectedEnd =
        "DeviceLocaleID: de_DE\nDeviceLanguageID : de\nDeviceTimeZone : Europe/Berlin\n"
        "Active sync service: " + InterfaceLanguage::localizedString("DisabledTitle") +
        "\nOnlineBankingApiUsage: ---\n";
    EXPECT_EQ(manager().diagnosticString(), expectedStart + expectedEnd);

    // The sync service's name, and the banks in use.
    MoreHooks::shared().activeSyncServiceTypeName = [] { return std::string("iCloud"); };
    // The third argument is the bank's source, and 3 is the one whose version text is
    // "v2020-09-14".
    boundAccount("Checking", "B1", 3, "acc-1");
    const std::string text = manager().diagnosticString();
    EXPECT_NE(text.find("Active sync service: iCloud\nOnlineBankingApiUsage: v2020-09-14\n"),
              std::string::npos);
    EXPECT_EQ(text.back(), '\n');
    // If the lookup just returned its key, the expected and actual texts above would agree without
    // any translation; this rules that out.
    EXPECT_NE(InterfaceLanguage::localizedString("DisabledTitle"), "DisabledTitle");
}

TEST_F(FeedbackSupportManagerTest, TheOnlineBankingSummariesFollowTheBoundAccounts) {
    // One bound account is made per source; the versions are those the short summary should
    // contain.
    struct Case {
        std::vector<int32_t> sources;
        std::set<std::string> versions;
    };
    const std::vector<Case> cases = {
        {{}, {"---"}},
        {{1}, {"v1_s"}},
        {{1, 1, 2}, {"v1_s", "v2_p"}},
        {{3, 0}, {"v2020-09-14", "---"}},
        // A source above 3 adds nothing; alone it leaves the list empty.
        {{4}, {""}},
        {{7, 2}, {"v2_p"}},
    };
    // Runs on across the cases, so no account name, bank code or account id is used twice.
    int made = 0;
    std::vector<std::shared_ptr<Balance>> previous;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.sources));
        // Each case starts from no bound account.
        for (const auto& account : previous) {
            ASSERT_TRUE(provider->getLogic<BalanceLogic>()->deleteObject(account).ok());
        }
        previous.clear();
        // The expected line of each account by its key. The map's own order means nothing; the
        // lines are put in list order further down.
        std::map<std::string, std::string> lineOf;
        std::string keys;
        for (const int32_t source : c.sources) {
            const std::string key = std::to_string(++made);
            auto account = boundAccount("Account " + key, "BANK" + key, source, "id-" + key);
            previous.push_back(account);
            lineOf[account->primaryKey()] =
                "balance id: " + account->primaryKey() + ", bank code: BANK" + key +
                ", source: " + testing::SupportFakeBank("", source).sourceName() +
                ", account id: id-" + key;
            // Builds the quoted list for the SQL below, such as 'k1','k2'.
            keys += (keys.empty() ? "'" : ",'") + account->primaryKey() + "'";
        }
        // Compared as a set because the order of the versions is not promised. Sources 1, 1 and 2
        // give just "v1_s" and "v2_p".
        EXPECT_EQ(splitSet(manager().onlineBankingAPIUsageInfo(), ", "), c.versions);
        const std::string detailed = manager().onlineBankingDetailedUsageInfo();
        if (c.sources.empty()) {
            EXPECT_EQ(detailed, "---");
            continue;
        }
        // Every bound account once, in the order of the account list, read with plain SQL.
        std::string joined;
        // The inner SELECT does the sorting and the outer one joins the keys with spaces, which
        // the stream below splits again; this needs keys without spaces.
        const std::string order = text(
            "SELECT group_concat(primaryKey, ' ') FROM (SELECT primaryKey FROM `balance` WHERE "
            "isDeleted = 0 AND primaryKey IN (" + keys + ") ORDER BY balanceType, indexNumber)");
        std::istringstream ordered(order);
        for (std::string key; ordered >> key;) {
            joined += (joined.empty() ? "" : "\n") + lineOf[key];
        }
        // Fewer lines than sources would mean that two accounts shared a key and one had
        // overwritten the other.
        ASSERT_EQ(lineOf.size(), c.sources.size());
        EXPECT_EQ(detailed, joined);
    }
}

TEST_F(FeedbackSupportManagerTest, ContactDataIsStoredAtOnceAndCompleteOnlyWithBothValues) {
    EXPECT_FALSE(manager().areUserFieldsConfigured());
    manager().saveUserName("Anna");
    EXPECT_FALSE(manager().areUserFieldsConfigured());
    // An empty address is stored but must not count as configured.
    manager().saveUserEmail("");
    EXPECT_FALSE(manager().areUserFieldsConfigured());
    manager().saveUserEmail("anna@example.org");
    EXPECT_TRUE(manager().areUserFieldsConfigured());
    // Written through: a store reading the file anew sees both.
    OVUserDefaults::resetStandardUserDefaults();
    EXPECT_EQ(manager().getSavedUserName(), "Anna");
    EXPECT_EQ(manager().getSavedUserEmail(), "anna@example.org");
    EXPECT_EQ(manager().currenProfileId(), profileKey);
}

TEST_F(FeedbackSupportManagerTest, TheImpersonalBackupLeavesOnlyItsFileInTheTemporaryFolder) {
    // Gives the profile a row with a person's name, so the copy has something to depersonalise.
    ASSERT_EQ(exec("INSERT INTO `payee` (`primaryKey`, `name`) VALUES ('P1', 'Anna Smith')"),
              SQLITE_DONE);
    // Taken before the call, since the copied profile and its backup pass through these places and
    // must leave no trace there.
    const auto documentsBefore = namesIn(fnd::Sandbox::documents());
    const auto profilesBefore = profileRows();
    const auto backupsBefore = Backuper::sharedBackuper().getBackupFileInfoList();

    const auto path = manager().impersonalBackupPath();
    ASSERT_TRUE(path);
    EXPECT_EQ(path->parent_path(), BaseProvider::tmpPath());
    const std::string name = path->filename().string();
    EXPECT_EQ(name.rfind("Profile_", 0), 0u) << name;
    EXPECT_EQ(path->extension(), ".back");
    EXPECT_GT(fs::file_size(*path), 0u);
    // The backup is a readable one of a profile named like the file.
    auto info = Backuper::checkFileForBackup(*path);
    // A name and a size alone would also fit a damaged file; this asks the backup code itself to
    // recognise it.
    ASSERT_TRUE(info);

    EXPECT_EQ(namesIn(fnd::Sandbox::documents()), documentsBefore);
    EXPECT_EQ(profileRows(), profilesBefore);
    ASSERT_TRUE(backupsBefore);
    EXPECT_EQ(Backuper::sharedBackuper().getBackupFileInfoList()->size(), backupsBefore->size());
}

// The depersonalised copy of a profile with statement and CSV imports, hidden categories and
// online banking's category texts keeps none of the user's bank data or texts: searched byte by
// byte, the backup holds no account number, FITID, name or text of the profile. The identifiers
// are replaced consistently: a line's key is the same in its statement line, its transaction and
// the journal, and holds the account's own replaced statement id.
TEST_F(FeedbackSupportManagerTest, TheImpersonalCopyKeepsNoBankIdentifiersNamesOrTexts) {
    const std::string wallet = "5B0E7C2A-1F0D-4C7E-9D1A-2E3F4A5B6C7D";
    const std::string account = "00012345678";
    const std::vector<std::string> fitids = {"FIT-20240105-0001", "FIT-20240110-0002"};
    const std::string uniqueKey = "0C2A3B4D-5E6F-4A7B-8C9D-0E1F2A3B4C5D";
    // One string of statements that is later cut at each semicolon, so no value in it may contain
    // one.
    std::string sql =
        "INSERT INTO balance (primaryKey, name, balanceType, ofxAccountId, description) VALUES ('" +
        wallet + "', 'Anna Girokonto', 0, '" + account + "', 'Shared with Bernd');"
        "INSERT INTO payee (primaryKey, name) VALUES ('P1', 'Anna Smith');"
        "INSERT INTO category (primaryKey, name, description, flowType, hidden) VALUES "
        "('C1', 'Secret Hobby', 'Private notes', 2, 1), "
        "('C2', 'Hobby Child', 'Child notes', 2, 1);"
        "UPDATE category SET parentPrimaryKey = 'C1' WHERE primaryKey = 'C2';"
        "INSERT INTO onlineCategories (primaryKey, category, description, accountId, "
        "transactionId) VALUES ('OC1', 'Gambling', 'Casino Royale', 'ACC-998877', 'TX-445566');"
        "INSERT INTO onlineCategoryMatch (categoryName, isIncome, categoryPrimaryKey) VALUES "
        "('Gambling', 0, 'C1');"
        "INSERT INTO csv (primaryKey, description, payee) VALUES ('H1', 'Card payment Bernd', "
        "'bernd meier');";
    for (size_t i = 0; i < fitids.size(); ++i) {
        // The two lines cover both key forms. The first is account, FITID and wallet joined with
        // "#"; the second has a further unique part at the end. The same key goes into the
        // statement line, the transaction and the journal row.
        const std::string key =
            account + "#" + fitids[i] + "#" + wallet + (i == 1 ? "#" + uniqueKey : "");
        const std::string n = std::to_string(i);
        sql += "INSERT INTO ofx (primaryKey, FITID, PAYEE, MEMO, sum, date) VALUES ('" + key +
               "', '" + fitids[i] + "', 'Anna Smith', 'Rent to Anna Smith', 10, " + n + ");"
               "INSERT INTO transactions (primaryKey, sum, description, importId, importType, "
               "cashFlowPrimaryKey, date) VALUES ('T" + n + "', 10, 'Rent to Anna Smith', '" + key +
               "', 1, '" + wallet + "', " + n + ");"
               "INSERT INTO sync (itemId, tableName, action) VALUES ('" + key + "', 'ofx', 1);";
    }
    // The string ends with a semicolon, so after the last statement start equals the size and the
    // loop stops.
    for (size_t start = 0, end; start < sql.size(); start = end + 1) {
        end = sql.find(';', start);
        const std::string statement = sql.substr(start, end - start);
        if (!statement.empty()) {
            ASSERT_EQ(exec(statement), SQLITE_DONE) << statement;
        }
        // Without this break, a text lacking the last semicolon would start over: npos + 1 wraps
        // round to 0.
        if (end == std::string::npos) {
            break;
        }
    }

    const auto path = manager().impersonalBackupPath();
    ASSERT_TRUE(path);
    std::string bytes;
    {
        std::ifstream in(*path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_GT(bytes.size(), 0u);
    // The search is case-sensitive, hence both spellings of one name, as the CSV row holds it in
    // lower case. The wallet key and the unique part are left out because they stay in the copy,
    // as the expected keys below show.
    for (const std::string& original :
         {account, fitids[0], fitids[1], std::string("Anna"), std::string("Bernd"),
          std::string("bernd"), std::string("Secret Hobby"), std::string("Private notes"),
          std::string("Hobby Child"), std::string("Child notes"), std::string("Gambling"),
          std::string("Casino Royale"), std::string("ACC-998877"), std::string("TX-445566")}) {
        EXPECT_EQ(bytes.find(original), std::string::npos) << original << " is in the copy";
    }

    // The copy's database: the same replacement wherever one identifier was.
    auto file = OVBackupFile::backupFileForReadingFromURL(*path);
    ASSERT_TRUE(file);
    const fs::path copy = fnd::Sandbox::temporary() / "copy.sql";
    bool found = false;
    for (const auto& entry : file->entries()) {
        // The database is recognised by its file name alone, whatever folder the backup stores it
        // under.
        if (fs::path(entry.path()).filename() == "database.sql") {
            found = file->restoreDataOfEntry(entry, copy);
        }
    }
    ASSERT_TRUE(found);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(copy.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    // Gives one string per row, columns joined with "|" and NULL written as nothing. A query that
    // does not compile leaves the statement null and gives no rows.
    auto rows = [&](const char* query) {
        std::vector<std::string> out;
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, query, -1, &statement, nullptr);
        while (statement && sqlite3_step(statement) == SQLITE_ROW) {
            std::string row;
            for (int c = 0; c < sqlite3_column_count(statement); ++c) {
                const auto* text = sqlite3_column_text(statement, c);
                row += (c ? "|" : "") + std::string(text ? reinterpret_cast<const char*>(text) : "");
            }
            out.push_back(row);
        }
        // Each statement has to be finalised before the end, because sqlite3_close refuses to
        // close a connection that still has one open.
        sqlite3_finalize(statement);
        return out;
    };
    // The wallet must still be found under its old key: at(0) throws and fails the test if no row
    // comes back.
    const std::string accountId =
        rows(("SELECT ofxAccountId FROM balance WHERE primaryKey = '" + wallet + "'").c_str())
            .at(0);
    EXPECT_EQ(accountId, "Account 1");
    // The parts of a key are replaced one by one: the account number becomes "Account 1" and the
    // FITID "FITID 2", while wallet and unique part remain. Ordering by date works because the
    // rows were dated 0 and 1.
    EXPECT_EQ(rows("SELECT primaryKey, FITID FROM ofx ORDER BY date"),
              (std::vector<std::string>{accountId + "#FITID 1#" + wallet + "|FITID 1",
                                        accountId + "#FITID 2#" + wallet + "#" + uniqueKey +
                                            "|FITID 2"}));
    EXPECT_EQ(rows("SELECT importId FROM transactions WHERE importType = 1 ORDER BY date"),
              (std::vector<std::string>{accountId + "#FITID 1#" + wallet,
                                        accountId + "#FITID 2#" + wallet + "#" + uniqueKey}));
    // Both journal rows must still lead to a statement line. Had the keys been replaced in only
    // one of the two tables, the count would be 0.
    EXPECT_EQ(rows("SELECT COUNT(*) FROM sync WHERE itemId IN (SELECT primaryKey FROM ofx)"),
              std::vector<std::string>{"2"});
    // The match table refers to the category by its text, so both tables need the same replacement
    // for the link to hold.
    EXPECT_EQ(rows("SELECT categoryName FROM onlineCategoryMatch"),
              rows("SELECT category FROM onlineCategories"));
    sqlite3_close(db);
}

TEST_F(FeedbackSupportManagerTest, AFailedBackupAnswersNoneLogsAndRemovesTheCopy) {
    const auto documentsBefore = namesIn(fnd::Sandbox::documents());
    // Answering false makes the backup fail after the profile has been copied, which is the path
    // where the copy has to be cleaned up.
    BackupFaultPoints::setHandler([](const std::string&) { return false; });
    testing::LogCapture log;
    EXPECT_FALSE(manager().impersonalBackupPath());
    // The handler is global, so it is removed straight after the call and before the checks.
    BackupFaultPoints::setHandler({});
    EXPECT_TRUE(log.contains("FeedbackSupportManager: Failed to create impersonal backup. Error: "));
    EXPECT_EQ(log.flagOf("FeedbackSupportManager: Failed"), kLogFlagError);
    // Neither the copied profile's folder nor a half-written backup stays behind.
    EXPECT_EQ(namesIn(fnd::Sandbox::documents()), documentsBefore);
    // Empty folders may remain in the temporary folder; a file may not.
    for (const auto& entry : fs::recursive_directory_iterator(BaseProvider::tmpPath())) {
        EXPECT_FALSE(entry.is_regular_file()) << entry.path();
    }
}

TEST_F(FeedbackSupportManagerTest, WithoutAProfileListThereIsNoProfileAndNoCopy) {
    Backuper::setProfileList(nullptr);
    // Makes sure that the profile is really closed, since otherwise the checks below would test
    // the wrong state.
    ASSERT_FALSE(AccountDataProvider::sharedProvider());
    const auto documentsBefore = namesIn(fnd::Sandbox::documents());
    EXPECT_FALSE(manager().impersonalBackupPath());
    EXPECT_FALSE(manager().currenProfileId());
    EXPECT_EQ(manager().onlineBankingAPIUsageInfo(), "---");
    EXPECT_EQ(namesIn(fnd::Sandbox::documents()), documentsBefore);
}

// A plain test without the fixture, as the function is static and needs no profile. The values
// cover both ends of the table, 0 and 3, and the first value beyond each, -1 and 4.
TEST(FeedbackSupportVersions, InterfaceVersionsBySource) {
    const std::vector<std::pair<int64_t, std::optional<std::string>>> cases = {
        {0, "---"}, {1, "v1_s"}, {2, "v2_p"}, {3, "v2020-09-14"}, {4, std::nullopt},
        {-1, std::nullopt}};
    for (const auto& [source, version] : cases) {
        EXPECT_EQ(FeedbackSupportManager::interfaceVersionForSource(source), version) << source;
    }
}

}  // namespace
}  // namespace orv
