#include "app/features/more/support/VersionChecker.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/features/more/support/MoreSupportConfiguration.h"
#include "app/core/settings/AppWideSettings.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/TimeZone.h"
#include "platform/foundation/testing/DateTesting.h"
#include "platform/foundation/testing/LoopbackHTTPServer.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

using Reply = fnd::testing::LoopbackHTTPServer::Reply;

constexpr const char* kDesktop = VersionChecker::kDesktopKey;

std::string answer(const std::string& state, const std::string& sale = {}) {
    std::string entry = R"({"key":"orvane_orvanedesktop","link":"https://example.test/desktop",)"
                        R"("state":")" + state + "\"";
    if (!sale.empty()) {
        entry += R"(,"sale":")" + sale + "\"";
    }
    return R"({"data":[{"key":"other","link":"x","state":"ok"},)" + entry + "}]}";
}

struct Posted {
    std::string key;
    std::string link;
    bool sale = false;
};

// The checker against a loopback links service, on a manual clock in Berlin's time zone, with
// the notices it posts recorded.
class VersionCheckerTest : public fnd::testing::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        OVUserDefaults::resetStandardUserDefaults();
        fnd::TimeZone::setDefaultTimeZone(*fnd::TimeZone::timeZoneWithName("Europe/Berlin"));
        clock_ = std::make_shared<fnd::ManualClock>(at(2021, 6, 20, 15));
        fnd::Clock::install(clock_);
        server_ = std::make_unique<fnd::testing::LoopbackHTTPServer>(
            [this](const std::string&) { return Reply{200, reply_, "application/json"}; });
        defaults().setObject(fnd::Value(server_->baseURL()),
                             MoreSupportConfiguration::kLinksServiceBaseURLKey);
        // Notices an earlier test left on the way are delivered before this test listens.
        fnd::testing::settleQueues();
        fnd::testing::drainMainQueue();
        observer_ = fnd::NotificationCenter::defaultCenter().addObserver(
            VersionChecker::kNotification, [this](const fnd::Notification& note) {
                posted_.push_back({note.userInfo[VersionChecker::kInfoKey].stringOr({}),
                                   note.userInfo[VersionChecker::kInfoLink].stringOr({}),
                                   note.userInfo.find(VersionChecker::kInfoSale) != nullptr});
            });
    }
    void TearDown() override {
        fnd::testing::settleQueues();
        fnd::testing::drainMainQueue();
        fnd::NotificationCenter::defaultCenter().removeObserver(observer_);
        server_.reset();
        fnd::Clock::install(nullptr);
        fnd::TimeZone::resetDefaultTimeZone();
        SandboxTest::TearDown();
    }

    static fnd::Date at(int y, int m, int d, int h, int mi = 0) {
        // Berlin is two hours ahead of UTC in summer.
        return fnd::testing::utc(y, m, d, h - 2, mi, 0);
    }
    static OVUserDefaults& defaults() { return OVUserDefaults::standardUserDefaults(); }
    VersionChecker& checker() { return VersionChecker::sharedInstance(); }

    // One daily check; waits for its answer when it asked the service.
    void check() {
        checker().checkForUpdatesIfNeeded();
        waitForAnswers();
    }
    // Waits until every fetch started has ended, then delivers what they posted.
    void waitForAnswers() {
        ASSERT_TRUE(fnd::testing::runMainUntil(
            [&] { return checker().finishedFetches() == checker().startedFetches(); }, 10));
        fnd::testing::settleQueues();
        fnd::testing::drainMainQueue();
    }
    // Checks whether the daily check asked the service.
    bool checkAsks() {
        const size_t asked = server_->requestCount();
        check();
        return server_->requestCount() > asked;
    }
    std::optional<std::string> state() { return defaults().stringForKey(kDesktop); }

    std::shared_ptr<fnd::ManualClock> clock_;
    std::unique_ptr<fnd::testing::LoopbackHTTPServer> server_;
    std::string reply_ = answer("ok");
    fnd::NotificationObserverToken observer_;
    std::vector<Posted> posted_;
};

