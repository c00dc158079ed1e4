/*
 * Runs the Link screen against a local scripted server and checks three things: what the delegate
 * hears, which pages the server is asked for and which addresses are opened outside. SetUp puts
 * the server's certificate into the host's default web configuration before any web view exists,
 * because the view copies that default when it is first made. Showing the window starts the first
 * load, after which the tests tap page elements by id and turn the run loop until the expected
 * title, call or request is there. The last test swaps the in-page view for the browser window
 * form and feeds the messages in from outside.
 */
#include "app/features/banking/plaid-link/OBPlaidLoginViewController.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/testing/SandboxFolder.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"
#include "platform/ui/testing/Input.h"
#include "platform/web/OpenURLChannel.h"
#include "platform/web/WebView.h"
#include "platform/web/testing/ScriptedPageServer.h"

namespace orv::banking {
namespace {

using web::testing::ScriptedPageServer;

// Writes each call as one line of text, so a test can compare a whole sequence, with its order and
// arguments, in one check. The error of a failure is not recorded.
class ScreenLinkDelegate : public OBPlaidLoginViewModelDelegate {
public:
    std::vector<std::string> calls;
    void didExit(OBPlaidLoginViewModel&) override { calls.push_back("exit"); }
    void didConnect(OBPlaidLoginViewModel&, const std::string& publicToken, const std::string& institutionId,
                    const std::string& institutionName, const std::vector<std::string>& accountIds) override {
        std::string ids;
        for (const auto& id : accountIds) ids += (ids.empty() ? "" : ",") + id;
        calls.push_back("connect " + publicToken + " " + institutionId + " '" + institutionName + "' [" + ids + "]");
    }
    void didFail(OBPlaidLoginViewModel&, const std::optional<fnd::Error>&) override { calls.push_back("fail"); }
    void didSelectInstitution(OBPlaidLoginViewModel&, const std::shared_ptr<OBBank>& bank) override {
        // A missing bank has its own text, so it cannot be mistaken for a bank with an empty code.
        calls.push_back(bank ? "select " + bank->bankCode() + " '" + bank->name() + "'" : "select none");
    }
};

// With a `refresh` address the page moves on to it at once, after zero seconds; without one the
// tag is left out. The address goes into an HTML attribute as it stands, so the caller writes "&"
// as "&amp;".
std::string linkPage(const std::string& title, const std::string& body, const std::string& refresh = {}) {
    return "<!DOCTYPE html><html><head><title>" + title + "</title>" +
           (refresh.empty() ? "" : "<meta http-equiv=\"refresh\" content=\"0;url=" + refresh + "\">") +
           "</head><body>" + body + "</body></html>";
}

// A GET form sends its fields as the query. Pressing the first bank on the list asks for
// "select?token=T&institution_id=ins_1", resolved against the folder of the page that holds the
// form.
std::string linkForm(const std::string& action, const std::string& buttons) {
    return "<form method=\"get\" action=\"" + action + "\"><input type=\"hidden\" name=\"token\" value=\"T\">" +
           buttons + "</form>";
}

// Link's pages as plain GET forms and refreshes, the way the relay serves them: the bank
// list, a choice announced by a refresh, credentials, and "done" redirecting to the message.
class PlaidLinkScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        sandbox.setUpFolder();
        OVUserDefaults::resetStandardUserDefaults();
        // Without the server there is no port for the page addresses, so the test stops here with
        // the reason.
        ASSERT_TRUE(server.running()) << server.startError();
        web::WebViewConfiguration pages;
        pages.trustedCertificatesFile = server.caFile();
        // This has to come before the first call of webView(), which reads the default once. The
        // test server's https pages depend on its certificate being trusted.
        web::WebViewConfiguration::setHostDefault(pages);
        const std::string base = "/link/v2/stable/";
        // The ids are what the tests tap: a button "ins-ins_1" is found as "web.button.ins-ins_1"
        // and a link "exit" as "web.link.exit".
        server.setPage(base + "link.html",
                       ScriptedPageServer::html(linkPage(
                           "Select your bank",
                           linkForm("select", "<button name=\"institution_id\" value=\"ins_1\" id=\"ins-ins_1\">First</button>"
                                          "<button name=\"institution_id\" value=\"ins_2\" id=\"ins-ins_2\">OAuth</button>") +
                               "<a id=\"exit\" href=\"plaidlink://exit\">Exit</a>"
                               "<a id=\"terms\" href=\"https://127.0.0.1:1/terms\">Terms</a>"
                               "<a id=\"help\" target=\"_blank\" href=\"help\">Help</a>")));
        server.setPage(base + "help", ScriptedPageServer::html(linkPage("Help", "")));
        // The choice is announced by the page itself: it loads under the title "First" and its
        // refresh then tries to go to the message address.
        server.setPage(base + "select",
                       ScriptedPageServer::html(linkPage(
                           "First", linkForm("credentials", "<button id=\"continue\">Continue</button>"),
                           "plaidlink://event?event_name=SELECT_INSTITUTION&amp;institution_id=ins_1&amp;"
                           "institution_name=First%20Bank")));
        server.setPage(base + "credentials",
                       ScriptedPageServer::html(linkPage("Sign in", linkForm("done", "<button id=\"connect\">Connect</button>"))));
        // A redirect address is no HTML, so its "&" stays plain. The accounts value is the escaped
        // form of [{"_id":"acc-1"},{"_id":"acc-2"}], from which the view model takes acc-1 and
        // acc-2.
        server.setPage(base + "done",
                       ScriptedPageServer::redirect("plaidlink://connected?public_token=public-1&institution_id=ins_1&"
                                                    "institution_name=First%20Bank&accounts=%5B%7B%22_id%22%3A%22acc-1%22%7D"
                                                    "%2C%7B%22_id%22%3A%22acc-2%22%7D%5D"));
        // The link host includes the port, because the view model compares it with the host and
        // port of the page that sends a message. Without the port the messages below would be
        // dropped.
        model = std::make_shared<OBPlaidLoginViewModel>(
            "T", OBPlaidLinkAddresses{"127.0.0.1:" + std::to_string(server.port()), server.url("/connect/plaid/")});
        model->setDelegate(delegate);
        screen = ui::create<OBPlaidLoginViewController>();
        screen->setViewModel(model);
        window = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 667));
    }
    void TearDown() override {
        // The default is shared by the whole process, so it is put back before the next test makes
        // a web view.
        web::WebViewConfiguration::setHostDefault({});
        ui::testing::runUntilIdle();
        // The window holds the screen as its root, so it is let go first and the screen after it.
        window.reset();
        screen.reset();
        OVUserDefaults::resetStandardUserDefaults();
        sandbox.tearDownFolder();
    }

    // Turns the main run loop (and the clock, for the pages' refreshes) until `done`.
    bool await(const std::function<bool()>& done, double seconds = 30) {
        // Both conditions must hold in the same turn: what the test waits for, and a view that is
        // no longer loading. A title that appears in the middle of a load is therefore not enough.
        return fnd::RunLoop::main().runUntil(
            [&] {
                ui::testing::advance(0);
                return done() && !screen->webView()->isLoading();
            },
            seconds);
    }
    bool awaitTitle(const std::string& title) {
        // Returns at once when the page already carries the title, so a reload of the same page
        // has to be awaited by something else, such as the number of fetches.
        return await([&] { return screen->webView()->title() == title; });
    }
    void show() {
        // Becoming visible brings viewDidAppear(), and that starts the first load of Link.
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        ui::testing::runUntilIdle();
    }
    size_t fetchesOf(const std::string& path) const {
        size_t n = 0;
        // Compares only the beginning of the request, so the query does not matter:
        // "/link/v2/stable/link.html" also counts "/link/v2/stable/link.html?token=T".
        for (const auto& r : server.requests()) n += r.rfind(path, 0) == 0 ? 1 : 0;
        return n;
    }
    std::vector<std::string> opened() const {
        std::vector<std::string> urls;
        for (const auto& o : ui::Application::sharedApplication()->openedURLs()) urls.push_back(o.url);
        return urls;
    }

    ScriptedPageServer server;
    fnd::testing::SandboxFolder sandbox;
    ui::testing::EnvironmentScope environment;
    std::shared_ptr<ScreenLinkDelegate> delegate = std::make_shared<ScreenLinkDelegate>();
    std::shared_ptr<OBPlaidLoginViewModel> model;
    std::shared_ptr<OBPlaidLoginViewController> screen;
    std::shared_ptr<ui::Window> window;
};

