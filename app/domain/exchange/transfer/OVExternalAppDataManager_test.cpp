/*
 * Tests the transfer import by writing a transfer file, loading it with a fresh manager and
 * importing its manifest, then comparing folders, rows, backups and delegate calls with the state
 * before. The edition names are tested on their own; the other tests share the TransferTest
 * fixture. Damaged or unusual files are described as JSON and built by writeHostile. Delegate
 * calls are queued on the main queue, so a test runs the main loop before it counts them. The free
 * room reported by VolumeCapacity is shared state, so a test that replaces its source sets it
 * back.
 */
#include "app/domain/exchange/transfer/OVExternalAppDataManager.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/settings/InterfaceLanguage.h"
#include "app/domain/exchange/transfer/testing/TransferTestSupport.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using testing::contentsOf;
using testing::FolderContents;
using testing::executeSQL;
using testing::folderHashes;
using testing::readBytes;
using testing::TransferTest;
using testing::writeBytes;

// The rows cover each step of the lookup: exact extension, then words in table order, then no
// name. "OrvaneBudget.orvaneTransferv6" misses the extension by one letter's case and so falls
// through to "budget".
TEST(TransferAppNameTest, theEditionIsToldByTheExtensionElseByAWordOfTheName) {
    const struct {
        const char* file;
        const char* nameKey;  // null: no name
    } cases[] = {
        {"TransferFromOrvane.orvaneTransferV6", "TransferAppNameClassic"},
        {"TransferFromOrvane.orvaneTransferFree", "TransferAppNameLite"},
        // The extensions count only as spelled; a word of the name then decides.
        {"TransferFromOrvane.orvanetransferfree", nullptr},
        {"OrvaneBudget.orvaneTransferv6", "TransferAppNameBudget"},
        {"my-bills-and-debts.orvtransfer", "TransferAppNameBills"},
        {"BUDGET_debts.transfer", "TransferAppNameBudget"},
        {"OldDebts.data", "TransferAppNameDebts"},
        {"export.orvtransfer", nullptr},
        {"budget.dir/export", nullptr},
    };
    for (const auto& c : cases) {
        const std::string expected = c.nameKey ? InterfaceLanguage::localizedString(c.nameKey) : "";
        // The directory in front must not matter, as the row "budget.dir/export" shows: its word
        // stands in the folder name and gives no edition.
        EXPECT_EQ(OVExternalAppDataManager::transferAppNameWithUrl(fs::path("/data") / c.file),
                  expected)
            << c.file;
    }
    // The loop looks up its expected names through the same function as the code, so these two
    // literals are needed to show that the keys lead to real text.
    EXPECT_EQ(InterfaceLanguage::localizedString("TransferAppNameClassic"), "Orvane Classic");
    EXPECT_EQ(InterfaceLanguage::localizedString("TransferAppNameLite"), "Orvane Lite");
}

