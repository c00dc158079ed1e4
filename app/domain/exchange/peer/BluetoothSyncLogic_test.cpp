/*
 * Runs the exchange between two real profiles kept in one data folder and checks the result with
 * plain SQL. In most tests records go into the sending profile, its journal entries from a given
 * count on become files in the send folder, those files are handed to the receiving profile, and
 * applying them there must leave the expected rows. Other tests skip the sender and put hand-made
 * archives straight into the receive folder, to drive date ties, refused writes, file limits and
 * commit grouping. Files have to be delivered before they are applied, and tests that loop over
 * cases clear the receive folder between them so that one case never reads another's files.
 */
#include "app/domain/exchange/peer/BluetoothSyncLogic.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/journal/SyncDataChecker.h"
#include "app/core/journal/SyncLogic.h"
#include "app/core/model/Categories.h"
#include "app/core/model/ClassType.h"
#include "app/core/model/archive/AnyCoder.h"
#include "app/core/model/Payee.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/UserAccount.h"
#include "app/domain/exchange/peer/PeerFaultPoints.h"
#include "app/domain/ledger/accounts/GuideItemLogic.h"
#include "app/domain/ledger/accounts/PayeeLogic.h"
#include "app/domain/ledger/testing/LedgerTestSupport.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/UUID.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// The sending profile is the fixture's; the receiving one is a second profile of the same data
// folder, as the peer's would be.
class BluetoothSyncLogicTest : public testing::LedgerTest {
protected:
    // A fatal assertion leaves only the function it stands in, so a failure in the base SetUp has
    // to be checked for here before its provider is used. Both logics are built directly on the
    // profiles' journal logics, so these tests do not depend on install() having run.
    void SetUp() override {
        LedgerTest::SetUp();
        if (HasFatalFailure()) return;
        sender = std::make_shared<BluetoothSyncLogic>(*provider->getLogic<SyncLogic>());
        receiverProfile = openLedgerProfile(receiverKey);
        ASSERT_TRUE(receiverProfile);
        receiver = std::make_shared<BluetoothSyncLogic>(*receiverProfile->getLogic<SyncLogic>());
    }
    // Each logic keeps a plain reference to its profile's SyncLogic, so both are dropped before
    // the profiles close. The receiving profile is null when SetUp stopped early, and TearDown
    // still runs then.
    void TearDown() override {
        receiver.reset();
        sender.reset();
        if (receiverProfile) receiverProfile->closeDatabase();
        LedgerTest::TearDown();
    }

    // Saves through the payee logic and not by SQL, so that the journal gets its entry too. The
    // check is an EXPECT because a fatal assertion cannot be used in a function that returns a
    // value; the payee is returned even when the save failed.
    std::shared_ptr<Payee> savePayee(const std::string& name) {
        auto payee = Payee::create();
        payee->setName(name);
        EXPECT_TRUE(provider->getLogic<PayeeLogic>()->saveObject(nullptr, payee, {}).ok()) << name;
        return payee;
    }
    // files() is empty without an open profile folder, so both path helpers may only be used while
    // their profile is open.
    fs::path sendFolder() { return sender->files()->sendPath(); }
    fs::path receiveFolder() { return receiver->files()->receivePath(); }
    // A directory iterator gives its entries in no fixed order; the sort makes the list comparable
    // and the delivery order repeatable. The names may be those of whole files or of parts.
    std::vector<std::string> sentNames() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(sendFolder())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // Hands every sent file to the receiving profile, as the session does.
    void deliver() {
        // Creates the folder first, because a test may have cleared it or never used it. A failed
        // assertion in here ends the delivery but not the calling test, which then goes on with
        // the files handed over so far.
        BluetoothTransferFiles::createPath(receiveFolder());
        for (const std::string& name : sentNames()) {
            auto bytes = fnd::FileManager::defaultManager().contentsOfFile(sendFolder() / name);
            ASSERT_TRUE(bytes.ok());
            ASSERT_TRUE(receiver->files()->receiveFile(name, *bytes)) << name;
        }
    }
    // The sent files as the peer joins them: the whole files' names, in the order applied.
    std::vector<std::string> joinedNames() {
        // Starts from an empty folder, so files of an earlier delivery cannot show up in the list.
        // Joining on disk is needed because a sent file larger than one part travels as several,
        // and the tests want the names of whole files.
        BluetoothTransferFiles::clearPath(receiveFolder());
        deliver();
        EXPECT_TRUE(receiver->files()->concatenationUnarchiveFile());
        std::vector<std::string> names;
        for (const fs::path& file : receiver->files()->receivedDataFiles()) {
            names.push_back(file.filename().string());
        }
        return names;
    }
    // An object that is not a Sync becomes a null pointer in the list instead of being dropped, so
    // the size still counts it and callers assert each entry before use. A file that cannot be
    // read is reported and gives an empty list.
    std::vector<SyncPtr> entriesOf(const fs::path& file) {
        auto read = BluetoothSyncLogic::readTransferFile(file);
        EXPECT_TRUE(read.ok()) << file;
        std::vector<SyncPtr> entries;
        if (read.ok()) {
            for (const auto& object : *read) entries.push_back(std::dynamic_pointer_cast<Sync>(object));
        }
        return entries;
    }
    // Ordered by key, so the rows of two profiles can be compared as whole lists. The isDeleted
    // column is part of each row, so a payee deleted on one side only makes the lists differ.
    std::vector<std::string> payeeRows(DatabaseProvider& profile) {
        return testing::rowsOf(profile, "SELECT `primaryKey`, `name`, `isDeleted` FROM `payee` "
                                        "ORDER BY `primaryKey`");
    }
    // Puts an archive with a root of the test's choice under the "Data" key straight into the
    // receive folder, under a whole file's name. Nothing of the sender runs, so the root may break
    // the rules that writeArchive keeps.
    void writeReceived(const std::string& name, const fnd::ArchiveValue& root) {
        fnd::KeyedArchiver archiver;
        archiver.encodeObject(root, "Data");
        auto data = archiver.finishEncoding();
        ASSERT_TRUE(data.ok());
        BluetoothTransferFiles::createPath(receiveFolder());
        ASSERT_TRUE(receiver->files()->receiveFile(name, *data));
    }

    std::shared_ptr<BluetoothSyncLogic> sender;
    // googletest builds a new fixture object for each test, so every test gets a receiving profile
    // under a key of its own.
    const std::string receiverKey = fnd::makeUUIDString();
    std::shared_ptr<DatabaseProvider> receiverProfile;
    std::shared_ptr<BluetoothSyncLogic> receiver;
};

// The profile is opened after install(), because the hook reaches only journal logics made from
// then on. The folder checks show that the logic made this way belongs to this profile: its
// receive folder lies directly in the profile's account folder.
TEST_F(BluetoothSyncLogicTest, TheJournalLogicMakesOneOnceInstalled) {
    BluetoothSyncLogic::install();
    const std::string key = fnd::makeUUIDString();
    auto profile = openLedgerProfile(key);
    ASSERT_TRUE(profile);
    auto journal = profile->getLogic<SyncLogic>();
    auto made = BluetoothSyncLogic::of(*journal);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->files()->sendPath().filename(), "SyncFilesSend");
    EXPECT_EQ(made->files()->receivePath().parent_path(), *profile->accountPath());
    profile->closeDatabase();
}