TEST_F(VersionCheckerTest, TheFirstAnswerDefersAndTenDaysLaterTheNoticeIsPostedUntilAnswered) {
    ASSERT_TRUE(checkAsks());
    EXPECT_EQ(server_->requests().back(), "/links/orvane");
    EXPECT_EQ(state(), "defer");
    const fnd::Value dates = defaults().objectForKey(VersionChecker::kDatesKey);
    ASSERT_TRUE(dates.find(kDesktop) && dates.find(kDesktop)->isDate());
    EXPECT_EQ(*dates.find(kDesktop)->date(), clock_->now());
    EXPECT_TRUE(posted_.empty());
    // The last update is the start of the day shifted by the zone's offset, and reads back as
    // that day.
    const fnd::Value last = defaults().objectForKey(VersionChecker::kLastUpdateKey);
    ASSERT_TRUE(last.isDate());
    EXPECT_EQ(OVDateBounds::toLocalTime(*last.date()), at(2021, 6, 20, 0));

    // The same day: nothing is asked.
    clock_->setNow(at(2021, 6, 20, 23, 59));
    EXPECT_FALSE(checkAsks());

    struct Step {
        fnd::Date when;
        bool asks;
        size_t postedAfter;
    };
    // Ten days from the start of 20 June: the notice is due from 30 June 00:00, and from then
    // on every check asks and posts (the presenter shows it at most once a day).
    const std::vector<Step> steps = {
        {at(2021, 6, 29, 12), true, 0},
        {at(2021, 6, 29, 23, 59), false, 0},
        {at(2021, 6, 30, 0, 1), true, 1},
        {at(2021, 6, 30, 18), true, 2},
        {at(2021, 7, 1, 9), true, 3},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.when.timeIntervalSince1970());
        clock_->setNow(step.when);
        EXPECT_EQ(checkAsks(), step.asks);
        EXPECT_EQ(posted_.size(), step.postedAfter);
    }
    ASSERT_FALSE(posted_.empty());
    EXPECT_EQ(posted_.back().key, kDesktop);
    EXPECT_EQ(posted_.back().link, "https://example.test/desktop");
    EXPECT_FALSE(posted_.back().sale);

    // The screen's answer ends the plain notice for good.
    checker().setState(VersionChecker::kStateShowed, std::string(kDesktop));
    for (int day = 2; day < 5; ++day) {
        clock_->setNow(at(2021, 7, day, 9));
        EXPECT_TRUE(checkAsks());
        EXPECT_FALSE(checkAsks());
    }
    EXPECT_EQ(posted_.size(), 3u);
    EXPECT_EQ(state(), "showed");
}

TEST_F(VersionCheckerTest, WaitKeepsAskingAndAKeptDeferDatePostsAtOnceAfterward) {
    reply_ = answer("wait");
    ASSERT_TRUE(checkAsks());
    EXPECT_EQ(state(), "wait");
    // "wait" is asked again the same day.
    EXPECT_TRUE(checkAsks());

    reply_ = answer("ok");
    EXPECT_TRUE(checkAsks());
    EXPECT_EQ(state(), "defer");
    // Eleven days later "wait" comes back; its recorded date stays, so the next other answer
    // posts at once.
    clock_->setNow(at(2021, 7, 1, 9));
    reply_ = answer("wait");
    EXPECT_TRUE(checkAsks());
    EXPECT_EQ(state(), "wait");
    EXPECT_TRUE(posted_.empty());
    reply_ = answer("ok");
    EXPECT_TRUE(checkAsks());
    EXPECT_EQ(posted_.size(), 1u);
}

TEST_F(VersionCheckerTest, TheSaleNoticeIsPostedOnceOnTheSaleDay) {
    clock_->setNow(at(2021, 7, 4, 10));
    reply_ = answer("ok", "7/4/21");
    ASSERT_TRUE(checkAsks());
    ASSERT_EQ(posted_.size(), 1u);
    EXPECT_TRUE(posted_[0].sale);
    EXPECT_EQ(posted_[0].link, "https://example.test/desktop");
    const fnd::Value sale = defaults().objectForKey(VersionChecker::kSaleDateKey);
    ASSERT_TRUE(sale.isDate());
    EXPECT_EQ(*sale.date(), at(2021, 7, 4, 0));

    // The presenter marks it shown; a later check that day posts nothing.
    defaults().setBool(true, VersionChecker::kSaleShownKey);
    clock_->setNow(at(2021, 7, 4, 20));
    check();
    EXPECT_EQ(posted_.size(), 1u);

    // The same sale day again keeps the mark; a new sale day clears it.
    clock_->setNow(at(2021, 7, 5, 8));
    check();
    EXPECT_TRUE(defaults().boolForKey(VersionChecker::kSaleShownKey));
    reply_ = answer("ok", "7/9/21");
    clock_->setNow(at(2021, 7, 6, 8));
    check();
    EXPECT_FALSE(defaults().boolForKey(VersionChecker::kSaleShownKey));
    // No sale in the answer clears the day and the mark.
    defaults().setBool(true, VersionChecker::kSaleShownKey);
    reply_ = answer("ok");
    clock_->setNow(at(2021, 7, 7, 8));
    check();
    EXPECT_TRUE(defaults().objectForKey(VersionChecker::kSaleDateKey).isNull());
    EXPECT_FALSE(defaults().boolForKey(VersionChecker::kSaleShownKey));
}

