/*
 * Checks the application context the controller publishes, its replies to the watch's requests,
 * and what makes it generate data. The fixture's controller, session and watch are shared by
 * nearly all tests, and results are read at both ends: in the session's context and in what the
 * watch received. A context can only be published to a paired watch, so most tests pair first.
 * Delivery is asynchronous, so arrivals are awaited, while a test that expects silence lets
 * everything settle before it looks.
 */
#include "app/domain/exchange/watch/WatchExtensiontDataController.h"

#include <gtest/gtest.h>

#include "app/core/settings/AppWideSettings.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/domain/exchange/watch/testing/WatchExchangeTestSupport.h"

namespace {

using orv::WatchExtensiontDataController;
using orv::testing::waitFor;
using orv::testing::WatchExchangeTest;

TEST(WatchContextTest, theReminderSettingMapsToTheWatchsHorizon) {
    // Settings 0 to 4 give 7, 5, 3, 1 and 0 days. Values on either side of that range give -1,
    // which has to stay distinct from the 0 of setting 4.
    const std::vector<std::pair<int64_t, int64_t>> cases = {{0, 7}, {1, 5}, {2, 3}, {3, 1}, {4, 0},
                                                            {-1, -1}, {5, -1}, {99, -1}};
    for (const auto& [setting, days] : cases) {
        EXPECT_EQ(WatchExtensiontDataController::notificationDaysForSetting(setting), days) << setting;
    }
}

TEST_F(WatchExchangeTest, theContextCarriesTheApplicationsSettingsAndIsPublishedOnlyOnChange) {
    pairWatch();
    orv::AppWideSettings::setNotificationSettings(4);
    controller->updateApplicationContextIfNeeded();
    // Pairing may publish a context with the earlier setting first, so the wait is for the value
    // and not for just any context. Setting 4 maps to 0. The key is looked for first because at()
    // throws when it is missing.
    ASSERT_TRUE(waitFor([&] {
        auto last = watch->lastContext();
        return last && last->count("notificationDays") && last->at("notificationDays") == fnd::Value(0);
    }));
    auto context = *watch->lastContext();
    EXPECT_EQ(context.at("notificationDays"), fnd::Value(0));
    EXPECT_TRUE(context.at("notificationDays").isInteger());
    EXPECT_EQ(context.at("currentProfilePK"), fnd::Value(profileKey));
    EXPECT_EQ(context.at("currentLanguage"), fnd::Value(orv::InterfaceLanguage::currentLanguage()));
    // An ordinary change differs by its own content and needs no tag.
    EXPECT_FALSE(context.count("changeTag"));

    // Nothing changed: nothing is published, and the merge says so.
    EXPECT_FALSE(controller->updateApplicationContext(session->applicationContext()));
    // A base that differs but merges into what is published already gets a new change tag.
    auto base = session->applicationContext();
    // Setting 4 is still in force, so the merge turns this 5 back into 0 and ends with the content
    // already published. The tag makes the context differ, as otherwise the corrected value would
    // look like nothing new.
    base["notificationDays"] = fnd::Value::integer(5);
    EXPECT_TRUE(controller->updateApplicationContext(base));
    EXPECT_TRUE(session->applicationContext().count("changeTag"));

    // Reminders off: -1.
    orv::AppWideSettings::setNotificationSettings(-1);
    controller->updateApplicationContextIfNeeded();
    EXPECT_EQ(session->applicationContext().at("notificationDays"), fnd::Value(-1));
}

TEST_F(WatchExchangeTest, aWatchContextInAnotherLanguageIsOverwrittenAndAGenerationFollows) {
    pairWatch();
    settle();
    // The objects sent on pairing must not count towards the run expected below.
    watch->clear();
    // Without saved copies, a run shows itself by what it sends.
    std::filesystem::remove(*session->watchDirectoryURL() / "balances.plist");
    // The language "xx" is not the application's, so the controller has to answer with a context
    // of its own and generate the data anew.
    watch->endpoint->updateApplicationContext({{"currentLanguage", "xx"}, {"currentLocaleIdentifier", "xx_XX"}});
    ASSERT_TRUE(waitFor([&] {
        auto context = watch->lastContext();
        return context && context->at("currentLanguage") == fnd::Value(orv::InterfaceLanguage::currentLanguage());
    }));
    settle();
    // At least one, since the test fixes only that a generation follows, not how many.
    EXPECT_GE(watch->count("balances.plist"), 1u);
}

TEST_F(WatchExchangeTest, theActionDateOnlyRises) {
    pairWatch();
    controller->updateApplicationContextIfNeeded();
    // The steps build on each other and must stay in this order: 900 and 1000 each raise the date,
    // and 950 then leaves it at 1000.
    const std::vector<std::pair<double, double>> steps = {{900, 900}, {1000, 1000}, {950, 1000}};
    for (const auto& [given, published] : steps) {
        controller->updateTransactionActionDateIfNeeded(given);
        EXPECT_EQ(session->applicationContext().at("transactionActionDate").doubleValue(), published) << given;
    }
}

TEST_F(WatchExchangeTest, aPublishingErrorIsRetriedAtTheNextMerge) {
    // Not paired yet: the session refuses the context.
    EXPECT_TRUE(controller->updateApplicationContext({}));
    // The call above returned true although nothing was published: its result says that there was
    // something to publish, not that the session took it.
    EXPECT_TRUE(session->applicationContext().empty());
    pairWatch();
    controller->updateApplicationContextIfNeeded();
    // No setting changed in between, so a refused context must not be remembered as published, or
    // this merge would find nothing to do.
    EXPECT_EQ(session->applicationContext().at("currentProfilePK"), fnd::Value(profileKey));
}

TEST_F(WatchExchangeTest, requestsAreAnsweredByTheirKindAndNeverWithNothing) {
    pairWatch();
    // replyKeys lists the keys in the order in which the reply's dictionary is walked, so
    // isEndOfList has to stand before transactions. An empty list means an empty dictionary, which
    // is still an answer.
    struct Case {
        const char* what;
        fnd::Value::Dictionary request;
        std::vector<std::string> replyKeys;
    };
    // When both keys are present, the missing isEndOfList shows that the category's list was
    // answered and not the account's page. Values that are no strings count as absent, so a kind
    // of 5 is treated like no kind at all.
    const std::vector<Case> cases = {
        {"no kind", {}, {}},
        {"an unknown kind", {{"request", "unknown"}}, {}},
        {"a kind that is no string", {{"request", 5}}, {}},
        {"today's list", {{"request", "todayList"}}, {"transactions"}},
        {"a category's list", {{"request", "transactionList"}, {"category", "food"}}, {"transactions"}},
        {"both keys: the category wins",
         {{"request", "transactionList"}, {"category", "rent"}, {"balance", "cash"}, {"pageIndex", 0}},
         {"transactions"}},
        {"an account's page", {{"request", "transactionList"}, {"balance", "cash"}}, {"isEndOfList", "transactions"}},
        {"neither key holds a string", {{"request", "transactionList"}, {"category", 3}, {"balance", 4}}, {}},
        {"a reminder action without user info", {{"request", "localNotification"}, {"localNotification", "x"}}, {}},
        {"regeneration", {{"request", "generateData"}}, {"response"}},
        {"complication data", {{"request", "complicationInfo"}}, {}},
    };
    for (const auto& test : cases) {
        const auto reply = request(test.request);
        std::vector<std::string> keys;
        for (const auto& [key, value] : reply) keys.push_back(key);
        EXPECT_EQ(keys, test.replyKeys) << test.what;
    }
    EXPECT_EQ(request({{"request", "generateData"}}).at("response"), fnd::Value("generateData"));
}

TEST_F(WatchExchangeTest, aCategoryListAnswersThatCategorysTransactionsOfTheMonth) {
    // The account is sent along on purpose; it must not narrow the category's list.
    const auto reply = request({{"request", "transactionList"}, {"category", "rent"}, {"balance", "cash"}});
    // The month is half open, from 1 February up to but not including 1 March 2024, so a
    // transaction at midnight on 1 March is left out.
    const auto expected = rowsOf(
        "SELECT COUNT(*) FROM `transactions` t JOIN `splitTransaction` s ON s.`transactionsPrimaryKey` = t.`primaryKey` "
        "WHERE s.`categoryPrimaryKey` = 'rent' AND t.`isDeleted` = 0 AND t.`transactionClassType` IN (0, 3) "
        "AND t.`date` >= ? AND t.`date` < ?",
        {fnd::testing::utc(2024, 2, 1).timeIntervalSince1970(), fnd::testing::utc(2024, 3, 1).timeIntervalSince1970()});
    ASSERT_TRUE(reply.at("transactions").array());
    size_t registered = 0;
    for (const auto& record : *reply.at("transactions").array()) {
        EXPECT_EQ(record["categoryPrimaryKey"], fnd::Value("rent"));
        // The list may also hold planned entries. The query counts classes 0 and 3, the registered
        // ones, so only these are counted here.
        registered += record["isRegistered"].boolValue() ? 1 : 0;
    }
    ASSERT_EQ(expected.size(), 1u);
    EXPECT_EQ(std::to_string(registered), expected[0]);
}

TEST_F(WatchExchangeTest, pagesOfAnAccountCoverItsRegisteredTransactionsOnce) {
    // Registered rows (class 0, and 3 for a registered occurrence) touching the account.
    const auto total = rowsOf("SELECT COUNT(*) FROM `transactions` WHERE ('cash' IN (`cashFlowPrimaryKey`, "
                              "`secondCashFlowPrimaryKey`, `assetsPrimaryKey`, `liabilitiesPrimaryKey`)) "
                              "AND `isDeleted` = 0 AND `transactionClassType` IN (0, 3)");
    std::vector<std::string> keys;
    bool end = false;
    uint64_t page = 0;
    // The bound of 50 pages stops the loop if the end is never reported; the check after it then
    // fails instead of the test hanging.
    for (; page < 50 && !end; ++page) {
        const auto reply = request({{"request", "transactionList"}, {"balance", "cash"}, {"pageIndex", fnd::Value(page)}});
        ASSERT_TRUE(reply.at("transactions").array());
        const auto& rows = *reply.at("transactions").array();
        EXPECT_LE(rows.size(), 10u);
        for (const auto& row : rows) keys.push_back(row["primaryKey"].stringOr(""));
        end = reply.at("isEndOfList").boolValue();
        // A page that is not the last must be full, so a short page always means the end.
        if (!end) {
            EXPECT_EQ(rows.size(), 10u) << page;
        }
    }
    // Page is now one above the last page asked for, because it is raised before the end is
    // tested. With 23 rows the pages hold 10, 10 and 3, and page ends as 3.
    ASSERT_TRUE(end);
    std::set<std::string> distinct(keys.begin(), keys.end());
    // Two checks work together: no key appears on two pages, and the number of keys equals the
    // table's count. One alone would miss a row that is repeated while another is left out.
    EXPECT_EQ(distinct.size(), keys.size());
    ASSERT_EQ(total.size(), 1u);
    EXPECT_EQ(std::to_string(keys.size()), total[0]);

    struct Case {
        const char* what;
        fnd::Value::Dictionary request;
    };
    const std::vector<Case> empty = {
        {"far past the end", {{"request", "transactionList"}, {"balance", "cash"}, {"pageIndex", 1000001}}},
        {"an unknown account", {{"request", "transactionList"}, {"balance", "nobody"}, {"pageIndex", 0}}},
        {"the page after the last", {{"request", "transactionList"}, {"balance", "cash"}, {"pageIndex", fnd::Value(page + 3)}}},
    };
    // Pages without rows must still report the end, so that a watch asking too far or for an
    // unknown account knows to stop.
    for (const auto& test : empty) {
        const auto reply = request(test.request);
        EXPECT_EQ(reply.at("transactions").count(), 0u) << test.what;
        EXPECT_TRUE(reply.at("isEndOfList").boolValue()) << test.what;
    }
}

TEST_F(WatchExchangeTest, aMessageWithoutReplyActsOnlyForRegeneration) {
    pairWatch();
    settle();
    watch->clear();
    // Sent without a wish for a reply, so a list has nobody to go to and must cause no sending
    // either.
    watch->endpoint->sendMessage({{"request", "todayList"}}, false, nullptr);
    settle();
    EXPECT_TRUE(watch->objects().empty());
    // Regeneration clears the watch directory: everything is sent again.
    watch->endpoint->sendMessage({{"request", "generateData"}}, false, nullptr);
    ASSERT_TRUE(waitFor([&] { return watch->count("paidTransactions.plist") >= 1; }));
    // The currencies have not changed since pairing; they come again only because their saved copy
    // was cleared.
    EXPECT_EQ(watch->count("currencies.plist"), 1u);
}

TEST_F(WatchExchangeTest, theFirstProfileLoadPublishesWithoutGeneratingAndTheProfileListsNoticeGenerates) {
    // The controller of a process that started before any profile was open.
    controller->waitUntilIdle();
    // The old session ends once the controller is idle and before the controller is dropped, so
    // that the new session on the same root does not meet a live predecessor.
    session->invalidate();
    controller.reset();
    // Must come before the new controller is made, so that it starts without an open profile.
    accounts->setDataProvider(nullptr);
    session = wc::Session::make(root());
    controller = WatchExtensiontDataController::makeWithSession(session);
    ASSERT_TRUE(waitFor([&] { return session->activationState() == wc::ActivationState::activated; }));
    pairWatch();
    // Lets whatever pairing set off without a profile run out before the profile is opened.
    settle();
    accounts->setDataProvider(provider);
    controller->didLoadDataProviderNotificationHandler();
    ASSERT_TRUE(waitFor([&] {
        auto context = watch->lastContext();
        return context && context->count("currentProfilePK");
    }));
    settle();
    // Nothing was cleared since the new pairing, so this covers both steps: neither pairing
    // without a profile nor the first load has sent any data.
    EXPECT_TRUE(watch->objects().empty());
    controller->lastAccountLoadedNotificationHandler();
    EXPECT_TRUE(waitFor([&] { return watch->count("paidTransactions.plist") == 1; }));
}

}  // namespace