TEST_F(PlaidLinkScreenTest, ANewConnectionWalksLinksPagesToOneConnectedReport) {
    // Loaded but not yet shown: the page is hidden, black-tinted, edge to edge, and not loaded.
    ASSERT_TRUE(screen->view());
    auto view = screen->webView();
    EXPECT_TRUE(view->isHidden());
    EXPECT_EQ(view->tintColor(), cg::Color::black());
    EXPECT_FALSE(view->allowsBackForwardNavigationGestures());
    EXPECT_EQ(view->configuration().customUserAgent, "iOS");
    EXPECT_EQ(view->uiDelegate(), screen);
    EXPECT_FALSE(model->isLoaded());
    EXPECT_TRUE(server.requests().empty());

    show();
    EXPECT_TRUE(model->isLoaded());
    EXPECT_FALSE(view->isHidden());
    EXPECT_EQ(view->frame(), screen->view()->bounds());
    ASSERT_TRUE(awaitTitle("Select your bank"));
    EXPECT_EQ(server.requests().front(), "/link/v2/stable/link.html?token=T&isMobile=true&isWebview=true");

    ASSERT_TRUE(ui::testing::tap("web.button.ins-ins_1"));
    // The delegate is called by the refresh of the "First" page and not by the tap, so the test
    // waits for the call. The title checked next shows that the cancelled message left that page
    // standing.
    ASSERT_TRUE(await([&] { return !delegate->calls.empty(); }));
    EXPECT_EQ(view->title(), "First");
    ASSERT_TRUE(ui::testing::tap("web.button.continue"));
    ASSERT_TRUE(awaitTitle("Sign in"));
    ASSERT_TRUE(ui::testing::tap("web.button.connect"));
    ASSERT_TRUE(await([&] { return delegate->calls.size() == 2; }));
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"select ins_1 'First Bank'",
                                                         "connect public-1 ins_1 'First Bank' [acc-1,acc-2]"}));
    // The message never navigated the page, and every fetch said it was "iOS".
    EXPECT_EQ(view->title(), "Sign in");
    for (const auto& agent : server.userAgents()) EXPECT_EQ(agent, "iOS");
    // The four are link.html, select, credentials and done. The target of the last redirect is a
    // message and is not asked of the server.
    EXPECT_EQ(server.requests().size(), 4u);

    // Reappearing after another screen covered it does not load Link again.
    const size_t before = fetchesOf("/link/v2/stable/link.html");
    // Only the first appearance may load; the view model's flag is still set, so these two calls
    // do nothing.
    screen->viewDidAppear(false);
    screen->viewDidAppear(false);
    ui::testing::runUntilIdle();
    EXPECT_EQ(fetchesOf("/link/v2/stable/link.html"), before);
}

