/*
 * Opens URLs through the application, as a program would, against a scripted https page server on
 * this machine, and checks what was fetched and which links came back. The fixture installs the
 * browser as the application's open-URL handler, trusting the server's certificate file, and puts
 * a recording delegate in place. A test scripts pages, opens one and turns the main run loop,
 * advancing the test clock where a refresh has to fall due. It then compares the server's request
 * list, the delegate's links and the count of open pages. The last test needs none of this and
 * checks the address rule alone.
 */
#include "platform/web/HeadlessBrowser.h"

#include <gtest/gtest.h>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"
#include "platform/web/testing/ScriptedPageServer.h"

namespace web {
namespace {

using testing::ScriptedPageServer;

// The application's delegate as far as links go: every URL it is handed.
class LinkRecordingDelegate : public ui::ApplicationDelegate {
public:
    // Answers for the options callback alone, which is the one overridden below.
    bool respondsToCallback(ui::ApplicationDelegateCallback callback) const override {
        return callback == ui::ApplicationDelegateCallback::OpenURLOptions;
    }
    bool applicationOpenURLOptions(ui::Application&, const std::string& url, const fnd::Value&) override {
        EXPECT_TRUE(fnd::isMainThread());
        opened.push_back(url);
        return true;
    }
    // In order of arrival and not cleared between cases, so a check for emptiness also covers the
    // cases run before it in the same test.
    std::vector<std::string> opened;
};

class HeadlessBrowserTest : public ::testing::Test {
protected:
    // The application is shared and outlives the fixture, so the delegate found here is kept and
    // put back by TearDown.
    void SetUp() override {
        ASSERT_TRUE(server.running()) << server.startError();
        application = ui::Application::sharedApplication();
        previousDelegate = application->delegate();
        application->setDelegate(links);
        WebViewConfiguration configuration;
        configuration.trustedCertificatesFile = server.caFile();
        browser = HeadlessBrowser::install({"orvane-saltedge"}, configuration);
    }
    void TearDown() override {
        application->setOpenURLHandler(nullptr);
        application->setDelegate(previousDelegate);
    }
    // The first idle run lets queued work begin, since a count still at zero would end the wait at
    // once. The last one lets a hand-over still in the queue reach the delegate before the caller
    // checks.
    void openAndSettle(const std::string& url) {
        application->openURL(url, fnd::Value::Dictionary{}, nullptr);
        ui::testing::runUntilIdle();
        fnd::RunLoop::main().runUntil([this] { return browser->openPages() == 0; }, 10);
        ui::testing::runUntilIdle();
    }