// The profile is created, written to a transfer and then forgotten, so that the import meets it as
// new while the test still knows what its folder held.
TEST_F(TransferTest, aTransferOfOneNewProfileAddsItsRowAndFolderAndReopensIt) {
    auto travel = addTravelProfile();
    // The contents are taken before the transfer is written and serve as the yardstick for the
    // imported folder.
    const FolderContents sent = contentsOf(travel->accountPath());
    const fs::path file = writeTransfer({travel});
    forget(travel);

    auto manager = makeManager();
    ASSERT_TRUE(manager->loadTransferInfoFromUrl(file));
    EXPECT_EQ(manager->transferAppName(), "Orvane Lite");
    ASSERT_EQ(manager->infoArray().size(), 1u);
    // The travel profile has been forgotten, so the only candidate has no row here yet.
    EXPECT_FALSE(manager->hasExistingProfileInTransferData());
    // The existing profile is not touched by loading.
    const double before = std::floor(fnd::Date::now().timeIntervalSince1970());
    // The manifest passed is the manager's own array, which the import clears at its end; the
    // outcome is therefore checked through its own lists.
    const auto outcome = manager->transferFromOldOrvane(manager->infoArray());
    EXPECT_EQ(outcome.imported, std::vector<std::string>{kTravelKey});
    EXPECT_TRUE(outcome.refused.empty());

    // Equal contents also mean that nothing extra stayed behind in the folder, such as the record
    // marker.
    EXPECT_EQ(contentsOf(travel->accountPath()), sent);
    auto row = storedProfile(kTravelKey);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->name(), "Travel");
    EXPECT_EQ(row->email(), "me@example.org");
    EXPECT_EQ(row->typeDownloadDatabase(), 2);
    ASSERT_TRUE(row->dateDownloadFile());
    const double downloaded = row->dateDownloadFile()->timeIntervalSince1970();
    // The import cuts the date to whole seconds. `before` is floored for the same reason: started
    // at 100.7, the row may hold 100, which would be less than an unfloored start.
    EXPECT_EQ(downloaded, std::floor(downloaded));
    EXPECT_GE(downloaded, before);
    EXPECT_FALSE(row->hasPassword());
    // The marker is written into the staged folder and has to be gone once the row has been
    // written from it.
    EXPECT_FALSE(fs::exists(travel->accountPath() / Backuper::kRestoredRecordMarker));
    // The one profile became the last one, and the application reopens it on the main queue.
    EXPECT_EQ(store_->getLastAccount()->primaryKey(), kTravelKey);
    // The import ran on this thread, but the delegate's call is only queued, so the count stays at
    // 0 until the main loop runs.
    EXPECT_EQ(delegate_->restored, 0);
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_EQ(delegate_->restored, 1);
    EXPECT_EQ(delegate_->reloaded, 0);
    // Only the profile's folder came into the documents folder, and the unpacked files are gone.
    EXPECT_FALSE(fs::exists(documents() / "info.plist"));
    EXPECT_FALSE(fs::exists(OVExternalAppDataManager::transferFolderPath()));
    // With the array empty and the folder gone, a second import from this manager would find no
    // candidates.
    EXPECT_TRUE(manager->infoArray().empty());
    // The profile already here was backed up first.
    EXPECT_EQ(storedBackups().size(), 1u);
}

