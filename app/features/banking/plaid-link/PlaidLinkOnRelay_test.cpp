// Connecting through the relay's own Link pages in the headless web view: the Plaid provider
// asks for the token, the connect flow shows the Link screen, the user taps through the pages,
// and the provider exchanges the public token; a bank that signs its users in itself goes
// through the headless browser and the universal-link stand-in back into Link.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/model/UserAccount.h"
#include "app/core/services/BackgroundTaskManager.h"
#include "app/domain/banking/core/OBBank.h"
#include "app/domain/banking/core/OBTransactionDataManager.h"
#include "app/domain/banking/plaid/PlaidBanksLogic.h"
#include "app/domain/banking/plaid/PlaidProvider.h"
#include "app/domain/banking/plaid/loading/PlaidLoadTransactionsLogic.h"
#include "app/domain/banking/plaid/loading/testing/PlaidRelay.h"
#include "app/domain/banking/providers/OBConnectionDelegate.h"
#include "app/domain/banking/providers/OBLoginsCache.h"
#include "app/domain/banking/providers/OBLoginsDataManagerV2.h"
#include "app/domain/sync/cloud/api/OVAPIOnlineBankingConnection.h"
#include "app/domain/sync/cloud/api/testing/CloudApiTesting.h"
#include "app/features/banking/plaid-link/OBPlaidLoginViewController.h"
#include "platform/aws/ServiceConfiguration.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/testing/CloudServerProcess.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/UniversalLinks.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"
#include "platform/ui/testing/Input.h"
#include "platform/web/HeadlessBrowser.h"
#include "platform/web/WebView.h"