TEST_F(BluetoothSyncLogicTest, EntriesSinceTheCountTravelAHundredAFile) {
    // The environment's count is what the journal stamps on an entry at the time of saving. One
    // payee gets 3 and the next 250 get 5, so archiving from 5 must leave out exactly the first.
    model->environment->count = 3;
    savePayee("Before the count");
    model->environment->count = 5;
    for (int i = 0; i < 250; ++i) savePayee("Payee " + std::to_string(i));
    ASSERT_TRUE(sender->archiveDataToSyncCount(5));
    // Only the payee table has entries since the count: no other table gives a file.
    const std::vector<std::string> names = joinedNames();
    // 250 entries at a hundred a file make indexes 0, 1 and 2 with 100, 100 and 50 entries.
    // Indexes count from 0 without a gap, which the receiver relies on, since it stops a table at
    // the first index it does not find.
    EXPECT_EQ(names, (std::vector<std::string>{"payee_0.plist", "payee_1.plist", "payee_2.plist"}));
    std::map<std::string, size_t> sizes;
    for (const std::string& name : names) {
        const auto entries = entriesOf(receiveFolder() / name);
        sizes[name] = entries.size();
        for (const SyncPtr& entry : entries) {
            ASSERT_TRUE(entry);
            EXPECT_EQ(entry->tableName(), "payee");
            EXPECT_EQ(entry->syncCount(), 5);
            auto payee = std::dynamic_pointer_cast<Payee>(entry->object());
            ASSERT_TRUE(payee);
            EXPECT_EQ(payee->primaryKey(), entry->itemId());
            // The record is checked as well as the stamp: an entry has to carry the payee it
            // names, and never the one saved at count 3.
            EXPECT_NE(payee->name(), "Before the count");
        }
    }
    // No file passes the part size.
    for (const std::string& name : sentNames()) {
        EXPECT_LE(fs::file_size(sendFolder() / name), BluetoothTransferFiles::kPartBytes) << name;
    }
    EXPECT_EQ(sizes["payee_0.plist"], 100u);
    EXPECT_EQ(sizes["payee_1.plist"], 100u);
    EXPECT_EQ(sizes["payee_2.plist"], 50u);
    // A count past every entry leaves the send folder empty, the files of before included.
    ASSERT_TRUE(sender->archiveDataToSyncCount(6));
    // Having nothing to send is a success with an empty folder, so a caller cannot tell from the
    // result alone whether any file was written.
    EXPECT_TRUE(sentNames().empty());
}

// Covers four kinds of entry: a live payee, which travels with its record; a soft-deleted payee,
// which does not travel; deletions of rows that are gone, which travel for a transaction only; and
// a change whose row is gone, which does not travel even for a transaction.
TEST_F(BluetoothSyncLogicTest, OnlyTransactionAndPlanDeletionsTravel) {
    auto kept = savePayee("Kept");
    auto removed = savePayee("Soft deleted");
    ASSERT_TRUE(provider->getLogic<PayeeLogic>()->deleteObject(removed).ok());
    // Deletions of rows that are gone: a transaction's travels without record, a payee's not.
    ASSERT_EQ(exec("INSERT INTO `sync` (`itemId`, `tableName`, `action`, `systemDate`, "
                   "`syncCount`, `sourceID`) VALUES "
                   "('T-gone', 'transactions', 3, 1000, 7, 'APP'), "
                   "('P-gone', 'payee', 3, 1000, 7, 'APP'), "
                   "('T-never', 'transactions', 2, 1000, 7, 'APP')"),
              SQLITE_DONE);
    // Count 0 takes in the whole journal, so the saved payees and the entries stamped 7 by hand
    // are all considered.
    ASSERT_TRUE(sender->archiveDataToSyncCount(0));
    std::map<std::string, SyncPtr> sent;
    for (const std::string& name : joinedNames()) {
        for (const SyncPtr& entry : entriesOf(receiveFolder() / name)) sent[entry->itemId()] = entry;
    }
    // Presence is asserted before the lookup with [], which would otherwise insert a null entry
    // for an absent key and then be dereferenced.
    ASSERT_TRUE(sent.count(kept->primaryKey()));
    EXPECT_TRUE(sent[kept->primaryKey()]->object());
    EXPECT_FALSE(sent.count(removed->primaryKey())) << "a soft-deleted payee travelled";
    EXPECT_FALSE(sent.count("P-gone"));
    EXPECT_FALSE(sent.count("T-never")) << "a change without its record travelled";
    ASSERT_TRUE(sent.count("T-gone"));
    EXPECT_EQ(sent["T-gone"]->action(), Sync::kActionDelete);
    EXPECT_FALSE(sent["T-gone"]->object());
    EXPECT_TRUE(BluetoothSyncLogic::sendDelete(*sent["T-gone"]));
    // sendDelete() answers by the entry's table and not by its action: this entry is no deletion,
    // and the answer is false because payee deletions do not travel.
    EXPECT_FALSE(BluetoothSyncLogic::sendDelete(*sent[kept->primaryKey()]));
}

TEST_F(BluetoothSyncLogicTest, AChangedSubcategorySendsItsParentsWholeTree) {
    // Both profiles hold the tree, journaled long ago; the sender then renames the child.
    const std::string rows =
        "INSERT INTO `category` (`primaryKey`, `name`, `flowType`, `parentPrimaryKey`) VALUES "
        "('C-PARENT', 'Home', 1, NULL), ('C-CHILD', 'Rent', 1, 'C-PARENT')";
    const std::string journal =
        "INSERT OR REPLACE INTO `sync` (`itemId`, `tableName`, `action`, `systemDate`, "
        "`syncCount`, `sourceID`) VALUES ('C-PARENT', 'category', 1, 1000, 1, 'APP'), "
        "('C-CHILD', 'category', 1, 1000, 1, 'APP')";
    // Puts every entry the sender's journal already holds back to count 1, so that with a
    // threshold of 9 only the child's entry, restamped below, is due.
    ASSERT_EQ(exec("UPDATE `sync` SET `syncCount` = 1"), SQLITE_DONE);
    for (DatabaseProvider* profile : {provider.get(), receiverProfile.get()}) {
        ASSERT_EQ(profile->executeSQL(rows), SQLITE_DONE);
        ASSERT_EQ(profile->executeSQL(journal), SQLITE_DONE);
    }
    ASSERT_EQ(exec("UPDATE `category` SET `name` = 'Rent and water' WHERE `primaryKey` = 'C-CHILD'"),
              SQLITE_DONE);
    // A plain SQL update of the category does not go through its logic, so the journal row is
    // moved on by hand: date 5000 against the parent's 1000, and count 9 against 1.
    ASSERT_EQ(exec("UPDATE `sync` SET `action` = 2, `systemDate` = 5000, `syncCount` = 9 "
                   "WHERE `itemId` = 'C-CHILD'"),
              SQLITE_DONE);
    ASSERT_TRUE(sender->archiveDataToSyncCount(9));
    ASSERT_EQ(joinedNames(), std::vector<std::string>{"category_0.plist"});
    const auto entries = entriesOf(receiveFolder() / "category_0.plist");
    // One entry, not two: the child's change is carried inside its parent's tree and the child
    // gets no entry of its own in the file.
    ASSERT_EQ(entries.size(), 1u);
    auto sent = std::dynamic_pointer_cast<Categories>(entries[0]->object());
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->primaryKey(), "C-PARENT");
    bool childInside = false;
    // An entry of the list may be null, so each is tested before its key is read.
    for (const auto& sub : sent->categoryArray()) childInside |= sub && sub->primaryKey() == "C-CHILD";
    EXPECT_TRUE(childInside);
    // The tree carries the newest date of its entries, so the peer, whose parent is as old as
    // the sender's, still takes the child's change.
    EXPECT_EQ(Sync::wholeSeconds(entries[0]->systemDate()), 5000);
    // "peer-a" orders before "peer-b", so the sender would lose a tie. The rename therefore
    // arrives only because the tree's date of 5000 is later than the receiver's 1000 for the
    // parent; sent with the parent's own date it would have been passed over.
    const auto report = receiver->unarchiveReceiveData("peer-a", "peer-b");
    EXPECT_TRUE(report.complete) << report.failure;
    EXPECT_EQ(testing::rowsOf(*receiverProfile,
                              "SELECT `name` FROM `category` WHERE `primaryKey` = 'C-CHILD'"),
              std::vector<std::string>{"Rent and water|"});
}