TEST_F(PlaidLinkScreenTest, ExitTappedLinksAndNewWindowsStayInThePage) {
    show();
    ASSERT_TRUE(awaitTitle("Select your bank"));
    // Kept to show that the cancelled tap leaves the address of the page unchanged.
    const std::string shown = screen->webView()->URL();

    // A tapped https link opens outside and the page stays where it was.
    ASSERT_TRUE(ui::testing::tap("web.link.terms"));
    ui::testing::runUntilIdle();
    EXPECT_EQ(opened(), (std::vector<std::string>{"https://127.0.0.1:1/terms"}));
    EXPECT_EQ(screen->webView()->URL(), shown);

    // A link asking for a new window loads in this view; no other view is made.
    ASSERT_TRUE(ui::testing::tap("web.link.help"));
    ASSERT_TRUE(awaitTitle("Help"));
    // This is a tapped https link as well, yet it is not sent outside: it arrives as a request for
    // a new window, which the screen loads as a plain request of its own.
    EXPECT_EQ(fetchesOf("/link/v2/stable/help"), 1u);
    EXPECT_TRUE(delegate->calls.empty());

    // Going back from code still works, although the swipe gestures for it are turned off.
    ASSERT_TRUE(screen->webView()->goBack());
    ASSERT_TRUE(awaitTitle("Select your bank"));
    ASSERT_TRUE(ui::testing::tap("web.link.exit"));
    ui::testing::runUntilIdle();
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"exit"}));
    // Exit is only reported; the page stays until whoever hears the report closes the screen.
    EXPECT_EQ(screen->webView()->title(), "Select your bank");
}

