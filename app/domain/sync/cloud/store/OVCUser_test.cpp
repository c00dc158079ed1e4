/*
 * Checks the user first by itself and then through the local store. The two OVCUserTest cases work
 * on objects in memory: defaults, phone rules and the changes reported for pool attributes. The
 * UserRowsTest cases call open() before they touch the store, then follow rows through cache,
 * avatar files, sharing rows and devices. Many of them count notifications from the moment a
 * counter is created, so where it is declared decides which writes are included.
 */
#include "app/domain/sync/cloud/store/OVCUser.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/domain/sync/cloud/store/OVCDevice.h"
#include "app/domain/sync/cloud/store/OVCProfileSharedInfo.h"
#include "app/domain/sync/cloud/store/OVCProfileSyncRecord.h"
#include "app/domain/sync/cloud/store/OVCSyncLocalStore.h"
#include "app/domain/sync/cloud/store/OVCUsersCache.h"
#include "app/domain/sync/cloud/store/testing/SyncStoreTesting.h"
#include "platform/foundation/UUID.h"
#include "platform/graphics/Image.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using testing::SyncStoreTest;
using UserRowsTest = SyncStoreTest;

// Six pixels fill the 3 by 2 picture. The shade goes into red alone, so reading one pixel back
// tells which picture was stored.
std::shared_ptr<cg::Image> pictureOf(uint8_t shade) {
    return cg::Image::imageWithPixels(3, 2, std::vector<cg::Pixel>(6, {shade, 20, 30, 255}));
}

// Built with the default constructor, so the user-pool id is "" and the user has no avatar file
// until a test sets one.
std::shared_ptr<OVCUser> userNamed(const std::string& id, const std::string& name) {
    auto user = std::make_shared<OVCUser>();
    user->setUserId(id);
    user->setName(name);
    return user;
}

