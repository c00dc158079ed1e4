/*
 * Exercises the user logic and the custom icon logic against a test profile. Each fixture takes
 * its logic from the provider that LedgerTest::SetUp prepares, makes changes through that logic,
 * and then checks the outcome independently: rows and `sync` entries with plain SQL, pictures on
 * the file system. Failures are provoked by refusing writes to a table or by putting a folder
 * where a file belongs, and the tests then check that the journal has not grown.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/domain/ledger/accounts/AccountProfileServices.h"
#include "app/domain/ledger/accounts/OVCustomGuideImageLogic.h"
#include "app/domain/ledger/accounts/UserLogic.h"
#include "app/domain/ledger/testing/LedgerTestSupport.h"
#include "app/core/model/OVCustomGuideImage.h"
#include "app/core/model/User.h"
#include "app/core/storage/ProfileDatabaseHooks.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/UUID.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

class UserLogicTest : public testing::LedgerTest {
protected:
    void SetUp() override {
        // Must come first, since `provider` is used on the next line.
        LedgerTest::SetUp();
        users = provider->getLogic<UserLogic>();
        ASSERT_TRUE(users);
    }
    static std::shared_ptr<User> makeUser(const std::string& key, const std::string& name) {
        auto user = User::create();
        user->setPrimaryKey(key);
        user->setName(name);
        user->setLastName("Smith");
        return user;
    }
    // Counts the entries of this item id for any table. The key is pasted into the SQL, so it must
    // not contain a quote.
    int64_t entriesOf(const std::string& key) {
        return count("SELECT COUNT(*) FROM `sync` WHERE `itemId` = '" + key + "'");
    }
    // Keeps the order of getUsers, so a comparison checks the sorting too, and the names are those
    // just reloaded from the rows.
    std::vector<std::string> listedNames() {
        std::vector<std::string> names;
        for (const auto& user : users->getUsers()) {
            names.push_back(user->name());
        }
        return names;
    }

    std::shared_ptr<UserLogic> users;
};

TEST_F(UserLogicTest, ChangesWriteTheRowAndOneJournalEntryAndDeletionIsForGood) {
    // Zoe goes in first, so the expected order Adam, Zoe cannot come from the order of insertion.
    ASSERT_TRUE(users->addObject(makeUser("u2", "Zoe")).ok());
    ASSERT_TRUE(users->addObject(makeUser("u1", "Adam")).ok());
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"Adam", "Zoe"}));
    EXPECT_EQ(entriesOf("u1"), 1);
    EXPECT_EQ(users->reportsCount(), 2);

    auto adam = std::dynamic_pointer_cast<User>(users->getObject("u1", true));
    ASSERT_TRUE(adam);
    adam->setName("Adrian");
    ASSERT_TRUE(users->editObject(adam).ok());
    EXPECT_EQ(text("SELECT `name` || ' ' || `lastName` FROM `users` WHERE `primaryKey` = 'u1'"),
              "Adrian Smith");
    // Still one: the edit did not add a second entry beside the one from the insert.
    EXPECT_EQ(entriesOf("u1"), 1);

    ASSERT_TRUE(users->deleteObject(adam).ok());
    EXPECT_EQ(count("SELECT COUNT(*) FROM `users` WHERE `primaryKey` = 'u1'"), 0);
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"Zoe"}));
    // The row is gone but its journal entry remains, now with the action of a deletion.
    EXPECT_EQ(text("SELECT `action` FROM `sync` WHERE `itemId` = 'u1'"), "3");
    EXPECT_FALSE(users->getObject("u1", true));
}

TEST_F(UserLogicTest, AFailedWriteLeavesNoJournalEntryAndNoCachedUser) {
    // The row that the UPDATE and DELETE cases work on. Both must fail for the checks after the
    // loop to hold.
    ASSERT_TRUE(users->addObject(makeUser("kept", "Kept")).ok());
    const int64_t before = journalRows();
    struct Case {
        const char* operation;
        std::function<fnd::Status()> change;
    };
    // The changes are lambdas so that each runs inside the loop, after writes of its kind have
    // been refused.
    const Case cases[] = {
        {"INSERT", [&] { return users->addObject(makeUser("new", "New")); }},
        {"UPDATE",
         [&] {
             auto kept = std::dynamic_pointer_cast<User>(users->getObject("kept", true));
             // This alters the object in memory before the write is refused, so the stored name is
             // checked with SQL further down.
             kept->setName("Renamed");
             return users->editObject(kept);
         }},
        {"DELETE", [&] { return users->deleteObject(users->getObject("kept", true)); }},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.operation);
        failWritesTo("users", each.operation);
        EXPECT_FALSE(each.change().ok());
        allowWritesTo("users", each.operation);
        EXPECT_EQ(journalRows(), before);
    }
    // A user left in the cache by the failed insert would be found here even without a row.
    EXPECT_FALSE(users->getObject("new", true));
    EXPECT_EQ(text("SELECT `name` FROM `users` WHERE `primaryKey` = 'kept'"), "Kept");
    // The number of entries would not reveal a changed entry. The action is still the one from the
    // first add, so neither the failed edit nor the failed deletion touched it.
    EXPECT_EQ(text("SELECT `action` FROM `sync` WHERE `itemId` = 'kept'"), "1");
}

TEST_F(UserLogicTest, TestUsersOnceAndDepersonalisingTouchesOnlyTheTable) {
    users->generateTestUsers();
    // The second call finds "testPk1" and returns early, so the count stays at 3 rather than 6.
    users->generateTestUsers();
    EXPECT_EQ(users->reportsCount(), 3);
    // Fetched before the table is changed, to have an object that holds the old name.
    auto first = std::dynamic_pointer_cast<User>(users->getObject("testPk1", true));
    ASSERT_TRUE(first);
    const std::string name = first->name();
    const int64_t entries = journalRows();

    users->depersonalizeData();
    EXPECT_EQ(count("SELECT COUNT(*) FROM `users` WHERE `name` = 'user name' AND "
                    "`lastName` = 'user lastName'"),
              3);
    EXPECT_EQ(journalRows(), entries);
    // The UPDATE goes past objects in memory. Calling getUsers before this check would reload the
    // user and bring in the replaced name.
    EXPECT_EQ(first->name(), name);
}

class CustomIconTest : public testing::LedgerTest {
protected:
    void SetUp() override {
        LedgerTest::SetUp();
        icons = provider->getLogic<OVCustomGuideImageLogic>();
        ASSERT_TRUE(icons);
    }
    // Narrowed to the icons' table, unlike the count in the user fixture.
    int64_t entriesOf(const std::string& key) {
        return count("SELECT COUNT(*) FROM `sync` WHERE `itemId` = '" + key +
                     "' AND "
                     "`tableName` = 'custom_guide_images'");
    }

    std::shared_ptr<OVCustomGuideImageLogic> icons;
    // GoogleTest makes a new fixture object for each test, so every test gets its own key.
    const std::string key = fnd::makeUUIDString();
    // The escape ends after 89 because P is not a hex digit. The tests compare these bytes and
    // never need a real picture.
    const fnd::Data png = fnd::Data::fromString("\x89PNG fake picture bytes");
};

TEST_F(CustomIconTest, IconFilesAreWrittenAndRemovedWithTheirJournalEntries) {
    // Unlike a user, an icon without a file still yields a record, with an empty path.
    auto missing = std::dynamic_pointer_cast<OVCustomGuideImage>(icons->getObject(key, true));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->filePath(), "");

    ASSERT_TRUE(icons->addIconData(key, png).ok());
    const fs::path file = *icons->iconPath(key);
    EXPECT_EQ(file.filename(), key + ".png");
    EXPECT_EQ(*fnd::FileManager::defaultManager().contentsOfFile(file), png);
    EXPECT_EQ(entriesOf(key), 1);
    // The atomic write leaves nothing else in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()),
              1);
    auto found = std::dynamic_pointer_cast<OVCustomGuideImage>(icons->getObject(key, true));
    EXPECT_EQ(found->filePath(), file.string());

    ASSERT_TRUE(icons->deleteIcon(key).ok());
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(text("SELECT `action` FROM `sync` WHERE `itemId` = '" + key + "'"), "3");
    // Deleting again, with the file gone, still journals.
    ASSERT_TRUE(icons->deleteIcon(key).ok());
    // The second deletion succeeds too and leaves the key with a single entry.
    EXPECT_EQ(entriesOf(key), 1);
}

TEST_F(CustomIconTest, ARecordWithoutAPictureGetsItsPathAndItsEntry) {
    auto icon = OVCustomGuideImage::customGuideImageWithPrimaryKey(key, std::string());
    ASSERT_TRUE(icons->addObject(icon).ok());
    EXPECT_FALSE(fs::exists(*icons->iconPath(key)));
    // Adding sets the path on the caller's own object, although no file exists there yet.
    EXPECT_EQ(icon->filePath(), icons->iconPath(key)->string());
    EXPECT_EQ(entriesOf(key), 1);
}

TEST_F(CustomIconTest, KeysThatAreNoUUIDsAndFailedWritesLeaveNoEntry) {
    // A path that climbs out of the folder, a plain number, a key with a slash and an empty key:
    // each must be refused before a file or an entry is made.
    for (const std::string bad : {"../escape", "488", "a/b", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(icons->iconPath(bad));
        EXPECT_FALSE(icons->addIconData(bad, png).ok());
        // The lookup still gives a record for a refused key, so the result of the cast can be used
        // directly.
        EXPECT_EQ(
            std::dynamic_pointer_cast<OVCustomGuideImage>(icons->getObject(bad, true))->filePath(),
            "");
    }
    // A folder where the file should go makes the write fail.
    const fs::path file = *icons->iconPath(key);
    fs::create_directories(file);
    EXPECT_FALSE(icons->addIconData(key, png).ok());
    // Counts the whole journal, so it also covers the refused keys of the loop above.
    EXPECT_EQ(journalRows(), 0);
    EXPECT_TRUE(fs::is_directory(file));
    // The profile's icon operation answers the failure, and a new key only for a written file.
    const ProfileDatabaseHooks savedHooks = ProfileDatabaseHooks::current();
    AccountProfileServices::registerWithProfileDatabases();
    // With a key the call returns a status, and the folder still blocks that key's file. Without
    // one it makes a key of its own, whose path is free, and returns it.
    EXPECT_FALSE(provider->addGuideImage(png, key).ok());
    EXPECT_EQ(journalRows(), 0);
    const std::optional<std::string> added = provider->addGuideImage(png);
    ASSERT_TRUE(added);
    EXPECT_TRUE(fs::exists(*icons->iconPath(*added)));
    EXPECT_EQ(entriesOf(*added), 1);
    ProfileDatabaseHooks::setCurrent(savedHooks);
}

}  // namespace
}  // namespace orv