// 120 payees make two files, so the apply goes through both the commit of the first file alone and
// a later commit.
TEST_F(BluetoothSyncLogicTest, ReceivedEntriesMergeOnceAndThenAreSettled) {
    for (int i = 0; i < 120; ++i) savePayee("Shared " + std::to_string(i));
    ASSERT_TRUE(sender->archiveDataToSyncCount(0));
    deliver();
    auto report = receiver->unarchiveReceiveData("peer-a", "peer-b");
    EXPECT_TRUE(report.complete) << report.failure;
    EXPECT_EQ(report.failed, 0);
    // At least 120 and not exactly, because count 0 also sends whatever else the sender's journal
    // holds.
    EXPECT_GE(report.merged, 120);
    EXPECT_EQ(payeeRows(*receiverProfile), payeeRows(*provider));
    // The same files again change nothing: every entry is as old as the one it made.
    deliver();
    report = receiver->unarchiveReceiveData("peer-a", "peer-b");
    EXPECT_TRUE(report.complete) << report.failure;
    // Each entry now meets a local one of the same second, and "peer-a" loses the tie against
    // "peer-b", so all are passed over. With the identifiers the other way round the ties would be
    // won and the entries merged again. Entries passed over this way still leave the apply
    // complete.
    EXPECT_EQ(report.merged, 0);
    EXPECT_EQ(payeeRows(*receiverProfile), payeeRows(*provider));
}