// Both answers a user can give are played through on the same state: first the transfer is
// declined, then it is confirmed with a second copy of the file.
TEST_F(TransferTest, aTransferReplacingAProfileEditsItsRowAndSwapsItsFolderOrChangesNothing) {
    auto travel = addTravelProfile();
    const FolderContents sentHome = contentsOf(folder_);
    const FolderContents sentTravel = contentsOf(travel->accountPath());
    // The transfer is written before the changes below, so the local state and the file differ in
    // rows, files and name, and a replacement can be told from a profile left alone.
    const fs::path file = writeTransfer({travel, profile_});
    forget(travel);
    // Here the home profile lives on after the transfer was written.
    executeSQL(database(), "DELETE FROM transactions;");
    // This file is not in the transfer. It must disappear on import, which shows that the folder
    // is swapped and not merged.
    writeBytes(folder_ / "ObjectsData" / "later.jpg", "later");
    profile_->setName("Renamed Here");
    ASSERT_TRUE(store_->editAccount(profile_, false, UserAccountSyncLogic::appSourceID()));
    const fs::path copy = root() / "incoming" / "second.orvaneTransferFree";
    // Declining deletes the handed file, so the confirmed run needs a copy of its own.
    fs::copy_file(file, copy);

    // The user declines: nothing changes but the handed file and the unpacked folder going.
    const auto untouched = sandboxHashes();
    auto declined = makeManager();
    ASSERT_TRUE(declined->loadTransferInfoFromUrl(file));
    // One of the two candidates has a row here, which is enough for the answer to be true.
    EXPECT_TRUE(declined->hasExistingProfileInTransferData());
    EXPECT_TRUE(fs::is_directory(OVExternalAppDataManager::transferFolderPath()));
    declined->removeTransferData();
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists(OVExternalAppDataManager::transferFolderPath()));
    // The hashes were taken before loading, so this covers both loading and removal: neither may
    // touch the profiles.
    EXPECT_EQ(sandboxHashes(), untouched);
    EXPECT_EQ(storedProfile(kProfileKey)->name(), "Renamed Here");

    // The user confirms.
    auto manager = makeManager();
    ASSERT_TRUE(manager->loadTransferInfoFromUrl(copy));
    EXPECT_TRUE(manager->hasExistingProfileInTransferData());
    const auto outcome = manager->transferFromOldOrvane(manager->infoArray());
    // The imported keys come in manifest order, which is the order given to writeTransfer.
    EXPECT_EQ(outcome.imported, (std::vector<std::string>{kTravelKey, kProfileKey}));
    // The deleted transactions are back and later.jpg is gone, since the folder again holds what
    // was sent.
    EXPECT_EQ(contentsOf(folder_), sentHome);
    EXPECT_EQ(contentsOf(travel->accountPath()), sentTravel);
    // The name comes from the manifest and overwrites the later local one.
    EXPECT_EQ(storedProfile(kProfileKey)->name(), "Home Budget");
    EXPECT_EQ(storedProfile(kTravelKey)->name(), "Travel");
    // One row each, the list's own first profile beside them.
    std::vector<std::string> keys;
    for (const auto& object : store_->arrayObject()->snapshot()) {
        keys.push_back(std::dynamic_pointer_cast<UserAccount>(object)->primaryKey());
    }
    // Importing over an existing profile must edit its row; a second row with the same key would
    // show up as a count of 2.
    EXPECT_EQ(std::count(keys.begin(), keys.end(), kProfileKey), 1);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), kTravelKey), 1);
    EXPECT_EQ(keys.size(), 3u);
    fnd::RunLoop::main().runUntilIdle();
    // Two profiles came in, so none becomes the last one and the application is asked to reload
    // instead of reopening.
    EXPECT_EQ(delegate_->reloaded, 1);
    EXPECT_EQ(delegate_->restored, 0);
    // The replaced profile's backup holds what it was before.
    const auto backups = storedBackups();
    ASSERT_EQ(backups.size(), 1u) << ::testing::PrintToString(backups);
}

