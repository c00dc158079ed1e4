/*
 * Checks the counts and the key reading of the analytics data against entries placed in the real
 * standard settings. The fixture joins a scripted provider for each of three sources to a real
 * router, fixes the clock, and writes each entry under the key that the transaction data manager
 * builds, so a change of that key form shows up here. The first test fills the settings once and
 * counts them over several day limits; the second passes literal keys to the static readers and
 * needs no entries.
 */
#include "app/domain/banking/router/OBAnalyticsData.h"

#include <gtest/gtest.h>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/domain/banking/core/OBTransactionDataManager.h"
#include "app/domain/banking/router/OBBanksLogic.h"
#include "app/domain/banking/router/OBCommonProvidersLogic.h"
#include "app/domain/banking/router/testing/RouterTestSupport.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"

namespace orv {
namespace {

using testing::ScriptedBankProvider;

// Last-load entries written as the loads write them, for the open profile, on a clock fixed at
// noon; the Salt Edge providers answer which banks are connected.
class AnalyticsDataTest : public testing::RouterProfileTest {
protected:
    void SetUp() override {
        RouterProfileTest::SetUp();
        // The entries and the counting code read the same fixed time, so no midnight can fall
        // between writing a load and counting it.
        clock = std::make_shared<fnd::ManualClock>(fnd::Date(1'700'049'600));
        fnd::Clock::install(clock);
        partners = std::make_shared<ScriptedBankProvider>(OBBankHelper::kSaltedgePartners);
        saltedge = std::make_shared<ScriptedBankProvider>(OBBankHelper::kSaltedge);
        plaid = std::make_shared<ScriptedBankProvider>(OBBankHelper::kPlaid);
        // Plaid is set connected so that its entry's absence from the counts comes from how the
        // key is read, not from a refusal by this provider.
        plaid->connected = true;
        const std::vector<OBCommonProvidersLogic::ProviderPtr> providers{partners, saltedge, plaid};
        router = std::make_shared<OBCommonProvidersLogic>(
            providers, std::make_shared<OBBanksLogic>(providers), nullptr, nullptr);
        data = std::make_shared<OBAnalyticsData>(router, accountList,
                                                 OVUserDefaults::standardUserDefaults());
    }
    void TearDown() override {
        // The installed clock is shared by the whole process, so the manual one must not stay
        // behind for the tests that follow.
        fnd::Clock::install(nullptr);
        RouterProfileTest::TearDown();
    }
    // A load of the account `daysAgo` calendar days before now, at `secondsIntoDay`.
    void loaded(OBBankSource source, const std::string& code, const std::string& account,
                int64_t daysAgo, double secondsIntoDay = 3600) {
        const auto calendar = fnd::Calendar::currentCalendar();
        // Going to the start of the day first makes `secondsIntoDay` independent of the clock's
        // noon: 86399 is 23:59:59 on an ordinary day of 24 hours.
        const fnd::Date day = calendar->startOfDayForDate(
            *calendar->dateByAddingUnit(fnd::CalendarUnitDay, -daysAgo, clock->now()));
        OVUserDefaults::standardUserDefaults().setInteger(
            static_cast<int64_t>(day.timeIntervalSince1970() + secondsIntoDay),
            OBTransactionDataManager::lastLoadDateKey(code, source, account, profileKey));
    }

    std::shared_ptr<fnd::ManualClock> clock;
    std::shared_ptr<ScriptedBankProvider> partners, saltedge, plaid;
    std::shared_ptr<OBCommonProvidersLogic> router;
    std::shared_ptr<OBAnalyticsData> data;
};

// With 14 days the accounts 101, 102, 201 and 301 count; 15 days, or no limit (0 and -3), add 401;
// 1 day leaves only 102 and 301. Accounts -5, 501 and 601 fall out under every limit.
TEST_F(AnalyticsDataTest, CountsOfConnectedAccountsAndBanks) {
    saltedge->connectedCodes = {"harbour", "three_word_bank", "old"};
    partners->connectedCodes = {"harbour"};
    loaded(OBBankHelper::kSaltedge, "harbour", "101", 14, 86399);  // the last second of the day
    loaded(OBBankHelper::kSaltedge, "harbour", "102", 0);
    loaded(OBBankHelper::kSaltedgePartners, "harbour", "201", 3);  // the same code, another source
    loaded(OBBankHelper::kSaltedge, "three_word_bank", "301", 1);
    // One second before the start of the day 14 days ago, so it is the nearest entry that the
    // limit of 14 must leave out and the limit of 15 must take in.
    loaded(OBBankHelper::kSaltedge, "old", "401", 15, 86399);  // a day too old
    loaded(OBBankHelper::kSaltedge, "harbour", "-5", 1);       // a negative account part
    loaded(OBBankHelper::kSaltedge, "gone", "501", 1);         // no longer connected
    loaded(OBBankHelper::kPlaid, "plaidbank", "601", 1);       // read as source 1: never counted

    const struct {
        int64_t days;
        int64_t accounts;
    } rows[] = {{14, 4}, {15, 5}, {0, 5}, {-3, 5}, {1, 2}};
    for (const auto& row : rows) {
        EXPECT_EQ(data->onlineBankingAccountsConnectedCountDaysAgo(row.days), row.accounts)
            << row.days << " days";
    }
    EXPECT_EQ(data->onlineBankingBanksConnectedCount(), 2) << "harbour and three_word_bank";
    // Six selections ran by now: one for each of the five rows and one inside the bank count.
    EXPECT_EQ(saltedge->count("isBankConnected three_word_bank"), 6u)
        << "the code is read whole, with its underscores, once a selection";
    // The Plaid component is not recognised, so it stays in the code and the question goes to the
    // Salt Edge provider, which does not list such a code.
    EXPECT_EQ(saltedge->count("isBankConnected Plaid_plaidbank"), 6u);
    EXPECT_EQ(plaid->count("isBankConnected"), 0u);
}

// The last row loses its source component and becomes "LLP_7", two parts, so no code is expected
// and its empty account is not compared. The Partners row shows a code with underscores put
// together again from its middle parts.
TEST_F(AnalyticsDataTest, KeysAreReadAsTheLoadsWriteThem) {
    const struct {
        std::string key;
        OBBankSource source;
        std::optional<std::string> code;
        std::string account;
    } rows[] = {
        {"LLP_Saltedge_harbour_7", OBBankHelper::kSaltedge, "harbour", "7"},
        {"LLP_SaltedgePartners_a_b_c_9", OBBankHelper::kSaltedgePartners, "a_b_c", "9"},
        {"LLP_Plaid_bank_3", OBBankHelper::kSaltedge, "Plaid_bank", "3"},
        {"LLP_Saltedge_7", OBBankHelper::kSaltedge, std::nullopt, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(OBAnalyticsData::bankSourceFromKey(row.key), row.source);
        const auto parts = OBAnalyticsData::keyParts(row.key);
        EXPECT_EQ(parts ? std::optional<std::string>(parts->bankCode) : std::nullopt, row.code);
        if (parts) {
            EXPECT_EQ(parts->accountPart, row.account);
        }
    }
    EXPECT_EQ(OBAnalyticsData::bankSourceComponentString(OBBankHelper::kSaltedgePartners),
              "_SaltedgePartners_");
}

}  // namespace
}  // namespace orv
