/*
 * Checks which items the sending functions of the sync manager put on a profile's queue, and in
 * what form. The manager is switched on but never available, so items stay in the queue file,
 * where queuedOnDisk() reads them back once the saves have settled. The tests cover routing by
 * table, refused names, missing profiles and the switch turned off, and finally a payee saved
 * through the journal. Where nothing may be queued, several tests also check that no dispatcher
 * was made.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "app/core/foundation/log/LogMessage.h"
#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/core/journal/JournalHooks.h"
#include "app/core/model/Payee.h"
#include "app/core/model/Sync.h"
#include "app/domain/ledger/accounts/PayeeLogic.h"
#include "app/domain/sync/icloud/ArrayFile.h"
#include "app/domain/sync/icloud/CloudKitSyncDispatcher.h"
#include "app/domain/sync/icloud/CloudKitSyncManager.h"
#include "app/domain/sync/icloud/testing/SyncManagerTesting.h"
#include "platform/foundation/UUID.h"

namespace orv {
namespace sync_sending_test {

// The sync count and the date are fixed, so entries differ just by the arguments.
SyncPtr sendingEntry(const std::string& table, const std::string& itemId, uint64_t action) {
    auto entry = std::make_shared<Sync>();
    entry->setItemId(itemId);
    entry->setTableName(table);
    entry->setAction(action);
    entry->setSyncCount(3);
    entry->setSystemDate(fnd::Date(1'700'000'000));
    return entry;
}

// Switched on but never available: whatever is routed stays in the profile's queue file.
class SendingTest : public testing::SyncManagerTest {
protected:
    void SetUp() override {
        SyncManagerTest::SetUp();
        // An ASSERT that fails in the base SetUp() returns from that function alone, so this one
        // has to stop by itself.
        if (HasFatalFailure()) {
            return;
        }
        // The switch is set before the manager is made. Tests that turn it off likewise drop the
        // manager, change the switch and make a new one.
        setSwitch(true);
        makeManager();
    }
    // What a new reader of the profile's queue file finds once the saves are done.
    std::vector<fnd::ArchiveValue> queuedOnDisk(const std::string& key) {
        // Saves run on queues; reading before they are done could miss the newest item.
        fnd::testing::settleQueues();
        auto path = CloudKitSyncDispatcher::queuedItemsFilePath(key);
        if (!path) {
            return {};
        }
        // A fresh ArrayFile reads the file itself, not what a dispatcher holds in memory.
        return ArrayFile::initWithPath(path->string())->allObjects();
    }
    static std::optional<std::pair<std::string, int64_t>> fileItem(const fnd::ArchiveValue& item) {
        const auto entries = item.entries();
        // Both keys are needed, as at() below throws on a missing one. A journal entry gives none
        // here.
        if (!entries.count("path") || !entries.count("action")) {
            return std::nullopt;
        }
        return std::make_pair(entries.at("path").value().stringOr(""),
                              entries.at("action").value().integerValue());
    }
};

TEST_F(SendingTest, JournalEntriesAreRoutedByTheirTable) {
    const auto objects = provider->getObjectsDataPath();
    const auto icons = provider->getGuideImagesPath();
    // Both paths are dereferenced in the table below.
    ASSERT_TRUE(objects && icons);
    struct Case {
        std::string table;
        std::string itemId;
        uint64_t action;
        // False for the currency and for the file tables: sendSync returns there without calling
        // the handler.
        bool handlerRuns;
        // The file item queued instead of the entry ("" when the entry itself or nothing).
        std::string filePath;
        // Kept apart from filePath, since "" stands both for a queued entry and for nothing
        // queued.
        bool queued;
    };
    const Case cases[] = {
        {"payee", "payee-1", Sync::kActionAdd, true, "", true},
        {"currency", "EUR", Sync::kActionEdit, false, "", false},
        {"custom_attachment", "photo-1.jpg", Sync::kActionEdit, false,
         (*objects / "photo-1.jpg").string(), true},
        // The key the ledger gives an attached picture: its transaction's folder.
        {"custom_attachment", "3F2504E0-4F89-11D3-9A0C-0305E82C3301/images/photo-2.jpg",
         Sync::kActionAdd, false,
         (*objects / "3F2504E0-4F89-11D3-9A0C-0305E82C3301" / "images" / "photo-2.jpg").string(),
         true},
        {"custom_guide_images", "icon-7", Sync::kActionDelete, false,
         (*icons / "icon-7.png").string(), true},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.table);
        // The cases share one queue file, so each compares with the size before it. The five rows
        // bring it from 0 to 1, 1, 2, 3 and 4 items.
        const auto before = queuedOnDisk(profileKey).size();
        std::atomic<int> handled{0};
        // When the handler runs the entry is already in the queue file.
        std::atomic<bool> inFileWhenHandled{false};
        auto entry = sendingEntry(each.table, each.itemId, each.action);
        // The handler captures locals by reference and may run on another thread, hence the
        // atomics. The queuedOnDisk() call below settles the queues before those locals go away.
        manager->sendSync(entry, profileKey, [&] {
            ++handled;
            auto path = CloudKitSyncDispatcher::queuedItemsFilePath(profileKey);
            for (const auto& item : ArrayFile::initWithPath(path->string())->allObjects()) {
                if (auto stored = item.objectAs<Sync>(); stored && stored->isEqual(*entry)) {
                    inFileWhenHandled = true;
                }
            }
        });
        const auto after = queuedOnDisk(profileKey);
        EXPECT_EQ(handled.load(), each.handlerRuns ? 1 : 0);
        EXPECT_EQ(inFileWhenHandled.load(), each.handlerRuns);
        // An ASSERT, because after.back() below needs a non-empty list.
        ASSERT_EQ(after.size(), before + (each.queued ? 1 : 0));
        if (!each.queued) {
            continue;
        }
        // New items are appended, so this case's item is the last.
        const auto& last = after.back();
        if (each.filePath.empty()) {
            auto stored = last.objectAs<Sync>();
            ASSERT_TRUE(stored);
            EXPECT_TRUE(stored->isEqual(*entry));
        } else {
            auto file = fileItem(last);
            ASSERT_TRUE(file);
            EXPECT_EQ(file->first, each.filePath);
            EXPECT_EQ(file->second, static_cast<int64_t>(each.action));
        }
    }
}

TEST_F(SendingTest, WithTheSwitchOffOrNoEntryTheHandlerRunsAtOnceAndNothingIsQueued) {
    // A plain int will do: in both calls the handler runs before sendSync returns.
    int handled = 0;
    manager->sendSync(SyncPtr(), profileKey, [&] { ++handled; });
    EXPECT_EQ(handled, 1);
    // The old manager goes first, so the new one is made with the switch already off.
    manager.reset();
    setSwitch(false);
    makeManager();
    manager->sendSync(sendingEntry("payee", "payee-2", Sync::kActionAdd), profileKey,
                      [&] { ++handled; });
    EXPECT_EQ(handled, 2);
    EXPECT_TRUE(manager->accountSyncDispatchers().empty());
    EXPECT_TRUE(queuedOnDisk(profileKey).empty());
}

TEST_F(SendingTest, AnUnknownProfileDropsTheItemWithAWarningAndNoHandler) {
    testing::LogCapture log;
    // A well-formed key that no stored profile has, so the store lookup fails rather than the test
    // for an empty key.
    const std::string stranger = fnd::makeUUIDString();
    int handled = 0;
    auto entry = sendingEntry("payee", "payee-3", Sync::kActionAdd);
    manager->sendSync(entry, stranger, [&] { ++handled; });
    EXPECT_EQ(handled, 0);
    EXPECT_TRUE(manager->accountSyncDispatchers().empty());
    EXPECT_EQ(log.flagOf("CloudKitSyncManager: Can not send sync item to cloudKit! "
                         "AccountPrimaryKey: " +
                         stranger + " item: " + entry->descriptionForLogs()),
              kLogFlagWarning);
}

TEST_F(SendingTest, AFileNameThatLeavesItsFolderIsNotQueued) {
    testing::LogCapture log;
    // "a/b" has a folder, ".." is no file name, and "a/images/../x" begins like an attachment key
    // but climbs back out of its folder.
    for (const auto& [table, name] :
         std::vector<std::pair<std::string, std::string>>{{"custom_attachment", "../../escape"},
                                                          {"custom_guide_images", "a/b"},
                                                          {"custom_attachment", ".."},
                                                          {"custom_attachment", "a/images/../x"}}) {
        manager->sendSync(sendingEntry(table, name, Sync::kActionAdd), profileKey, nullptr);
    }
    // The direct calls apply the name check on their own path, without passing through sendSync.
    manager->syncAttachment("../notes.txt", 1);
    manager->syncCustomIcon("..", 1);
    EXPECT_TRUE(queuedOnDisk(profileKey).empty());
    EXPECT_EQ(log.flagOf("CloudKitSyncManager: Attachment can not send to cloudKit! Attachment "
                         "name: ../notes.txt"),
              kLogFlagWarning);
    EXPECT_TRUE(log.contains("CloudKitSyncManager: Custom icon can not send to cloudKit! Icon "
                             "name: .."));
}

TEST_F(SendingTest, AttachmentsAndIconsGoToTheLastProfilesQueueAsFileItems) {
    testing::LogCapture log;
    manager->syncAttachment("scan.pdf", 1);
    manager->syncCustomIcon("icon-9", 2);
    // Empty names return before the warning and add nothing, so two items remain below.
    manager->syncAttachment("", 1);
    manager->syncCustomIcon("", 1);
    const auto queued = queuedOnDisk(profileKey);
    ASSERT_EQ(queued.size(), 2u);
    // Items keep the order of the calls: the attachment first, then the icon with ".png" added.
    EXPECT_EQ(fileItem(queued[0]),
              std::make_pair((*provider->getObjectsDataPath() / "scan.pdf").string(), int64_t{1}));
    EXPECT_EQ(fileItem(queued[1]),
              std::make_pair((*provider->getGuideImagesPath() / "icon-9.png").string(), int64_t{2}));
    EXPECT_EQ(log.flagOf("CloudKitSyncManager: Sync file at path."), kLogFlagInfo);

    // Without a last or open profile there is no one to send for.
    profiles->setLastAccount(nullptr);
    profiles->setDataProvider(nullptr);
    manager->syncAttachment("scan2.pdf", 1);
    manager->syncCustomIcon("icon-10", 1);
    EXPECT_TRUE(log.contains("Attachment can not send to cloudKit! Attachment name: scan2.pdf"));
    EXPECT_TRUE(log.contains("Custom icon can not send to cloudKit! Icon name: icon-10"));
    // Still the two items from the first half.
    EXPECT_EQ(queuedOnDisk(profileKey).size(), 2u);
}

TEST_F(SendingTest, FilesAreQueuedOnlyWithAPathWhileSwitchedOn) {
    manager->syncFileAtPath("", profileKey, 1);
    EXPECT_TRUE(manager->accountSyncDispatchers().empty());
    // No such file is needed: the path is queued without a look at the disk.
    manager->syncFileAtPath("/data/a.png", profileKey, 2);
    ASSERT_EQ(queuedOnDisk(profileKey).size(), 1u);
    manager.reset();
    setSwitch(false);
    makeManager();
    manager->syncFileAtPath("/data/b.png", profileKey, 2);
    EXPECT_TRUE(manager->accountSyncDispatchers().empty());
    // The item queued by the first manager is still in the file, and "/data/b.png" has not joined
    // it.
    EXPECT_EQ(queuedOnDisk(profileKey).size(), 1u);
}

TEST_F(SendingTest, AnImportRecordIsRoutedOnlyWithADateACountAndAnItem) {
    const fnd::Date when(1'700'000'000.7);
    // Each of these three calls lacks one of the needed parts.
    manager->sendImportDate(std::nullopt, 3, "txn-1");
    manager->sendImportDate(when, 0, "txn-1");
    manager->sendImportDate(when, 3, "");
    EXPECT_TRUE(manager->accountSyncDispatchers().empty());
    manager->sendImportDate(when, 3, "txn-1");
    // Shows that the record reached the profile's dispatcher; its contents are not examined here.
    EXPECT_EQ(manager->accountSyncDispatchers().count(profileKey), 1u);
}

TEST_F(SendingTest, TheJournalOfTheOpenProfileFillsItsQueue) {
    JournalHooks hooks = JournalHooks::current();
    // The hooks are shared by the whole process. Saves in the ledger now reach this test's
    // manager, until the fixture's cloud is put back at the end.
    hooks.cloud = manager;
    JournalHooks::setCurrent(hooks);
    auto payees = provider->getLogic<PayeeLogic>();
    ASSERT_TRUE(payees);
    auto shop = Payee::create();
    shop->setName("Corner shop");
    ASSERT_TRUE(payees->saveObject(nullptr, shop, {.perform = false}).ok());
    // Runs what the save has posted to the main queue before the file is read.
    fnd::testing::drainMainQueue();
    bool found = false;
    // Looks for the payee's own key, so other entries in the file do not disturb the check.
    for (const auto& item : queuedOnDisk(profileKey)) {
        if (auto entry = item.objectAs<Sync>(); entry && entry->itemId() == shop->primaryKey()) {
            found = true;
            EXPECT_EQ(entry->tableName(), "payee");
        }
    }
    EXPECT_TRUE(found);
    hooks.cloud = cloud;
    JournalHooks::setCurrent(hooks);
}

}  // namespace sync_sending_test
}  // namespace orv