TEST_F(BluetoothSyncLogicTest, ASameSecondEditGoesToTheGreaterDeviceIdentifier) {
    struct Case {
        const char* name;
        const char* peer;
        const char* local;
        double localSeconds;
        const char* kept;
    };
    // The received edit is dated 2000.7.
    const Case cases[] = {
        {"same second, the peer orders after", "device-b", "device-a", 2000.1, "Sent"},
        {"same second, the peer orders before", "device-a", "device-b", 2000.1, "Local"},
        {"a later local second", "device-b", "device-a", 2001.0, "Local"},
        {"an earlier local second", "device-a", "device-b", 1999.9, "Sent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new key for each case keeps the cases apart, although all of them write into the same
        // receiving database.
        const std::string key = fnd::makeUUIDString();
        ASSERT_EQ(receiverProfile->executeSQL(
                      "INSERT INTO `payee` (`primaryKey`, `name`, `isDeleted`) VALUES ('" + key +
                      "', 'Local', 0)"),
                  SQLITE_DONE);
        ASSERT_EQ(receiverProfile->executeSQL(
                      "INSERT INTO `sync` (`itemId`, `tableName`, `action`, `systemDate`, "
                      "`syncCount`, `sourceID`) VALUES ('" + key + "', 'payee', 2, " +
                      std::to_string(c.localSeconds) + ", 1, 'APP')"),
                  SQLITE_DONE);
        // The payee takes the local row's key, which makes the received entry an edit of that same
        // item and not a new payee.
        auto payee = Payee::create();
        payee->setPrimaryKey(key);
        payee->setName("Sent");
        auto entry = Sync::syncForItem(payee);
        entry->setAction(Sync::kActionEdit);
        entry->setSystemDate(fnd::Date(2000.7));
        writeReceived("payee_0.plist", fnd::ArchiveValue::array({fnd::ArchiveValue(entry)}));
        const auto report = receiver->unarchiveReceiveData(c.peer, c.local);
        // Complete in all four cases: an entry that loses by date or by tie counts as settled,
        // just as a merged one does.
        EXPECT_TRUE(report.complete) << report.failure;
        EXPECT_EQ(testing::rowsOf(*receiverProfile,
                                  "SELECT `name` FROM `payee` WHERE `primaryKey` = '" + key + "'"),
                  (std::vector<std::string>{std::string(c.kept) + "|"}));
        BluetoothTransferFiles::clearPath(receiveFolder());
    }
}

// The entries of one reference-list file are decided each on its item's journal row as it
// stands when its turn comes: a second entry of an item in the same file finds the row the
// first one wrote, and one after a merge that failed finds the row as it was. Checked both ways
// round of the same-second tie, on the rows left (name and journal date, plain SQL).
TEST_F(BluetoothSyncLogicTest, EntriesOfOneFileAreDecidedOnTheRowsTheirTurnFinds) {
    // Describes one item of the file: the state before the apply, the entries in file order, and
    // the name that must remain for each outcome of the tie. A case may use -1 only when
    // localSeconds is set, because the expected row is then built from it.
    struct Case {
        const char* name;
        std::optional<double> localSeconds;  // the item's row before the apply, named "Local"
        std::vector<double> received;        // the item's entries in the file, named "Sent <i>"
        int keptIfPeerWins;                  // the entry whose name stays; -1: "Local"
        int keptIfPeerLoses;
        bool firstRefused = false;           // the first entry's write is refused ("Refused")
    };
    // In "two entries of one second" the second entry meets the row the first one wrote: it
    // replaces it when the peer wins ties and is passed over when it loses. In the refused cases
    // the entry of 2002 fails, so the one of 2001 has to be compared with the earlier state, none
    // or 2000.5, and wins. Had the failed merge left its date behind, 2001 would have been taken
    // for older.
    const Case cases[] = {
        {"no local row", std::nullopt, {2000.7}, 0, 0},
        {"an older local row", 1999.9, {2000.7}, 0, 0},
        {"a newer local row", 2001.0, {2000.7}, -1, -1},
        {"a local row of the same second", 2000.1, {2000.7}, 0, -1},
        {"a later entry, then an older one", std::nullopt, {2002.0, 2001.0}, 0, 0},
        {"an older entry, then a later one", std::nullopt, {2001.0, 2002.0}, 1, 1},
        {"two entries of one second", std::nullopt, {2000.2, 2000.7}, 1, 0},
        {"a refused entry, then an older one", std::nullopt, {2002.0, 2001.0}, 1, 1, true},
        {"a refused entry over a local row", 2000.5, {2002.0, 2001.0}, 1, 1, true},
    };
    // RAISE(ABORT) undoes the one statement and makes it fail while the transaction stays open, so
    // the other entries of the file can still be merged. Only the name "Refused" sets it off.
    ASSERT_EQ(receiverProfile->executeSQL(
                  "CREATE TRIGGER `refuse_payee` BEFORE INSERT ON `payee` WHEN NEW.`name` = "
                  "'Refused' BEGIN SELECT RAISE(ABORT, 'refused'); END"),
              SQLITE_DONE);
    // The second refused case has a local row, which the merge may update in place and not insert,
    // so updates need a trigger of their own.
    ASSERT_EQ(receiverProfile->executeSQL(
                  "CREATE TRIGGER `refuse_payee_edit` BEFORE UPDATE ON `payee` WHEN NEW.`name` = "
                  "'Refused' BEGIN SELECT RAISE(ABORT, 'refused'); END"),
              SQLITE_DONE);
    // The journal keeps whole seconds.
    const auto row = [](const std::string& name, double seconds) {
        return name + "|" + std::to_string(static_cast<int64_t>(seconds)) + "|";
    };
    // Both rounds write into the same profile, triggers included. They stay apart because every
    // case gets a new key in each round.
    for (const bool peerWins : {true, false}) {
        SCOPED_TRACE(peerWins ? "the peer wins ties" : "the peer loses ties");
        // Filled in the order of the cases, so keys[n] belongs to cases[n] when the rows are
        // checked.
        std::vector<std::string> keys;
        fnd::ArchiveValue::Array file;
        for (const Case& c : cases) {
            const std::string key = fnd::makeUUIDString();
            keys.push_back(key);
            if (c.localSeconds) {
                ASSERT_EQ(receiverProfile->executeSQL(
                              "INSERT INTO `payee` (`primaryKey`, `name`, `isDeleted`) VALUES ('" +
                              key + "', 'Local', 0)"),
                          SQLITE_DONE);
                ASSERT_EQ(receiverProfile->executeSQL(
                              "INSERT INTO `sync` (`itemId`, `tableName`, `action`, `systemDate`, "
                              "`syncCount`, `sourceID`) VALUES ('" + key + "', 'payee', 2, " +
                              std::to_string(*c.localSeconds) + ", 1, 'APP')"),
                          SQLITE_DONE);
            }
            // All cases share one file of 14 entries, well under the limit of 100. The position in
            // `received` becomes part of the name, which is how a remaining row tells which entry
            // wrote it.
            for (size_t i = 0; i < c.received.size(); ++i) {
                auto payee = Payee::create();
                payee->setPrimaryKey(key);
                payee->setName(i == 0 && c.firstRefused ? "Refused" : "Sent " + std::to_string(i));
                auto entry = Sync::syncForItem(payee);
                entry->setAction(c.localSeconds ? Sync::kActionEdit : Sync::kActionAdd);
                entry->setSystemDate(fnd::Date(c.received[i]));
                file.emplace_back(entry);
            }
        }
        writeReceived("payee_0.plist", fnd::ArchiveValue::array(file));
        const auto report = peerWins ? receiver->unarchiveReceiveData("device-b", "device-a")
                                     : receiver->unarchiveReceiveData("device-a", "device-b");
        // The two refused entries alone make the apply incomplete; the others are merged or passed
        // over as usual.
        EXPECT_FALSE(report.complete);
        EXPECT_EQ(report.failed, 2);
        // The 14 entries always add up. When the peer wins ties, 10 merge, 2 are older than the
        // row they meet and 2 fail. When it loses them, the entry against the local row of the
        // same second and the second of the two entries of one second move from merged to skipped:
        // 8, 4 and 2.
        EXPECT_EQ(report.merged, peerWins ? 10 : 8);
        EXPECT_EQ(report.skipped, peerWins ? 2 : 4);
        for (size_t n = 0; n < std::size(cases); ++n) {
            const Case& c = cases[n];
            SCOPED_TRACE(c.name);
            const int kept = peerWins ? c.keptIfPeerWins : c.keptIfPeerLoses;
            // For an entry that was kept, both its name and its own date must be in the rows, so a
            // merge that wrote the record but not the journal row, or the other way round, is
            // noticed.
            const std::string expected =
                kept < 0 ? row("Local", *c.localSeconds)
                         : row("Sent " + std::to_string(kept), c.received[kept]);
            EXPECT_EQ(testing::rowsOf(*receiverProfile,
                                      "SELECT `name`, CAST(`systemDate` AS INTEGER) "
                                      "FROM `payee` JOIN `sync` ON `itemId` = `primaryKey` "
                                      "WHERE `primaryKey` = '" + keys[n] + "'"),
                      (std::vector<std::string>{expected}));
        }
        BluetoothTransferFiles::clearPath(receiveFolder());
    }
}

TEST_F(BluetoothSyncLogicTest, AFailedMergeLeavesTheApplyIncompleteAndARetryFinishesIt) {
    for (int i = 0; i < 5; ++i) savePayee("Retried " + std::to_string(i));
    ASSERT_TRUE(sender->archiveDataToSyncCount(0));
    deliver();
    // Refuses every new payee, whatever its name, so none of the five can be merged on the first
    // attempt.
    ASSERT_EQ(receiverProfile->executeSQL(
                  "CREATE TRIGGER `refuse_payee` BEFORE INSERT ON `payee` BEGIN "
                  "SELECT RAISE(ABORT, 'refused'); END"),
              SQLITE_DONE);
    auto report = receiver->unarchiveReceiveData("peer-a", "peer-b");
    EXPECT_FALSE(report.complete);
    EXPECT_GE(report.failed, 5);
    receiverProfile->executeSQL("DROP TRIGGER `refuse_payee`");
    // The peer sends the same files again from the old count: now every entry merges.
    deliver();
    report = receiver->unarchiveReceiveData("peer-a", "peer-b");
    // The retry works only if the refused merges left no journal row. "peer-a" loses ties, so a
    // row left with the entry's own date would make the second apply pass the entry over as
    // settled, and the payee would never arrive.
    EXPECT_TRUE(report.complete) << report.failure;
    EXPECT_EQ(payeeRows(*receiverProfile), payeeRows(*provider));
}

TEST_F(BluetoothSyncLogicTest, AHostileFileFailsTheApplyAndWritesNothingAfterIt) {
    auto payee = Payee::create();
    payee->setPrimaryKey(fnd::makeUUIDString());
    payee->setName("From a good file");
    const fnd::ArchiveValue good = fnd::ArchiveValue::array({fnd::ArchiveValue(Sync::syncForItem(payee))});
    fnd::ArchiveValue::Array tooMany;
    // The bound is inclusive, which gives kEntriesPerFile + 1 entries, 101: the smallest count
    // over the limit. The entries are valid in themselves, so only their number can be the cause
    // of the refusal.
    for (size_t i = 0; i <= BluetoothSyncLogic::kEntriesPerFile; ++i) {
        auto other = Payee::create();
        other->setPrimaryKey(fnd::makeUUIDString());
        other->setName("Many " + std::to_string(i));
        tooMany.emplace_back(Sync::syncForItem(other));
    }
    struct Case {
        const char* name;
        fnd::ArchiveValue root;
    };
    const Case cases[] = {
        {"a list of plain values", fnd::ArchiveValue::array({fnd::ArchiveValue(fnd::Value(1))})},
        {"not a list", fnd::ArchiveValue(fnd::Value("text"))},
        {"more entries than a file holds", fnd::ArchiveValue::array(tooMany)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The hostile file is of the first table, so it is read before the good one.
        writeReceived("payee_0.plist", c.root);
        writeReceived("transactions_0.plist", good);
        const auto report = receiver->unarchiveReceiveData("peer-a", "peer-b");
        EXPECT_FALSE(report.complete);
        EXPECT_FALSE(report.failure.empty());
        // Counts the payees of both files. Zero means that nothing of the file after the refused
        // one was applied, and also that the list of 101 was not merged up to its limit and then
        // cut.
        EXPECT_EQ(testing::rowsOf(*receiverProfile, "SELECT COUNT(*) FROM `payee` WHERE `name` = "
                                                    "'From a good file' OR `name` LIKE 'Many %'"),
                  (std::vector<std::string>{"0|"}));
        BluetoothTransferFiles::clearPath(receiveFolder());
    }
}

// A file that came in parts is joined as it is applied: its parts in their order, whatever
// the order they came in; an index missing ends its table, so the parts after it are not
// applied; parts that together pass 1 MiB fail the apply before any file is merged, also one
// of a table applied earlier.
TEST_F(BluetoothSyncLogicTest, PartsAreJoinedAsTheirFileIsAppliedAndOversizedOnesStopTheApply) {
    // The order of application comes from the journal logic's own table list. The assertions make
    // sure that payee is in it and not last, so that `laterTable` is really applied after payee.
    const std::vector<std::string> tables = SyncLogic::bluetoothSyncTableNameArray();
    const auto payeeAt = std::find(tables.begin(), tables.end(), "payee");
    ASSERT_NE(payeeAt, tables.end());
    ASSERT_NE(payeeAt + 1, tables.end());
    const std::string laterTable = tables.back();
    // A file of payees "<prefix> 0" … written as parts of 8192 bytes, the last part first.
    const auto writeInParts = [&](const std::string& table, int64_t index, const std::string& prefix) {
        fnd::ArchiveValue::Array entries;
        for (int i = 0; i < 60; ++i) {
            auto payee = Payee::create();
            payee->setPrimaryKey(fnd::makeUUIDString());
            payee->setName(prefix + " " + std::to_string(i) + std::string(100, 'x'));
            entries.emplace_back(Sync::syncForItem(payee));
        }
        fnd::KeyedArchiver archiver;
        archiver.encodeObject(fnd::ArchiveValue::array(entries), "Data");
        auto data = archiver.finishEncoding();
        ASSERT_TRUE(data.ok());
        const size_t partBytes = BluetoothTransferFiles::kPartBytes;
        ASSERT_GT(data->length(), 2 * partBytes);
        BluetoothTransferFiles::createPath(receiveFolder());
        // Rounds the length up to whole parts and counts down. For 20000 bytes, 19999 / 8192 + 1
        // is 3, so parts 2, 1 and 0 are written, and part 2 holds the remaining 20000 - 16384 =
        // 3616 bytes.
        for (size_t part = (data->length() - 1) / partBytes + 1; part-- > 0;) {
            const size_t offset = part * partBytes;
            const fnd::Data piece(data->bytes() + offset, std::min(partBytes, data->length() - offset));
            ASSERT_TRUE(receiver->files()->receiveFile(
                BluetoothTransferFiles::partFileName(table, index, static_cast<int64_t>(part)), piece));
        }
    };
    const auto countOf = [&](const std::string& prefix) {
        return testing::rowsOf(*receiverProfile,
                               "SELECT COUNT(*) FROM `payee` WHERE `name` LIKE '" + prefix + " %'");
    };

    writeInParts("payee", 0, "Joined");
    // Index 1 is left out on purpose. The apply stops payee after index 0 and does not treat the
    // gap as a failure: the report is complete with 60 merged entries, and the parts of index 2
    // are left unapplied.
    writeInParts("payee", 2, "AfterAGap");
    auto report = receiver->unarchiveReceiveData("peer-a", "peer-b");
    EXPECT_TRUE(report.complete) << report.failure;
    EXPECT_EQ(report.merged, 60);
    EXPECT_EQ(countOf("Joined"), (std::vector<std::string>{"60|"}));
    EXPECT_EQ(countOf("AfterAGap"), (std::vector<std::string>{"0|"}));
    // The unapplied parts of index 2 have to go before the next step, which uses the same table
    // again.
    BluetoothTransferFiles::clearPath(receiveFolder());

    writeInParts("payee", 0, "BeforeTooLarge");
    const fnd::Data part(std::vector<uint8_t>(BluetoothTransferFiles::kPartBytes, 'x'));
    // 128 parts of 8192 bytes are exactly 1048576 bytes, 1 MiB; the inclusive bound adds a 129th,
    // which gives 1056768 and passes the limit.
    for (int k = 0; k <= 128; ++k) {
        ASSERT_TRUE(receiver->files()->receiveFile(
            BluetoothTransferFiles::partFileName(laterTable, 0, k), part));
    }
    report = receiver->unarchiveReceiveData("peer-a", "peer-b");
    EXPECT_FALSE(report.complete);
    // The joined bytes are no archive either, so this exact text shows that the size is refused
    // before any decoding is tried.
    EXPECT_EQ(report.failure, "a joined file is too large");
    // The payee file is well formed and its table comes first, yet none of it is stored: the sizes
    // of all parts have to be checked before the first merge.
    EXPECT_EQ(countOf("BeforeTooLarge"), (std::vector<std::string>{"0|"}));
    BluetoothTransferFiles::clearPath(receiveFolder());
}

// The received files are committed the first alone, then ten at a time, and what was merged
// before a file that cannot be read stays committed. Read through a connection of its own,
// which sees only what was committed, each time the apply passes its fault point.
TEST_F(BluetoothSyncLogicTest, ReceivedFilesAreCommittedTheFirstAloneThenTenAtATime) {
    struct Case {
        const char* name;
        int unreadableFile;  // -1: none
        std::vector<std::string> committedAtEachPoint;
        std::string committedAtTheEnd;
        bool complete;
    };
    // Each file holds three payees. Twelve good files give 3 after the first commit, 33 after the
    // next ten files and 36 after the last one. With index 5 unreadable, files 1 to 4 are still
    // committed, 5 x 3 = 15 rows, but the fault point is not passed again, so only the first count
    // is seen.
    const Case cases[] = {
        {"twelve good files", -1, {"3|", "33|", "36|"}, "36|", true},
        {"the sixth cannot be read", 5, {"3|"}, "15|", false},
    };
    const fs::path database = *receiverProfile->accountPath() / "database.sql";
    // The result starts as "none", which no expected count equals, so a reader that fails to open
    // or query shows up as a mismatch and not as zero rows. SQLite wants the handle closed even
    // after a failed open, and finalizing a null statement does nothing.
    const auto committedRows = [&] {
        sqlite3* reader = nullptr;
        std::string count = "none";
        if (sqlite3_open_v2(database.c_str(), &reader, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(reader, "SELECT COUNT(*) FROM `payee` WHERE `name` LIKE 'Grouped %'",
                                   -1, &statement, nullptr) == SQLITE_OK &&
                sqlite3_step(statement) == SQLITE_ROW) {
                count = std::to_string(sqlite3_column_int(statement, 0)) + "|";
            }
            sqlite3_finalize(statement);
        }
        sqlite3_close(reader);
        return count;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes the previous case's payees out so that the counts start from zero again.
        receiverProfile->executeSQL("DELETE FROM `payee` WHERE `name` LIKE 'Grouped %'");
        for (int file = 0; file < 12; ++file) {
            fnd::ArchiveValue::Array entries;
            for (int i = 0; i < 3; ++i) {
                auto payee = Payee::create();
                payee->setPrimaryKey(fnd::makeUUIDString());
                payee->setName("Grouped " + std::to_string(file) + "." + std::to_string(i));
                entries.emplace_back(Sync::syncForItem(payee));
            }
            // Twelve files also check that indexes are ordered as numbers. By name, payee_10 and
            // payee_11 would come before payee_2, so seven files would precede index 5 and 21 rows
            // would be committed, not 15.
            writeReceived("payee_" + std::to_string(file) + ".plist",
                          file == c.unreadableFile ? fnd::ArchiveValue(fnd::Value("text"))
                                                   : fnd::ArchiveValue::array(entries));
        }
        std::vector<std::string> seen;
        // The handler runs in the middle of the apply, and the count is taken right there, because
        // afterwards only the final state could be seen.
        FaultPoints::setHandler([&](const std::string& point) {
            if (point == peer_fault_points::kFileApplied) seen.push_back(committedRows());
            return true;
        });
        const auto report = receiver->unarchiveReceiveData("peer-a", "peer-b");
        // The handler refers to `seen`, which ends with this round of the loop, so it is removed
        // before anything else can reach a fault point.
        FaultPoints::setHandler(nullptr);
        EXPECT_EQ(report.complete, c.complete) << report.failure;
        EXPECT_EQ(seen, c.committedAtEachPoint);
        EXPECT_EQ(committedRows(), c.committedAtTheEnd);
        BluetoothTransferFiles::clearPath(receiveFolder());
    }
}

// Entries received from the peer are sent on to iCloud while it is on (each a copy of itself as
// its commit left it, remembered until the manager confirms it) and neither copied, handed
// over nor remembered while it is off. A commit the database refuses halfway (the second of two,
// its files' merges taken back) sends and remembers nothing of what it held, either way.
TEST_F(BluetoothSyncLogicTest, ReceivedEntriesGoOnToICloudOnlyWhileItIsOn) {
    // Files 0 (committed alone), then 1 and 2 (committed together): three payees each.
    const auto writeFiles = [&](const std::string& poisoned, std::vector<std::string>& keys) {
        keys.clear();
        for (int file = 0; file < 3; ++file) {
            fnd::ArchiveValue::Array entries;
            for (int i = 0; i < 3; ++i) {
                auto payee = Payee::create();
                payee->setPrimaryKey(fnd::makeUUIDString());
                const std::string name = "Sent on " + std::to_string(file) + "." + std::to_string(i);
                payee->setName(name == poisoned ? "Poison" : name);
                keys.push_back(payee->primaryKey());
                entries.emplace_back(Sync::syncForItem(payee));
            }
            writeReceived("payee_" + std::to_string(file) + ".plist", fnd::ArchiveValue::array(entries));
        }
    };
    // A payee named "Poison" makes its transaction's commit fail (a deferred foreign key).
    ASSERT_EQ(receiverProfile->executeSQL("PRAGMA foreign_keys = ON"), SQLITE_DONE);
    ASSERT_EQ(receiverProfile->executeSQL("CREATE TABLE `anchor` (`id` INTEGER PRIMARY KEY)"), SQLITE_DONE);
    // `anchor` stays empty, so the value 99 never finds its row. Because the key is deferred, the
    // insert itself succeeds and the violation is raised only at COMMIT: every merge of the group
    // has reported success by the time the whole group is refused.
    ASSERT_EQ(receiverProfile->executeSQL("CREATE TABLE `poison` (`id` INTEGER REFERENCES "
                                          "`anchor`(`id`) DEFERRABLE INITIALLY DEFERRED)"),
              SQLITE_DONE);
    ASSERT_EQ(receiverProfile->executeSQL("CREATE TRIGGER `poison_payee` AFTER INSERT ON `payee` "
                                          "WHEN NEW.`name` = 'Poison' BEGIN INSERT INTO `poison` "
                                          "VALUES (99); END"),
              SQLITE_DONE);
    struct Case {
        const char* name;
        bool iCloudOn;
        std::string poisoned;  // the payee whose commit is refused; empty: none
        size_t committed;      // how many of the nine keys (in order) are stored
    };
    // "Sent on 2.1" is in file 2, which shares its commit with file 1. Its refusal takes back all
    // six payees of the two files and leaves the three of file 0.
    const Case cases[] = {
        {"iCloud on", true, "", 9},
        {"iCloud off", false, "", 9},
        {"iCloud on, the second commit refused", true, "Sent on 2.1", 3},
        {"iCloud off, the second commit refused", false, "Sent on 2.1", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> keys;
        writeFiles(c.poisoned, keys);
        cloud->sent.clear();
        // Holds the confirmations back, so that the remembered marks can be read before the
        // manager's answer removes them.
        cloud->holdCompletions = true;
        cloud->iCloudOn = c.iCloudOn;
        const auto report = receiver->unarchiveReceiveData("peer-a", "peer-b");
        EXPECT_EQ(report.complete, c.poisoned.empty()) << report.failure;
        const std::vector<std::string> stored(keys.begin(), keys.begin() + c.committed);
        std::vector<std::string> rows;
        // Looks up each key by itself, so the result keeps the order of `keys` and can be compared
        // with its first `committed` entries.
        for (const std::string& key : keys) {
            if (!testing::rowsOf(*receiverProfile, "SELECT `primaryKey` FROM `payee` WHERE "
                                                   "`primaryKey` = '" + key + "'")
                     .empty()) {
                rows.push_back(key);
            }
        }
        EXPECT_EQ(rows, stored);

        std::vector<std::string> sent;
        auto payees = receiverProfile->getLogic<PayeeLogic>();
        for (const auto& item : cloud->sentEntries()) {
            sent.push_back(item.entry->itemId());
            EXPECT_EQ(item.accountPrimaryKey, receiverKey);
            // What the manager holds is its own: the profile's cached record is another.
            auto live = payees->getObject(item.entry->itemId());
            ASSERT_TRUE(item.entry->object());
            EXPECT_NE(item.entry->object(), live);
        }
        std::vector<std::string> marked;
        // The stored marks name the account they belong to, so those of other profiles are left
        // out before comparing.
        for (const auto& mark : SyncDataChecker::storedMarks()) {
            if (mark.accountPK == receiverKey) marked.push_back(mark.itemPK);
        }
        const std::vector<std::string> none;
        // The lists are compared in order as well as in content: entries are handed over and
        // remembered in the order they were received, and only those whose commit succeeded.
        EXPECT_EQ(sent, c.iCloudOn ? stored : none);
        EXPECT_EQ(marked, c.iCloudOn ? stored : none);
        cloud->completeHeld();
        for (const auto& mark : SyncDataChecker::storedMarks()) {
            EXPECT_NE(mark.accountPK, receiverKey) << "a confirmed entry stays remembered";
        }
        BluetoothTransferFiles::clearPath(receiveFolder());
    }
}

// A first exchange sends each record as its row holds it: a cached instance changed in memory
// and not saved is read again from its row, one that is not cached is read from it once.
TEST_F(BluetoothSyncLogicTest, AFirstExchangeSendsEachRecordAsItsRowHoldsIt) {
    auto cached = savePayee("Stored cached");
    auto uncached = savePayee("Stored uncached");
    // Makes sure that the cache holds this very instance; otherwise the unsaved name set below
    // would not be within the sender's reach and the test would prove nothing.
    ASSERT_EQ(provider->getObject(cached->primaryKey(), "Payee"), cached);
    provider->removeObjectForKey(uncached->primaryKey());
    cached->setName("Changed, not saved");
    // Count 0 is what makes this a first exchange, in which the unsaved name must not travel. With
    // a later count a cached record goes out as it stands in memory, which the next test checks.
    ASSERT_TRUE(sender->archiveDataToSyncCount(0));
    std::map<std::string, std::string> sent;
    // Two payees fit into one part, so the file lies in the send folder under its whole name and
    // can be read without being joined.
    for (const SyncPtr& entry : entriesOf(sendFolder() / "payee_0.plist")) {
        ASSERT_TRUE(entry);
        auto payee = std::dynamic_pointer_cast<Payee>(entry->object());
        ASSERT_TRUE(payee) << entry->itemId();
        sent[payee->primaryKey()] = payee->name();
    }
    EXPECT_EQ(sent[cached->primaryKey()], "Stored cached");
    EXPECT_EQ(sent[uncached->primaryKey()], "Stored uncached");
}

// A reference list's records are read a file's worth of entries at a time; what travels is each
// record as its logic reads it key by key, across the 100-entry boundary: a cached instance as
// it stands (changed in memory and not saved, a later exchange sends it so), a row not cached as
// it is stored, and neither a soft-deleted item nor an entry whose row is gone.
TEST_F(BluetoothSyncLogicTest, AReferenceListSendsEachRecordAsItsLogicReadsIt) {
    struct Case {
        const char* table;
        const char* modelClass;
        std::function<std::shared_ptr<BaseGuideObject>()> make;
    };
    const std::vector<Case> cases = {
        {"payee", "Payee", [] { return Payee::create(); }},
        {"classType", "ClassType", [] { return ClassType::create(); }},
    };
    for (const Case& table : cases) {
        SCOPED_TRACE(table.table);
        auto logic = std::dynamic_pointer_cast<GuideItemLogic>(provider->getLogicForType(table.modelClass));
        ASSERT_TRUE(logic);
        std::vector<std::shared_ptr<BaseGuideObject>> items;
        // 150 items cross the boundary of 100 once, so both a full group of entries and a partly
        // filled one are read.
        for (int i = 0; i < 150; ++i) {
            auto item = table.make();
            item->setName(std::string(table.table) + " " + std::to_string(i));
            ASSERT_TRUE(logic->saveObject(nullptr, item, {}).ok()) << i;
            items.push_back(item);
        }
        // Item 7 is soft-deleted and so keeps its row. Item 101 loses its row by SQL while its
        // journal entry stays, and it leaves the cache as well, so that it cannot be answered from
        // memory. One falls in each group of a hundred.
        ASSERT_TRUE(logic->deleteObject(items[7]).ok());
        ASSERT_EQ(exec("DELETE FROM `" + std::string(table.table) + "` WHERE `primaryKey` = '" +
                       items[101]->primaryKey() + "'"),
                  SQLITE_DONE);
        provider->removeObjectForKey(items[101]->primaryKey());
        // Drops the odd items from the cache and keeps the even ones, so every group mixes cached
        // records with records that must be read from their rows.
        for (size_t i = 1; i < items.size(); i += 2) provider->removeObjectForKey(items[i]->primaryKey());
        // Even indexes, so these are still cached: one near the start, the first after the
        // boundary at 100 and one near the end.
        for (size_t i : {size_t{2}, size_t{100}, size_t{148}}) {
            ASSERT_EQ(provider->getObject(items[i]->primaryKey(), table.modelClass), items[i]);
            items[i]->setName("Changed in memory " + std::to_string(i));
        }
        // What the logic answers key by key, archived as a record alone.
        std::map<std::string, fnd::Data> expected;
        for (const auto& item : items) {
            if (item == items[7] || item == items[101]) continue;
            auto record = logic->getObject(item->primaryKey(), false);
            ASSERT_TRUE(record) << item->primaryKey();
            // Comparing archived bytes covers every field that an archive carries, not only the
            // name.
            auto bytes = AnyCoder::archivedDataWithRootObject(fnd::ArchiveValue(record));
            ASSERT_TRUE(bytes.ok());
            expected.emplace(item->primaryKey(), *bytes);
        }
        // Reading the expected records may have put the odd items back into the cache, so they are
        // dropped once more; otherwise the archive would not have to read their rows.
        for (size_t i = 1; i < items.size(); i += 2) provider->removeObjectForKey(items[i]->primaryKey());

        // Archives from the current count and not from 0, because from 0 the cached instances
        // would be read again from their rows and the names changed in memory would not be sent.
        ASSERT_TRUE(sender->archiveDataToSyncCount(model->environment->count));
        std::map<std::string, fnd::Data> sent;
        std::vector<size_t> sizes;
        for (const std::string& name : joinedNames()) {
            if (name.rfind(std::string(table.table) + "_", 0) != 0) continue;
            const auto entries = entriesOf(receiveFolder() / name);
            sizes.push_back(entries.size());
            for (const SyncPtr& entry : entries) {
                ASSERT_TRUE(entry && entry->object()) << name;
                auto bytes = AnyCoder::archivedDataWithRootObject(fnd::ArchiveValue(entry->object()));
                ASSERT_TRUE(bytes.ok());
                EXPECT_TRUE(sent.emplace(entry->itemId(), *bytes).second) << "sent twice: " << entry->itemId();
            }
        }
        // 150 items less the two that do not travel are 148, sent as 100 and 48. Files are filled
        // by the entries that travel: cut by journal rows in saving order, they would hold 99 and
        // 49.
        EXPECT_EQ(sizes, (std::vector<size_t>{100, 48}));
        ASSERT_EQ(sent.size(), expected.size());
        for (const auto& [key, bytes] : expected) {
            ASSERT_TRUE(sent.count(key)) << key;
            EXPECT_TRUE(sent.at(key) == bytes) << key;
        }
        // Clears the journal so that the next table's round starts without this one's entries.
        ASSERT_EQ(exec("DELETE FROM `sync`"), SQLITE_DONE);
    }
}

// Records read from their rows (none cached, as after a restart) arrive row for row: the
// receiving profile's payee and class tables hold what the sender's hold, column by column,
// soft-deleted items aside (they do not travel).
TEST_F(BluetoothSyncLogicTest, RecordsReadFromTheirRowsArriveRowForRow) {
    auto payees = provider->getLogic<PayeeLogic>();
    auto classes = std::dynamic_pointer_cast<GuideItemLogic>(provider->getLogicForType("ClassType"));
    ASSERT_TRUE(payees && classes);
    std::vector<std::string> keys;
    for (int i = 0; i < 130; ++i) {
        keys.push_back(savePayee("Payee " + std::to_string(i))->primaryKey());
        auto kind = ClassType::create();
        kind->setName("Class " + std::to_string(i));
        ASSERT_TRUE(classes->saveObject(nullptr, kind, {}).ok());
        keys.push_back(kind->primaryKey());
        if (i == 64) {
            ASSERT_TRUE(classes->deleteObject(kind).ok());
        }
    }
    // Without this the sender could answer from the instances just saved, and the reading of whole
    // rows would not be tested.
    for (const std::string& key : keys) provider->removeObjectForKey(key);
    ASSERT_TRUE(sender->archiveDataToSyncCount(0));
    deliver();
    const auto report = receiver->unarchiveReceiveData("peer-a", "peer-b");
    ASSERT_TRUE(report.complete) << report.failure;
    for (const char* table : {"payee", "classType"}) {
        // Selecting all columns makes a field that is lost on the way show up as a difference,
        // whichever field it is.
        const std::string live = std::string("SELECT * FROM `") + table +
                                 "` WHERE `isDeleted` = 0 ORDER BY `primaryKey`";
        EXPECT_EQ(testing::rowsOf(*receiverProfile, live), testing::rowsOf(*provider, live)) << table;
        // The exact sizes keep two empty results from passing as equal: 130 payees, and 129
        // classes because the one made at i = 64 was deleted.
        EXPECT_EQ(testing::rowsOf(*receiverProfile, live).size(), table == std::string("payee") ? 130u : 129u);
    }
}

// A table whose rows cannot be read sends nothing at all, the files written before included:
// its records are not passed over as if they were gone.
TEST_F(BluetoothSyncLogicTest, ATableWhoseRowsCannotBeReadLeavesTheSendFolderEmpty) {
    std::vector<std::string> keys;
    for (int i = 0; i < 120; ++i) keys.push_back(savePayee("Payee " + std::to_string(i))->primaryKey());
    // The first archive has to succeed and leave files behind, since the point is that the failing
    // one removes them as well.
    ASSERT_TRUE(sender->archiveDataToSyncCount(0));
    ASSERT_FALSE(sentNames().empty());
    // Cached records would not need the table, so the cache is emptied to force the sender to read
    // the rows.
    for (const std::string& key : keys) provider->removeObjectForKey(key);
    // Renaming makes every read of the table fail while its rows are kept, so the rename back
    // below restores the profile unchanged.
    ASSERT_EQ(exec("ALTER TABLE `payee` RENAME TO `payee_away`"), SQLITE_DONE);
    EXPECT_FALSE(sender->archiveDataToSyncCount(0));
    EXPECT_TRUE(sentNames().empty());
    ASSERT_EQ(exec("ALTER TABLE `payee_away` RENAME TO `payee`"), SQLITE_DONE);
    EXPECT_TRUE(sender->archiveDataToSyncCount(0));
    // Once the table is back, the same 120 entries go out as 100 and 20: the failed attempt
    // changed nothing in the journal.
    EXPECT_EQ(joinedNames(), (std::vector<std::string>{"payee_0.plist", "payee_1.plist"}));
}

TEST_F(BluetoothSyncLogicTest, AnArchiveOfAClassOutsideThePeerSetIsRefused) {
    fnd::KeyedArchiver archiver;
    // The root is a list, as it should be, and well within the entry limit, so the class of its
    // one object is the only ground for refusal.
    archiver.encodeObject(fnd::ArchiveValue::array({fnd::ArchiveValue(UserAccount::create())}),
                          "Data");
    auto data = archiver.finishEncoding();
    ASSERT_TRUE(data.ok());
    BluetoothTransferFiles::createPath(receiveFolder());
    ASSERT_TRUE(receiver->files()->receiveFile("payee_0.plist", *data));
    EXPECT_FALSE(BluetoothSyncLogic::readTransferFile(receiveFolder() / "payee_0.plist").ok());
    // The apply has to refuse the file just as the direct read does, so the limits cannot be
    // passed by way of the receive folder.
    const auto report = receiver->unarchiveReceiveData("peer-a", "peer-b");
    EXPECT_FALSE(report.complete);
}

TEST_F(BluetoothSyncLogicTest, ATransactionWithSplitLinesReadsBackWithinTheLimits) {
    // Nests a category in a split line, the line in a transaction and the transaction in an entry,
    // so each of these classes has to be among the allowed archive names. If one were not, the
    // whole file would be refused and no such transaction could be exchanged.
    auto transaction = std::make_shared<Transaction>();
    transaction->setPrimaryKey(fnd::makeUUIDString());
    auto line = std::make_shared<SplitTransaction>();
    line->setTransactionPrimaryKey(transaction->primaryKey());
    line->setSum(12.5);
    line->setCategory(std::make_shared<Categories>());
    transaction->setSplitArray({line});
    auto entry = Sync::syncForItem(transaction);
    writeReceived("transactions_0.plist", fnd::ArchiveValue::array({fnd::ArchiveValue(entry)}));
    auto read = BluetoothSyncLogic::readTransferFile(receiveFolder() / "transactions_0.plist");
    ASSERT_TRUE(read.ok()) << read.error().localizedDescription();
    ASSERT_EQ(read->size(), 1u);
    auto received = std::dynamic_pointer_cast<Sync>((*read)[0]);
    ASSERT_TRUE(received);
    auto again = std::dynamic_pointer_cast<Transaction>(received->object());
    ASSERT_TRUE(again);
    ASSERT_EQ(again->splitArray().size(), 1u);
    EXPECT_DOUBLE_EQ(again->splitArray()[0]->sum(), 12.5);
}

TEST_F(BluetoothSyncLogicTest, JoinedPiecesThatAreNoBackupGiveNoneAndLeaveNothingBehind) {
    // Called on the spot, so the list is fixed before any piece arrives and can be const. It is
    // compared with the folder afterwards, because joinBackup() copies the joined file there
    // before checking it.
    const auto documentsBefore = [] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(fnd::Sandbox::documents())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }();
    BluetoothTransferFiles::createPath(receiveFolder());
    ASSERT_TRUE(receiver->files()->receiveFile("Evil.back.0000000000",
                                               fnd::Data::fromString(std::string(8192, 'x'))));
    // The second piece is empty and is still accepted by receiveFile(); only the check of the
    // joined file finds that this is no backup.
    ASSERT_TRUE(receiver->files()->receiveFile("Evil.back.0000000001", fnd::Data()));
    EXPECT_EQ(receiver->joinBackup(), nullptr);
    // is_empty() throws for a path that does not exist, so this also requires that the folder
    // itself remains and only its content is removed.
    EXPECT_TRUE(fs::is_empty(receiveFolder()));
    std::vector<std::string> documentsAfter;
    for (const auto& entry : fs::directory_iterator(fnd::Sandbox::documents())) {
        documentsAfter.push_back(entry.path().filename().string());
    }
    std::sort(documentsAfter.begin(), documentsAfter.end());
    EXPECT_EQ(documentsAfter, documentsBefore) << "the refused file was not removed";
    // No pieces at all: none, too.
    EXPECT_EQ(receiver->joinBackup(), nullptr);
}

TEST_F(BluetoothSyncLogicTest, UniqueNamesCountOnPastTakenOnes) {
    for (const char* taken : {"Cash", "Cash_Pad", "Cash2"}) {
        ASSERT_EQ(exec(std::string("INSERT INTO `payee` (`primaryKey`, `name`, `isDeleted`) "
                                   "VALUES ('") + taken + "', '" + taken + "', 0)"),
                  SQLITE_DONE);
    }
    struct Case {
        const char* name;
        const char* device;
        const char* table;
        const char* expected;
    };
    // For "Cash" on "Pad" the names "Cash", "Cash_Pad" and "Cash2" are taken, which leads to
    // "Cash3"; "Cash1" is not tried. "Cash_Pad" already holds the device name, so the first step
    // appends 1 instead. The last two tables are not among the synced ones and give an empty name,
    // although one of them exists in every SQLite database.
    const Case cases[] = {
        {"Free", "Pad", "payee", "Free"},
        {"Cash", "Pad", "payee", "Cash3"},
        {"Cash_Pad", "Pad", "payee", "Cash_Pad1"},
        {"Cash", "Pad", "payee; DROP TABLE payee", ""},
        {"Cash", "Pad", "sqlite_master", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " in " + c.table);
        EXPECT_EQ(sender->checkName(c.name, c.device, c.table), c.expected);
    }
    // One taken name only: the device's name comes next.
    EXPECT_EQ(sender->checkName("Cash2", "Phone", "payee"), "Cash2_Phone");
}

// Needs no profile, because the comparison is static and works on the two objects alone.
TEST(BluetoothSyncLogicCategories, EqualByFullNameImageAndFlow) {
    // No parent is set, so in these cases the full names can differ only through the name given
    // here.
    const auto made = [](const std::string& name, const std::string& image, int64_t flow) {
        auto category = std::make_shared<Categories>();
        category->setName(name);
        category->setImageName(image);
        category->setFlowType(flow);
        return category;
    };
    struct Case {
        const char* name;
        std::shared_ptr<Categories> a;
        std::shared_ptr<Categories> b;
        bool equal;
    };
    const Case cases[] = {
        {"both absent", nullptr, nullptr, true},
        {"one absent", made("Food", "f", 1), nullptr, false},
        {"same", made("Food", "f", 1), made("Food", "f", 1), true},
        {"other name", made("Food", "f", 1), made("Fuel", "f", 1), false},
        {"other image", made("Food", "f", 1), made("Food", "g", 1), false},
        {"other flow", made("Food", "f", 1), made("Food", "f", 2), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BluetoothSyncLogic::isEqualCategory(c.a, c.b), c.equal);
        // Checked both ways round, so that the absent category stands once on each side and the
        // order of the arguments cannot matter.
        EXPECT_EQ(BluetoothSyncLogic::isEqualCategory(c.b, c.a), c.equal);
    }
}

}  // namespace
}  // namespace orv
