/*
 * Checks the sync status line and the feedback summary that a manager builds from its switch, its
 * states and the open profile, against a fixed clock of 20:00 in Berlin. A test first brings the
 * manager to a known point, with setSwitch and makeManager or with becomeReady, then changes one
 * state or date at a time and reads the text again. The fixture holds the date environment that
 * the expected times rest on. Expected texts use the narrow space before PM, so statuses that show
 * a time are normalised before they are compared.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/core/foundation/text/OVTextServices.h"
#include "app/domain/sync/icloud/CloudKitSyncManager.h"
#include "app/domain/sync/icloud/testing/ProfilePassTesting.h"
#include "app/domain/sync/icloud/testing/SyncManagerTesting.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/testing/DateTesting.h"

namespace orv {
namespace sync_status_test {

using State = DataStateObject;

// The size test comes first because the subtraction would wrap round for a text shorter than the
// ending. With a text of 10 characters and an ending of 4, the comparison starts at position 6.
bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// 10 March 2024, 20:00 in Berlin.
class StatusTest : public testing::SyncManagerTest {
protected:
    void SetUp() override {
        SyncManagerTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be asked
        // for here before the fixture goes on.
        if (HasFatalFailure()) {
            return;
        }
        // 19:00 UTC is 20:00 in Berlin, which is still on winter time on 10 March. The locale
        // fixes the English month names and the 12-hour clock of the expected texts.
        dates = std::make_unique<fnd::testing::DateEnvironment>(
            "Europe/Berlin", "en_US", fnd::testing::utc(2024, 3, 10, 19));
    }
    void TearDown() override {
        // The base is torn down first, so that whatever it still does with dates happens inside
        // the fixed environment.
        SyncManagerTest::TearDown();
        dates.reset();
    }
    // Reads the parts in the current calendar, so it gives Berlin times only while the date
    // environment exists. The result is dereferenced unchecked: pass parts that form a real date.
    static fnd::Date berlin(int year, int month, int day, int hour, int minute) {
        fnd::DateComponents parts;
        parts.year = year;
        parts.month = month;
        parts.day = day;
        parts.hour = hour;
        parts.minute = minute;
        parts.second = 0;
        return *fnd::Calendar::currentCalendar()->dateFromComponents(parts);
    }
    static std::string text(const char* key) {
        return OVTextServices::shared()->localizedStringForKey(key);
    }
    // Needs a manager, so call it only after makeManager or becomeReady.
    std::string profileID() { return manager->profileIDForProfilePrimaryKey(profileKey); }
    // The status with the narrow space some ICU versions put before the day period.
    std::string status() {
        std::string shown = manager->cloudKitSyncStatus();
        if (auto at = shown.find(" PM"); at != std::string::npos) {
            shown.replace(at, 1, "\u202F");
        }
        return shown;
    }

    std::unique_ptr<fnd::testing::DateEnvironment> dates;
};

// Walks up the order of precedence without undoing the earlier steps: the records' state is set
// over a missing date and hides it, then the profiles' state is set while the records are still
// updating and hides that. The switch cases come first, each with a manager of its own made after
// the switch is set.
TEST_F(StatusTest, TheStatusFollowsTheFirstRuleThatApplies) {
    setSwitch(false);
    makeManager();
    EXPECT_EQ(manager->cloudKitSyncStatus(), "Disabled");
    manager.reset();

    setSwitch(true);
    makeManager();
    EXPECT_EQ(manager->cloudKitSyncStatus(), text("FSInviteConnection"));
    EXPECT_EQ(text("FSInviteConnection"), "Connecting…");
    manager.reset();

    becomeReady();
    // The records' check that ended the chain noted its time.
    EXPECT_EQ(status(), "Last update: 8:00\u202FPM");
    manager->setLastSyncDate(std::nullopt, profileID());
    EXPECT_EQ(manager->cloudKitSyncStatus(), "Last update: -");
    manager->privateSyncRecordsState()->setUpdating();
    EXPECT_EQ(manager->cloudKitSyncStatus(), "Processing…");
    manager->profilesSynchronizationState()->setUpdating();
    EXPECT_EQ(manager->cloudKitSyncStatus(), "Profiles");
    EXPECT_EQ(text("ProfilesMenuItem"), "Profiles");
}

// The cases sit on the edges of the rules, seen from 10 March 2024, 20:00. The evening before is
// less than 26 hours back but another day, so it shows the day. 1 January 00:00 is the first
// minute of this year, and one minute earlier the year has to appear. Midnight in Berlin is 23:00
// UTC on 31 December, so that case also fails if the year is taken in UTC.
TEST_F(StatusTest, TheLastSyncDateShowsTheTimeTodayTheDayThisYearElseTheMediumDate) {
    becomeReady();
    struct Case {
        fnd::Date date;
        std::string shown;
    };
    const Case cases[] = {
        {berlin(2024, 3, 10, 18, 5), "Last update: 6:05\u202FPM"},
        {berlin(2024, 3, 9, 18, 5), "Last update: Mar 9"},
        {berlin(2024, 1, 1, 0, 0), "Last update: Jan 1"},
        {berlin(2023, 12, 31, 23, 59), "Last update: Dec 31, 2023"},
    };
    for (const auto& each : cases) {
        manager->setLastSyncDate(each.date, profileID());
        std::string shown = manager->cloudKitSyncStatus();
        // Some ICU versions put a plain space before the day period.
        if (auto at = shown.find(" PM"); at != std::string::npos) {
            shown.replace(at, 1, "\u202F");
        }
        EXPECT_EQ(shown, each.shown);
    }
    // No user record name: no date is looked up.
    manager->setUserRecordID(ck::RecordID(""));
    manager->setLastSyncDate(berlin(2024, 3, 10, 18, 5), profileKey + ".");
    EXPECT_NE(manager->cloudKitSyncStatus().find("-"), std::string::npos);
}

// Exactly two entries are expected for two calls of updateNeedsUpdate: the setUpdating between
// them must not add one of its own, and its effect is heard with the second call.
TEST_F(StatusTest, ObserversHearTheStatusEachTimeTheChainIsAdvanced) {
    becomeReady();
    manager->setLastSyncDate(std::nullopt, profileID());
    std::vector<std::string> heard;
    const uint64_t id = manager->addObserver(
        CloudKitSyncManager::kCloudKitSyncStatusKey, fnd::kKeyValueObservingOptionNew, nullptr,
        [&](const std::string&, const fnd::KeyValueChange& change, void*) {
            auto found = change.find(fnd::kKeyValueChangeNewKey);
            // A change without a new value, or with one that is no string, is noted as a question
            // mark, so it shows up in the comparison below.
            heard.push_back(found == change.end() ? "?" : found->second.value().stringOr("?"));
        });
    manager->updateNeedsUpdate();
    manager->privateSyncRecordsState()->setUpdating();
    manager->updateNeedsUpdate();
    EXPECT_EQ(heard, (std::vector<std::string>{"Last update: -", "Processing…"}));
    // The observer's block holds the local list by reference, so it has to be gone before the test
    // returns.
    manager->removeObserver(id);
}

TEST_F(StatusTest, TheSummaryEndsAtTheSwitchWhenItIsOff) {
    setSwitch(false);
    makeManager();
    const std::string summary = manager->userFeedbackTehnicalInformation();
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(summary.rfind("Platform : Mobile; AppVersion : Orvane ", 0), 0u) << summary;
    EXPECT_NE(summary.find("; AppLanguage : "), std::string::npos);
    EXPECT_NE(summary.find("; Device : "), std::string::npos);
    EXPECT_NE(summary.find("; DeviceLocaleID: en_US; DeviceLanguageID : en; "), std::string::npos);
    EXPECT_TRUE(endsWith(summary, "; iCloud sync: Off")) << summary;
}

// The switch is on but becomeReady is not called, so the account states are still at their initial
// 0 when the summary is taken.
TEST_F(StatusTest, TheSummaryOfAnUnavailableAccountEndsWithTheFourAccountLines) {
    setSwitch(true);
    makeManager();
    const std::string summary = manager->userFeedbackTehnicalInformation();
    EXPECT_TRUE(endsWith(summary,
                         "iCloud sync: OnisCloudKitActive: NO; isCloudKitAvailable: NO; "
                         "accountStatusState: 0; accountStatus: 0; userRecordIDState: 0; "
                         "userRecordID not nil: 0; "))
        << summary;
}

// Three endings follow the same queue counts: a dash while no processed date is stored, the date
// in Berlin time once there is one, and nothing when no profile is open.
TEST_F(StatusTest, TheActiveSummaryCountsStatesAndQueuesThenTheProcessedDate) {
    becomeReady();
    const std::string counts =
        "isCloudKitActive: YES; profilesSynchronizationState: 4; privateSyncRecordsState: 4; ";
    std::string summary = manager->userFeedbackTehnicalInformation();
    EXPECT_NE(summary.find("iCloud sync: On" + counts), std::string::npos) << summary;
    EXPECT_NE(summary.find("profilesOperationQueue: 0; processPrivateOperationQueue: 0; "
                           "operationQueue: 0; notificationOperationQueue: 0; "),
              std::string::npos)
        << summary;
    EXPECT_TRUE(endsWith(summary, "notificationOperationQueue: 0; -")) << summary;

    manager->setLastProcessedPrivateSyncDate(berlin(2024, 2, 29, 7, 8), profileID());
    summary = manager->userFeedbackTehnicalInformation();
    EXPECT_TRUE(endsWith(summary, "notificationOperationQueue: 0; 2024-02-29 07:08:00")) << summary;

    // Without an open profile it ends after the queues.
    profiles->setDataProvider(nullptr);
    summary = manager->userFeedbackTehnicalInformation();
    EXPECT_TRUE(endsWith(summary, "notificationOperationQueue: 0; ")) << summary;
}

// The switch stays off, so the test can see the profiles' state being marked while nothing is
// sent.
TEST_F(StatusTest, ResettingTheCheckDateRewindsTheOpenProfileAndAsksForAPass) {
    setSwitch(false);
    makeManager();
    // No open profile: nothing changes.
    profiles->setDataProvider(nullptr);
    manager->resetPrivateCheckDate();
    EXPECT_EQ(manager->profilesSynchronizationState()->dataState(), 0u);

    profiles->setDataProvider(provider);
    // Both values differ from what the reset writes, so the checks below cannot pass on values
    // that were there before.
    profile->setDateLastSendiCloud(fnd::Date(1'700'000'000));
    profile->setTypeDownloadDatabase(2);
    ASSERT_TRUE(store->editAccount(profile, false, UserAccountSyncLogic::appSourceID()));
    const size_t sentBefore = cloud->sentEntries().size();
    manager->resetPrivateCheckDate();
    // Read again from the database, not from the object in memory, to prove that the reset was
    // saved.
    auto reread = store->reloadFromDataBase(store->getAccount(profileKey));
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->dateLastSendiCloud(), fnd::Date(2.0));
    EXPECT_EQ(reread->typeDownloadDatabase(), 0);
    EXPECT_EQ(manager->profilesSynchronizationState()->dataState(), State::kNeedsUpdate);
    EXPECT_EQ(cloud->sentEntries().size(), sentBefore);
}

// Each half of the condition is broken alone: first another last account and none at all while the
// profile is open, then the right last account again with the profile closed.
TEST_F(StatusTest, TheCurrentProfileIsOpenAndTheLastOne) {
    makeManager();
    EXPECT_TRUE(manager->isCurrentProfile(profileKey));
    EXPECT_FALSE(manager->isCurrentProfile("00000000-0000-0000-0000-000000000001"));
    EXPECT_FALSE(manager->isCurrentProfile(""));
    auto other = UserAccount::create();
    profiles->setLastAccount(other);
    EXPECT_FALSE(manager->isCurrentProfile(profileKey));
    profiles->setLastAccount(nullptr);
    EXPECT_FALSE(manager->isCurrentProfile(profileKey));
    profiles->setLastAccount(profile);
    profiles->setDataProvider(nullptr);
    EXPECT_FALSE(manager->isCurrentProfile(profileKey));
}

}  // namespace sync_status_test
}  // namespace orv