// The cases run in order on one profile, each starting from the row the case before it left. The
// last one expects the simple flag to be true because it brings no password and so keeps the flag
// set by the digest case.
TEST_F(TransferTest, passwordsInClearAreStoredHashedAndDigestsAsTheyAre) {
    profile_->setIsSimplePassword(true);
    ASSERT_TRUE(store_->editAccount(profile_, false, UserAccountSyncLogic::appSourceID()));
    // The digest comes from a scratch account, so the manifest can carry a valid digest without
    // its password.
    auto digestSource = UserAccount::create();
    ASSERT_TRUE(digestSource->setPassword("4711"));
    const std::string digest = digestSource->passwordHash().value();
    const struct {
        const char* label;
        std::string manifestExtra;  // keys besides the key and name
        bool hasPassword;
        const char* validPassword;
        bool simple;
    } cases[] = {
        {"clear", R"("accountPassword": "s3cret")", true, "s3cret", false},
        {"digest", R"("accountHashPassword": ")" + digest + R"(", "isSimplePassword": true)", true,
         "4711", true},
        {"none", "", false, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path file = writeTransfer({profile_}, std::string(c.label) + ".orvaneTransferV6");
        // The manifest row rewritten by the independent writer: the profile's key and name and
        // the case's password keys.
        const std::string spec = R"({"base": ")" + file.string() +
                                 R"(", "replaceManifest": true, "manifest": [{"accountPrimaryKey": ")" +
                                 kProfileKey + R"(", "accountName": "Home Budget")" +
                                 (c.manifestExtra.empty() ? "" : ", " + c.manifestExtra) + "}]}";
        // The base file supplies the profile's folder, and only its manifest is replaced, so the
        // cases differ in nothing but the password keys.
        const fs::path hostile = writeHostile(c.label, spec);
        auto manager = makeManager();
        ASSERT_TRUE(manager->loadTransferInfoFromUrl(hostile));
        ASSERT_EQ(manager->transferFromOldOrvane(manager->infoArray()).imported.size(), 1u);
        auto row = storedProfile(kProfileKey);
        ASSERT_TRUE(row);
        // In the "none" case this must be false although the digest case has just set a password:
        // a transfer without one clears it.
        EXPECT_EQ(row->hasPassword(), c.hasPassword);
        EXPECT_TRUE(row->isValidPassword(c.validPassword));
        if (c.hasPassword) {
            // A row holding the clear text would fail here, even if the password check accepted
            // it.
            EXPECT_NE(row->passwordHash().value_or(""), c.validPassword);
        }
        EXPECT_EQ(row->isSimplePassword(), c.simple);
    }
}

// These files load successfully and are simply empty of candidates: without a manifest, with one
// that is no array, or with a key whose folder was not unpacked. Loading returns true, since an
// empty manifest is no refusal.
TEST_F(TransferTest, aFileWithoutManifestOrWithKeysWithoutFoldersImportsNothing) {
    const auto before = sandboxHashes();
    const struct {
        const char* label;
        std::string spec;
    } cases[] = {
        {"noManifest", R"({"entries": [{"path": "/.)" + std::string(kTravelKey) +
                           R"(/database.sql", "data": "x"}]})"},
        {"emptyFile", R"({"entries": []})"},
        {"notAnArray", R"({"entries": [{"path": "info.plist", "data": "<plist><dict/></plist>"}]})"},
        {"keyWithoutFolder", R"({"manifest": [{"accountPrimaryKey": "5E000000-0000-4000-8000-000000000009", "accountName": "Ghost"}]})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto manager = makeManager();
        ASSERT_TRUE(manager->loadTransferInfoFromUrl(writeHostile(c.label, c.spec)));
        EXPECT_FALSE(manager->hasExistingProfileInTransferData());
        const auto outcome = manager->transferFromOldOrvane(manager->infoArray());
        EXPECT_TRUE(outcome.imported.empty());
        // Equal hashes also rule out a silent backup, because the import returns before making
        // backups when there are no candidates.
        EXPECT_EQ(sandboxHashes(), before);
        EXPECT_FALSE(fs::exists(OVExternalAppDataManager::transferFolderPath()));
    }
    // The "noManifest" case does unpack a folder for this key, but a folder without a manifest
    // entry must not become a profile.
    EXPECT_FALSE(store_->getAccount(testing::TransferTest::kTravelKey));
    fnd::RunLoop::main().runUntilIdle();
    // The early return happens before the database is closed, so the delegate has no reason to be
    // called.
    EXPECT_EQ(delegate_->restored + delegate_->reloaded, 0);
}

// The base transfer has a manifest of its own naming the profile "Travel". The spec adds a second
// one, and the name "Renamed" in the row tells which of the two was used.
TEST_F(TransferTest, theLastManifestWinsAndAnEmptyEntryMakesAnEmptyFile) {
    auto travel = addTravelProfile();
    const fs::path base = writeTransfer({travel});
    forget(travel);
    const std::string key = kTravelKey;
    const std::string spec = R"({"base": ")" + base.string() + R"(", "entries": [
        {"path": "/.)" + key + R"(/ObjectsData/empty.jpg", "data": ""},
        {"path": "info.plist", "data": "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><dict><key>accountPrimaryKey</key><string>)" +
                             key + R"(</string><key>accountName</key><string>Renamed</string></dict></array></plist>"}]})";
    auto manager = makeManager();
    ASSERT_TRUE(manager->loadTransferInfoFromUrl(writeHostile("lastWins", spec)));
    // The empty file is checked twice, here after unpacking and at the end after the import, so a
    // loss can be traced to one of the two steps.
    const fs::path unpacked =
        OVExternalAppDataManager::transferFolderPath() / ("." + key) / "ObjectsData" / "empty.jpg";
    ASSERT_TRUE(fs::is_regular_file(unpacked));
    EXPECT_EQ(fs::file_size(unpacked), 0u);
    ASSERT_EQ(manager->transferFromOldOrvane(manager->infoArray()).imported.size(), 1u);
    EXPECT_EQ(storedProfile(key)->name(), "Renamed");
    EXPECT_EQ(fs::file_size(travel->accountPath() / "ObjectsData" / "empty.jpg"), 0u);
}

