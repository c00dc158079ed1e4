/*
 * Exercises the typed report and export filters by comparing what the getters answer, what the
 * settings file holds under the raw key, and which notices are posted. A test writes through a
 * setter, or puts a raw value in with setValueForKey, and then reads back through the typed
 * getter, stored() or isReportFilterSetted. Lists are stored as primary keys and looked up again
 * when read, so the records have to be added to the profile first. Some getters also write, so the
 * order of reads inside a test matters as much as the order of writes.
 */
#include "app/core/settings/ReportFilterSettings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/dates/OVDatePeriods.h"
#include "app/core/model/BDateRange.h"
#include "app/core/model/Categories.h"
#include "app/core/model/ClassType.h"
#include "app/core/model/Payee.h"
#include "app/core/model/TransactionType.h"
#include "app/core/model/User.h"
#include "app/core/settings/ProfileSettingsKeys.h"
#include "app/core/settings/testing/ProfileSettingsTestSupport.h"
#include "platform/foundation/TimeZone.h"

namespace orv {
namespace {

using testing::NotificationCounter;

class ReportFilterSettingsTest : public testing::ProfileSettingsTest {
protected:
    // The default time zone belongs to the whole process and ExportDatesAreUTCInstants changes it.
    // Without the reset, later tests would take their calendar days in the zone that test left
    // behind.
    void TearDown() override {
        fnd::TimeZone::resetDefaultTimeZone();
        ProfileSettingsTest::TearDown();
    }
    // Gives the primary keys in list order. A list that is none and an empty list both give an
    // empty vector, so tests that care about the difference check has_value() instead.
    static std::vector<std::string> keys(const ReportFilterSettings::List<Balance>& list) {
        std::vector<std::string> result;
        for (const auto& record : list.value_or(ReportFilterSettings::Accounts{})) {
            result.push_back(record->primaryKey());
        }
        return result;
    }
};

// Each filter setter writes its own key and saves as the key declares: the file written,
// "UpdateSettings" and the report-filter notice posted or not. The cash-flow accounts, which
// also set the future-balance ones, are checked by CashFlowAccountsAlsoSetTheFutureBalanceAccounts;
// stored names, defaults and save modes over the declarations in SettingsKey_test.cpp.
TEST_F(ReportFilterSettingsTest, EverySetterWritesItsKeyAndSavesAsDeclared) {
    using Keys = ProfileSettingsKeys;
    // The row holds a reference to the declaration, so the expected notices come from the
    // declaration itself and are not repeated in the table.
    struct Row {
        const SettingsKeyDeclaration& key;
        std::function<void(ReportFilterSettings&)> set;
    };
    // The date rows check only that the key appears in the file, so any fixed instant will do.
    const fnd::Date day(1700000000);
    auto a = account("A");
    // Where the next test asserts a default, the value here differs from it: the export type is 0
    // against 3, the debt balance period type 1 against 7, and hidden accounts false against true.
    // The empty lists are deliberate too, as setting one must still leave its key in the file.
    const std::vector<Row> rows = {
        {Keys::kReportsCategory, [](auto& s) { s.setReportsCategory({}); }},
        {Keys::kReportsPayee, [](auto& s) { s.setReportsPayee({}); }},
        {Keys::kReportsClassType, [](auto& s) { s.setReportsClassType({}); }},
        {Keys::kReportsUser, [](auto& s) { s.setReportsUser({}); }},
        {Keys::kReportsTransactionType, [](auto& s) { s.setReportsTransactionType({}); }},
        {Keys::kFutureBalanceArray, [&](auto& s) { s.setFutureBalanceArray({a}); }},
        {Keys::kNetWorthBalanceArray, [&](auto& s) { s.setNetWorthBalanceArray({a}); }},
        {Keys::kReportsPlannedCashFlow, [&](auto& s) { s.setReportsPlannedCashFlow({a}); }},
        {Keys::kReportsPlannedCategory, [](auto& s) { s.setReportsPlannedCategory({}); }},
        {Keys::kReportsPlannedPayee, [](auto& s) { s.setReportsPlannedPayee({}); }},
        {Keys::kReportsPlannedClassType, [](auto& s) { s.setReportsPlannedClassType({}); }},
        {Keys::kReportsPlannedTransactionType,
         [](auto& s) { s.setReportsPlannedTransactionType({}); }},
        {Keys::kDebtBalanceArray, [&](auto& s) { s.setDebtBalanceReportBalances({a}); }},
        {Keys::kExportCashFlow, [&](auto& s) { s.setExportCashFlow({a}); }},
        {Keys::kExportCategory, [](auto& s) { s.setExportCategory({}); }},
        {Keys::kExportPayee, [](auto& s) { s.setExportPayee({}); }},
        {Keys::kExportClassType, [](auto& s) { s.setExportClassType({}); }},
        {Keys::kExportUser, [](auto& s) { s.setExportUser({}); }},
        {Keys::kExportTransactionType, [](auto& s) { s.setExportTransactionType({}); }},
        {Keys::kReportsClearedType, [](auto& s) { s.setReportsClearedType(1); }},
        {Keys::kReportsPlannedClearedType, [](auto& s) { s.setReportsPlannedClearedType(1); }},
        {Keys::kReportsGroup, [](auto& s) { s.setReportsGroup(ReportGrouping::Payee); }},
        {Keys::kReportsShowHiddenAccounts, [](auto& s) { s.setReportsShowHiddenAccounts(false); }},
        {Keys::kFutureBalanceShowMergedData,
         [](auto& s) { s.setFutureBalanceShowMergedData(true); }},
        {Keys::kExportType, [](auto& s) { s.setExportType(0); }},
        {Keys::kExportClearedType, [](auto& s) { s.setExportClearedType(1); }},
        {Keys::kQifAccountType, [](auto& s) { s.setQifAccountType(1); }},
        {Keys::kQifDateFormatType, [](auto& s) { s.setQifDateFormatType(1); }},
        {Keys::kReportsPeriodType, [](auto& s) { s.setReportsPeriodType(3); }},
        {Keys::kReportsCustomBeginDate, [&](auto& s) { s.setReportsCustomBeginDate(day); }},
        {Keys::kReportsCustomEndDate, [&](auto& s) { s.setReportsCustomEndDate(day); }},
        {Keys::kPlanTransactionsReportPeriodType,
         [](auto& s) { s.setPlanTransactionsReportPeriodType(2); }},
        {Keys::kPlanTransactionsReportBeginDate,
         [&](auto& s) { s.setPlanTransactionsReportCustomBeginDate(day); }},
        {Keys::kPlanTransactionsReportEndDate,
         [&](auto& s) { s.setPlanTransactionsReportCustomEndDate(day); }},
        {Keys::kExportBeginDate, [&](auto& s) { s.setExportBeginDate(day); }},
        {Keys::kExportEndDate, [&](auto& s) { s.setExportEndDate(day); }},
        {Keys::kDebtBalanceBeginDate, [&](auto& s) { s.setDebtBalanceReportBeginDate(day); }},
        {Keys::kDebtBalanceEndDate, [&](auto& s) { s.setDebtBalanceReportEndDate(day); }},
        {Keys::kDebtBalancePeriodType, [](auto& s) { s.setDebtBalanceReportPeriodType(1); }},
        {Keys::kDebtBalanceShowMergedData,
         [](auto& s) { s.setDebtBalanceReportShowMergedData(false); }},
        {Keys::kDebtBalanceShowHiddenAccounts,
         [](auto& s) { s.setDebtBalanceReportShowHiddenAccounts(true); }},
        {Keys::kDebtBalancePeriodicity, [](auto& s) { s.setDebtBalanceReportPeriodicityType(1); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key.name);
        // Every row runs on a fresh profile, so the counts belong to this one setter and a key
        // found in the file cannot come from an earlier row.
        const Notices notices = noticesOfSetterOnFreshProfile(row.set);
        EXPECT_EQ(notices.updates, row.key.save == SettingsSave::Notify ? 1 : 0);
        EXPECT_EQ(notices.filters, row.key.filterNotice ? 1 : 0);
        // stored() shows the file, so the check for the key has a meaning only for a key kept
        // there. A key of another store ends the whole test here, with the remaining rows
        // unchecked.
        ASSERT_EQ(row.key.store, SettingsStore::File);
        EXPECT_TRUE(stored().contains(row.key.name));
    }
}

TEST_F(ReportFilterSettingsTest, ANewProfileHasNoFilterAndTurnsToThisMonth) {
    // The report types 2 and 7 are left out because the Reports tab never offers them.
    for (int64_t type : {1, 3, 4, 5, 6, 8, 9, 10}) {
        EXPECT_FALSE(settings().isReportFilterSetted(reportTypeFromStored(type))) << type;
    }
    // The value -1 stands until a period is chosen. It has to be checked before the saved dates
    // are read, because that read stores a period type.
    EXPECT_EQ(settings().reportsPeriodType(), -1);
    EXPECT_EQ(settings().exportType(), 3);
    EXPECT_TRUE(settings().reportsShowHiddenAccounts());
    EXPECT_TRUE(settings().debtBalanceReportShowMergedData());
    EXPECT_EQ(settings().debtBalanceReportPeriodType(), 7);

    const auto thisMonth = BDateRange::dateRangeWithPeriodType(1);
    // This getter writes as well: finding no period, it answers the start of this month and stores
    // period type 1, which the next line finds in the file.
    EXPECT_EQ(settings().savedReportBeginDate(), thisMonth->startDate());
    EXPECT_EQ(stored().at("ReportsPeriodType"), fnd::Value::integer(1));

    // A custom period with a begin date but no end: the end read turns it into this month.
    settings().setReportsPeriodType(0);
    const fnd::Date custom = fnd::Date(1700000000);
    settings().setReportsCustomBeginDate(custom);
    // The begin date is read before the end date on purpose: it still sees the custom period,
    // which the end read then replaces.
    EXPECT_EQ(settings().savedReportBeginDate(), OVDatePeriods::calendarDate(custom));
    EXPECT_EQ(settings().savedReportEndDate(), thisMonth->endDate());
    EXPECT_EQ(settings().reportsPeriodType(), 1);
}

TEST_F(ReportFilterSettingsTest, CashFlowAccountsAlsoSetTheFutureBalanceAccounts) {
    auto a = account("A");
    auto hidden = account("H", true);
    // The counters are created after the accounts, so they count only what setReportsCashFlow
    // posts.
    NotificationCounter filters(BaseSettingsHandler::kReportFilterUpdateNotification);
    NotificationCounter updates(BaseSettingsHandler::kUpdateSettingsNotification);
    settings().setReportsCashFlow({a, hidden});
    // One call writes two keys, and the filter notice is posted twice, while "UpdateSettings" is
    // posted once.
    EXPECT_EQ(filters.count, 2);
    EXPECT_EQ(updates.count, 1);
    EXPECT_EQ(keys(settings().reportsCashFlow()), (std::vector<std::string>{"A", "H"}));
    EXPECT_EQ(keys(settings().futureBalanceArray()), (std::vector<std::string>{"A", "H"}));
    // Hidden accounts are dropped when the future-balance list is read, not when it is stored. The
    // cash-flow list ignores this setting and still answers both accounts.
    settings().setReportsShowHiddenAccounts(false);
    EXPECT_EQ(keys(settings().futureBalanceArray()), (std::vector<std::string>{"A"}));
    EXPECT_EQ(keys(settings().reportsCashFlow()), (std::vector<std::string>{"A", "H"}));
    EXPECT_EQ(stored().at("ReportsCashFlow"), fnd::Value::array({"A", "H"}));

    // The future-balance accounts alone leave the cash-flow list as it is; the future-balance
    // report reads "ReportsCashFlow".
    settings().setReportsCashFlow({});
    settings().setFutureBalanceArray({a});
    EXPECT_FALSE(settings().isReportFilterSetted(ReportType::FutureBalance));
    EXPECT_TRUE(settings().isReportFilterSetted(ReportType::CashFlow));
    EXPECT_TRUE(settings().isFutureBalanceReportFilterSetted());
}

TEST_F(ReportFilterSettingsTest, ListsSkipWhatIsGoneAndAccountListsAnswerNull) {
    auto food = add<Categories>("Categories", "C1");
    // Of the three items only "C1" names a record. The unknown key and the number are skipped
    // without spoiling the rest of the list, so one category is left.
    settings().setValueForKey(fnd::Value::array({"C1", "gone", 5}), "ReportsCategory");
    // Stops the test before the next line dereferences the list.
    ASSERT_TRUE(settings().reportsCategory().has_value());
    EXPECT_EQ(settings().reportsCategory()->size(), 1u);
    settings().setValueForKey(fnd::Value::array({"gone"}), "ReportsCategory");
    // A stored list whose records are all gone reads as an empty list, while a key that was never
    // stored reads as none. Callers can tell the two apart for categories and payees.
    EXPECT_EQ(settings().reportsCategory(), std::vector<std::shared_ptr<Categories>>{});
    EXPECT_FALSE(settings().reportsPayee().has_value()) << "nothing stored";

    settings().setValueForKey(fnd::Value::array({"gone"}), "DebtBalanceArray");
    // Account lists differ from the category list above: when no account is left to show, they
    // answer none and not an empty list.
    EXPECT_FALSE(settings().debtBalanceReportBalances().has_value());
    auto hidden = account("H", true);
    settings().setDebtBalanceReportBalances({hidden});
    // The hidden account is the only one stored, and hidden accounts are off by default for this
    // report, so nothing remains. Its key stays stored, which is why turning the setting on brings
    // "H" back without setting the list again.
    EXPECT_FALSE(settings().debtBalanceReportBalances().has_value());
    settings().setDebtBalanceReportShowHiddenAccounts(true);
    EXPECT_EQ(keys(settings().debtBalanceReportBalances()), (std::vector<std::string>{"H"}));

    // A record without a key is left out when stored.
    settings().setReportsCategory({food, std::make_shared<Categories>()});
    EXPECT_EQ(stored().at("ReportsCategory"), fnd::Value::array({"C1"}));
}

TEST_F(ReportFilterSettingsTest, ClearingResetsTheReportsFilterOnly) {
    auto a = account("A");
    auto food = add<Categories>("Categories", "C1");
    // Both halves of the test start from this same full state, so whatever is missing afterwards
    // was removed by the one clear call. The cash-flow line fills the future-balance accounts too.
    auto setAll = [&] {
        settings().setReportsCashFlow({a});
        settings().setNetWorthBalanceArray({a});
        settings().setReportsCategory({food});
        settings().setReportsClearedType(2);
        settings().setReportsPlannedCategory({food});
        settings().setReportsPeriodType(4);
    };
    setAll();
    // Clearing the income and expense report drops the common filter: the cash-flow and
    // future-balance accounts, the category and the cleared type. The net worth accounts, the
    // planned filter and the chosen period stay.
    settings().clearReportFilter(ReportType::IncomeExpense);
    EXPECT_FALSE(settings().reportsCashFlow().has_value());
    EXPECT_FALSE(settings().futureBalanceArray().has_value());
    EXPECT_FALSE(settings().isReportFilterSetted(ReportType::IncomeExpense));
    EXPECT_EQ(settings().reportsClearedType(), 0);
    EXPECT_TRUE(settings().isReportFilterSetted(ReportType::NetWorth));
    EXPECT_TRUE(settings().isReportFilterSetted(ReportType::PlannedTransactions));
    EXPECT_EQ(settings().reportsPeriodType(), 4);

    setAll();
    settings().clearReportFilter(ReportType::NetWorth);
    EXPECT_FALSE(settings().isReportFilterSetted(ReportType::NetWorth));
    EXPECT_TRUE(settings().isReportFilterSetted(ReportType::IncomeExpense));

    // The planned report's accounts are saved with the file at once.
    settings().clearReportFilter(ReportType::PlannedTransactions);
    settings().setReportsPlannedCashFlow({a});
    EXPECT_EQ(stored().at("ReportsPlannedCashFlow"), fnd::Value::array({"A"}));
    EXPECT_TRUE(settings().isReportFilterSetted(ReportType::PlannedTransactions));
    settings().clearReportFilter(ReportType::PlannedTransactions);
    EXPECT_FALSE(settings().isReportFilterSetted(ReportType::PlannedTransactions));
    // Clearing stores an empty array and does not remove the key.
    EXPECT_EQ(stored().at("ReportsPlannedCashFlow"), fnd::Value::array({}));
}

// A file an earlier version wrote: its grouping number reads as its grouping, each report type
// finds its own filter keys in it, and writing the values back through the typed setters leaves
// the file byte for byte as it was.
TEST_F(ReportFilterSettingsTest, AnOldFilesFiltersReadByTypeAndWriteBackUnchanged) {
    // Two of these entries are not about the filters checked by type: "ShowCategoryListHint" is
    // there to show that saving keeps other keys, and "DebtBalanceArray" proves further down not
    // to count as a filter.
    const fnd::Value::Dictionary old = {
        {"ShowCategoryListHint", fnd::Value(0)},
        {"ReportsGroup", fnd::Value(2)},
        {"ReportsClearedType", fnd::Value(0)},
        {"ReportsPlannedClearedType", fnd::Value(2)},
        {"netWorthBalanceArray", fnd::Value::array({"A"})},
        {"DebtBalanceArray", fnd::Value::array({"A"})},
    };
    ASSERT_TRUE(fnd::PropertyList::writeFile(fnd::Value(old), file()).ok());
    // Reads in binary mode so that no line ending is translated and the comparison covers the
    // exact bytes.
    const auto bytes = [this] {
        std::ifstream in(file(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string written = bytes();
    // Without this check, a file that could not be read would give two empty strings, and the
    // comparison below would pass.
    ASSERT_FALSE(written.empty());
    // The account has to exist before the net worth list is read. Otherwise "A" would be skipped
    // as gone, and writing the list back would change the file.
    account("A");
    // The file was written behind the settings object's back, so the settings are opened again to
    // read it.
    reopen();

    EXPECT_EQ(settings().reportsGroup(), ReportGrouping::Class);
    // The grouping narrows every report of the common filter; the net worth and the planned
    // transactions have their own.
    for (ReportType type : {ReportType::IncomeExpense, ReportType::CashFlow,
                            ReportType::DebtBalance, ReportType::NetWorth,
                            ReportType::PlannedTransactions}) {
        EXPECT_TRUE(settings().isReportFilterSetted(type)) << type;
    }

    // Each value is read through its getter and handed straight to its setter, so a conversion
    // that loses or changes anything shows up as a difference in the bytes.
    settings().setReportsGroup(settings().reportsGroup());
    settings().setReportsClearedType(settings().reportsClearedType());
    settings().setReportsPlannedClearedType(settings().reportsPlannedClearedType());
    settings().setNetWorthBalanceArray(settings().netWorthBalanceArray().value_or(
        ReportFilterSettings::Accounts{}));
    EXPECT_EQ(bytes(), written);

    // Back to the category grouping: the number 0 is written, and only the reports the grouping
    // narrowed lose their filter.
    settings().setReportsGroup(ReportGrouping::Category);
    EXPECT_EQ(stored().at("ReportsGroup"), fnd::Value(0));
    EXPECT_FALSE(settings().isReportFilterSetted(ReportType::IncomeExpense));
    EXPECT_FALSE(settings().isReportFilterSetted(ReportType::CashFlow));
    // "DebtBalanceArray" still holds "A" here, yet the report has no filter: its accounts do not
    // count, and only the grouping had narrowed it.
    EXPECT_FALSE(settings().isReportFilterSetted(ReportType::DebtBalance));
    EXPECT_TRUE(settings().isReportFilterSetted(ReportType::NetWorth));
    EXPECT_TRUE(settings().isReportFilterSetted(ReportType::PlannedTransactions));
    // Clearing the net worth filter must leave the planned cleared type at 2, although both came
    // from the same file.
    settings().clearReportFilter(ReportType::NetWorth);
    EXPECT_EQ(stored().at("netWorthBalanceArray"), fnd::Value::array({}));
    EXPECT_EQ(stored().at("ReportsPlannedClearedType"), fnd::Value(2));
}

TEST_F(ReportFilterSettingsTest, UsersAndGroupingByUserOnlyWhileShared) {
    auto user = add<User>("User", "U1");
    // Users and the user grouping are readable only while this flag is true, so it is raised
    // before they are set.
    env().profileShared = true;
    settings().setReportsUser({user});
    settings().setReportsGroup(ReportGrouping::User);
    EXPECT_EQ(settings().reportsUser()->size(), 1u);
    EXPECT_EQ(settings().reportsGroup(), ReportGrouping::User);
    EXPECT_TRUE(settings().isReportFilterSetted(ReportType::IncomeExpense));

    env().profileShared = false;
    // The user is still in the profile, but without sharing the list answers empty, and not none.
    EXPECT_EQ(settings().reportsUser(), std::vector<std::shared_ptr<User>>{});
    // Created after the user list is read, so the one notice counted below comes from reading the
    // grouping.
    NotificationCounter filters(BaseSettingsHandler::kReportFilterUpdateNotification);
    // Reading the grouping repairs it: the stored 3 is no longer allowed, so the getter answers
    // Category, stores 0 and posts the filter notice.
    EXPECT_EQ(settings().reportsGroup(), ReportGrouping::Category);
    EXPECT_EQ(stored().at("ReportsGroup"), fnd::Value(0));
    EXPECT_EQ(filters.count, 1);
    EXPECT_FALSE(settings().isReportFilterSetted(ReportType::IncomeExpense));
}

TEST_F(ReportFilterSettingsTest, DebtBalancePeriodTypesDatesAndSteps) {
    struct Case {
        int64_t type;
        fnd::Value stored;
        int64_t answered;
    };
    // The file holds an index and not the period type: type 3 is stored as 1 and read back as 3,
    // type 15 is stored as 4. Types 2 and 99 have no index, so the key is absent and the getter
    // falls back to 7. As the row before type 2 stored 4, this also shows that an unknown type
    // removes the old value.
    const Case cases[] = {
        {0, fnd::Value(-1), 0}, {1, fnd::Value(0), 1}, {3, fnd::Value(1), 3},
        {6, fnd::Value(2), 6},  {7, fnd::Value(3), 7}, {15, fnd::Value(4), 15},
        {2, fnd::Value(), 7},   {99, fnd::Value(), 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        settings().setDebtBalanceReportPeriodType(c.type);
        const auto file = stored();
        // An absent key is compared as a null value, which lets the same check cover the rows that
        // expect nothing stored.
        EXPECT_EQ(file.contains("PeriodTypeDebtBalance") ? file.at("PeriodTypeDebtBalance")
                                                         : fnd::Value(),
                  c.stored);
        EXPECT_EQ(settings().debtBalanceReportPeriodType(), c.answered);
    }
    // Raw values bypass the setter's mapping, so these lines test the getter alone. Text is not
    // converted even when it looks like a number, and both cases answer the default 7.
    settings().setValueForKey(fnd::Value("3"), "PeriodTypeDebtBalance");
    EXPECT_EQ(settings().debtBalanceReportPeriodType(), 7) << "not a number";
    settings().setValueForKey(fnd::Value(9), "PeriodTypeDebtBalance");
    EXPECT_EQ(settings().debtBalanceReportPeriodType(), 7) << "an unknown index";

    // Dates as whole seconds; none as 0; a non-number reads as now.
    settings().setDebtBalanceReportBeginDate(fnd::Date(1700000000.75));
    EXPECT_EQ(stored().at("PeriodDebtBalanceBeginDate"), fnd::Value(1700000000.0));
    EXPECT_EQ(settings().debtBalanceReportBeginDate(), fnd::Date(1700000000));
    settings().setDebtBalanceReportBeginDate(std::nullopt);
    EXPECT_EQ(stored().at("PeriodDebtBalanceBeginDate"), fnd::Value(0.0));
    EXPECT_FALSE(settings().debtBalanceReportBeginDate().has_value());
    // Taken before the read, so the "now" that the getter answers cannot be earlier.
    const fnd::Date before = fnd::Date::now();
    settings().setValueForKey(fnd::Value("yesterday"), "PeriodDebtBalanceEndDate");
    EXPECT_GE(*settings().debtBalanceReportEndDate(), before);

    for (int64_t step : {0, 1, 2}) {
        settings().setDebtBalanceReportPeriodicityType(step);
        EXPECT_EQ(settings().debtBalanceReportPeriodicityType(), step);
    }
    // The step 3 is unknown and removes the 2 stored by the loop. Unlike the period type there is
    // no default, so the getter answers none.
    settings().setDebtBalanceReportPeriodicityType(3);
    EXPECT_FALSE(stored().contains("DebtBalancePeriodicity"));
    EXPECT_FALSE(settings().debtBalanceReportPeriodicityType().has_value());
}

// The export dates name an instant in UTC: another time zone reads the same instant and takes
// its own calendar day.
TEST_F(ReportFilterSettingsTest, ExportDatesAreUTCInstants) {
    fnd::TimeZone::setDefaultTimeZone(*fnd::TimeZone::timeZoneWithName("Europe/Berlin"));
    const fnd::Date noon(1700049600);  // 2023-11-15 12:00 UTC
    settings().setExportBeginDate(noon);
    // Berlin is one hour ahead of UTC in November, so its 15 November starts at 23:00 UTC on the
    // 14th. That start of day is stored, not the noon that was passed in.
    const fnd::Date berlinDay = OVDatePeriods::calendarDate(noon);
    EXPECT_EQ(stored().at("ExportBeginDate"), fnd::Value("2023-11-14 23:00:00 +0000"));
    EXPECT_EQ(settings().exportBeginDate(), berlinDay);

    fnd::TimeZone::setDefaultTimeZone(*fnd::TimeZone::timeZoneWithName("Pacific/Honolulu"));
    // Honolulu is ten hours behind UTC, so the stored 23:00 UTC is 13:00 on 14 November there. The
    // getter answers the start of that day, one calendar day earlier than in Berlin.
    EXPECT_EQ(settings().exportBeginDate(), OVDatePeriods::calendarDate(berlinDay));

    // Missing, empty or unreadable texts answer the current month's bounds.
    for (const fnd::Value& text : {fnd::Value(), fnd::Value(""), fnd::Value("15.11.2023")}) {
        settings().setValueForKey(text, "ExportEndDate");
        EXPECT_EQ(settings().exportEndDate(), OVDatePeriods::defaultMonthEndDate());
    }
    settings().setExportBeginDate(std::nullopt);
    // None is stored as an empty text and the key stays, and the getter treats that text like a
    // missing one.
    EXPECT_EQ(stored().at("ExportBeginDate"), fnd::Value(""));
    EXPECT_EQ(settings().exportBeginDate(), OVDatePeriods::defaultMonthBeginDate());
}

TEST_F(ReportFilterSettingsTest, FutureBalanceItemsStartFromTheCashAccounts) {
    auto cash = account("CASH");
    auto card = account("CARD");
    // The fake account logic supplies the starting list, assets first and then liabilities.
    logic("Balance").assets = {cash};
    logic("Balance").liabilities = {card};

    // Nothing is stored yet, so the list starts as CASH, CARD and the new item goes to the end. It
    // is not checked for duplicates, which is why CASH appears twice.
    settings().futureBalanceArrayAddItem(cash);
    EXPECT_EQ(keys(settings().futureBalanceArray()),
              (std::vector<std::string>{"CASH", "CARD", "CASH"}));
    // A null item is ignored. Removing CASH then takes out only its first occurrence, so CARD and
    // the appended CASH remain.
    settings().futureBalanceArrayAddItem(nullptr);
    settings().futureBalanceArrayRemoveItem(cash);
    EXPECT_EQ(keys(settings().futureBalanceArray()), (std::vector<std::string>{"CARD", "CASH"}));
}

TEST_F(ReportFilterSettingsTest, CustomReportDatesRefuseNone) {
    const fnd::Date date(1700049600);
    settings().setReportsCustomEndDate(date);
    // None does not replace the date already stored. The getter then answers the end of that day,
    // not the instant that was set.
    settings().setReportsCustomEndDate(std::nullopt);
    EXPECT_EQ(settings().reportsCustomEndDate(), OVDateBounds::endOfDay(date));
    settings().setPlanTransactionsReportCustomBeginDate(date);
    settings().setPlanTransactionsReportCustomBeginDate(std::nullopt);
    EXPECT_FALSE(stored().contains("PeriodPlannedBeginDate"));
}

}  // namespace
}  // namespace orv
