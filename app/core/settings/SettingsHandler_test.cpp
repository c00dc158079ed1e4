/*
 * Drives a SettingsHandler through its public setters and getters and compares the outcome with
 * the raw contents of three places: the profile's file, the inner defaults store and the key-value
 * store that mirrors budget periods between devices. A typical case plants a value straight into a
 * store, calls the handler, then checks the answer, the stored form and the number of notices
 * posted. The base fixture supplies the handler, the file and the fake records, while device
 * idiom, time zone and database hooks are shared state that has to be put back afterwards. Order
 * matters within the cases: values are planted and counters created before the call under test,
 * because some getters and the opening of a profile write as well as read.
 */
#include "app/core/settings/SettingsHandler.h"

#include <gtest/gtest.h>

#include <functional>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/dates/OVDatePeriods.h"
#include "app/core/model/Categories.h"
#include "app/core/model/DeviceSync.h"
#include "app/core/model/Periodicity.h"
#include "app/core/model/TransactionType.h"
#include "app/core/settings/BudgetPeriodNames.h"
#include "app/core/settings/ProfileSettingsKeys.h"
#include "app/core/settings/SettingsStores.h"
#include "app/core/settings/testing/ProfileSettingsTestSupport.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/ProfileDatabaseHooks.h"
#include "app/core/storage/testing/StorageTestSupport.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/TimeZone.h"
#include "platform/foundation/UbiquitousKeyValueStore.h"

