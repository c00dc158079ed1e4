/*
 * Exercises the load-state manager against a real settings store, kept in a file under the test's
 * sandbox directory, so that what it writes can be checked both through its getters and as raw
 * keys. The fixture builds the store, then the manager over it, then an observer that counts
 * change notifications; these are counted once a test drains the main queue. The removal test
 * fills two profiles with each kind of key and compares the key sets before and after. The Plaid
 * range test needs no store: it fixes the clock, time zone and locale and calls static date
 * functions alone.
 */
#include "app/domain/banking/core/OBTransactionDataManager.h"

#include <gtest/gtest.h>

#include <set>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/foundation/prefs/OVUserDefaultsFile.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/testing/DateTesting.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

using fnd::testing::utc;

// Neither key contains the other. Removal for a profile matches by substring, so a key that
// contained the other would lose its entries along with it.
constexpr const char* kP1 = "0F5C1A52-7B1E-4D38-9C7A-1E2F3A4B5C6D";
constexpr const char* kP2 = "9A8B7C6D-5E4F-4A3B-8C2D-1E0F9A8B7C6D";

class OBTransactionDataManagerTest : public fnd::testing::SandboxTest {
protected:
    // The base goes first because the store's file is placed under root(). The manager keeps a
    // reference to the store, so the store has to exist before it.
    void SetUp() override {
        SandboxTest::SetUp();
        store_ = std::make_unique<OVUserDefaults>(
            OVUserDefaultsFile::initWithFile(root() / "settings.plist"));
        manager_ = std::make_unique<OBTransactionDataManager>(*store_);
        token_ = fnd::NotificationCenter::defaultCenter().addObserver(
            OBTransactionDataManager::kOVOBLoginsDataDidChangeNotification,
            [this](const fnd::Notification&) { ++notifications_; });
    }
    void TearDown() override {
        // The observer's lambda captures this fixture, so it is removed before anything is torn
        // down. The manager then goes before the store it refers to.
        fnd::NotificationCenter::defaultCenter().removeObserver(token_);
        manager_.reset();
        store_.reset();
        SandboxTest::TearDown();
    }
    // Key names without their values, as a set, so that two snapshots compare with ==. Tests
    // expect exact sets, so a new store must bring no keys of its own.
    std::set<std::string> keys() {
        std::set<std::string> names;
        for (const auto& [key, value] : store_->dictionaryRepresentation()) {
            (void)value;
            names.insert(key);
        }
        return names;
    }
    // Every kind of key for two banks of two sources and two accounts, in two profiles.
    void fillTwoProfiles() {
        for (const char* profile : {kP1, kP2}) {
            for (auto [bank, source] :
                 {std::pair<const char*, OBBankSource>{"bank_a", 1}, {"ins_9", 3}}) {
                for (const char* account : {"acc1", "acc2"}) {
                    manager_->saveNextId(fnd::Value("c1"), bank, source, account, profile);
                    manager_->savePendingNextId(fnd::Value("p1"), bank, source, account, profile);
                    manager_->saveLastLoadDate(utc(2024, 3, 1), bank, source, account, profile);
                }
                manager_->saveLastPartial(true, bank, source, profile);
                manager_->saveAlwaysPartial(true, bank, source, profile);
            }
        }
        // The eight date saves above have each queued a notification. They are let through here
        // and the count is reset; otherwise they would be added to the count of the removal under
        // test.
        fnd::testing::drainMainQueue();
        notifications_ = 0;
    }

    std::unique_ptr<OVUserDefaults> store_;
    std::unique_ptr<OBTransactionDataManager> manager_;
    fnd::NotificationObserverToken token_;
    int notifications_ = 0;
};

// The one-letter profile "P" follows the prefix directly in cursor and date keys, so "NIP_" is
// "NI" plus "P", while the flag keys put an underscore between them. Flag keys carry no account.
// Sources 1, 2 and 3 appear as Saltedge, SaltedgePartners and Plaid.
TEST_F(OBTransactionDataManagerTest, KeysAreFormattedFromProfileSourceBankAndAccount) {
    const struct {
        std::string key, expected;
    } rows[] = {
        {OBTransactionDataManager::nextIdKey("B", 1, "A", "P"), "NIP_Saltedge_B_A"},
        {OBTransactionDataManager::pendingNextIdKey("B", 2, "A", "P"),
         "PNIP_SaltedgePartners_B_A"},
        {OBTransactionDataManager::lastLoadDateKey("B", 3, "A", "P"), "LLP_Plaid_B_A"},
        {OBTransactionDataManager::lastPartialKeyForBank("B", 1, "P"), "LastPartial_P_Saltedge_B"},
        {OBTransactionDataManager::alwaysPartialKeyForBank("B", 3, "P"), "AlwaysPartial_P_Plaid_B"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.key, row.expected);
    }
}