TEST_F(VersionCheckerTest, OfflineTheStoredSaleDayStillPostsAndTheFailureIsLogged) {
    clock_->setNow(at(2021, 7, 3, 10));
    reply_ = answer("ok", "7/4/21");
    ASSERT_TRUE(checkAsks());
    EXPECT_TRUE(posted_.empty());

    // The service goes away.
    const std::string base = server_->baseURL();
    server_.reset();
    server_ = std::make_unique<fnd::testing::LoopbackHTTPServer>(
        [](const std::string&) { return Reply{200, "", "application/json"}; });
    defaults().setObject(fnd::Value(base), MoreSupportConfiguration::kLinksServiceBaseURLKey);
    server_.reset();
    testing::LogCapture log;
    clock_->setNow(at(2021, 7, 4, 9));
    check();
    EXPECT_TRUE(log.contains("VersionChecker:Eror load data to check ("));
    EXPECT_EQ(log.flagOf("VersionChecker:Eror"), kLogFlagError);
    ASSERT_EQ(posted_.size(), 1u);
    EXPECT_TRUE(posted_[0].sale);
    server_ = std::make_unique<fnd::testing::LoopbackHTTPServer>(
        [](const std::string&) { return Reply{}; });
}

TEST_F(VersionCheckerTest, WithoutAServiceAddressEveryCheckFailsAndLogs) {
    defaults().removeObjectForKey(MoreSupportConfiguration::kLinksServiceBaseURLKey);
    testing::LogCapture log;
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(checkAsks());
    }
    EXPECT_TRUE(log.contains("VersionChecker:Eror load data to check ("));
    EXPECT_FALSE(state());
    EXPECT_TRUE(posted_.empty());
}

TEST_F(VersionCheckerTest, WhileTheDesktopEditionIsInUseNothingIsPosted) {
    defaults().setBool(true, AppWideSettings::kMacVersionKey);
    ASSERT_TRUE(AppWideSettings::useMacVersion());
    clock_->setNow(at(2021, 7, 4, 10));
    reply_ = answer("ok", "7/4/21");
    // No state yet: the service is asked.
    ASSERT_TRUE(checkAsks());
    EXPECT_EQ(state(), "defer");
    // Far later the daily fetch is skipped while the state is "defer".
    clock_->setNow(at(2021, 8, 4, 10));
    EXPECT_FALSE(checkAsks());
    checker().postVersionCheckerNotificationWithLink(std::string("l"), std::nullopt, kDesktop);
    fnd::testing::drainMainQueue();
    EXPECT_TRUE(posted_.empty());
    // Other keys are not the desktop edition's.
    checker().postVersionCheckerNotificationWithLink(std::nullopt, std::nullopt, "other");
    fnd::testing::drainMainQueue();
    ASSERT_EQ(posted_.size(), 1u);
    EXPECT_EQ(posted_[0].key, "other");
    EXPECT_EQ(posted_[0].link, "");
}

TEST_F(VersionCheckerTest, AnswersOfAnotherShapeChangeNothing) {
    // A sale and a due notice would both show if any of these were applied.
    clock_->setNow(at(2021, 7, 4, 10));
    checker().setState(VersionChecker::kStateDefer, std::string(kDesktop));
    clock_->setNow(at(2021, 7, 20, 10));
    const std::vector<std::string> bodies = {
        "",
        "not json",
        "[]",
        "{}",
        R"({"data":{}})",
        R"({"data":"x"})",
        R"({"data":[1]})",
        R"({"data":[{"key":5,"state":"ok"}]})",
        R"({"data":[{"link":"l","state":"ok"}]})",
        R"({"data":[{"key":"orvane_orvanedesktop","link":3,"state":"ok"}]})",
        R"({"data":[{"key":"orvane_orvanedesktop","link":"l","state":[]}]})",
        R"({"data":[{"key":"orvane_orvanedesktop","link":"l","state":"ok","sale":20}]})",
        R"({"data":[{"key":"orvane_orvanedesktop","state":"ok"}, 7]})",
    };
    const fnd::Value::Dictionary before = defaults().dictionaryRepresentation();
    for (const std::string& body : bodies) {
        SCOPED_TRACE(body);
        reply_ = body;
        EXPECT_TRUE(checkAsks());
        EXPECT_EQ(defaults().dictionaryRepresentation(), before);
        EXPECT_TRUE(posted_.empty());
    }
    // A well-formed answer does change things (the table above is not vacuous).
    reply_ = answer("ok", "7/20/21");
    EXPECT_TRUE(checkAsks());
    EXPECT_EQ(posted_.size(), 2u);
}

TEST_F(VersionCheckerTest, SaleDaysParseInTheShortStyleOfTheUnitedStates) {
    struct Case {
        const char* text;
        std::optional<fnd::Date> day;
    };
    const std::vector<Case> cases = {
        {"7/4/21", at(2021, 7, 4, 0)},
        {"12/31/21", fnd::testing::utc(2021, 12, 30, 23)},
        {"2021-07-04", std::nullopt},
        {"", std::nullopt},
        {"sale", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(VersionChecker::saleDateFromString(c.text), c.day);
    }
}

}  // namespace
}  // namespace orv