// Answers 0 when the file cannot be examined, for instance because it does not exist.
ino_t inodeOf(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

TEST(OVCUserTest, ANewUserHasThePlaceholderPhoneAndTheMailingDefaults) {
    OVCUser user;
    EXPECT_EQ(user.userId(), "");
    EXPECT_EQ(user.phoneNumber(), "+10000000000");
    EXPECT_EQ(user.authenticationType(), "user_input");
    EXPECT_EQ(user.localModificationDate(), -1);
    EXPECT_TRUE(user.tipsAndRecommendations());
    EXPECT_FALSE(user.salesAndPromotions());
    EXPECT_EQ(user.version(), 1);
    EXPECT_FALSE(user.isUseSignInWith());
    struct Case {
        std::optional<std::string> phone;
        bool verified;
        bool empty;
        bool needsVerify;
    };
    // The first three rows are the three forms of an empty number, which need no verification
    // although the flag is false. The last two differ in the flag alone: the real number asks for
    // verification when it is not yet verified.
    for (const Case& c : std::vector<Case>{{"+10000000000", false, true, false},
                                           {"", false, true, false},
                                           {std::nullopt, false, true, false},
                                           {"+15550100", true, false, false},
                                           {"+15550100", false, false, true}}) {
        user.setPhoneNumber(c.phone);
        user.setPhoneNumberVerified(c.verified);
        EXPECT_EQ(user.isEmptyPhoneNumber(), c.empty) << c.phone.value_or("none");
        EXPECT_EQ(user.needsPhoneNumberVerify(), c.needsVerify) << c.phone.value_or("none");
    }
    // An empty text, unlike the placeholder set by the constructor, shows that
    // cognitoUserAttributes does the replacing itself.
    user.setPhoneNumber(std::string(""));
    user.setName(std::string("Ann"));
    auto attributes = user.cognitoUserAttributes();
    ASSERT_EQ(attributes.size(), 3u);
    EXPECT_EQ(attributes[0].name, "phone_number");
    EXPECT_EQ(attributes[0].value, "+10000000000");
    EXPECT_EQ(attributes[1].value, "Ann");
    EXPECT_EQ(attributes[2].name, "email");
}

// Runs a table of pool answers against a user with known values. A repeated value, a missing value
// and an unknown name such as "nickname" must not count as changes, while a new name, a new id or
// a switched two-factor state must.
TEST(OVCUserTest, PoolAttributesCountAsChangesExceptTheVerifiedFlags) {
    struct Case {
        std::vector<OVCUserAttribute> attributes;
        std::vector<std::string> mfa;
        bool changed;
    };
    const std::vector<Case> cases = {
        {{{"name", "Ann"}}, {}, false},
        {{{"name", "Anna"}}, {}, true},
        {{{"email_verified", "true"}, {"phone_number_verified", "1"}}, {}, false},
        {{{"sub", std::nullopt}, {"nickname", "x"}}, {}, false},
        {{{"sub", "1f0c7a52-9d0e-4a47-8a2b-52a1c64b1d10"}}, {}, false},
        {{{"sub", "2a9d7b11-0c3e-4f5a-9b8c-7d6e5f4a3b21"}}, {}, true},
        {{}, {"SOFTWARE_TOKEN_MFA"}, true},
        {{}, {}, false},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        // A fresh user for each case keeps one row's changes from reaching the next.
        OVCUser user;
        user.setName(std::string("Ann"));
        user.setEmail(std::string("ann@example.com"));
        user.setCognitoUserId(std::string("1f0c7a52-9d0e-4a47-8a2b-52a1c64b1d10"));
        if (i == cases.size() - 1) {
            user.setMfaEnabled(true);  // an empty settings list turns two-factor off
        }
        // The table marks the last case false, as it would be for a user with two-factor off. That
        // user was just switched on, so the expectation is turned to true for this index.
        EXPECT_EQ(user.updateWithUserAttributes(cases[i].attributes, cases[i].mfa),
                  cases[i].changed || i == cases.size() - 1)
            << i;
        // This case expected false above, yet the flags must have been taken: "true" and "1" both
        // read as true.
        if (i == 2) {
            EXPECT_TRUE(user.isEmailVerified());
            EXPECT_TRUE(user.isPhoneNumberVerified());
        }
        if (i == cases.size() - 1) {
            EXPECT_FALSE(user.isMFAEnabled());
        }
    }
    // A nil old value differs from any text.
    auto empty = OVCUser::emptyUser();
    // The same call on a default-constructed user would answer false, since its e-mail is already
    // "".
    EXPECT_TRUE(empty->updateWithUserAttributes({{"email", ""}}, {}));
}

TEST_F(UserRowsTest, UsersComeFromTheCacheUntilAWriteOfTheUser) {
    open();
    store->insertOrUpdateUser(userNamed("U", "Ann"));
    auto first = store->fetchUserWithUserID(std::string("U"));
    ASSERT_TRUE(first);
    // Compares pointers, not contents: the same object proves the cache answered. Passing false on
    // the next line goes past the cache and yields another object.
    EXPECT_EQ(store->fetchUserWithUserID(std::string("U")), first);
    EXPECT_NE(store->fetchUserWithUserID(std::string("U"), false), first);

    // This changes the cached object itself, so the new name alone would not prove a fresh read.
    // The differing pointer below does: the write dropped the cached user.
    first->setName(std::string("Anna"));
    testing::StoreNotificationCounter notifications;
    store->insertOrUpdateUser(first);
    auto again = store->fetchUserWithUserID(std::string("U"));
    EXPECT_NE(again, first);
    EXPECT_EQ(again->name(), "Anna");
    EXPECT_EQ(notifications.count(OVCSyncLocalStore::kUserChangedNotification), 1);
    EXPECT_FALSE(store->fetchUserWithUserID(std::string("")));
    EXPECT_FALSE(store->fetchUserWithUserID(std::string("nobody")));

    // Two users saved in one call add one notification, taking the count from 1 to 2; the delete
    // that follows makes it 3 and leaves V and W.
    store->insertOrUpdateUsers({userNamed("V", "Vic"), userNamed("W", "Wen")});
    EXPECT_EQ(notifications.count(OVCSyncLocalStore::kUserChangedNotification), 2);
    store->deleteUser(again);
    EXPECT_FALSE(store->fetchUserWithUserID(std::string("U")));
    EXPECT_EQ(store->fetchAllUsers().size(), 2u);
    EXPECT_EQ(notifications.count(OVCSyncLocalStore::kUserChangedNotification), 3);
}

TEST_F(UserRowsTest, TheLastUserIsTheFirstSignedInRowAndItsIdIsAdoptedInMemoryOnly) {
    open();
    for (const char* id : {"B", "A", "C"}) {
        auto user = userNamed(id, id);
        // B and A are signed in, C is not, so there are two candidates for the last user.
        user->setLoggedIn(std::string(id) != "C");
        store->insertOrUpdateUser(user);
    }
    // The query has no ORDER BY, so SQL does not promise whether B or A comes first. The expected
    // id is therefore read from the table instead of being written into the test.
    const std::string first = texts("SELECT userId FROM user WHERE loggedIn = 1").front();
    auto last = store->fetchLastUser();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->userId(), first);
    EXPECT_EQ(store->userID(), first);
    // SQLite's quote() turns a null into the text NULL. The store already answers the adopted id
    // from userID(), while its service row still holds none.
    EXPECT_EQ(texts("SELECT quote(userID) FROM service"), (std::vector<std::string>{"NULL"}));
    // Now from the cache.
    EXPECT_EQ(store->fetchLastUser(), last);
}

