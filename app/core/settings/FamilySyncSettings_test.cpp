/*
 * Checks the family sync settings through the user defaults they are kept in, looking both at what
 * the getters answer and at whether a key is present in the store. The list tests run one sequence
 * of adds and removals over a table of operations, so lists that differ only in their duplicate
 * rule share the same expectations. Other tests follow single values, change tokens, profile
 * marks, a date shifted by time zone and saves from several threads. Notices are counted with
 * NotificationCounter, and the order of calls matters because the counts accumulate within a test.
 */
#include "app/core/settings/FamilySyncSettings.h"

#include <functional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/foundation/files/OVFilesUtils.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/core/settings/testing/SettingsTestFixture.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/testing/DateTesting.h"

namespace orv {
namespace {

using testing::NotificationCounter;
using testing::SettingsTest;
using Array = fnd::Value::Array;

class FamilySyncSettingsTest : public SettingsTest {
protected:
    // Reads the store directly, because a getter answers an empty list or a default for an absent
    // key and so cannot show that the key is gone.
    bool hasKey(const char* key) {
        return !OVUserDefaults::standardUserDefaults().objectForKey(key).isNull();
    }
};

// One row per list: its key, its operations, and whether it keeps
// duplicates.
struct ListCase {
    const char* key;
    std::function<Array()> get;
    std::function<void(const fnd::Value&)> add;
    std::function<void(const fnd::Value&)> remove;
    // Decides two expectations: the size after adding the same element twice (2 or 1), and how
    // many removals it takes to empty the list.
    bool keepsDuplicates;
};

// A new list is covered by adding a row here; the key constant and the three functions of a row
// must belong to the same list, since the test checks the key after calling the functions.
std::vector<ListCase> listCases() {
    using F = FamilySyncSettings;
    return {
        {F::kLoadingIdListKey, F::fSObjectArray, F::addObjectFSObjectArray,
         F::deleteObjectFSObjectArray, true},
        {F::kFriendshipListKey, F::friendshipObjectArray, F::addObjectFriendshipArray,
         F::deleteObjectFriendshipArray, false},
        {F::kOtherListKey, F::otherObjectArray, F::addObjectOtherArray, F::deleteObjectOtherArray,
         false},
        {F::kPrimaryKeyListKey, F::FSPKArray, F::addObjectFSPKArray, F::deleteObjectFSPKArray,
         false},
        {F::kDeleteListKey, F::fSDeleteArray, F::addObjectFSDeleteArray,
         F::deleteObjectFSDeleteArray, true},
        {F::kDataKeyListKey, F::dataKeysArray, F::addDataKey, F::deleteDataKey, true},
        {F::kSentDataKeyListKey, F::sendedDataKeysArray, F::addSendedDataKey,
         F::deleteSendedDataKey, true},
    };
}

// Each pass needs its list to start empty and leaves it empty again. The two elements differ in
// "id", so removing one must not touch the other.
TEST_F(FamilySyncSettingsTest, EveryListKeepsItsDuplicateRuleAndDropsItsKeyWhenEmpty) {
    const fnd::Value item = fnd::Value::dictionary({{"id", "A"}, {"n", 1}});
    const fnd::Value other = fnd::Value::dictionary({{"id", "B"}});
    for (const ListCase& list : listCases()) {
        SCOPED_TRACE(list.key);
        EXPECT_TRUE(list.get().empty());
        // A null element must not be stored, and must not create the key with an empty list
        // either.
        list.add(fnd::Value());
        EXPECT_FALSE(hasKey(list.key));

        list.add(item);
        EXPECT_EQ(list.get(), Array{item});
        list.add(item);
        EXPECT_EQ(list.get().size(), list.keepsDuplicates ? 2u : 1u);

        // An element that is not there changes nothing.
        list.remove(other);
        EXPECT_EQ(list.get().size(), list.keepsDuplicates ? 2u : 1u);
        // The sizes checked below also prove that this null removal took nothing: one copy must
        // still be left after the next removal in a list with duplicates.
        list.remove(fnd::Value());

        list.remove(item);
        if (list.keepsDuplicates) {
            // One removal takes one occurrence, not all equal ones: two copies become one, and the
            // second call empties the list.
            EXPECT_EQ(list.get(), Array{item});
            list.remove(item);
        }
        EXPECT_TRUE(list.get().empty());
        // Emptying a list removes its key instead of leaving an empty array behind.
        EXPECT_FALSE(hasKey(list.key));
    }
}

TEST_F(FamilySyncSettingsTest, SettersStoreNonEmptyListsAndGettersIgnoreOtherKinds) {
    FamilySyncSettings::setFSDeleteArray({"a", "b"});
    EXPECT_EQ(FamilySyncSettings::fSDeleteArray(), (Array{"a", "b"}));
    // Setting an empty list is the same as clearing: the key holding "a" and "b" disappears.
    FamilySyncSettings::setFSDeleteArray({});
    EXPECT_FALSE(hasKey(FamilySyncSettings::kDeleteListKey));

    // Puts a string where a list belongs, bypassing the setter. The getter must treat it as no
    // list, and the next add must start a new list with only its own element instead of failing on
    // the wrong kind.
    OVUserDefaults::standardUserDefaults().setObject(fnd::Value("not a list"),
                                                     FamilySyncSettings::kDataKeyListKey);
    EXPECT_TRUE(FamilySyncSettings::dataKeysArray().empty());
    FamilySyncSettings::addDataKey("k");
    EXPECT_EQ(FamilySyncSettings::dataKeysArray(), Array{"k"});
}

TEST_F(FamilySyncSettingsTest, UserValuesAndTheirNotices) {
    NotificationCounter userIds(FamilySyncSettings::kUserIdDidChangeNotification);
    NotificationCounter refreshes(FamilySyncSettings::kRefreshCurrentUserNotification);

    FamilySyncSettings::setFamilySyncUserId("U1");
    EXPECT_EQ(FamilySyncSettings::familySyncUserId(), "U1");
    FamilySyncSettings::setFamilySyncUserId(std::nullopt);
    EXPECT_FALSE(FamilySyncSettings::familySyncUserId().has_value());
    // Setting and clearing the id each post once, and the post has already arrived when the setter
    // returns, so no draining is needed here.
    EXPECT_EQ(userIds.count, 2);

    FamilySyncSettings::setFamilySyncUserName("Ann");
    EXPECT_EQ(FamilySyncSettings::familySyncUserName(), "Ann");
    // The refresh notice goes through the main queue: nothing has arrived right after the setter,
    // and one notice arrives once the queue is drained. Draining earlier would hide that
    // difference.
    EXPECT_EQ(refreshes.count, 0);
    fnd::testing::drainMainQueue();
    EXPECT_EQ(refreshes.count, 1);

    FamilySyncSettings::setFSNeedSendUserInfo(true);
    EXPECT_TRUE(FamilySyncSettings::fSNeedSendUserInfo());
    // False is stored as the absence of the key, which the getter then reads as false.
    FamilySyncSettings::setFSNeedSendUserInfo(false);
    EXPECT_FALSE(hasKey(FamilySyncSettings::kNeedSendUserInfoKey));
    EXPECT_FALSE(FamilySyncSettings::fSNeedSendUserInfo());

    // Here the absent key reads as true, so setting true leaves no key and setting false writes
    // one. The getter answers true in both cases, which means the stored value has to be looked up
    // by its key.
    EXPECT_TRUE(FamilySyncSettings::useFamilySync());
    FamilySyncSettings::setUseFamilySync(true);
    EXPECT_FALSE(hasKey(FamilySyncSettings::kUseFamilySyncKey));
    FamilySyncSettings::setUseFamilySync(false);
    EXPECT_TRUE(hasKey(FamilySyncSettings::kUseFamilySyncKey));
    EXPECT_TRUE(FamilySyncSettings::useFamilySync());
}

TEST_F(FamilySyncSettingsTest, TokensRoundTripAsArchivesAndUnreadableOnesReadAsNone) {
    // The token holds binary data inside a dictionary, so the round trip covers nested values and
    // not just a plain string.
    const fnd::Value token = fnd::Value::dictionary({{"change", fnd::Data::fromString("t-42")}});
    FamilySyncSettings::setNotificationsServerChangeToken(fnd::ArchiveValue(token));
    // What lies in the store is the archived bytes, not the dictionary itself.
    EXPECT_TRUE(OVUserDefaults::standardUserDefaults()
                    .objectForKey(FamilySyncSettings::kNotificationsServerChangeTokenKey)
                    .isData());
    EXPECT_EQ(FamilySyncSettings::notificationsServerChangeToken().value(), token);
    FamilySyncSettings::setNotificationsServerChangeToken(fnd::ArchiveValue());
    EXPECT_TRUE(FamilySyncSettings::notificationsServerChangeToken().isNone());

    // Bytes that are no archive must read as none instead of raising an error, and a proper token
    // can still be stored over them.
    OVUserDefaults::standardUserDefaults().setObject(fnd::Value(fnd::Data::fromString("garbage")),
                                                     FamilySyncSettings::kUbiquityIdentityTokenKey);
    EXPECT_TRUE(FamilySyncSettings::getUbiquityIdentityToken().isNone());
    FamilySyncSettings::setUbiquityIdentityToken(fnd::ArchiveValue(fnd::Value("id-1")));
    EXPECT_EQ(FamilySyncSettings::getUbiquityIdentityToken().value(), fnd::Value("id-1"));
    FamilySyncSettings::setUbiquityIdentityToken(fnd::ArchiveValue());
    EXPECT_FALSE(hasKey(FamilySyncSettings::kUbiquityIdentityTokenKey));
}

TEST_F(FamilySyncSettingsTest, NewProfileMarksChangeOnceAndPostOnlyOnChange) {
    auto settings = SettingsHandler::initWithSettingsFilePath(root() / ".P" / "SettingsData.plist");
    NotificationCounter badges(FamilySyncSettings::kBadgeManagerDidChangeNotification);

    settings->resetAllMarkAsNewProfile();
    // Neither call changes the list: "P1" is not marked yet, so there is nothing to unmark, and an
    // empty key is not accepted. Hence no notice.
    settings->markProfileWithPrimaryKey("P1", false);
    settings->markProfileWithPrimaryKey("", true);
    EXPECT_EQ(badges.count, 0);

    settings->markProfileWithPrimaryKey("P1", true);
    // Marking again adds no second entry and posts nothing, so the count stays at 1 and the array
    // holds "P1" once.
    settings->markProfileWithPrimaryKey("P1", true);
    EXPECT_EQ(badges.count, 1);
    EXPECT_EQ(OVUserDefaults::standardUserDefaults().objectForKey("newProfilePrimaryKeys"),
              fnd::Value::array({"P1"}));
    EXPECT_TRUE(settings->isMarkedAsNewProfileWithPrimaryKey("P1"));
    EXPECT_FALSE(settings->isMarkedAsNewProfileWithPrimaryKey("P2"));
    EXPECT_FALSE(settings->isMarkedAsNewProfileWithPrimaryKey(""));

    settings->markProfileWithPrimaryKey("P2", true);
    settings->markProfileWithPrimaryKey("P1", false);
    // One notice from the first mark of "P1", one from marking "P2" and one from unmarking "P1"
    // make 3.
    EXPECT_EQ(badges.count, 3);
    EXPECT_FALSE(settings->isMarkedAsNewProfileWithPrimaryKey("P1"));

    settings->resetAllMarkAsNewProfile();
    EXPECT_FALSE(hasKey("newProfilePrimaryKeys"));
    // The reset drops the whole key but posts nothing, even though "P2" was still marked.
    EXPECT_EQ(badges.count, 3);
}

// The introduction's date is kept moved to global time, as the older editions kept it, and on
// disk at once: the settings file read on its own holds it.
TEST_F(FamilySyncSettingsTest, TheIntroductionDateIsStoredInGlobalTimeAndReadBackInLocalTime) {
    // Tokyo is nine hours ahead of UTC all year, so the shift is fixed and cannot be mistaken for
    // none, as it could in a zone at UTC.
    fnd::testing::DateEnvironment zone("Asia/Tokyo", "en_US");
    EXPECT_FALSE(FamilySyncSettings::lastShowAdDate().has_value());
    EXPECT_FALSE(FamilySyncSettings::isParseAdShowed());

    const fnd::Date shown = fnd::testing::utc(2024, 3, 10, 12, 30);
    FamilySyncSettings::setLastShowAdDate(shown);
    FamilySyncSettings::setIsParseAdShowed(true);
    // The writes must have reached the disk before the file is read below, otherwise the read
    // could find the earlier contents.
    waitForSettingsWrites();

    auto file = fnd::PropertyList::readFile(OVFilesUtils::userDefaultsPath());
    ASSERT_TRUE(file.ok());
    const fnd::Value onDisk = file.value();
    const fnd::Value& stored = onDisk[FamilySyncSettings::kLastShowAdDateKey];
    ASSERT_TRUE(stored.isDate());
    // 12:30 UTC plus the nine hours of the zone gives 21:30.
    EXPECT_EQ(*stored.date(), fnd::testing::utc(2024, 3, 10, 21, 30));
    EXPECT_EQ(onDisk[FamilySyncSettings::kIsParseAdShowedKey], fnd::Value(true));

    // The getter takes the nine hours off again, so callers get back the very moment they stored.
    EXPECT_EQ(FamilySyncSettings::lastShowAdDate(), shown);
    EXPECT_TRUE(FamilySyncSettings::isParseAdShowed());
}

// Codes saved at once from several threads are all kept, in the order each thread saved its
// own; what is not a dictionary is not saved.
TEST_F(FamilySyncSettingsTest, InviterCodesAreAppendedWithoutLosingConcurrentSaves) {
    FamilySyncSettings::addInviterCode(fnd::Value("not a code"));
    EXPECT_FALSE(hasKey(FamilySyncSettings::kInviterCodeListKey));

    constexpr int kThreads = 4;
    constexpr int kCodesEach = 20;
    std::vector<std::thread> savers;
    for (int thread = 0; thread < kThreads; ++thread) {
        // The number is captured by value because the loop variable changes while the threads run.
        savers.emplace_back([thread] {
            for (int code = 0; code < kCodesEach; ++code) {
                FamilySyncSettings::addInviterCode(
                    fnd::Value::dictionary({{"publicCode", std::to_string(thread)},
                                            {"privateCode", std::to_string(code)}}));
            }
        });
    }
    // All threads must be joined before the list is read, since the size check expects all 80
    // codes.
    for (auto& saver : savers) {
        saver.join();
    }
    const Array codes = FamilySyncSettings::inviterCodeArray();
    ASSERT_EQ(codes.size(), size_t(kThreads * kCodesEach));
    // Holds, for each thread, the private code expected next. Threads may interleave freely: 0/0,
    // 1/0, 0/1 passes, while 0/1 before 0/0 fails.
    std::vector<int> next(kThreads, 0);
    for (const fnd::Value& code : codes) {
        const int thread = std::stoi(code["publicCode"].stringOr({}));
        EXPECT_EQ(code["privateCode"], fnd::Value(std::to_string(next[thread]++)));
    }
}

}  // namespace
}  // namespace orv