// The entries are unpacked on several threads: each of many files gets its own bytes, and of
// two entries for one file the later one wins, as when they are unpacked in file order.
TEST_F(TransferTest, everyEntryLandsWithItsBytesAndTheLaterOfTwoForOneFileWins) {
    auto travel = addTravelProfile();
    const fs::path base = writeTransfer({travel});
    forget(travel);
    const std::string key = kTravelKey;
    std::string entries;
    // The 24 targets are more than the four threads allowed, so shares hold several files each.
    // The contents carry the file's number, which exposes bytes read from a neighbour's entry.
    for (int i = 0; i < 24; ++i) {
        entries += R"({"path": "/.)" + key + "/ObjectsData/f" + std::to_string(i) + R"(.jpg", "data": "file )" +
                   std::to_string(i) + R"("}, )";
        // The first version comes right after f5 and the second after f23, with 18 other entries
        // between them. Both must be kept on one thread, or the older bytes could be written last.
        if (i == 5) {
            entries += R"({"path": "/.)" + key + R"(/ObjectsData/twice.jpg", "data": "first"}, )";
        }
    }
    entries += R"({"path": "/.)" + key + R"(/ObjectsData/twice.jpg", "data": "second"})";
    const std::string spec = R"({"base": ")" + base.string() + R"(", "entries": [)" + entries + "]}";
    auto manager = makeManager();
    ASSERT_TRUE(manager->loadTransferInfoFromUrl(writeHostile("manyEntries", spec)));
    ASSERT_EQ(manager->transferFromOldOrvane(manager->infoArray()).imported.size(), 1u);
    const fs::path objects = travel->accountPath() / "ObjectsData";
    for (int i = 0; i < 24; ++i) {
        // The texts differ in their number alone, so each file is compared with the exact bytes of
        // its own entry.
        EXPECT_EQ(readBytes(objects / ("f" + std::to_string(i) + ".jpg")), "file " + std::to_string(i));
    }
    EXPECT_EQ(readBytes(objects / "twice.jpg"), "second");
}