TEST_F(OBTransactionDataManagerTest, CursorsReadBackAsTextAndAnAbsentOneRemovesTheKey) {
    // 9007199254740993 is 2^53 + 1, the first whole number a double can't hold. A cursor that
    // passed through a double would come back as 9007199254740992, and the provider would be asked
    // for the wrong page.
    const struct {
        fnd::Value stored;
        std::optional<std::string> read;
    } rows[] = {
        {fnd::Value("MjAyNC0wMy0wMQ=="), "MjAyNC0wMy0wMQ=="},
        {fnd::Value(123), "123"},
        {fnd::Value::integer(9007199254740993), "9007199254740993"},
        {fnd::Value(""), ""},
        {fnd::Value(), std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.stored.description());
        // Both cursors hold a value before each row, so the row without one proves that saving
        // none deletes what was there, not merely that nothing was written.
        manager_->saveNextId(fnd::Value("before"), "bank", 1, "acc", kP1);
        manager_->savePendingNextId(fnd::Value("before"), "bank", 1, "acc", kP1);
        manager_->saveNextId(row.stored, "bank", 1, "acc", kP1);
        manager_->savePendingNextId(row.stored, "bank", 1, "acc", kP1);
        EXPECT_EQ(manager_->nextIdForBank("bank", 1, "acc", kP1), row.read);
        EXPECT_EQ(manager_->pendingNextIdForBank("bank", 1, "acc", kP1), row.read);
        // Looks at the store itself, since a getter that returns none doesn't show whether the key
        // is gone.
        EXPECT_EQ(keys().count("NI" + std::string(kP1) + "_Saltedge_bank_acc"),
                  row.read ? 1u : 0u);
    }
    // Another account, bank or source has none.
    EXPECT_EQ(manager_->nextIdForBank("bank", 2, "acc", kP1), std::nullopt);
    EXPECT_EQ(manager_->nextIdForBank("bank", 1, "acc", kP2), std::nullopt);
}

TEST_F(OBTransactionDataManagerTest, LastLoadDateKeepsWholeSecondsAndNotifiesOnTheMainQueue) {
    // The time ends in 30.9 seconds: cutting the fraction gives the expected 30, where rounding
    // would give 31.
    const fnd::Date loaded(utc(2024, 3, 10, 10, 15, 30).timeIntervalSince1970() + 0.9);
    manager_->saveLastLoadDate(loaded, "bank", 1, "acc", kP1);
    // Not before the save has returned and the main queue runs.
    EXPECT_EQ(notifications_, 0);
    fnd::testing::drainMainQueue();
    EXPECT_EQ(notifications_, 1);
    EXPECT_EQ(manager_->lastLoadDateForBank("bank", 1, "acc", kP1), utc(2024, 3, 10, 10, 15, 30));
    // The type is checked in the raw store because the getter returns a date whichever way the
    // number was kept.
    EXPECT_TRUE(store_->objectForKey("LL" + std::string(kP1) + "_Saltedge_bank_acc").isInteger());

    manager_->saveLastLoadDate(std::nullopt, "bank", 1, "acc", kP1);
    fnd::testing::drainMainQueue();
    // The count runs on from the save above: one for saving the date and one for removing it.
    EXPECT_EQ(notifications_, 2);
    EXPECT_EQ(manager_->lastLoadDateForBank("bank", 1, "acc", kP1), std::nullopt);
}

TEST_F(OBTransactionDataManagerTest, PartialFlagsAreKeptPerBank) {
    EXPECT_FALSE(manager_->isLastPartialForBank("bank", 1, kP1));
    EXPECT_FALSE(manager_->isAlwaysPartialForBank("bank", 1, kP1));
    manager_->saveLastPartial(true, "bank", 1, kP1);
    // Same bank code but source 2, so the checks below fail if the source or the kind of flag
    // drops out of the key.
    manager_->saveAlwaysPartial(true, "bank", 2, kP1);
    EXPECT_TRUE(manager_->isLastPartialForBank("bank", 1, kP1));
    EXPECT_FALSE(manager_->isAlwaysPartialForBank("bank", 1, kP1));
    EXPECT_TRUE(manager_->isAlwaysPartialForBank("bank", 2, kP1));
    EXPECT_FALSE(manager_->isLastPartialForBank("bank", 1, kP2));
    // A flag that was never saved also reads as false, so the getter doesn't tell a cleared flag
    // from a missing one.
    manager_->saveLastPartial(false, "bank", 1, kP1);
    EXPECT_FALSE(manager_->isLastPartialForBank("bank", 1, kP1));
}