namespace orv {
namespace {

using testing::NotificationCounter;
using Keys = ProfileSettingsKeys;

// Adds two raw readers to the base fixture, so that a test can see the stored form of a value next
// to what the handler's getter makes of it.
class SettingsHandlerTest : public testing::ProfileSettingsTest {
protected:
    // The idiom and the default time zone are set through static calls and would carry over into
    // the next test, so they are put back here whether or not the test changed them. The base
    // fixture's own teardown runs last.
    void TearDown() override {
        fnd::Device::setUserInterfaceIdiom(fnd::UserInterfaceIdiom::Phone);
        fnd::TimeZone::resetDefaultTimeZone();
        ProfileSettingsTest::TearDown();
    }
    // Reads past the handler's getters: a date getter answers none for a stored text, while this
    // shows the text itself.
    fnd::Value inner(const std::string& key) { return SettingsStores::inner().objectForKey(key); }
    // Reads the copy that other devices would see, under its full name including the profile key,
    // for example "budgetPeriod_P1".
    fnd::Value mirrored(const std::string& key) {
        return SettingsStores::keyValueStore()->objectForKey(key);
    }
};

// Each setter writes its own key, in the store the key declares, and saves as the key declares:
// the profile's file written or not, "UpdateSettings" and the report-filter notice posted or
// not. (Stored names, defaults and save modes are checked over the declarations themselves in
// SettingsKey_test.cpp.)
TEST_F(SettingsHandlerTest, EverySetterWritesItsKeyAndSavesAsDeclared) {
    // The key is held by reference, so a row must name a declaration that outlives the table.
    // Leaving out the name means that the declared name is the stored one.
    struct Row {
        const SettingsKeyDeclaration& key;
        std::function<void(SettingsHandler&)> set;
        // For keys named at run time: the name the setter builds.
        std::string name = {};
    };
    const fnd::Date day(1700000000);
    // The lambdas below capture these records and the date by reference, so they have to stay
    // declared ahead of the table and live as long as it does. One category serves all the
    // category setters, since the check is about which key gets written and not about the value.
    auto category = add<Categories>("Categories", "C1");
    auto acc = account("A1");
    // Many values differ from the defaults that the next test expects, such as 5 for the budget
    // period whose default is 4. The outcome category has two rows because it can be set from a
    // record or from a bare primary key, and both must end in the same entry.
    const std::vector<Row> rows = {
        {Keys::kDateOfFirstAskForReview, [&](auto& s) { s.setDateOfFirstAskForReview(day); }},
        {Keys::kNeedReviewAppear, [](auto& s) { s.setNeedReviewAppear(true); }},
        {Keys::kDateOfLastAppLoads, [&](auto& s) { s.setDateOfLastAppLoads(day); }},
        {Keys::kCountOfAppLoads, [](auto& s) { s.setCountOfAppLoads(2); }},
        {Keys::kTodayWidgetTransactionsCount,
         [](auto& s) { s.setTodayWidgetTransactionsCount(1); }},
        {Keys::kIncomeCategory, [&](auto& s) { s.setIncomeCategory(category); }},
        {Keys::kOutcomeCategory, [&](auto& s) { s.setOutcomeCategory(category); }},
        {Keys::kSaleAssetsCategory, [&](auto& s) { s.setSaleAssetsCategory(category); }},
        {Keys::kPaidAssetsCategory, [&](auto& s) { s.setPaidAssetsCategory(category); }},
        {Keys::kSaleLiabilitiesCategory, [&](auto& s) { s.setSaleLiabilitiesCategory(category); }},
        {Keys::kPaidLiabilitiesCategory, [&](auto& s) { s.setPaidLiabilitiesCategory(category); }},
        {Keys::kOutcomeCategory, [](auto& s) { s.setOutcomeCategoryPrimaryKey("C9"); }},
        {Keys::kBalance, [&](auto& s) { s.setBalance(acc); }},
        {Keys::kTransactionType,
         [](auto& s) { s.setTransactionType(TransactionType::typeWithIdentifier(1)); }},
        {Keys::kBudgetIncomeSorting, [](auto& s) { s.setBudgetIncomeSorting(2); }},
        {Keys::kBudgetOutcomeSorting, [](auto& s) { s.setBudgetOutcomeSorting(2); }},
        {Keys::kBudgetShowType, [](auto& s) { s.setBudgetShowType(1); }},
        {Keys::kBudgetPeriod, [](auto& s) { s.setBudgetFiltrPeriod(5); }},
        {Keys::kBudgetPeriodBeginDate, [&](auto& s) { s.setBudgetPeriodBeginDate(day, 4); },
         std::string(Keys::kBudgetPeriodBeginDate.name) + "_Month"},
        {Keys::kPeriodicity, [](auto& s) { s.setPeriodicityType(Periodicity::create()); }},
        {Keys::kTransactionFiltrPeriod, [](auto& s) { s.setTransactionFiltrPeriod(3); }},
        {Keys::kTransactionPeriodBeginDate, [&](auto& s) { s.setTransactionPeriodBeginDate(day); }},
        {Keys::kTransactionPeriodEndDate, [&](auto& s) { s.setTransactionPeriodEndDate(day); }},
        {Keys::kShowCalendar, [](auto& s) { s.setShowCalendar(false); }},
        {Keys::kShowBillMainderCalendar, [](auto& s) { s.setShowBillMainderCalendar(false); }},
        {Keys::kFiltrPeriod, [](auto& s) { s.setFiltrPeriod(1); }},
        {Keys::kPeriodBeginDate, [&](auto& s) { s.setPeriodBeginDate(day); }},
        {Keys::kPeriodEndDate, [&](auto& s) { s.setPeriodEndDate(day); }},
        {Keys::kSearchType, [](auto& s) { s.setSearchType(2); }},
        {Keys::kShowDeletedRecords, [](auto& s) { s.setShowDeletedRecords(true); }},
        {Keys::kShowBalanceAdjasment, [](auto& s) { s.setShowBalanceAdjasment(false); }},
        {Keys::kShowPlanTransactions, [](auto& s) { s.setShowPlanTransactions(true); }},
        {Keys::kShowCategoryListHint, [](auto& s) { s.setShowCategoryListHint(false); }},
        {Keys::kShowEmailMessage, [](auto& s) { s.setShowEmailMessage(false); }},
        {Keys::kGoalsNewBadgeHidden, [](auto& s) { s.setGoalsNewBadgeHidden(true); }},
        {Keys::kGoalsSectionHintHidden, [](auto& s) { s.setGoalsSectionHintHidden(true); }},
        {Keys::kOnlineBankingHintHidden, [](auto& s) { s.setOnlineBankingHintHidden(true); }},
        {Keys::kSyncHintHidden, [](auto& s) { s.setSyncHintHidden(true); }},
        {Keys::kTipsAndRecommendationsEnabled,
         [](auto&) { SettingsHandler::setIsTipsAndRecommendationsEnabled(false); }},
        {Keys::kCurrentOBProvider, [](auto& s) { s.setCurrentOBProvider("Plaid"); }},
        {Keys::kLastOptimizePlanTransactionsDate,
         [&](auto& s) { s.setLastOptimizePlanTransactionsDate(day); }},
        {Keys::kShowNotificationCountMessage,
         [](auto& s) { s.setShowNotificationCountMessage(true); }},
        {Keys::kShowNotificationPeriodicityMessage,
         [](auto& s) { s.setShowNotificationPeriodicityMessage(false); }},
        {Keys::kDateSendFlurryStatistics, [&](auto& s) { s.setDateSendFlurryStatistics(day); }},
        {Keys::kLastUpdateBankInfoAppVersion,
         [](auto& s) { s.setLastUpdateBankInfoAppVersion("3.1"); }},
        {Keys::kLastDirectConnectDate, [&](auto& s) { s.setLastDirectConnectDate(day, "A1"); },
         SettingsHandler::lastDirectConnectKey("A1")},
        {Keys::kOpenMoreSectionInTransaction,
         [](auto& s) { s.setOpenMoreSectionInTransaction(true); }},
        {Keys::kCountDirectConnectButtonTap, [](auto& s) { s.setCountDirectConnectButtonTap(3); }},
        {Keys::kLastVersionNumber, [](auto& s) { s.setLastVersionNumber("3.1"); }},
    };
    for (const Row& row : rows) {
        // The begin date of a budget period is stored per type: type 4 gives the declared name
        // followed by "_Month". Checking the declared name alone would miss that entry.
        const std::string name = row.name.empty() ? row.key.name : row.name;
        SCOPED_TRACE(name);
        // The notices are counted around a single setter call, so the two expectations below can
        // ask for exactly 1 or 0.
        const Notices notices = noticesOfSetterOnFreshProfile(row.set);
        // Of the save modes, Notify alone goes with an "UpdateSettings" notice. The filter notice
        // is a separate flag of the declaration, so a key can ask for either one without the
        // other.
        EXPECT_EQ(notices.updates, row.key.save == SettingsSave::Notify ? 1 : 0);
        EXPECT_EQ(notices.filters, row.key.filterNotice ? 1 : 0);
        if (row.key.store == SettingsStore::File) {
            EXPECT_TRUE(stored().contains(name));
        } else {
            // The table covers keys of the file and of the inner store. A row for a key in another
            // store stops the test here instead of being checked against the wrong store.
            ASSERT_EQ(row.key.store, SettingsStore::Inner);
            EXPECT_FALSE(inner(name).isNull());
            // Only the app-wide store changed: nothing written for the profile.
            EXPECT_FALSE(stored().contains(name));
        }
    }
}

TEST_F(SettingsHandlerTest, ANewProfileAnswersItsDefaultsWithoutAFile) {
    // The month bounds are asked for at run time and not written out as numbers, because the
    // handler is expected to answer the same helpers' dates when nothing is stored.
    const fnd::Date monthBegin = OVDatePeriods::defaultMonthBeginDate();
    const fnd::Date monthEnd = OVDatePeriods::defaultMonthEndDate();
    auto& s = settings();
    EXPECT_EQ(s.budgetFiltrPeriod(), 4);
    EXPECT_EQ(s.transactionFiltrPeriod(), 2);
    EXPECT_EQ(s.transactionPeriodBeginDate(), monthBegin);
    EXPECT_EQ(s.transactionPeriodEndDate(), monthEnd);
    EXPECT_EQ(s.getTodayWidgetTransactionsCount(), 3);
    // Fatal on null, because the next line dereferences the pointer.
    ASSERT_NE(s.transactionType(), nullptr);
    EXPECT_EQ(s.transactionType()->identifier(), 0);
    EXPECT_EQ(s.balance(), nullptr);
    EXPECT_EQ(s.budgetIncomeSorting(), 5);
    EXPECT_EQ(s.budgetOutcomeSorting(), 5);
    EXPECT_EQ(s.budgetShowType(), 0);
    EXPECT_TRUE(s.showCategoryListHint());
    EXPECT_TRUE(s.showEmailMessage());
    EXPECT_TRUE(s.showCalendar());
    EXPECT_TRUE(s.showBillMainderCalendar());
    EXPECT_FALSE(s.showDeletedRecords());
    EXPECT_FALSE(s.showPlanTransactions());
    EXPECT_TRUE(SettingsHandler::isTipsAndRecommendationsEnabled());
    EXPECT_FALSE(s.isGoalsNewBadgeHidden());
    EXPECT_FALSE(s.isGoalsSectionHintHidden());
    EXPECT_FALSE(s.isOnlineBankingHintHidden());
    EXPECT_FALSE(s.isSyncHintHidden());
    EXPECT_EQ(s.periodicityType()->periodicityType(), 4);
    EXPECT_EQ(s.filtrPeriod(), 2);
    EXPECT_EQ(s.searchType(), 1);
    EXPECT_EQ(s.countOfAppLoads(), 0);
    EXPECT_FALSE(s.currentOBProvider().has_value());
    EXPECT_FALSE(s.lastVersionNumber().has_value());
    EXPECT_FALSE(s.budgetPeriodBeginDate(4).has_value());
    // Getters alone must not create the file. This check has to stay ahead of the setters below,
    // which write to the profile.
    EXPECT_FALSE(std::filesystem::exists(file()));

    // Both days count; an end before the begin counts back.
    s.setTransactionPeriodBeginDate(OVDateBounds::startOfDay(fnd::Date(1709251200)));
    // 1709251200 is 1 March 2024 in UTC and 30 days later is 31 March. The difference is 30 days,
    // and counting both ends makes 31.
    s.setTransactionPeriodEndDate(OVDateBounds::startOfDay(fnd::Date(1709251200 + 30 * 86400)));
    EXPECT_EQ(s.transactionPeriodLenght(), 31);
    s.setTransactionPeriodEndDate(std::nullopt);
    EXPECT_EQ(s.transactionPeriodLenght(), 31) << "none is ignored";
    // The static helper treats a missing end differently from the setter above: it does not fall
    // back to a stored end but answers a period of one day.
    EXPECT_EQ(SettingsHandler::periodLenght(monthBegin, std::nullopt), 1);
}

// Values kept as the profile's older editions wrote and read them.
TEST_F(SettingsHandlerTest, QuirksOfStoredValues) {
    auto& s = settings();
    // The write goes through as the number 0, yet the getter still answers true. Both halves are
    // pinned here, so a change to either the writer or the reader shows up.
    s.setShowBalanceAdjasment(false);
    EXPECT_EQ(stored().at("ShowBalanceAdjasment"), fnd::Value(0));
    EXPECT_TRUE(s.showBalanceAdjasment());

    // The getter answers false while nothing is stored and true once false has been set, so its
    // answer must not be read as the value last passed to the setter.
    EXPECT_FALSE(s.showNotificationPeriodicityMessage());
    s.setShowNotificationPeriodicityMessage(false);
    EXPECT_TRUE(s.showNotificationPeriodicityMessage());
    EXPECT_TRUE(s.createBackupBeforeSync());

    // The getters of these keys answer whatever is stored.
    s.setValueForKey(fnd::Value(7), "DateSendFlurryStatistics");
    s.setValueForKey(fnd::Value(true), "LastUpdateBankInfoAppVersion");
    s.setValueForKey(fnd::Value("x"), "lastDirectConnectDateForCashFlowPKA1");
    EXPECT_EQ(s.dateSendFlurryStatistics(), fnd::Value(7));
    EXPECT_EQ(s.lastUpdateBankInfoAppVersion(), fnd::Value(true));
    EXPECT_EQ(s.lastDirectConnectDateForCashFlowPK("A1"), fnd::Value("x"));

    // Dates that check their kind answer none for anything else.
    s.setValueForKey(fnd::Value("soon"), "dateOfFirstAskForReview");
    EXPECT_FALSE(s.dateOfFirstAskForReview().has_value());
}

TEST_F(SettingsHandlerTest, DefaultPeriodicityFromEitherForm) {
    // The older form is a bare number under "PeriodicityType"; the newer one is a dictionary under
    // "Periodicity".
    struct Case {
        fnd::Value olderType;
        int64_t expected;
    };
    // With nothing stored the type is 4. A stored 1 is below the lowest accepted type and comes
    // back as 2, while 2 and 5 pass unchanged. Read as unsigned, -3 is a huge number, so it is not
    // below 2 and is not raised.
    const Case cases[] = {
        {fnd::Value(), 4},
        {fnd::Value(1), 2},
        {fnd::Value(2), 2},
        {fnd::Value(5), 5},
        // Compared unsigned: a negative type is kept.
        {fnd::Value(-3), -3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // The dictionary entry is emptied first, because it would take precedence and hide the
        // older number set on the next line.
        settings().setValueForKey(fnd::Value(), "Periodicity");
        settings().setValueForKey(c.olderType, "PeriodicityType");
        EXPECT_EQ(settings().periodicityType()->periodicityType(), c.expected);
    }

    // The dictionary comes first; a rule that is not custom is stored with the count 1.
    auto weekly = Periodicity::create();
    weekly->setPeriodicityType(2);
    weekly->setCount(3);
    settings().setPeriodicityType(weekly);
    EXPECT_EQ(stored().at("Periodicity"),
              fnd::Value::dictionary({{"PeriodicityType", fnd::Value::integer(2)},
                                      {"PeriodicityCustom", fnd::Value(0)},
                                      {"PeriodicityCount", fnd::Value(1)}}));
    auto read = settings().periodicityType();
    EXPECT_EQ(read->periodicityType(), 2);
    EXPECT_EQ(read->count(), 1);
    // The -3 comes from the last row of the loop above, so this line depends on the order of the
    // rows.
    EXPECT_EQ(stored().at("PeriodicityType"), fnd::Value(-3));  // left as it was

    // The count is not set again, yet 3 comes back. The earlier write therefore put 1 into the
    // dictionary alone and left the rule object as it was.
    weekly->setIsCustom(true);
    settings().setPeriodicityType(weekly);
    read = settings().periodicityType();
    EXPECT_TRUE(read->isCustom());
    EXPECT_EQ(read->count(), 3);
}

TEST_F(SettingsHandlerTest, BudgetPeriodIsMirroredUnderTheProfileKey) {
    settings().setBudgetFiltrPeriod(5);
    EXPECT_EQ(settings().budgetFiltrPeriod(), 5);
    EXPECT_EQ(mirrored("budgetPeriod_P1"), fnd::Value(5));

    const fnd::Date begin = OVDateBounds::startOfDay(fnd::Date(1700000000));
    // Type 6 is the quarterly period. The file uses the long period name and the mirror a
    // three-letter one, "Quarterly" against "Qua", but both hold the same value.
    settings().setBudgetPeriodBeginDate(begin, 6);
    EXPECT_TRUE(stored().contains("budgetPeriodBeginDate_Quarterly"));
    EXPECT_EQ(mirrored("budgetPBD_P1_Qua"), stored().at("budgetPeriodBeginDate_Quarterly"));
    EXPECT_EQ(settings().budgetPeriodBeginDate(6), begin);

    // A type outside 1 to 6 has the empty period key; a none date changes nothing.
    settings().setBudgetPeriodBeginDate(begin, 9);
    EXPECT_TRUE(stored().contains("budgetPeriodBeginDate_"));
    settings().setBudgetPeriodBeginDate(std::nullopt, 1);
    EXPECT_FALSE(stored().contains("budgetPeriodBeginDate_Day"));

    // Removing touches the file only.
    settings().removeBudgetPeriodBeginDateForPeriodType(6);
    EXPECT_FALSE(stored().contains("budgetPeriodBeginDate_Quarterly"));
    EXPECT_FALSE(mirrored("budgetPBD_P1_Qua").isNull());
}

// The older entry has no period type in its name, so it can serve just one type: whichever is
// asked for first takes it over.
TEST_F(SettingsHandlerTest, TheOlderBeginDateMovesToTheFirstTypeRead) {
    const fnd::Date older(1700000000);
    settings().setValueForKey(fnd::Value(older), "budgetPeriodBeginDate");
    // Created after the older value is planted, so a notice posted by that write is not counted
    // with those of the getter.
    NotificationCounter updates(BaseSettingsHandler::kUpdateSettingsNotification);

    // This getter writes: it stores the date under the weekly name, mirrors it, drops the older
    // entry and posts one notice for the whole move.
    EXPECT_EQ(settings().budgetPeriodBeginDate(2), OVDateBounds::startOfDay(older));
    EXPECT_EQ(updates.count, 1);
    EXPECT_FALSE(stored().contains("budgetPeriodBeginDate"));
    // The file holds the day as a global time, whereas the getter answers the local start of that
    // day. Comparing the stored value with the getter's answer would mix the two forms.
    EXPECT_EQ(stored().at("budgetPeriodBeginDate_Week"),
              fnd::Value(OVDateBounds::toGlobalTime(older)));
    EXPECT_FALSE(mirrored("budgetPBD_P1_Wee").isNull());
    // The weekly read has used up the older entry, so the next type finds nothing.
    EXPECT_FALSE(settings().budgetPeriodBeginDate(3).has_value());
}

// Two devices on one iCloud account, in different time zones, share the key-value store: a
// period that begins at local midnight on one begins on the same calendar day on the other.
TEST_F(SettingsHandlerTest, BudgetBeginDateKeepsItsCalendarDayAcrossTimeZones) {
    // The zone must be set before any day is computed, since the start of a day depends on the
    // default time zone.
    fnd::TimeZone::setDefaultTimeZone(*fnd::TimeZone::timeZoneWithName("Asia/Tokyo"));
    // 1700000000 is 14 November 2023, 22:13 UTC, which is already 15 November in Tokyo. Midnight
    // there is 15:00 UTC on the 14th, or 07:00 on the 14th in Los Angeles, so passing on the bare
    // instant would shift the period by one calendar day.
    const fnd::Date tokyoMidnight = OVDateBounds::startOfDay(fnd::Date(1700000000));
    const fnd::DateComponents tokyoDay = OVDateBounds::components(tokyoMidnight);
    settings().setBudgetFiltrPeriod(4);
    settings().setBudgetPeriodBeginDate(tokyoMidnight, 4);

    // The other device: its own sandbox folder for the same profile.
    fnd::TimeZone::setDefaultTimeZone(*fnd::TimeZone::timeZoneWithName("America/Los_Angeles"));
    // A separate, still unwritten file means that the begin date cannot come from the first
    // device's file; it has to arrive through the mirrored entry.
    const auto otherFile = root() / "Other" / ".P.1" / "SettingsData.plist";
    std::filesystem::create_directories(otherFile.parent_path());
    auto other = SettingsHandler::initWithSettingsFilePath(otherFile);

    const auto begin = other->budgetPeriodBeginDate(4);
    ASSERT_TRUE(begin.has_value());
    const fnd::DateComponents otherDay = OVDateBounds::components(*begin);
    EXPECT_EQ(otherDay.year, tokyoDay.year);
    EXPECT_EQ(otherDay.month, tokyoDay.month);
    EXPECT_EQ(otherDay.day, tokyoDay.day);
    // The same calendar day is not enough: the date must also be midnight in the reading device's
    // zone, or later day arithmetic would start from the wrong hour.
    EXPECT_EQ(otherDay.hour, 0);
    EXPECT_EQ(*begin, OVDateBounds::startOfDay(*begin));
}

TEST_F(SettingsHandlerTest, AdoptingMirroredPeriodsPostsOnlyWhenAskedAndChanged) {
    const auto store = SettingsStores::keyValueStore();
    const fnd::Date begin(1700000000);
    // A missing period or a begin type of 0 means that the entry in question is not mirrored at
    // all.
    struct Case {
        const char* name;
        std::optional<int32_t> period;  // the mirrored period
        int64_t beginType;              // the type whose begin date is mirrored
        bool notify;
        int expectedPosts;
    };
    // A new handler has period 4, so a mirrored 5 is a change and a mirrored 4 is not. In the
    // third row the notice therefore comes from the begin date alone. In the fourth, the date
    // belongs to type 2 while type 4 is in force, so it is adopted without a notice.
    const Case cases[] = {
        {"period changed, with notice", 5, 0, true, 1},
        {"period changed, without notice", 5, 0, false, 0},
        {"begin of the mirrored period", 4, 4, true, 1},
        {"begin of another type only", 4, 2, true, 0},
        {"nothing mirrored", std::nullopt, 0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Mirrored entries and the file are cleared before reopening, so each row starts from the
        // defaults. A period 5 left from an earlier row would no longer count as a change.
        for (const auto& [name, value] : store->dictionaryRepresentation()) {
            store->removeObjectForKey(name);
        }
        std::filesystem::remove(file());
        reopen();
        if (c.period) {
            store->setObject(fnd::Value(*c.period), "budgetPeriod_P1");
        }
        if (c.beginType != 0) {
            store->setObject(
                fnd::Value(begin),
                "budgetPBD_P1_" + BudgetPeriodNames::shortKeyForPeriodicityType(c.beginType));
        }
        // Declared inside the loop and after the planting, so the count starts at zero for each
        // row and covers just the adoption call.
        NotificationCounter posts(SettingsHandler::kDidChangeBudgetPeriodNotification);
        settings().updateBudgetPeriodFromiCloud(c.notify, "P1");
        EXPECT_EQ(posts.count, c.expectedPosts);
        if (c.period) {
            EXPECT_EQ(settings().budgetFiltrPeriod(), *c.period);
        }
        if (c.beginType != 0) {
            // The date is copied into the file exactly as mirrored, and this is checked even for
            // the row that expects no notice: adopting and posting are separate decisions.
            EXPECT_EQ(stored().at("budgetPeriodBeginDate_" +
                                  BudgetPeriodNames::keyForPeriodicityType(c.beginType)),
                      fnd::Value(begin));
        }
    }
    // A missing profile key adopts nothing.
    NotificationCounter posts(SettingsHandler::kDidChangeBudgetPeriodNotification);
    settings().updateBudgetPeriodFromiCloud(true, "");
    EXPECT_EQ(posts.count, 0);
}

TEST_F(SettingsHandlerTest, AppLoadsAreCountedOncePerDayAndCapped) {
    auto& s = settings();
    // Four is one below the threshold, so the first call must leave the count at 1 even though the
    // last load is planted in 1970 and the day has clearly changed.
    env().transactionsCount = 4;
    s.setCountOfAppLoads(1);
    SettingsStores::inner().setObject(fnd::Value(fnd::Date(1000)), "dateOfLastAppLoads");
    s.incCountOfAppLoads();
    EXPECT_EQ(s.countOfAppLoads(), 1) << "fewer than 5 transactions never count";

    env().transactionsCount = 5;
    // Now both conditions hold, five transactions and a last load on another day, so 1 becomes 2.
    // The call also moves the date to today, which is why the repeat below does not count.
    s.incCountOfAppLoads();
    EXPECT_EQ(s.countOfAppLoads(), 2);
    s.incCountOfAppLoads();
    EXPECT_EQ(s.countOfAppLoads(), 2) << "the same day counts once";
    EXPECT_EQ(s.getRateAppearForProfile(), s.dateOfLastAppLoads());

    // The date is set back once more, so that the day rule cannot be what holds the count; the
    // limit of 4 is the one remaining reason.
    SettingsStores::inner().setObject(fnd::Value(fnd::Date(1000)), "dateOfLastAppLoads");
    SettingsStores::set(Keys::kCountOfAppLoads, 4);
    s.incCountOfAppLoads();
    EXPECT_EQ(s.countOfAppLoads(), 4) << "stays at 4";

    // Zero clears the date with the empty text.
    s.setCountOfAppLoads(0);
    EXPECT_EQ(inner("dateOfLastAppLoads"), fnd::Value(""));
    EXPECT_FALSE(s.dateOfLastAppLoads().has_value());
}

TEST_F(SettingsHandlerTest, TheEditionRuleSetsTheCountToFour) {
    struct Case {
        fnd::UserInterfaceIdiom idiom;
        const char* otherEdition;
        int64_t expected;
    };
    // A flag of the other device family's edition, paid or free, lifts the count to 4 at once. A
    // flag of the device's own family leaves it at 1, even though the Mac flag is set in every
    // row.
    const Case cases[] = {
        {fnd::UserInterfaceIdiom::Phone, "iPadVersionKey", 4},
        {fnd::UserInterfaceIdiom::Phone, "iPadFreeVersionKey", 4},
        {fnd::UserInterfaceIdiom::Phone, "iPhoneVersionKey", 1},
        {fnd::UserInterfaceIdiom::Pad, "iPhoneFreeVersionKey", 4},
        {fnd::UserInterfaceIdiom::Pad, "iPadVersionKey", 1},
    };
    // Without transactions the daily counting cannot add anything, so a 4 can come from the
    // edition rule alone.
    env().transactionsCount = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.otherEdition);
        // Clears what the previous row set. The Mac flag is not in the list because every row sets
        // it to true.
        for (const char* edition :
             {"iPhoneVersionKey", "iPhoneFreeVersionKey", "iPadVersionKey", "iPadFreeVersionKey"}) {
            SettingsStores::inner().setObject(fnd::Value(false), edition);
        }
        fnd::Device::setUserInterfaceIdiom(c.idiom);
        SettingsStores::inner().setObject(fnd::Value(true), "MacVersionKey");
        SettingsStores::inner().setObject(fnd::Value(true), c.otherEdition);
        // The previous row may have left the count at 4, so it goes back to 1 before the call
        // under test.
        settings().setCountOfAppLoads(1);
        settings().incCountOfAppLoads();
        EXPECT_EQ(settings().countOfAppLoads(), c.expected);
    }
}

TEST_F(SettingsHandlerTest, ReviewRecordsPerDevice) {
    auto store = SettingsStores::keyValueStore();
    const std::string device = DeviceGetId::getDeviceId();
    // A record of another device with a very early date, 5000 seconds after 1970. It loses to this
    // device's record while both exist and becomes the answer once that one is removed.
    store->setObject(
        fnd::Value::dictionary({{"dateOfLastReviewFailure", fnd::Value(fnd::Date(5000))}}),
        "another-device");
    // An entry under the older name that is a text and not a dictionary, so the search for the
    // latest date has to cope with it until the clearing below removes it.
    store->setObject(fnd::Value("old"), "dictionaryOfReviewView");

    // Writes one record under this device's id and keeps the same date in the settings, so the
    // getters below must agree with the record.
    settings().setRated();
    const fnd::Value record = store->objectForKey(device);
    ASSERT_TRUE(record.isDictionary());
    EXPECT_EQ(*record.find("canReview"), fnd::Value(1));
    const fnd::Date rated = *record.find("dateOfLastReviewFailure")->date();
    EXPECT_EQ(settings().dateOfFirstAskForReview(), rated);
    EXPECT_FALSE(settings().needReviewAppear());
    EXPECT_EQ(settings().getRateAppearForProfile(), rated);
    // The latest record wins, whichever is found first (the store keeps whole seconds).
    ASSERT_TRUE(settings().lastDateOfAllReviewDates().has_value());
    EXPECT_NEAR(settings().lastDateOfAllReviewDates()->timeIntervalSince1970(),
                rated.timeIntervalSince1970(), 1.0);

    // Clears this device's record and the older entry but leaves other devices' records alone,
    // which is why the latest date falls back to 5000 instead of none.
    settings().clearDictionaryOfReviewiniCloud();
    EXPECT_TRUE(store->objectForKey(device).isNull());
    EXPECT_TRUE(store->objectForKey("dictionaryOfReviewView").isNull());
    EXPECT_EQ(stored().at("dateOfFirstAskForReview"), fnd::Value(""));
    EXPECT_FALSE(settings().dateOfFirstAskForReview().has_value());
    EXPECT_TRUE(settings().needReviewAppear());
    EXPECT_EQ(settings().lastDateOfAllReviewDates(), fnd::Date(5000));
}

TEST_F(SettingsHandlerTest, RecordSettingsFollowTheOpenProfile) {
    auto food = add<Categories>("Categories", "C1");
    settings().setOutcomeCategory(food);
    EXPECT_EQ(settings().outcomeCategory(), food);
    EXPECT_EQ(settings().outcomeCategoryPrimaryKey(), "C1");
    // A key whose record is gone answers none; none removes the entry.
    logic("Categories").records.clear();
    EXPECT_EQ(settings().outcomeCategory(), nullptr);
    settings().setOutcomeCategory(nullptr);
    EXPECT_FALSE(stored().contains("OutcomeCategoryPrimaryKey"));
    // The key setter does not look for a record: "C9" is stored although the records have been
    // cleared.
    settings().setIncomeCategoryPrimaryKey("C9");
    EXPECT_EQ(stored().at("IncomeCategoryPrimaryKey"), fnd::Value("C9"));

    auto deleted = account("A1");
    deleted->setIsDeleted(true);
    settings().setBalance(deleted);
    EXPECT_EQ(settings().balance(), deleted) << "deleted or not";
    settings().setBalance(nullptr);
    EXPECT_FALSE(stored().contains("CashFlowPrimaryKey"));

    // The type: a stored one that exists, else the expense type; only keyed types are stored.
    auto income = add<TransactionType>("TransactionType", "TYPE-1");
    income->setIdentifier(1);
    settings().setTransactionType(income);
    EXPECT_EQ(settings().transactionType(), income);
    // None of these may replace the stored type: a category is not a transaction type, a newly
    // made type has no primary key, and null does not remove the entry as it does for categories
    // and accounts.
    settings().setTransactionType(food);
    settings().setTransactionType(std::make_shared<TransactionType>());
    settings().setTransactionType(nullptr);
    EXPECT_EQ(stored().at("TransactionType"), fnd::Value("TYPE-1"));
    // The stored key now leads to no record, so the getter answers the type with identifier 0
    // instead of null.
    logic("TransactionType").records.clear();
    EXPECT_EQ(settings().transactionType()->identifier(), 0);
}

TEST_F(SettingsHandlerTest, TheProfileDatabaseMakesItsSettingsHere) {
    // The hooks are shared by the whole process, so they are saved before registering and put back
    // before the first fatal check, which would otherwise leave the handler's hooks installed.
    auto saved = ProfileDatabaseHooks::current();
    SettingsHandler::registerWithProfileDatabases();
    // Must be in the key-value store before the hook runs, because the mirrored period is adopted
    // while the handler is being made.
    SettingsStores::keyValueStore()->setObject(fnd::Value(6), "budgetPeriod_P1");
    auto store = ProfileDatabaseHooks::current().makeSettingsHandler(file());
    ProfileDatabaseHooks::setCurrent(saved);

    auto made = std::dynamic_pointer_cast<SettingsHandler>(store);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->budgetFiltrPeriod(), 6) << "adopted on opening";
    made->setLastVersionNumber("3.1");
    EXPECT_EQ(store->lastVersionNumber(), "3.1");
    // Seen through the database's interface, a version that is not a text counts as none and is
    // not turned into "3".
    made->setValueForKey(fnd::Value(3), "LastVersionNumber");
    EXPECT_FALSE(store->lastVersionNumber().has_value());
}

// Opening a profile's database makes its settings object on the profile's file, and the object
// takes over the budget period another device mirrored.
TEST_F(SettingsHandlerTest, OpeningAProfileMakesItsSettingsAndAdoptsTheMirroredPeriod) {
    const std::string kOpened = "3F2504E0-4F89-11D3-9A0C-0305E82C3301";
    testing::ScopedStorageHooks storage;
    const auto saved = ProfileDatabaseHooks::current();
    // Starts from empty hooks, so the settings object found below can have come from the
    // registration on the next line alone.
    ProfileDatabaseHooks::setCurrent({});
    SettingsHandler::registerWithProfileDatabases();
    SettingsStores::keyValueStore()->setObject(fnd::Value(6), "budgetPeriod_" + kOpened);

    auto provider = DatabaseProvider::initWithAccountPrimaryKeyForCreateDatabase(kOpened);
    ASSERT_NE(provider, nullptr);
    // Holds its own share of the settings object, which the checks use after the database has been
    // closed.
    auto opened = std::dynamic_pointer_cast<SettingsHandler>(provider->settingsHandler());
    provider->closeDatabase();
    ProfileDatabaseHooks::setCurrent(saved);

    ASSERT_NE(opened, nullptr);
    // The profile key decides the folder, with a dot in front of it, and the handler reports the
    // same key back as its account key.
    EXPECT_EQ(opened->path(), fnd::Sandbox::documents() / ("." + kOpened) / "SettingsData.plist");
    EXPECT_EQ(opened->budgetFiltrPeriod(), 6);
    EXPECT_EQ(opened->accountPrimaryKey(), kOpened);
}

}  // namespace
}  // namespace orv