    // Declared first and so destroyed last: the fixture drops its browser before the server it
    // fetches from goes away.
    ScriptedPageServer server;
    ui::testing::EnvironmentScope environment;
    std::shared_ptr<ui::Application> application;
    std::shared_ptr<ui::ApplicationDelegate> previousDelegate;
    std::shared_ptr<LinkRecordingDelegate> links = std::make_shared<LinkRecordingDelegate>();
    std::shared_ptr<HeadlessBrowser> browser;
};

// The path is /connect, redirected to /consent, whose refresh leads after 2 seconds to /return,
// which redirects to the callback link.
TEST_F(HeadlessBrowserTest, APageCarriedThroughRedirectsAndARefreshHandsItsLinkToTheApplication) {
    const std::string callback = "orvane-saltedge://localhost?connection_id=1";
    server.setPage("/connect", ScriptedPageServer::redirect("/consent"));
    server.setPage("/consent", ScriptedPageServer::html(
                                   "<html><head><title>Returning</title>"
                                   "<meta http-equiv=\"refresh\" content=\"2;url=/return\"></head></html>"));
    server.setPage("/return", ScriptedPageServer::redirect(callback));
    application->openURL(server.url("/connect?country=XF"), fnd::Value::Dictionary{}, nullptr);
    // The two requests are /connect and /consent; the third has to wait for the refresh.
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([this] { return server.requests().size() == 2; }, 10));
    // The refresh waits for the clock, however long the page takes to come.
    fnd::RunLoop::main().runUntil([] { return false; }, 0.5);
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_TRUE(links->opened.empty());
    // At most 40 steps of 0.5 give the clock 20 seconds, well past the refresh at 2. Each step
    // also turns the run loop, because the reply to /return comes over a real connection.
    for (int step = 0; step < 40 && links->opened.empty(); ++step) {
        ui::testing::advance(0.5);
        fnd::RunLoop::main().runUntil([this] { return !links->opened.empty(); }, 0.1);
    }
    ui::testing::runUntilIdle();
    EXPECT_EQ(links->opened, (std::vector<std::string>{callback}));
    // The callback link is missing from this list because it goes to the application and is not
    // fetched.
    EXPECT_EQ(server.requests(), (std::vector<std::string>{"/connect?country=XF", "/consent", "/return"}));
    EXPECT_EQ(browser->openPages(), 0u);
}

TEST_F(HeadlessBrowserTest, OnlyLoopbackHttpsIsFollowedAndOnlyDeclaredSchemesReachTheApplication) {
    struct Case {
        std::string name;
        std::string opened;
        std::string redirect;  // where the page leads, when it is scripted
        // Requests the server should see: 0 when the opened address itself is refused, 1 when the
        // page is fetched but its redirect is not followed.
        size_t fetched;
    };
    // The plain http case uses the server's real port, so a request sent there by mistake would
    // reach a listening socket.
    const Case cases[] = {
        {"a page that is no loopback", "https://bank.test/connect", "", 0},
        {"plain http", "http://127.0.0.1:" + std::to_string(server.port()) + "/connect", "", 0},
        {"a page leading to another host", server.url("/connect"), "https://bank.test/steal", 1},
        {"a page leading to an undeclared scheme", server.url("/connect"), "orvane-plaid://localhost", 1},
        {"a page leading to a file", server.url("/connect"), "file:///etc/passwd", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearPages();
        if (!c.redirect.empty()) server.setPage("/connect", ScriptedPageServer::redirect(c.redirect));
        // Counted from here, so that requests made by earlier cases do not matter.
        const size_t before = server.requests().size();
        openAndSettle(c.opened);
        EXPECT_EQ(server.requests().size() - before, c.fetched);
        EXPECT_TRUE(links->opened.empty());
        EXPECT_EQ(browser->openPages(), 0u);
    }
    // Each stays recorded, as every opened URL is.
    EXPECT_EQ(application->openedURLs().size(), std::size(cases));
}

// A refresh without a URL loads the same page again. The first load plus maximumHops repeats makes
// maximumHops + 1 requests, after which the page is dropped.
TEST_F(HeadlessBrowserTest, APageRefreshingItselfIsLeftAfterTheHopsOfOneLoad) {
    server.setPage("/again", ScriptedPageServer::html(
                                 "<html><head><meta http-equiv=\"refresh\" content=\"0\"></head></html>"));
    application->openURL(server.url("/again"), fnd::Value::Dictionary{}, nullptr);
    // The bound of 400 steps ends the test with a failed check, not a hang, if the page is never
    // dropped.
    for (int step = 0; step < 400 && browser->openPages() > 0; ++step) {
        ui::testing::advance(0.1);
        fnd::RunLoop::main().runUntil([] { return false; }, 0.02);
    }
    EXPECT_EQ(browser->openPages(), 0u);
    EXPECT_EQ(server.requests().size(), static_cast<size_t>(WebViewConfiguration().maximumHops + 1));
    EXPECT_TRUE(links->opened.empty());
}

// The host has to match as a whole: a longer name that merely begins with a loopback one is
// refused, and so is an address with a user part. A port is allowed, and the scheme's case does
// not matter.
TEST(HeadlessBrowserNames, LoopbackHttpsAddresses) {
    using Check = std::pair<std::string, bool>;
    for (const auto& [url, loopback] :
         {Check{"https://127.0.0.1:8443/a", true}, Check{"https://localhost/a", true},
          Check{"https://[::1]:9/a", true}, Check{"HTTPS://127.0.0.1/", true},
          Check{"http://127.0.0.1/", false}, Check{"https://127.0.0.1.bank.test/", false},
          Check{"https://user@127.0.0.1/", false}, Check{"https://localhostx/", false}}) {
        EXPECT_EQ(HeadlessBrowser::isLoopbackHTTPS(url), loopback) << url;
    }
}

}  // namespace
}  // namespace web