TEST_F(OBTransactionDataManagerTest, ProfileRemovalsTakeOnlyTheirKindOfThatProfile) {
    using Removal = void (OBTransactionDataManager::*)(const std::string&);
    const struct {
        Removal removal;
        std::set<std::string> prefixesRemoved;
        int notifications;
    } rows[] = {
        {&OBTransactionDataManager::removeNextIdForProfile, {"NI", "PNI"}, 0},
        {&OBTransactionDataManager::removeLastLoadDateForProfile, {"LL"}, 1},
        {&OBTransactionDataManager::removeLastPartialForProfile, {"LastPartial_"}, 0},
        {&OBTransactionDataManager::removeAlwaysPartialForProfile, {"AlwaysPartial_"}, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(*row.prefixesRemoved.begin());
        // The store lives on through all rows, so filling it again restores what the previous row
        // removed, and also sets the notification count back to zero.
        fillTwoProfiles();
        const auto before = keys();
        // Two profiles, each with 2 banks x 2 accounts x 3 kinds (two cursors and a date) plus 2
        // banks x 2 flags: 2 x (12 + 4) = 32 keys.
        ASSERT_EQ(before.size(), 2u * (2 * 2 * 3 + 2 * 2));
        (manager_.get()->*row.removal)(kP1);
        fnd::testing::drainMainQueue();
        EXPECT_EQ(notifications_, row.notifications);
        const auto after = keys();
        for (const auto& key : before) {
            bool meant = false;
            for (const auto& prefix : row.prefixesRemoved) {
                // rfind from position 0 tests only the start of the key. The anchor matters: "PNI"
                // plus a profile contains "NI" plus that profile, so a search anywhere would mix
                // up the two kinds of cursor.
                meant = meant || key.rfind(prefix + kP1 + "_", 0) == 0;
            }
            // Each earlier key is checked, both those that must go and those that must stay,
            // including the other profile's.
            EXPECT_EQ(after.count(key), meant ? 0u : 1u) << key;
        }
        // Removing again finds nothing; the last-load removal still notifies once.
        (manager_.get()->*row.removal)(kP1);
        fnd::testing::drainMainQueue();
        EXPECT_EQ(notifications_, 2 * row.notifications);
        EXPECT_EQ(keys(), after);
    }
}

TEST_F(OBTransactionDataManagerTest, RemovalBySubstringMatchesAnywhereInTheKey) {
    store_->setObject(fnd::Value(1), "xx-needle-yy");
    store_->setObject(fnd::Value(1), "needle");
    // Shorter than the searched text, so it must survive: the key has to contain the text, not the
    // other way round.
    store_->setObject(fnd::Value(1), "needl");
    store_->setObject(fnd::Value(1), "other");
    manager_->removeKeysWithString("needle");
    EXPECT_EQ(keys(), (std::set<std::string>{"needl", "other"}));
}

TEST(OBTransactionDataManagerPlaidRange, StartsFromPendingElseLatestElseTwoYearsAgo) {
    // The clock stands at noon on 15 June in New York, four hours behind UTC, so the expected end
    // of the range is 23:59:59 local time that day.
    fnd::testing::DateEnvironment environment("America/New_York", "en_US",
                                              utc(2024, 6, 15, 16, 0));
    const auto ny = [](int y, int m, int d, int h = 0) {
        return fnd::testing::atOffset(-4, y, m, d, h);
    };
    // Inputs are local times, expected starts are UTC midnights. 20:00 on 10 March in New York is
    // already 11 March in UTC; counting five days back from the UTC day would give 6 March instead
    // of 5 March. The clocks also go forward on 10 March, so those five days cross the change.
    const struct {
        std::optional<fnd::Date> firstPending, latest;
        fnd::Date start;
    } rows[] = {
        // Five days before the earliest pending one, whatever later transactions exist.
        {ny(2024, 3, 10, 20), ny(2024, 6, 1), utc(2024, 3, 5)},
        {ny(2024, 3, 10, 23), std::nullopt, utc(2024, 3, 5)},
        // The latest Plaid transaction's day: 23:00 local is the next day in UTC.
        {std::nullopt, ny(2024, 5, 31, 23), utc(2024, 5, 31)},
        // None: two years before today.
        {std::nullopt, std::nullopt, utc(2022, 6, 15)},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(OBTransactionDataManager::startDateForLoadPlaidTransactions(row.firstPending,
                                                                              row.latest),
                  row.start);
    }
    // The end of today, local time.
    EXPECT_EQ(OBTransactionDataManager::endDateForLoadPlaidTransactions(),
              fnd::Date(ny(2024, 6, 16).timeIntervalSince1970() - 1));
}

}  // namespace
}  // namespace orv