TEST_F(PlaidLinkScreenTest, TheRedirectAddressReloadsLinkAndWithoutAViewModelEverythingIsCancelled) {
    show();
    ASSERT_TRUE(awaitTitle("Select your bank"));
    const std::string redirect = server.url("/connect/plaid/?oauth_state_id=S1");
    // The address matches the configured one in scheme, host and path; the added query plays no
    // part in the comparison.
    ASSERT_TRUE(model->handleOAuthRedirectUrl(redirect));
    // The reloaded page has the same title as before, so the second fetch is awaited instead of
    // the title.
    ASSERT_TRUE(await([&] { return fetchesOf("/link/v2/stable/link.html") == 2; }))
        << ::testing::PrintToString(server.requests()) << screen->webView()->URL();
    // The reloaded page is Link's own (the server read the address), not a refusal.
    EXPECT_EQ(screen->webView()->title(), "Select your bank");
    const std::string last = server.requests().back();
    EXPECT_NE(last.find("receivedRedirectUri="), std::string::npos) << last;
    // "%3D" is an escaped "=", which shows that the redirect address travels as one value.
    // Unescaped, its query would mix with the items of Link's own address.
    EXPECT_NE(last.find("oauth_state_id%3DS1"), std::string::npos) << last;

    screen->setViewModel(nullptr);
    const size_t before = server.requests().size();
    // The load is started on the view directly, so the refusal must come from the screen's answer
    // to the navigation. The unchanged request count proves that nothing went out.
    screen->webView()->loadRequest(fnd::URLRequest::requestWithURL(server.url("/link/v2/stable/help")));
    ui::testing::runUntilIdle();
    EXPECT_FALSE(screen->webView()->isLoading());
    EXPECT_EQ(server.requests().size(), before);
}

// From a window the Link page runs in the desktop's browser: its messages come back from
// outside and count while the browser shows Link; a page elsewhere speaks for nothing.
TEST_F(PlaidLinkScreenTest, InTheWindowLinksMessagesComeBackFromOutsideWhileTheBrowserShowsLink) {
    // Copied from the default made in SetUp, so only the form differs.
    web::WebViewConfiguration windowed = web::WebViewConfiguration::hostDefault();
    windowed.form = web::WebViewForm::window;
    web::WebViewConfiguration::setHostDefault(windowed);
    std::vector<std::string> browser;
    // The handler writes into a local vector and must be removed before the test returns.
    ui::Application::sharedApplication()->setOpenURLHandler(
        [&browser](const std::string& url) { browser.push_back(url); });
    screen = ui::create<OBPlaidLoginViewController>();
    // Also moves the view model's UI delegate from the screen made in SetUp to this one, so the
    // load reaches the windowed view.
    screen->setViewModel(model);
    show();
    ASSERT_EQ(browser.size(), 1u);
    EXPECT_EQ(browser.front(), model->linkPageUrl());
    EXPECT_EQ(screen->webView()->configuration().watchedURLSchemes, std::vector<std::string>{"plaidlink"});

    const struct {
        const char* url;
        const char* heard;
    } messages[] = {
        {"plaidlink://event?event_name=SELECT_INSTITUTION&institution_id=ins_1&institution_name=First", "select ins_1 'First'"},
        {"plaidlink://connected?public_token=public-9&institution_id=ins_1&institution_name=First&"
         "accounts=%5B%7B%22_id%22%3A%22a%22%7D%5D",
         "connect public-9 ins_1 'First' [a]"},
        {"plaidlink://exit", "exit"},
    };
    for (const auto& message : messages) {
        SCOPED_TRACE(message.url);
        delegate->calls.clear();
        web::openURLInApplication(message.url);
        // await() cannot be used here, because it also waits for the end of loading and this view
        // counts as loading for as long as the browser shows the page.
        ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return !delegate->calls.empty(); }, 10));
        EXPECT_EQ(delegate->calls, std::vector<std::string>{message.heard});
    }
    // None of them ended the page in the browser or opened anything more.
    EXPECT_TRUE(screen->webView()->isLoading());
    EXPECT_EQ(browser.size(), 1u);
    // The browser is only a list of addresses in this test, so nothing reaches the server.
    EXPECT_TRUE(server.requests().empty());

    // The browser shows another page for the view: a message from there is dropped.
    delegate->calls.clear();
    // The view now stands for a page on another host, which is what the sender check of the view
    // model looks at.
    screen->webView()->loadRequest(fnd::URLRequest::requestWithURL("https://elsewhere.test/page"));
    ui::testing::runUntilIdle();
    ASSERT_EQ(browser.size(), 2u);
    // The message is still accepted for delivery; it is the view model that drops it afterwards,
    // so the silence of the delegate is the real check.
    EXPECT_TRUE(web::WebView::offerWatchedURL("plaidlink://exit"));
    ui::testing::runUntilIdle();
    EXPECT_TRUE(delegate->calls.empty());
    ui::Application::sharedApplication()->setOpenURLHandler(nullptr);
}

}  // namespace
}  // namespace orv::banking
