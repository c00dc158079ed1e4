/*
 * Drives CurrencyLogic's rate download end to end: a request goes to a loopback HTTP server, the
 * reply is stored in a test database, and the outcome reaches a recording delegate. Each test sets
 * the reply or the stored rows, starts an update and then calls waitForEnd, which turns the main
 * run loop because the notices are queued there. Results are checked in the table as well as
 * through the currency objects, so a change that reaches just one of them is noticed. The
 * delegate's counters are what waitForEnd looks at, so a test that downloads more than once has to
 * reset them in between.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/testing/LedgerTestSupport.h"
#include "app/core/model/Currency.h"
#include "app/core/storage/SystemInfo.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/URLSession.h"
#include "platform/foundation/testing/Gate.h"
#include "platform/foundation/testing/LoopbackHTTPServer.h"

namespace orv {
namespace {

using Reply = fnd::testing::LoopbackHTTPServer::Reply;

// Keeps the number of successes and the text of each failure, so tests can tell a single notice
// from a repeated one.
class RecordingRatesDelegate : public CurrencyLogicDelegate {
public:
    void currencyRatesUpdateDidDidFinish() override { ++finished; }
    void currencyRatesUpdateDidFailWithError(const std::string& description) override {
        failures.push_back(description);
    }
    int finished = 0;
    std::vector<std::string> failures;
};

// A profile with EUR as its default and a loopback server standing in for the rate service.
class CurrencyRatesTest : public testing::LedgerTest {
protected:
    void SetUp() override {
        LedgerTest::SetUp();
        currencies = provider->getLogic<CurrencyLogic>();
        ASSERT_TRUE(currencies);
        // The rows cover the cases the code separates: EUR is the default and general, USD is
        // general but not the default, and KRW is neither. The rates are distinct, so an unchanged
        // one is easy to recognise.
        ASSERT_EQ(exec("INSERT INTO `currency` (`key`, `name`, `symbol`, `rate`, `isDefault`, "
                       "`isFavorite`, `isGeneral`, `decimalPlaces`) VALUES "
                       "('EUR', 'Euro', '€', 1, 1, 1, 1, 2), "
                       "('USD', 'US Dollar', '$', 1.1, 0, 1, 1, 2), "
                       "('KRW', 'Won', '₩', 1400, 0, 0, 0, 0)"),
                  SQLITE_DONE);
        // Needs the rows above, since the default is looked up among them.
        provider->setDefaultCurrency(currencies->getDefaultCurrency());
        if (!provider->systemInfo()) {
            provider->setSystemInfo(std::make_shared<SystemInfo>());
        }
        // The handler reads the member when a request arrives, so a test can change the reply
        // between downloads without replacing the handler.
        server = std::make_unique<fnd::testing::LoopbackHTTPServer>(
            [this](const std::string&) { return reply; });
        // The added "/v2" lets the tests see that a path in the base address is kept in the
        // request.
        OVUserDefaults::standardUserDefaults().setObject(fnd::Value(server->baseURL() + "/v2"),
                                                         CurrencyLogic::kExchangeRatesBaseURLKey);
        // The fixture owns the delegate, because the logic holds it only weakly.
        currencies->setDelegate(delegate);
        observer = std::make_shared<fnd::Object>();
        currencies->addTarget(observer, [this] { ++notices; });
    }
    void TearDown() override {
        // Any running download is stopped first and its queued notices are run while the fixture
        // still exists; the server and the database go after that.
        currencies->stopAllOperations();
        settle();
        server.reset();
        LedgerTest::TearDown();
    }

    // Turns the main run loop until the download ended one way or the other (bounded).
    bool waitForEnd() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (delegate->finished == 0 && delegate->failures.empty() &&
               std::chrono::steady_clock::now() < deadline) {
            // Blocks sent to the main queue run only while this thread turns the loop, so sleeping
            // alone would never see the end.
            fnd::RunLoop::main().runUntilIdle();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Runs what was queued behind the first notice, so that a second, unwanted notice would be
        // counted too.
        settle();
        return delegate->finished != 0 || !delegate->failures.empty();
    }
    // Several turns, because a block that runs in one turn may queue more work.
    void settle() {
        for (int i = 0; i < 5; ++i) {
            fnd::RunLoop::main().runUntilIdle();
        }
    }
    // Reads the row itself rather than the currency object. The result is -1 when there is no such
    // row, a value that none of the tests expects as a rate.
    double storedRate(const std::string& code) {
        StatementPtr statement =
            provider->prepareStatement("SELECT `rate` FROM `currency` WHERE `key` = ?");
        const StatementPtr keep = statement;
        double rate = -1;
        if (statement && statement->bindValues({fnd::Value(code)}) == SQLITE_OK &&
            provider->sqlite3_step(statement) == SQLITE_ROW) {
            rate = statementColumnDouble(keep, 0);
        }
        provider->sqlite_finalize(keep);
        return rate;
    }
    std::optional<fnd::Date> lastUpdate() { return provider->systemInfo()->currencyUpdate(); }

    std::shared_ptr<CurrencyLogic> currencies;
    std::unique_ptr<fnd::testing::LoopbackHTTPServer> server;
    Reply reply{200, "USD=1.2"};
    std::shared_ptr<RecordingRatesDelegate> delegate = std::make_shared<RecordingRatesDelegate>();
    fnd::ObjectPtr observer;
    int notices = 0;
};

TEST_F(CurrencyRatesTest, DailyRuleRenewsOnlyAfterMoreThanADay) {
    // With a manual clock no time passes between setting the date and comparing it, so the
    // one-second difference between 86400 and 86401 is exact.
    auto clock = std::make_shared<fnd::ManualClock>();
    fnd::Clock::install(clock);
    struct Case {
        std::optional<double> age;
        bool downloads;
    };
    // Never updated, exactly at the limit, one second past it, and recent. The limit itself does
    // not trigger a download.
    const Case cases[] = {{std::nullopt, true}, {86400, false}, {86401, true}, {10, false}};
    for (const Case& each : cases) {
        SCOPED_TRACE(each.age ? std::to_string(*each.age) : std::string("never"));
        delegate->finished = 0;
        delegate->failures.clear();
        provider->systemInfo()->setCurrencyUpdate(
            each.age ? std::optional<fnd::Date>(clock->now().addingTimeInterval(-*each.age))
                     : std::nullopt);
        const size_t before = server->requestCount();
        currencies->updateCurrencyRatesIfNeed();
        if (!each.downloads) {
            // Told at once, on the calling thread.
            EXPECT_EQ(delegate->finished, 1);
        }
        // For cases without a download the notice is already there, so this only settles the loop;
        // the count below then shows that no second notice followed.
        ASSERT_TRUE(waitForEnd());
        EXPECT_EQ(server->requestCount() - before, each.downloads ? 1u : 0u);
        EXPECT_EQ(delegate->finished, 1);
    }
    // Takes the manual clock out again so that later tests do not run on it.
    fnd::Clock::install(nullptr);
}

TEST_F(CurrencyRatesTest, RequestNamesTheDefaultAndACrossRateWhenNotGeneral) {
    // No column list is given, so the values must follow the order of the table's columns.
    ASSERT_EQ(exec("INSERT INTO `currency` VALUES ('BYR', 'Old rouble', 'BYR', 25000, 0, 0, 0, 0)"),
              SQLITE_DONE);
    const std::string base = server->baseURL() + "/v2";
    EXPECT_EQ(currencies->ratesRequestURL(), base + "/exchange-rates?currency=EUR");

    // KRW is not general: the request carries the stored EUR rate, in the C locale's form.
    ASSERT_TRUE(currencies->editDefaultCurrency(currencies->getCurrency("KRW")).ok());
    auto euro = currencies->getCurrency("EUR");
    euro->setRate(0.5);
    ASSERT_TRUE(currencies->editCurrencyRate(*euro).ok());
    EXPECT_EQ(currencies->ratesRequestURL(), base + "/exchange-rates?currency=KRW&rate=0.5000");

    // The old Belarusian rouble asks for the new one, its cross rate scaled by 10000.
    ASSERT_TRUE(currencies->editDefaultCurrency(currencies->getCurrency("BYR")).ok());
    // 0.00004 * 10000 = 0.4, printed with four decimals as 0.4000.
    euro->setRate(0.00004);
    ASSERT_TRUE(currencies->editCurrencyRate(*euro).ok());
    EXPECT_EQ(currencies->ratesRequestURL(), base + "/exchange-rates?currency=BYN&rate=0.4000");

    currencies->updateCurrencyRates();
    ASSERT_TRUE(waitForEnd());
    // Compares what the server received, so the address is checked after it has passed through the
    // session and not just as a string.
    EXPECT_EQ(server->requests(),
              (std::vector<std::string>{"/v2/exchange-rates?currency=BYN&rate=0.4000"}));
}

TEST_F(CurrencyRatesTest, ReplyReplacesRatesAddsCodesAndSkipsWhatIsNotAPair) {
    // Five entries count as pairs: USD, KRW, XAU, EUR and NEWC. The others are an empty entry, a
    // code without "=", a code with a space and small letters, one in small letters, and one that
    // splits into three parts.
    reply = {200, "USD=1.2;;GBP;KRW=0;XAU=0.0005;EUR=1.02;NEWC=abc;bad code=3;usd=5;AB=x=1"};
    currencies->updateCurrencyRates();
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(delegate->finished, 1);
    EXPECT_TRUE(delegate->failures.empty());
    EXPECT_GE(notices, 1);
    // The slot must be free again, or every later update would return without downloading.
    EXPECT_FALSE(currencies->ratesLoadTask());

    // The row and the object are both checked, as the update has to reach the two of them.
    EXPECT_DOUBLE_EQ(storedRate("USD"), 1.2);
    EXPECT_DOUBLE_EQ(currencies->getCurrency("USD")->rate(), 1.2);
    // A zero rate keeps a usable stored one; the default stays at 1.
    EXPECT_DOUBLE_EQ(storedRate("KRW"), 1400);
    EXPECT_DOUBLE_EQ(storedRate("EUR"), 1);
    // Unknown codes join the catalogue as "other" currencies; a zero for one of them is 1.
    auto gold = currencies->getCurrency("XAU");
    ASSERT_TRUE(gold);
    EXPECT_DOUBLE_EQ(gold->rate(), 0.0005);
    EXPECT_EQ(gold->name(), "");
    EXPECT_EQ(gold->storedSymbol(), "XAU");
    // The reply carries no decimal places; they come from decimalPlacesForCurrencyKey.
    EXPECT_EQ(gold->decimalPlaces(), 8);
    EXPECT_FALSE(gold->isGeneral() || gold->isFavorite() || gold->isDefault());
    EXPECT_DOUBLE_EQ(storedRate("NEWC"), 1);
    // Entries that are not exactly one code and one rate change nothing.
    EXPECT_EQ(count("SELECT COUNT(*) FROM `currency` WHERE `key` IN ('GBP', 'bad code', 'usd', "
                    "'AB')"),
              0);
    // The stored date is in whole seconds and the test itself takes time, hence the wide
    // tolerance.
    ASSERT_TRUE(lastUpdate());
    EXPECT_NEAR(lastUpdate()->timeIntervalSince1970(), fnd::Date::now().timeIntervalSince1970(),
                60);
}

TEST_F(CurrencyRatesTest, RepliesWithoutAValidPairOrWithAnErrorStatusFail) {
    const Reply failing[] = {
        {500, "USD=1.5"},         {404, ""}, {200, "nothing here"}, {200, ""},
        {200, "USD=1.5\xff\xfe"},  // not UTF-8
    };
    for (const Reply& each : failing) {
        SCOPED_TRACE(std::to_string(each.status) + " " + each.body);
        delegate->finished = 0;
        delegate->failures.clear();
        reply = each;
        currencies->updateCurrencyRates();
        ASSERT_TRUE(waitForEnd());
        EXPECT_EQ(delegate->finished, 0);
        // Exactly one notice for each failure, whether it arose in the completion handler or on
        // the background queue.
        EXPECT_EQ(delegate->failures.size(), 1u);
        EXPECT_FALSE(lastUpdate());
        EXPECT_DOUBLE_EQ(storedRate("USD"), 1.1);
        EXPECT_FALSE(currencies->ratesLoadTask());
    }
}

TEST_F(CurrencyRatesTest, AReplyThatFailsHalfwayChangesNoRate) {
    // The trigger makes the database refuse updates of KRW alone, which produces a write error in
    // the middle of a reply.
    ASSERT_EQ(exec("CREATE TRIGGER refuse_krw BEFORE UPDATE ON `currency` WHEN NEW.`key` = 'KRW' "
                   "BEGIN SELECT RAISE(ABORT, 'refused'); END"),
              SQLITE_DONE);
    // The order matters: USD is updated and XAU inserted before KRW is refused, so the savepoint
    // has two finished writes to undo.
    reply = {200, "USD=1.3;XAU=0.0005;KRW=1500"};
    currencies->updateCurrencyRates();
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(delegate->failures.size(), 1u);
    EXPECT_DOUBLE_EQ(storedRate("USD"), 1.1);
    EXPECT_DOUBLE_EQ(currencies->getCurrency("USD")->rate(), 1.1);
    EXPECT_FALSE(currencies->getCurrency("XAU"));
    EXPECT_FALSE(lastUpdate());
    EXPECT_FALSE(currencies->ratesLoadTask());

    // The next download, with the table writable again, goes through.
    exec("DROP TRIGGER refuse_krw");
    currencies->updateCurrencyRates();
    // The old failure has to go before waiting, or waitForEnd would return at once. Clearing it
    // after the start is fine, as new notices are delivered only when the main loop turns.
    delegate->failures.clear();
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(delegate->finished, 1);
    EXPECT_DOUBLE_EQ(storedRate("KRW"), 1500);
}

TEST_F(CurrencyRatesTest, OneDownloadAtATimeAndACancelEndsIt) {
    // The first gate tells the test that the request has reached the server; the second holds the
    // reply back so that the download stays under way.
    auto arrived = std::make_shared<fnd::testing::Gate>();
    auto released = std::make_shared<fnd::testing::Gate>();
    server->setHandler([arrived, released](const std::string&) {
        arrived->open();
        released->wait(30);
        return Reply{200, "USD=2"};
    });
    currencies->updateCurrencyRates();
    ASSERT_TRUE(arrived->wait(30));
    // Both further calls find the running task and return; the modal flag makes no difference.
    currencies->updateCurrencyRates();
    currencies->updateCurrencyRatesInModalPanelRunLoopMode(true);
    EXPECT_EQ(server->requestCount(), 1u);

    // The server is still holding its reply here, so the end that follows can only come from the
    // cancel, which is reported as a failure.
    currencies->stopAllOperations();
    EXPECT_FALSE(currencies->ratesLoadTask());
    ASSERT_TRUE(waitForEnd());
    // Lets the waiting handler return, so that tearing down the server need not wait for its
    // 30-second limit.
    released->open();
    ASSERT_EQ(delegate->failures.size(), 1u);
    EXPECT_EQ(delegate->finished, 0);
    EXPECT_DOUBLE_EQ(storedRate("USD"), 1.1);
    EXPECT_FALSE(lastUpdate());
}

TEST_F(CurrencyRatesTest, BelarusianRoublesFollowEachOther) {
    ASSERT_EQ(exec("INSERT INTO `currency` VALUES ('BYR', 'Old', 'BYR', 1, 0, 0, 0, 0), "
                   "('BYN', 'New', 'Br', 1, 0, 0, 1, 2)"),
              SQLITE_DONE);
    // BYR is absent from the reply, yet its rate is derived from BYN: 2.5 * 10000 = 25000.
    reply = {200, "BYN=2.5"};
    currencies->updateCurrencyRates();
    ASSERT_TRUE(waitForEnd());
    EXPECT_DOUBLE_EQ(storedRate("BYN"), 2.5);
    EXPECT_DOUBLE_EQ(storedRate("BYR"), 25000);

    // With the old rouble the default, received rates are per 10000 of it.
    ASSERT_TRUE(currencies->editDefaultCurrency(currencies->getCurrency("BYR")).ok());
    delegate->finished = 0;
    // Each rate is divided by 10000: USD becomes 0.5 and BYN becomes 1. BYR, now the default,
    // keeps 1 and is not derived from BYN.
    reply = {200, "USD=5000;BYN=10000"};
    currencies->updateCurrencyRates();
    ASSERT_TRUE(waitForEnd());
    EXPECT_DOUBLE_EQ(storedRate("USD"), 0.5);
    EXPECT_DOUBLE_EQ(storedRate("BYN"), 1);
    EXPECT_DOUBLE_EQ(storedRate("BYR"), 1);
}

TEST_F(CurrencyRatesTest, WithoutABaseAddressAnUpdateFailsCleanly) {
    OVUserDefaults::standardUserDefaults().setObject(fnd::Value(std::string()),
                                                     CurrencyLogic::kExchangeRatesBaseURLKey);
    currencies->updateCurrencyRates();
    ASSERT_TRUE(waitForEnd());
    // The failure ends like any other download: one notice, no new date and a free slot, without
    // the server being reached.
    EXPECT_EQ(delegate->failures.size(), 1u);
    EXPECT_EQ(server->requestCount(), 0u);
    EXPECT_FALSE(lastUpdate());
    EXPECT_FALSE(currencies->ratesLoadTask());
}

TEST_F(CurrencyRatesTest, LastUpdateTextNamesTheTimeOrAsksForAnUpdate) {
    EXPECT_EQ(currencies->lastUpdateString(), "Rates have not been updated yet");
    provider->systemInfo()->setCurrencyUpdate(fnd::Date(1'700'000'000));
    // Only the beginning is compared, because the form of the date and time depends on the locale
    // and time zone.
    EXPECT_EQ(currencies->lastUpdateString().rfind("Last update: ", 0), 0u);
}

}  // namespace
}  // namespace orv