namespace orv::banking {
namespace {

// The connect flow as the coordinators will run it: Link shown over the window for the
// provider's token, Link's answer handed back to the provider; a web link from outside (the
// redirect address) continues the shown Link page.
class RelayLinkFlow : public OBConnectionDelegate,
                      public OBPlaidLoginViewModelDelegate,
                      public ui::ApplicationDelegate {
public:
    // The creator must also set `self_` before the provider uses the flow, since
    // openPlaidWithLinkToken() takes its strong reference from there.
    RelayLinkFlow(std::shared_ptr<ui::Window> window, OBPlaidLinkAddresses addresses)
        : window_(std::move(window)), addresses_(std::move(addresses)) {}

    // OBConnectionDelegate
    void successCreateConnectionWithConnection(const std::shared_ptr<OVAPIOnlineBankingConnection>& made) override {
        // The connection is stored before the line is added, under one lock, so a test that has
        // seen "success" can read `connection`.
        std::lock_guard lock(mutex);
        connection = made;
        heard.push_back("success");
    }
    void failedCreateConnectionWithError(const fnd::Error&) override {
        std::lock_guard lock(mutex);
        heard.push_back("failed");
    }
    // Shows Link for the provider's token. The work moves to the main queue because the view model
    // and the views belong to the main thread, whichever thread the provider calls from.
    void openPlaidWithLinkToken(const std::string& linkToken, PlaidLinkCompletion completion) override {
        auto self = self_.lock();
        // The block holds a strong reference, so the flow stays alive until the main queue gets to
        // it.
        fnd::DispatchQueue::main().async([self, linkToken, completion] {
            // Kept for didConnect(), which answers the provider much later, when the user has gone
            // through the pages.
            self->linkCompletion = completion;
            self->model = std::make_shared<OBPlaidLoginViewModel>(linkToken, self->addresses_);
            self->model->setDelegate(self);
            self->screen = ui::create<OBPlaidLoginViewController>();
            // The screen gets its view model before it goes into the window, so that it has a page
            // to load once it is shown.
            self->screen->setViewModel(self->model);
            self->window_->setRootViewController(self->screen);
            self->window_->makeKeyAndVisible();
        });
    }
    // OBPlaidLoginViewModelDelegate
    void didExit(OBPlaidLoginViewModel&) override { record("exit"); }
    // Hands Link's answer back to the provider, which then exchanges the public token. The
    // accounts are only counted for the record, as in "connect ins_orv_harbor 'Harbor Federal
    // Bank' 3", and are not passed on.
    void didConnect(OBPlaidLoginViewModel&, const std::string& publicToken, const std::string& institutionId,
                    const std::string& institutionName, const std::vector<std::string>& accountIds) override {
        record("connect " + institutionId + " '" + institutionName + "' " + std::to_string(accountIds.size()));
        if (linkCompletion) linkCompletion(publicToken, institutionId, institutionName, {});
    }
    void didFail(OBPlaidLoginViewModel&, const std::optional<fnd::Error>&) override { record("fail"); }
    void didSelectInstitution(OBPlaidLoginViewModel&, const std::shared_ptr<OBBank>& bank) override {
        record("select " + (bank ? bank->bankCode() : std::string("none")));
    }
    // ui::ApplicationDelegate: the shell's redirect notification, straight to the shown page.
    bool respondsToCallback(ui::ApplicationDelegateCallback callback) const override {
        // Claims just the one callback this class implements, the one by which a web link comes in
        // from outside.
        return callback == ui::ApplicationDelegateCallback::ContinueUserActivity;
    }
    bool applicationContinueUserActivity(ui::Application&, const ui::UserActivity& activity,
                                         ui::UserActivityRestorationHandler) override {
        // Recorded before the address is looked at, so the line shows that the activity arrived,
        // not that Link went on.
        record("activity " + std::string(activity.activityType == ui::kUserActivityTypeBrowsingWeb ? "web" : "other"));
        // Answers false when no Link page was opened yet, when the activity has no address or when
        // the address is not the redirect address.
        return model && activity.webpageURL && model->handleOAuthRedirectUrl(*activity.webpageURL);
    }

    // Takes the lock itself, so it must not be called with the mutex held: std::mutex cannot be
    // locked twice by one thread.
    void record(const std::string& line) {
        std::lock_guard lock(mutex);
        heard.push_back(line);
    }
    // Answers a copy, so the tests can compare and print it without holding the lock.
    std::vector<std::string> calls() {
        std::lock_guard lock(mutex);
        return heard;
    }
    bool heardLine(const std::string& line) {
        const auto all = calls();
        return std::find(all.begin(), all.end(), line) != all.end();
    }

    // Weak, so that the flow does not keep itself alive.
    std::weak_ptr<RelayLinkFlow> self_;
    std::mutex mutex;
    std::vector<std::string> heard;
    std::shared_ptr<OVAPIOnlineBankingConnection> connection;
    PlaidLinkCompletion linkCompletion;
    // Null until the provider has its token and the main queue has run the block above; the
    // waiting code checks for that.
    std::shared_ptr<OBPlaidLoginViewModel> model;
    std::shared_ptr<OBPlaidLoginViewController> screen;

private:
    std::shared_ptr<ui::Window> window_;
    OBPlaidLinkAddresses addresses_;
};

// A real provider talking to a relay started for the test, with the flow as the application's
// delegate so that universal links reach the shown page.
class PlaidLinkOnRelayTest : public fnd::testing::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        // The relay signs requests by the real time; the scope's clock starts there.
        environment.clock()->setNow(fnd::Date(static_cast<double>(
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                .count())));
        // Comes first among the services, because the certificates, the addresses and the test
        // user below are all taken from the running server.
        server = std::make_unique<fnd::testing::CloudServerProcess>(std::vector<std::string>{"--plaid-sandbox"});
        ASSERT_FALSE(server->url().empty()) << server->startError();
        orv::testing::useCloudServicesOf(*server);
        OVUserDefaults::resetStandardUserDefaults();
        web::WebViewConfiguration pages;
        pages.trustedCertificatesFile = server->caFile();
        // Must be in place before the flow makes its screen, whose web view is given no
        // configuration of its own.
        web::WebViewConfiguration::setHostDefault(pages);
        // Stands in for the browser outside the application. It gets the same configuration, so it
        // trusts the relay's certificate too.
        browser = web::HeadlessBrowser::install({"orvane-plaid"}, pages);
        addresses = {server->clientConfig("PLAID_LINK_HOST"), server->clientConfig("PLAID_REDIRECT_URI")};
        // Makes the redirect address a universal link: when the outside browser reaches it, it
        // comes back to the application as a web activity instead of opening as a page.
        ui::UniversalLinks::setAssociatedURLPrefixes({addresses.redirectURI});
        user = orv::testing::cloudTestUser(*server, "plaid-link-screen");
        session = std::make_shared<orv::testing::FixedAccountSession>(std::string("user-link"));
        logins = std::make_shared<OBLoginsDataManagerV2>(OVUserDefaults::standardUserDefaults(), "Plaid");
        // From here on this name hides the fixture's member of the same name, whose clock was set
        // above.
        PlaidProvider::Environment environment;
        environment.apiClient = user.client;
        // The same profile key as the logins cache gets below.
        environment.openProfileKey = [] { return std::string("profile-link"); };
        // Answers true at once, since the flow brings its addresses from the server rather than
        // from the settings.
        environment.linkConfigured = [] { return true; };
        auto logic = std::make_shared<PlaidLoadTransactionsLogic>(user.client, logins, nullptr, OBPlaidHelper{},
                                                                  OBSaltedgeLoadingEnvironment{user.client, {}});
        provider = PlaidProvider::create(session, nullptr, std::make_shared<OBTransactionDataManager>(), logins, logic,
                                         std::make_shared<PlaidBanksLogic>(logins, user.client), OBPlaidHelper{},
                                         environment);
        provider->setLoginsCache(std::make_shared<OBLoginsCache>(logins, session, "profile-link"));
        window = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 667));
        flow = std::make_shared<RelayLinkFlow>(window, addresses);
        // The flow needs its own weak reference before any test lets the provider open Link.
        flow->self_ = flow;
        // Saved for TearDown(): the application is shared by all tests of the process.
        previous = ui::Application::sharedApplication()->delegate();
        ui::Application::sharedApplication()->setDelegate(flow);
    }
    void TearDown() override {
        // Work still queued for the main thread runs while the flow is the delegate and the
        // services are in place.
        fnd::RunLoop::main().runUntilIdle();
        ui::Application::sharedApplication()->setDelegate(previous);
        ui::Application::sharedApplication()->setOpenURLHandler(nullptr);
        // These settings hold for the whole process, so each is put back for the tests that
        // follow.
        ui::UniversalLinks::setAssociatedURLPrefixes({});
        web::WebViewConfiguration::setHostDefault({});
        aws::CloudServices::setSettingsLookup(nullptr);
        OVUserDefaults::resetStandardUserDefaults();
        SandboxTest::TearDown();
    }

    // Turns the main run loop (and the clock, for the pages' refreshes) until `done`.
    bool await(const std::function<bool()>& done, double seconds = 60) {
        // Besides `done`, the page must have finished loading, so that a tap does not hit a
        // control of a page about to be replaced. While there is no screen yet, `done` alone
        // decides.
        return fnd::RunLoop::main().runUntil(
            [&] {
                ui::testing::advance(0);
                return done() && (!flow->screen || !flow->screen->webView()->isLoading());
            },
            seconds);
    }
    // Waits for a control and taps it. A missing control adds a failure with the calls, the page
    // and the log, and answers false; the ASSERT_TRUE around the call is what ends the test.
    bool tapWhenShown(const std::string& identifier) {
        if (!await([&] { return ui::testing::findView(identifier) != nullptr; })) {
            ADD_FAILURE() << identifier << " never shown: " << ::testing::PrintToString(flow->calls())
                          << (flow->screen ? " page " + flow->screen->webView()->URL() + " '" +
                                                 flow->screen->webView()->title() + "'"
                                           : std::string(" no screen"))
                          << ::testing::PrintToString(log.messages());
            return false;
        }
        // False as well when the control is gone again by the time of the tap.
        return ui::testing::tap(identifier) != nullptr;
    }

    orv::testing::LogCapture log;
    // Declared before the provider, the window and the flow, so these are destroyed while the
    // server still exists.
    std::unique_ptr<fnd::testing::CloudServerProcess> server;
    ui::testing::EnvironmentScope environment;
    std::shared_ptr<web::HeadlessBrowser> browser;
    OBPlaidLinkAddresses addresses;
    orv::testing::CloudTestUser user;
    std::shared_ptr<orv::testing::FixedAccountSession> session;
    std::shared_ptr<OBLoginsDataManagerV2> logins;
    std::shared_ptr<PlaidProvider> provider;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<RelayLinkFlow> flow;
    std::shared_ptr<ui::ApplicationDelegate> previous;
};