TEST_F(UserRowsTest, AvatarsAreWrittenOnceRemovedWhenNilAndOnlyForUserPoolIds) {
    open();
    auto user = userNamed("U", "Ann");
    user->setCognitoUserId(std::string("1f0c7a52-9d0e-4a47-8a2b-52a1c64b1d10"));
    user->setAvatar(pictureOf(10));
    store->insertOrUpdateUser(user);
    const fs::path file = avatarsPath() / "1f0c7a52-9d0e-4a47-8a2b-52a1c64b1d10";
    ASSERT_TRUE(fs::is_regular_file(file));
    // Kept to tell later whether the file was replaced by a new one, which its contents could not
    // show for an equal picture.
    const ino_t written = inodeOf(file);
    // The same picture again: the file is not written anew.
    EXPECT_TRUE(store->saveAvatar(pictureOf(10), *user));
    EXPECT_EQ(inodeOf(file), written);
    // Goes past the cache so that the user is built anew; the table has no picture column, so the
    // avatar must come from the file.
    auto read = store->fetchUserWithUserID(std::string("U"), false);
    ASSERT_TRUE(read->avatar());
    EXPECT_EQ(read->avatar()->pixelAt(0, 0), (cg::Pixel{10, 20, 30, 255}));
    // Another picture replaces it; none removes it.
    EXPECT_TRUE(store->saveAvatar(pictureOf(99), *user));
    EXPECT_EQ(store->avatarForUser(*user)->pixelAt(1, 1).red, 99);
    EXPECT_TRUE(store->saveAvatar(nullptr, *user));
    EXPECT_FALSE(fs::exists(file));
    // A file that is no picture gives no avatar.
    std::ofstream(file) << "not a picture";
    EXPECT_FALSE(store->avatarForUser(*user));

    // Ids that are no user-pool id have no avatar file, wherever they would point.
    std::ofstream(root() / "x") << "outside";
    for (const std::string& id : {std::string(""), std::string("../x"), std::string("a/b"),
                                  std::string("../../x"), std::string("..")}) {
        // The same user id is used in each round, so the row is updated rather than added.
        auto other = userNamed("O", "Other");
        other->setCognitoUserId(id);
        other->setAvatar(pictureOf(5));
        EXPECT_EQ(store->avatarFilePathForUser(*other), std::nullopt) << id;
        store->insertOrUpdateUser(other);
        // With no path for the id there is nothing to remove, and that counts as success.
        EXPECT_TRUE(store->saveAvatar(nullptr, *other)) << id;
        EXPECT_FALSE(store->avatarForUser(*other)) << id;
    }
    std::ifstream outside(root() / "x");
    std::string kept((std::istreambuf_iterator<char>(outside)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "outside");
    // The one entry is the "not a picture" file written above, so none of the five ids left a file
    // here.
    EXPECT_EQ(std::distance(fs::directory_iterator(avatarsPath()), fs::directory_iterator()), 1);

    // Deleting a user keeps its picture.
    user->setAvatar(pictureOf(10));
    store->insertOrUpdateUser(user);
    store->deleteUser(user);
    EXPECT_TRUE(fs::is_regular_file(file));
}

TEST_F(UserRowsTest, TheLastSentDateOfAUserIsItsOwnColumn) {
    open();
    // The user has no row yet, and the answer is 0 just as it is for a new row that was never
    // sent.
    EXPECT_EQ(store->lastSendLocalModificationDateForUserID("U"), 0);
    store->insertOrUpdateUser(userNamed("U", "Ann"));
    EXPECT_EQ(store->lastSendLocalModificationDateForUserID("U"), 0);
    // The column holds a double, and this number of milliseconds lies well below 2^53, so it comes
    // back exactly.
    store->saveLastSendLocalModificationDate(1'700'000'000'123, "U");
    EXPECT_EQ(store->lastSendLocalModificationDateForUserID("U"), 1'700'000'000'123);
    // A later save of the user leaves it alone.
    store->insertOrUpdateUser(userNamed("U", "Anna"));
    EXPECT_EQ(store->lastSendLocalModificationDateForUserID("U"), 1'700'000'000'123);
}

TEST_F(UserRowsTest, SharingRowsFollowTheRecordsUsersAndOwner) {
    open();
    // Names run against the ids: A is "bob" and B is "Alice". Sorting by id would give bob first,
    // so the order checked below can come from the names alone.
    for (const auto& [id, name] : std::vector<std::pair<std::string, std::string>>{
             {"O", "Olga"}, {"A", "bob"}, {"B", "Alice"}}) {
        store->insertOrUpdateUser(userNamed(id, name));
    }
    OVCProfileSyncRecord record;
    record.setProfileId(std::string("P"));
    // The owner is named by "UserId" in the shared root and is not in the shared id list, yet gets
    // a row of its own with isOwner 1.
    record.setSharedRoot(fnd::Value::Dictionary{{"UserId", fnd::Value("O")}});
    record.setSharedUserIDs({"A", "B"});
    testing::StoreNotificationCounter notifications;
    store->updateSharedUsers(record);
    EXPECT_EQ(rows("SELECT userId, isOwner FROM sharedInfo WHERE profileId = 'P' ORDER BY userId"),
              (std::vector<fnd::Value::Array>{{fnd::Value("A"), fnd::Value(0)},
                                              {fnd::Value("B"), fnd::Value(0)},
                                              {fnd::Value("O"), fnd::Value(1)}}));
    EXPECT_EQ(notifications.count(OVCSyncLocalStore::kProfileSharedInfoChangedNotification), 1);
    // The same record again changes no row, so the count stays at 1.
    store->updateSharedUsers(record);
    EXPECT_EQ(notifications.count(OVCSyncLocalStore::kProfileSharedInfoChangedNotification), 1);

    // Owner first, then by name in byte order ("Alice" before "bob").
    std::vector<std::string> names;
    for (const auto& user : store->fetchSharedUsersForProfileID("P")) {
        names.push_back(user->name().value_or(""));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Olga", "Alice", "bob"}));
    EXPECT_EQ(store->fetchOwnerForProfileID("P")->userId(), "O");

    // The current user is not the owner: the profile is another's. A sharing row without a
    // profile row gives no id, one without a user row no user.
    store->setUserID(std::string("A"));
    EXPECT_EQ(store->fetchSharedProfileIDs(), std::vector<std::string>{});
    // Now the sharing row has a profile row to go with it. The id appears for user A, who is not
    // the owner, and vanishes once O is the current user.
    auto profileRow = std::make_shared<OVCProfileSyncRecord>();
    profileRow->setProfileId(std::string("P"));
    store->insertOrUpdateProfileRecord(profileRow);
    EXPECT_EQ(store->fetchSharedProfileIDs(), std::vector<std::string>{"P"});
    store->setUserID(std::string("O"));
    EXPECT_EQ(store->fetchSharedProfileIDs(), std::vector<std::string>{});
    // Without a current user the answer is none, which is not the same as the empty list given to
    // an owner.
    store->setUserID(std::string(""));
    EXPECT_EQ(store->fetchSharedProfileIDs(), std::nullopt);
    // Takes away B's user row, leaving Olga and bob of the three.
    store->deleteUser(userNamed("B", "Alice"));
    EXPECT_EQ(store->fetchSharedUsersForProfileID("P").size(), 2u);

    // An empty list removes every row of the profile, the owner's too.
    record.setSharedUserIDs({});
    // Restarts the count, so the 1 expected below belongs to the removal.
    notifications.reset();
    store->updateSharedUsers(record);
    EXPECT_EQ(number("SELECT COUNT(*) FROM sharedInfo"), 0);
    EXPECT_EQ(notifications.count(OVCSyncLocalStore::kProfileSharedInfoChangedNotification), 1);
    EXPECT_FALSE(store->fetchOwnerForProfileID("P"));

    testing::LogCapture log;
    EXPECT_FALSE(store->fetchOwnerForProfileID(""));
    EXPECT_TRUE(log.contains("OVCSyncLocalStore: fetch owner with nil profile id!"));
}

TEST_F(UserRowsTest, AnOwnerlessRecordTakesTheStoresUserAsOwner) {
    open();
    // The record gets no shared root, so nothing in it names an owner; the store's own user must
    // already be set when updateSharedUsers runs.
    store->setUserID(std::string("me"));
    OVCProfileSyncRecord record;
    record.setProfileId(std::string("P"));
    record.setSharedUserIDs({"friend"});
    store->updateSharedUsers(record);
    EXPECT_EQ(rows("SELECT userId, isOwner FROM sharedInfo ORDER BY userId"),
              (std::vector<fnd::Value::Array>{{fnd::Value("friend"), fnd::Value(0)},
                                              {fnd::Value("me"), fnd::Value(1)}}));
    testing::StoreNotificationCounter notifications;
    // The object is made from its values rather than read from the store, which is enough to find
    // the friend's row and leave the owner's.
    store->deleteSharedInfo(OVCProfileSharedInfo::newWithProfileID("P", "friend", false));
    EXPECT_EQ(texts("SELECT userId FROM sharedInfo"), (std::vector<std::string>{"me"}));
    EXPECT_EQ(notifications.count(OVCSyncLocalStore::kProfileSharedInfoChangedNotification), 1);
}

TEST_F(UserRowsTest, DeviceRowsAreReadWrittenAndDeletedWithANotification) {
    open();
    testing::StoreNotificationCounter notifications;
    store->insertOrUpdateDevice(std::make_shared<OVCDevice>("D1", "Phone", "iPhone"));
    store->insertOrUpdateDevice(std::make_shared<OVCDevice>("D2", "Tablet", "iPad"));
    // D1 a second time updates its row, so three writes leave two devices.
    store->insertOrUpdateDevice(std::make_shared<OVCDevice>("D1", "Old phone", "iPhone"));
    EXPECT_EQ(store->fetchAllDevices().size(), 2u);
    EXPECT_EQ(store->fetchDeviceWithIdentifier("D1")->name(), "Old phone");
    EXPECT_FALSE(store->fetchDeviceWithIdentifier("D1")->isCurrent());
    // The name and type are empty, showing that the identifier alone picks the row.
    store->deleteDevice(std::make_shared<OVCDevice>("D2", "", ""));
    EXPECT_FALSE(store->fetchDeviceWithIdentifier("D2"));
    // Three writes, the update included, and one delete make 4.
    EXPECT_EQ(notifications.count(OVCSyncLocalStore::kDeviceChangedNotification), 4);

    // A failed read of the table answers an empty list and logs.
    testing::LogCapture log;
    // Dropping the table under the open store makes the next read fail. It has to come last, as
    // the device calls above need the table.
    store->performInDatabase(
        [](OVSQLiteConnection& connection) { (void)connection.executeSQL("DROP TABLE device"); });
    EXPECT_TRUE(store->fetchAllDevices().empty());
    EXPECT_TRUE(log.contains("SyncLocalStore: Error fetching devices: "));
}

}  // namespace
}  // namespace orv