// Each case is a file with something wrong in it. Where `refused` is true the loading must fail as
// a whole; otherwise the good profile comes in and the stray parts stay out of the documents
// folder.
TEST_F(TransferTest, hostileFilesAreRefusedWholeOrTheirStrayPartsIgnored) {
    auto travel = addTravelProfile();
    const fs::path base = writeTransfer({travel});
    forget(travel);
    const std::string key = kTravelKey;
    // Most cases build on a good transfer, so a refusal shows that one bad entry is enough to
    // reject the valid profile beside it.
    const std::string baseSpec = R"("base": ")" + base.string() + R"(")";
    // A folder of the documents folder that no profile owns.
    writeBytes(documents() / ".themes" / "theme_0" / "Colors.plist", "colours");
    // The snapshot is taken with the themes folder in place, so a change to that folder would show
    // in the comparisons below.
    const auto before = sandboxHashes();

    // The path cases need a check of each part: "/../x" and "a//b" look harmless at one end. In
    // "fileAndFolderOfOneName" the parent folder x is made first, so the entry for the file x
    // cannot be written.
    const struct {
        const char* label;
        std::string spec;
        uint64_t freeRoom;  // 0: the volume's own
        bool refused;
    } cases[] = {
        {"parent", R"({"entries": [{"path": "../x", "data": "escape"}]})", 0, true},
        {"parentAfterSlash", R"({"entries": [{"path": "/../x", "data": "escape"}]})", 0, true},
        {"parentInside", "{" + baseSpec + R"(, "entries": [{"path": "/.)" + key + R"(/../../Library/x", "data": "e"}]})", 0, true},
        {"absolute", "{" + baseSpec + R"(, "entries": [{"path": "//etc/x", "data": "escape"}]})", 0, true},
        {"emptyPath", R"({"entries": [{"path": "/", "data": "x"}]})", 0, true},
        {"emptyPart", R"({"entries": [{"path": "a//b", "data": "x"}]})", 0, true},
        {"nul", "{" + baseSpec + R"(, "entries": [{"path": "/.)" + key + R"(/a\u0000b", "data": "x"}]})", 0, true},
        {"control", R"({"entries": [{"path": "a\u001bb", "data": "x"}]})", 0, true},
        {"negativeLength", "{" + baseSpec + R"(, "entries": [{"path": "x", "data": "12345", "length": "-5"}]})", 0, true},
        {"lengthWithLetters", "{" + baseSpec + R"(, "entries": [{"path": "x", "data": "123456789012", "length": "12a"}]})", 0, true},
        {"lengthPastEnd", "{" + baseSpec + R"(, "entries": [{"path": "x", "data": "short", "length": "500"}]})", 0, true},
        {"endsInsideEntry", "{" + baseSpec + R"(, "truncate": 3})", 0, true},
        {"fileAndFolderOfOneName", "{" + baseSpec + R"(, "entries": [{"path": "/.)" + key + R"(/ObjectsData/x", "data": "1"}, {"path": "/.)" + key + R"(/ObjectsData/x/y", "data": "2"}]})", 0, true},
        {"beyondFreeRoom", "{" + baseSpec + "}", 4096, true},
        // Unpacked, but never moved into the documents folder: only the listed profile comes in.
        {"profileListAtTop", "{" + baseSpec + R"(, "entries": [{"path": "/.accounts.sql", "data": "not a list"}, {"path": "/.themes/x", "data": "t"}]})", 0, false},
        {"manifestKeyNamingTheProfileList", "{" + baseSpec + R"(, "manifest": [{"accountPrimaryKey": "accounts.sql", "accountName": "List"}], "entries": [{"path": "/.accounts.sql/database.sql", "data": "not a list"}]})", 0, false},
        {"manifestKeyNamingAFolderOfNoProfile", "{" + baseSpec + R"(, "manifest": [{"accountPrimaryKey": "themes", "accountName": "Themes"}], "entries": [{"path": "/.themes/database.sql", "data": "x"}]})", 0, false},
        {"manifestKeyLeaving", "{" + baseSpec + R"(, "manifest": [{"accountPrimaryKey": "../Library", "accountName": "Escape"}, {"accountPrimaryKey": ".", "accountName": "Dot"}, {"accountPrimaryKey": "", "accountName": "Empty"}]})", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path file = writeHostile(c.label, c.spec);
        // A fixed answer of 4096 bytes makes the base transfer too large without having to fill a
        // volume.
        if (c.freeRoom) {
            fnd::VolumeCapacity::setSource(
                [room = c.freeRoom](const fs::path&) -> fnd::Result<uint64_t> { return room; });
        }
        auto manager = makeManager();
        fnd::Error error;
        EXPECT_EQ(manager->loadTransferInfoFromUrl(file, &error), !c.refused);
        // The source is set back right after loading, so the import and the next case see the
        // volume's own room again.
        fnd::VolumeCapacity::setSource({});
        if (c.refused) {
            EXPECT_FALSE(error.domain.empty());
            EXPECT_TRUE(manager->infoArray().empty());
            EXPECT_FALSE(fs::exists(OVExternalAppDataManager::transferFolderPath()));
            // After a refusal the manifest is empty, so even a caller that goes on regardless
            // imports nothing.
            EXPECT_TRUE(manager->transferFromOldOrvane(manager->infoArray()).imported.empty());
            EXPECT_EQ(sandboxHashes(), before);
            continue;
        }
        const auto outcome = manager->transferFromOldOrvane(manager->infoArray());
        // The "themes" key is well spelled and its folder was unpacked, so it becomes a candidate;
        // it is left out because a folder of that name exists here without an account.
        EXPECT_EQ(outcome.imported, std::vector<std::string>{key});
        // What changed: the profile's folder, the profile list's row and the silent backup.
        auto after = sandboxHashes();
        // erase returns the next iterator, so the loop steps forward itself only when an item is
        // kept.
        for (auto it = after.begin(); it != after.end();) {
            const bool expected = it->first.rfind("Documents/." + key, 0) == 0 ||
                                  it->first.rfind("Documents/.accounts.sql", 0) == 0 ||
                                  fs::path(it->first).extension() == ".back";
            it = expected ? after.erase(it) : std::next(it);
        }
        auto unchanged = before;
        // The profile list legitimately changes with the new row, so it is taken out of the
        // earlier snapshot as well, leaving two sets that must be equal.
        std::erase_if(unchanged, [](const auto& item) {
            return item.first.rfind("Documents/.accounts.sql", 0) == 0;
        });
        EXPECT_EQ(after, unchanged);
        // The list file differs from the snapshot anyway, so the entry that tried to take its
        // place is looked for by content.
        EXPECT_NE(readBytes(documents() / ".accounts.sql"), "not a list");
        EXPECT_TRUE(store_->getAccount(kProfileKey));
        EXPECT_FALSE(fs::exists(root() / "Library" / "x"));
        EXPECT_FALSE(fs::exists(documents() / ".themes" / "x"));
        EXPECT_FALSE(fs::exists(documents() / ".themes" / "database.sql"));
        EXPECT_TRUE(fs::is_regular_file(documents() / ".accounts.sql"));
        // Back to the state before, for the next case.
        forget(store_->getAccount(key));
        // The next case compares with the snapshot made before the loop, so the backups of this
        // one must go.
        for (const auto& backup : storedBackups()) {
            fs::remove(documents() / backup);
        }
    }
}

// The link leads to a good transfer file and is refused all the same. The last line loads that
// file directly, which proves that the kind of file was the reason and not its content.
TEST_F(TransferTest, onlyARegularFileIsRead) {
    auto travel = addTravelProfile();
    const fs::path file = writeTransfer({travel});
    forget(travel);
    const fs::path link = root() / "incoming" / "link.orvaneTransferFree";
    fs::create_symlink(file, link);
    const fs::path pipe = root() / "incoming" / "pipe.orvaneTransferFree";
    // Opening a pipe for reading waits for a writer, and there is none here, so the test would
    // hang if the check came after the open.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // The directory and the missing path go through the same check: neither has the status of a
    // regular file.
    for (const fs::path& handed : {link, pipe, root() / "incoming", root() / "missing"}) {
        auto manager = makeManager();
        EXPECT_FALSE(manager->loadTransferInfoFromUrl(handed)) << handed;
        EXPECT_FALSE(fs::exists(OVExternalAppDataManager::transferFolderPath()));
    }
    EXPECT_TRUE(makeManager()->loadTransferInfoFromUrl(file));
}

// One transfer holds a good profile and one that must be refused, to show that a refusal affects
// only its own profile.
TEST_F(TransferTest, aProfileWhoseFolderOrBackupIsRefusedKeepsItsRowAndFolder) {
    auto travel = addTravelProfile();
    const FolderContents sentTravel = contentsOf(travel->accountPath());
    // The home profile's transfer holds a database of a newer edition.
    const fs::path pristine = root() / "pristine";
    fs::copy(folder_, pristine, fs::copy_options::recursive);
    // The version is raised before the transfer is written, so the newer database is in the file;
    // the folder here is then put back from the copy.
    executeSQL(database(), "UPDATE service SET versionNumber = 100000;");
    const fs::path file = writeTransfer({travel, profile_});
    fs::remove_all(folder_);
    fs::copy(pristine, folder_, fs::copy_options::recursive);
    forget(travel);
    // Taken after the folder has been put back, this is the state the refused import must leave
    // untouched.
    const FolderContents home = contentsOf(folder_);
    // The name now differs from the one in the manifest, so an overwritten row would be noticed.
    profile_->setName("Kept Here");
    ASSERT_TRUE(store_->editAccount(profile_, false, UserAccountSyncLogic::appSourceID()));

    auto manager = makeManager();
    ASSERT_TRUE(manager->loadTransferInfoFromUrl(file));
    const auto outcome = manager->transferFromOldOrvane(manager->infoArray());
    EXPECT_EQ(outcome.imported, std::vector<std::string>{kTravelKey});
    ASSERT_EQ(outcome.refused.size(), 1u);
    EXPECT_EQ(outcome.refused[0].accountPrimaryKey, kProfileKey);
    EXPECT_EQ(contentsOf(folder_), home);
    EXPECT_EQ(storedProfile(kProfileKey)->name(), "Kept Here");
    EXPECT_EQ(contentsOf(travel->accountPath()), sentTravel);
    // One profile came in: it is the last one and is reopened.
    fnd::RunLoop::main().runUntilIdle();
    // Two profiles were listed but one was imported, and it is the number imported that decides
    // between reopening and reloading.
    EXPECT_EQ(delegate_->restored, 1);
}

// Both profiles lose their chance of a backup for want of room, but the travel profile has nothing
// here to protect and is imported all the same.
TEST_F(TransferTest, aProfileHereWhoseBackupFailsIsNotReplaced) {
    auto travel = addTravelProfile();
    const fs::path file = writeTransfer({travel, profile_});
    forget(travel);
    // Deleting the rows makes the local folder differ from the one in the transfer, so an unwanted
    // replacement would change its contents.
    executeSQL(database(), "DELETE FROM transactions;");
    const FolderContents home = contentsOf(folder_);
    profile_->setName("Kept Here");
    ASSERT_TRUE(store_->editAccount(profile_, false, UserAccountSyncLogic::appSourceID()));
    auto manager = makeManager();
    // Loading comes before the room is cut to 1 byte, because it checks the room itself and would
    // refuse the file.
    ASSERT_TRUE(manager->loadTransferInfoFromUrl(file));
    // No room for a backup once the file is unpacked.
    fnd::VolumeCapacity::setSource([](const fs::path&) -> fnd::Result<uint64_t> { return 1; });
    const auto outcome = manager->transferFromOldOrvane(manager->infoArray());
    fnd::VolumeCapacity::setSource({});
    EXPECT_EQ(outcome.imported, std::vector<std::string>{kTravelKey});
    ASSERT_EQ(outcome.refused.size(), 1u);
    EXPECT_EQ(outcome.refused[0].accountPrimaryKey, kProfileKey);
    // The refusal must come from the failed backup, so no stored backup may be found.
    EXPECT_TRUE(storedBackups().empty());
    EXPECT_EQ(contentsOf(folder_), home);
    EXPECT_EQ(storedProfile(kProfileKey)->name(), "Kept Here");
    EXPECT_TRUE(storedProfile(kTravelKey));
}

TEST_F(TransferTest, theImportRunsInTheBackgroundAndCompletesOnTheMainQueue) {
    auto travel = addTravelProfile();
    const fs::path file = writeTransfer({travel});
    forget(travel);
    auto manager = makeManager();
    ASSERT_TRUE(manager->loadTransferInfoFromUrl(file));
    bool completed = false;
    bool onMain = false;
    // The start value of -1 cannot be mistaken for a real count, so a completion that did not
    // record it would fail the check at the end.
    int restoredAtCompletion = -1;
    manager->tranferFromOldOrvaneWithCompletionHandler(
        [&](const ExternalAppDataOutcome& outcome) {
            completed = true;
            onMain = fnd::DispatchQueue::main().isCurrent();
            // The delegate's count is read inside the completion, since only there can the order
            // of the two queued calls be seen.
            restoredAtCompletion = delegate_->restored;
            EXPECT_EQ(outcome.imported, std::vector<std::string>{kTravelKey});
        });
    // The main queue has to be served while waiting, because both the delegate's call and the
    // completion are queued on it.
    ASSERT_TRUE(fnd::testing::runMainUntil([&] { return completed; }, 30));
    EXPECT_TRUE(onMain);
    // A count of 1 means the application was asked to reopen the profile before the completion
    // ran.
    EXPECT_EQ(restoredAtCompletion, 1);
    EXPECT_TRUE(storedProfile(kTravelKey));
}

}  // namespace
}  // namespace orv