// Goes through the pages of a bank whose sign-in stays inside Link, then checks the new connection
// with the relay and with the provider.
TEST_F(PlaidLinkOnRelayTest, ABankConnectsThroughLinksPagesAndTheItemIsTheRelays) {
    provider->connectBankWithBank(OBBank::bankWithBankCode("ins_orv_harbor", "Harbor", 3), flow);
    ASSERT_TRUE(tapWhenShown("web.button.ins-ins_orv_harbor"));
    ASSERT_TRUE(await([&] { return flow->heardLine("select ins_orv_harbor"); }));
    ASSERT_TRUE(tapWhenShown("web.button.continue"));
    // Choosing the bank and submitting the credentials record the same line, so heardLine() would
    // be true already; only the count shows that the second has come.
    ASSERT_TRUE(await([&] { return flow->calls().size() >= 2; }));
    ASSERT_TRUE(tapWhenShown("web.button.connect"));
    // Waits for either outcome, so that a failure shows at once and not after the full minute.
    ASSERT_TRUE(await([&] { return flow->heardLine("success") || flow->heardLine("failed"); }));
    // The name is the one Link reports, "Harbor Federal Bank", not the "Harbor" the bank was made
    // with above.
    EXPECT_EQ(flow->calls(), (std::vector<std::string>{"select ins_orv_harbor", "select ins_orv_harbor",
                                                       "connect ins_orv_harbor 'Harbor Federal Bank' 3", "success"}));
    // Both are checked before the identifier is dereferenced below.
    ASSERT_TRUE(flow->connection && flow->connection->identifier);
    // Asks the relay itself, so the result does not rest on what the provider believes.
    const auto oracle = orv::testing::plaidItemOracle(*server, user, *flow->connection->identifier);
    EXPECT_FALSE(oracle.is_discarded());
    // A newly made bank with the same code finds the connection, so the lookup does not depend on
    // the object used to connect.
    EXPECT_EQ(provider->connectionWithBank(OBBank::bankWithBankCode("ins_orv_harbor", "Harbor", 3)),
              flow->connection->identifier);
}

TEST_F(PlaidLinkOnRelayTest, TheOAuthBankSignsInOutsideAndTheRedirectContinuesLink) {
    provider->connectBankWithBank(OBBank::bankWithBankCode("ins_orv_lakeside", "Lakeside", 3), flow);
    ASSERT_TRUE(tapWhenShown("web.button.ins-ins_orv_lakeside"));
    ASSERT_TRUE(await([&] { return flow->heardLine("select ins_orv_lakeside"); }));
    ASSERT_TRUE(tapWhenShown("web.button.continue"));
    // The announcement of the outside sign-in makes no delegate call, so the test watches the view
    // model's flag, which stays set until the sign-in page is opened or the user comes back.
    ASSERT_TRUE(await([&] { return flow->model && flow->model->needOpenURL(); }));
    // The bank's page opens outside (the headless browser follows it to the redirect address,
    // whose universal link comes back as a web activity) and Link continues in place.
    ASSERT_TRUE(tapWhenShown("web.link.continue"));
    // Only says that the link came back; the next line waits for the page that Link loads in
    // answer to it.
    ASSERT_TRUE(await([&] { return flow->heardLine("activity web"); }));
    ASSERT_TRUE(tapWhenShown("web.button.connect"));
    ASSERT_TRUE(await([&] { return flow->heardLine("success") || flow->heardLine("failed"); }));
    EXPECT_TRUE(flow->heardLine("success")) << ::testing::PrintToString(flow->calls());
    // One account or two will do here; the bank's code and name must match exactly.
    EXPECT_TRUE(flow->heardLine("connect ins_orv_lakeside 'Lakeside OAuth Bank' 2") ||
                flow->heardLine("connect ins_orv_lakeside 'Lakeside OAuth Bank' 1"))
        << ::testing::PrintToString(flow->calls());
}

// Comparing the whole list shows that leaving brings neither a connection nor a failure from the
// provider up to that point.
TEST_F(PlaidLinkOnRelayTest, ExitLeavesWithoutAConnection) {
    provider->connectBankWithBank(OBBank::bankWithBankCode("ins_orv_harbor", "Harbor", 3), flow);
    ASSERT_TRUE(tapWhenShown("web.link.exit"));
    ASSERT_TRUE(await([&] { return flow->heardLine("exit"); }));
    EXPECT_EQ(flow->calls(), (std::vector<std::string>{"exit"}));
}

}  // namespace
}  // namespace orv::banking
