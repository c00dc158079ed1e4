#include "platform/web/WebView.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <thread>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"
#include "platform/ui/testing/Input.h"
#include "platform/ui/testing/TreeDump.h"
#include "platform/web/OpenURLChannel.h"
#include "platform/web/testing/ScriptedPageServer.h"

namespace web {
namespace {

using testing::ScriptedPageServer;

const char* navigationTypeName(NavigationType type) {
    switch (type) {
        case NavigationType::linkActivated: return "link";
        case NavigationType::formSubmitted: return "form";
        case NavigationType::backForward: return "back-forward";
        case NavigationType::reload: return "reload";
        case NavigationType::formResubmitted: return "form-again";
        case NavigationType::other: return "other";
    }
    return "?";
}

// Every call of both delegates as one line, URLs of the scripted server by their paths.
class RecordingWebDelegate : public NavigationDelegate, public UIDelegate {
public:
    explicit RecordingWebDelegate(std::string base) : base_(std::move(base)) {}

    std::vector<std::string> calls;
    std::vector<NavigationAction> actions;
    // The answer for the n-th decision (from 0); allow when unset.
    std::function<NavigationActionPolicy(size_t)> policy;
    // Decisions kept unanswered, for the test to answer.
    bool holdDecisions = false;
    std::vector<NavigationActionDecisionHandler> held;
    // The views opened for new windows, which this delegate drives too.
    std::vector<std::shared_ptr<WebView>> opened;
    bool ended = false;

    std::string shown(const std::string& url) const {
        return url.compare(0, base_.size(), base_) == 0 ? url.substr(base_.size()) : url;
    }

    void decidePolicyForNavigationAction(WebView&, const NavigationAction& action,
                                         NavigationActionDecisionHandler handler) override {
        EXPECT_TRUE(fnd::isMainThread());
        calls.push_back(std::string("decide ") + navigationTypeName(action.navigationType) + " " +
                        shown(action.request.url) + (action.isMainFrame() ? " main" : " new-window"));
        const size_t index = actions.size();
        actions.push_back(action);
        if (holdDecisions) {
            held.push_back(std::move(handler));
            return;
        }
        handler(policy ? policy(index) : NavigationActionPolicy::allow);
    }
    void didStartProvisionalNavigation(WebView&, const Navigation&) override { calls.push_back("start"); }
    void didFinishNavigation(WebView& view, const Navigation&) override {
        calls.push_back("finish");
        ended = true;
        if (onFinish) {
            auto once = std::move(onFinish);
            onFinish = nullptr;
            once(view);
        }
    }
    // Runs once, from the next didFinishNavigation.
    std::function<void(WebView&)> onFinish;
    void didFailProvisionalNavigation(WebView&, const Navigation&, const fnd::Error& error) override {
        calls.push_back("fail-provisional " + error.domain + " " + std::to_string(error.code));
        ended = true;
    }
    void didFailNavigation(WebView&, const Navigation&, const fnd::Error& error) override {
        calls.push_back("fail " + error.domain + " " + std::to_string(error.code));
        ended = true;
    }
    std::shared_ptr<WebView> createWebViewWithConfiguration(WebView&, const WebViewConfiguration& configuration,
                                                            const NavigationAction& action,
                                                            const WindowFeatures&) override {
        calls.push_back(std::string("new-window ") + navigationTypeName(action.navigationType) + " " +
                        shown(action.request.url) + (action.targetFrame ? " with-target" : " no-target"));
        auto view = ui::create<WebView>(fnd::Rect(0, 0, 320, 480), configuration);
        view->setNavigationDelegate(self.lock());
        opened.push_back(view);
        return view;
    }

    std::weak_ptr<RecordingWebDelegate> self;

private:
    std::string base_;
};

std::string page(const std::string& title, const std::string& body) {
    return "<!DOCTYPE html><html><head><title>" + title + "</title></head><body>" + body +
           "</body></html>";
}

class WebViewTest : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(server.running()) << server.startError();
        delegate = std::make_shared<RecordingWebDelegate>(server.baseURL());
        delegate->self = delegate;
        window = ui::create<ui::Window>(fnd::Rect(0, 0, 320, 568));
        auto controller = ui::create<ui::ViewController>();
        window->setRootViewController(controller);
        window->makeKeyAndVisible();
        view = makeView(WebViewForm::headless);
        controller->view()->addSubview(view);
    }
    void TearDown() override { ui::Application::sharedApplication()->setOpenURLHandler(nullptr); }

    std::shared_ptr<WebView> makeView(WebViewForm form) {
        WebViewConfiguration configuration;
        configuration.form = form;
        configuration.trustedCertificatesFile = server.caFile();
        auto made = ui::create<WebView>(fnd::Rect(0, 0, 320, 568), configuration);
        made->setNavigationDelegate(delegate);
        made->setUIDelegate(delegate);
        return made;
    }

    // Runs the main run loop until the delegate heard the end of a load.
    bool awaitEnd(double seconds = 10) {
        const bool ended = fnd::RunLoop::main().runUntil([this] { return delegate->ended; }, seconds);
        ui::testing::runUntilIdle();
        delegate->ended = false;
        return ended;
    }
    void load(const std::string& path, double timeout = 0) {
        fnd::URLRequest request = fnd::URLRequest::requestWithURL(server.url(path));
        request.timeoutInterval = timeout;
        view->loadRequest(request);
    }

    // Declared first, so that it stops last, once the views closed their connections.
    ScriptedPageServer server;
    ui::testing::EnvironmentScope environment;
    std::shared_ptr<RecordingWebDelegate> delegate;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<WebView> view;
};

const std::string kNSURL = "NSURLErrorDomain ";

TEST_F(WebViewTest, EachScriptGivesTheDelegatesCallsInOrderWithTypesAndFrames) {
    struct Script {
        std::string name;
        std::map<std::string, ScriptedPageServer::Page> pages;
        std::string start;
        double timeout = 0;
        // The answer for the n-th decision; allow everything when unset.
        std::function<NavigationActionPolicy(size_t)> policy;
        // What the user (or the clock) does once the first load ended.
        std::function<void(WebViewTest&)> then;
        std::vector<std::string> calls;
        // The paths the server was asked for; unchecked when empty.
        std::vector<std::string> fetched;
    };
    std::map<std::string, ScriptedPageServer::Page> tooMany;
    for (int i = 0; i < 20; ++i) {
        tooMany["/r" + std::to_string(i)] = ScriptedPageServer::redirect("/r" + std::to_string(i + 1));
    }
    tooMany["/r20"] = ScriptedPageServer::html(page("End", ""));
    std::map<std::string, ScriptedPageServer::Page> justEnough = tooMany;
    justEnough["/r19"] = ScriptedPageServer::html(page("End", ""));
    std::vector<std::string> tooManyCalls = {"decide other /r0 main", "start"};
    for (int i = 1; i < 20; ++i) tooManyCalls.push_back("decide other /r" + std::to_string(i) + " main");
    std::vector<std::string> justEnoughCalls = tooManyCalls;
    tooManyCalls.push_back("decide other /r20 main");
    tooManyCalls.push_back("fail-provisional " + kNSURL + "-1007");
    justEnoughCalls.push_back("finish");

    auto slow = ScriptedPageServer::html(page("Slow", ""));
    slow.delaySeconds = 1.5;
    const size_t limit = WebViewConfiguration().maximumPageSize;
    const std::string oversize = page("Big", std::string(limit, 'x'));
    const std::string fits = page("Fits", std::string(limit - page("Fits", "").size(), 'x'));
    const auto tapLink = [](const std::string& id) {
        return [id](WebViewTest&) { ASSERT_TRUE(ui::testing::tap("web.link." + id)) << id; };
    };

    const Script scripts[] = {
        {"a redirect chain",
         {{"/start", ScriptedPageServer::redirect("/b")},
          {"/b", ScriptedPageServer::redirect(server.url("/c"), 301)},
          {"/c", ScriptedPageServer::html(page("C", ""))}},
         "/start", 0, nullptr, nullptr,
         {"decide other /start main", "start", "decide other /b main", "decide other /c main", "finish"},
         {"/start", "/b", "/c"}},
        {"a custom-scheme callback is asked for and never fetched",
         {{"/start", ScriptedPageServer::redirect("orvane-saltedge://localhost?connection_id=1")}},
         "/start", 0, nullptr, nullptr,
         {"decide other /start main", "start",
          "decide other orvane-saltedge://localhost?connection_id=1 main",
          "fail-provisional " + kNSURL + "-1002"},
         {"/start"}},
        {"a policy that cancels the second hop",
         {{"/start", ScriptedPageServer::redirect("/b")}, {"/b", ScriptedPageServer::html(page("B", ""))}},
         "/start", 0,
         [](size_t n) { return n == 1 ? NavigationActionPolicy::cancel : NavigationActionPolicy::allow; },
         nullptr,
         {"decide other /start main", "start", "decide other /b main", "fail-provisional WebViewErrorDomain 102"},
         {"/start"}},
        {"a policy that cancels the first hop tells nothing more",
         {{"/start", ScriptedPageServer::html(page("S", ""))}},
         "/start", 0, [](size_t) { return NavigationActionPolicy::cancel; }, nullptr,
         {"decide other /start main"}, {}},
        {"a tapped link",
         {{"/start", ScriptedPageServer::html(page("S", "<a id=\"continue\" href=\"next\">Continue</a>"))},
          {"/next", ScriptedPageServer::redirect("/done")},
          {"/done", ScriptedPageServer::html(page("Done", ""))}},
         "/start", 0, nullptr, tapLink("continue"),
         {"decide other /start main", "start", "finish", "decide link /next main", "start",
          "decide other /done main", "finish"},
         {"/start", "/next", "/done"}},
        {"a link to a new window goes to the UI delegate",
         {{"/start", ScriptedPageServer::html(page("S", "<a href=\"/help\" target=\"_blank\">Help</a>"))},
          {"/help", ScriptedPageServer::html(page("Help", ""))}},
         "/start", 0, nullptr, tapLink("1"),
         {"decide other /start main", "start", "finish", "new-window link /help no-target",
          "decide other /help main", "start", "finish"},
         {"/start", "/help"}},
        {"a meta refresh fires on the run loop's clock",
         {{"/start", ScriptedPageServer::html("<html><head><title>Wait</title>"
                                              "<meta http-equiv=\"Refresh\" content=\"5; URL='/after'\">"
                                              "</head><body></body></html>")},
          {"/after", ScriptedPageServer::html(page("After", ""))}},
         "/start", 0, nullptr,
         [](WebViewTest& test) {
             ui::testing::advance(4.9);
             EXPECT_EQ(test.delegate->calls.size(), 3u) << "fired early";
             ui::testing::advance(0.1);
         },
         {"decide other /start main", "start", "finish", "decide other /after main", "start", "finish"},
         {"/start", "/after"}},
        {"back to the first page and forward again",
         {{"/one", ScriptedPageServer::html(page("One", "<a id=\"two\" href=\"/two\">Two</a>"))},
          {"/two", ScriptedPageServer::html(page("Two", ""))}},
         "/one", 0, nullptr,
         [](WebViewTest& test) {
             EXPECT_FALSE(test.view->canGoBack());
             EXPECT_FALSE(test.view->goBack());
             ui::testing::tap("web.link.two");
             ASSERT_TRUE(test.awaitEnd());
             EXPECT_TRUE(test.view->canGoBack());
             EXPECT_FALSE(test.view->canGoForward());
             ASSERT_TRUE(test.view->goBack());
             ASSERT_TRUE(test.awaitEnd());
             EXPECT_EQ(test.view->title(), "One");
             EXPECT_FALSE(test.view->canGoBack());
             EXPECT_TRUE(test.view->canGoForward());
             ASSERT_TRUE(test.view->goForward());
         },
         {"decide other /one main", "start", "finish", "decide link /two main", "start", "finish",
          "decide back-forward /one main", "start", "finish", "decide back-forward /two main", "start",
          "finish"},
         {"/one", "/two", "/one", "/two"}},
        {"a reload keeps the page's place in the list",
         {{"/one", ScriptedPageServer::html(page("One", ""))}},
         "/one", 0, nullptr,
         [](WebViewTest& test) {
             ASSERT_TRUE(test.view->reload());
             ASSERT_TRUE(test.awaitEnd());
             EXPECT_FALSE(test.view->canGoBack());
             ASSERT_TRUE(test.view->reload());
         },
         {"decide other /one main", "start", "finish", "decide reload /one main", "start", "finish",
          "decide reload /one main", "start", "finish"},
         {"/one", "/one", "/one"}},
        {"a page that is not there still finishes",
         {}, "/missing", 0, nullptr, nullptr,
         {"decide other /missing main", "start", "finish"}, {"/missing"}},
        {"a reply later than the request's time-out",
         {{"/slow", slow}}, "/slow", 0.3, nullptr, nullptr,
         {"decide other /slow main", "start", "fail-provisional " + kNSURL + "-1001"}, {}},
        {"twenty redirects are one hop too many", tooMany, "/r0", 0, nullptr, nullptr, tooManyCalls, {}},
        {"nineteen redirects and the page are twenty hops", justEnough, "/r0", 0, nullptr, nullptr,
         justEnoughCalls, {}},
        {"a page over the size limit",
         {{"/big", ScriptedPageServer::html(oversize)}}, "/big", 0, nullptr, nullptr,
         {"decide other /big main", "start", "fail-provisional " + kNSURL + "-1103"}, {}},
        {"a page of the size limit",
         {{"/fits", ScriptedPageServer::html(fits)}}, "/fits", 0, nullptr, nullptr,
         {"decide other /fits main", "start", "finish"}, {}},
    };
    for (const Script& script : scripts) {
        SCOPED_TRACE(script.name);
        server.clearPages();
        for (const auto& [path, scripted] : script.pages) server.setPage(path, scripted);
        const size_t requestsBefore = server.requests().size();
        delegate->calls.clear();
        delegate->actions.clear();
        delegate->policy = script.policy;
        view = makeView(WebViewForm::headless);
        window->rootViewController()->view()->addSubview(view);
        load(script.start, script.timeout);
        if (script.calls.size() > 1) ASSERT_TRUE(awaitEnd());
        ui::testing::runUntilIdle();
        if (script.then) {
            script.then(*this);
            awaitEnd();
        }
        EXPECT_EQ(delegate->calls, script.calls);
        EXPECT_FALSE(view->isLoading());
        if (!script.fetched.empty()) {
            const auto all = server.requests();
            std::vector<std::string> fetched(all.begin() + static_cast<std::ptrdiff_t>(requestsBefore), all.end());
            EXPECT_EQ(fetched, script.fetched);
        }
        for (const auto& action : delegate->actions) {
            // Every action leaves the main frame; only the new window's has no target.
            EXPECT_TRUE(action.sourceFrame.mainFrame);
        }
        delegate->opened.clear();
        view->removeFromSuperview();
    }
    // Nothing the pages led to went to the desktop.
    EXPECT_TRUE(ui::Application::sharedApplication()->openedURLs().empty());
}

TEST_F(WebViewTest, ARefreshBelongsToThePageThatAskedForIt) {
    server.setPage("/wait", ScriptedPageServer::html(
                                "<html><head><meta http-equiv=\"refresh\" content=\"1;url=/after\"></head></html>"));
    server.setPage("/other", ScriptedPageServer::html(page("Other", "")));
    enum class Next { loadAfterTheFinish, loadFromTheDelegate, stopFromTheDelegate };
    struct Case {
        std::string name;
        Next next;
    };
    for (const Case& c : {Case{"a load after the page finished", Next::loadAfterTheFinish},
                          Case{"a load the delegate starts", Next::loadFromTheDelegate},
                          Case{"a stop the delegate asks for", Next::stopFromTheDelegate}}) {
        SCOPED_TRACE(c.name);
        const size_t before = server.requests().size();
        if (c.next == Next::loadFromTheDelegate) {
            delegate->onFinish = [this](WebView& shown) {
                shown.loadRequest(fnd::URLRequest::requestWithURL(server.url("/other")));
            };
        } else if (c.next == Next::stopFromTheDelegate) {
            // Inside didFinishNavigation, after the view has set the page's refresh going.
            delegate->onFinish = [](WebView& shown) { shown.stopLoading(); };
        }
        load("/wait");
        ASSERT_TRUE(awaitEnd());
        if (c.next == Next::loadAfterTheFinish) load("/other");
        const bool stopped = c.next == Next::stopFromTheDelegate;
        if (!stopped) {
            ASSERT_TRUE(fnd::RunLoop::main().runUntil([this] { return view->title() == "Other"; }, 10));
        }
        ui::testing::advance(1.5);
        fnd::RunLoop::main().runUntil([] { return false; }, 0.2);
        const auto all = server.requests();
        const std::vector<std::string> expected =
            stopped ? std::vector<std::string>{"/wait"} : std::vector<std::string>{"/wait", "/other"};
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()),
                  expected);
        EXPECT_EQ(view->URL(), server.url(stopped ? "/wait" : "/other"));
        delegate->onFinish = nullptr;
        delegate->ended = false;
    }
}

TEST_F(WebViewTest, ThePageShowsItsTitleAndOneRowPerLinkInTheTreeDump) {
    server.setPage("/start", ScriptedPageServer::html(page(
        "Connect your bank",
        "<p>Pick one</p><a id=\"continue\" href=\"/next\">Continue</a>"
        "<a href=\"/help\">  Help\n and   support </a><a name=\"anchor\">not a link</a>"
        "<script>document.write('<a href=/evil>Evil</a>')</script>")));
    load("/start");
    ASSERT_TRUE(awaitEnd());
    EXPECT_EQ(view->title(), "Connect your bank");
    EXPECT_EQ(view->URL(), server.url("/start"));
    ASSERT_EQ(view->linkRows().size(), 2u);
    EXPECT_EQ(view->linkRows()[0]->accessibilityIdentifier(), "web.link.continue");
    EXPECT_EQ(view->linkRows()[1]->accessibilityIdentifier(), "web.link.2");
    const std::string dump = ui::testing::dumpTree(*view);
    EXPECT_NE(dump.find("Connect your bank"), std::string::npos) << dump;
    EXPECT_NE(dump.find("Continue"), std::string::npos) << dump;
    EXPECT_NE(dump.find("Help and support"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("Evil"), std::string::npos) << dump;
    // The rows lie under the title, one row apart, and a tap reaches each.
    EXPECT_EQ(view->linkRows()[1]->frame().origin.y - view->linkRows()[0]->frame().origin.y, WebView::kRowHeight);
}

TEST_F(WebViewTest, ASubmitRowSendsItsGetFormAsAFormSubmittedActionWithTheUserAgent) {
    view->removeFromSuperview();
    WebViewConfiguration configuration;
    configuration.trustedCertificatesFile = server.caFile();
    configuration.customUserAgent = "iOS";
    view = ui::create<WebView>(fnd::Rect(0, 0, 320, 568), configuration);
    view->setNavigationDelegate(delegate);
    window->rootViewController()->view()->addSubview(view);
    server.setPage("/link/list", ScriptedPageServer::html(page(
        "Select your bank",
        "<a id=\"exit\" href=\"/exit\">Exit</a><form method=\"get\" action=\"select\">"
        "<input type=\"hidden\" name=\"token\" value=\"tok en\"><button name=\"institution_id\" "
        "value=\"ins_1\" id=\"ins-ins_1\">First</button><button name=\"institution_id\" value=\"ins_2\">"
        "Second</button></form><form method=\"post\" action=\"/pay\"><button id=\"pay\">Pay</button></form>")));
    server.setPage("/link/select", ScriptedPageServer::html(page("Chosen", "")));
    load("/link/list?token=1");
    ASSERT_TRUE(awaitEnd());
    ASSERT_EQ(view->buttonRows().size(), 2u);
    EXPECT_EQ(view->buttonRows()[0]->accessibilityIdentifier(), "web.button.ins-ins_1");
    EXPECT_EQ(view->buttonRows()[1]->accessibilityIdentifier(), "web.button.2");
    EXPECT_FALSE(ui::testing::tap("web.button.pay"));
    // The buttons lie under the link rows.
    EXPECT_EQ(view->buttonRows()[0]->frame().origin.y - view->linkRows()[0]->frame().origin.y, WebView::kRowHeight);

    ASSERT_TRUE(ui::testing::tap("web.button.2"));
    ASSERT_TRUE(awaitEnd());
    EXPECT_EQ(view->title(), "Chosen");
    ASSERT_EQ(delegate->actions.size(), 2u);
    const NavigationAction& submitted = delegate->actions[1];
    EXPECT_EQ(submitted.navigationType, NavigationType::formSubmitted);
    EXPECT_TRUE(submitted.isMainFrame());
    EXPECT_EQ(submitted.sourceFrame.request.url, server.url("/link/list?token=1"));
    EXPECT_EQ(submitted.request.url, server.url("/link/select?token=tok%20en&institution_id=ins_2"));
    EXPECT_EQ(server.requests(),
              (std::vector<std::string>{"/link/list?token=1", "/link/select?token=tok%20en&institution_id=ins_2"}));
    EXPECT_EQ(server.userAgents(), (std::vector<std::string>{"iOS", "iOS"}));
    // A page without forms shows no submit rows.
    EXPECT_TRUE(view->buttonRows().empty());
}

TEST_F(WebViewTest, ProgressRisesOnceAStepOnTheMainThreadWithinEachLoad) {
    server.setPage("/start", ScriptedPageServer::redirect("/b"));
    server.setPage("/b", ScriptedPageServer::redirect("/c"));
    server.setPage("/c", ScriptedPageServer::html(page("C", "")));
    std::vector<double> heard;
    view->addObserver(WebView::kEstimatedProgressKey, fnd::kKeyValueObservingOptionNew, nullptr,
                      [&heard](const std::string&, const fnd::KeyValueChange& change, void*) {
                          EXPECT_TRUE(fnd::isMainThread());
                          heard.push_back(change.at(fnd::kKeyValueChangeNewKey).value().doubleValue());
                      });
    load("/start");
    ASSERT_TRUE(awaitEnd());
    EXPECT_EQ(heard, (std::vector<double>{0.1, 0.5, 1.0}));
    heard.clear();
    load("/missing");
    ASSERT_TRUE(awaitEnd());
    EXPECT_EQ(heard, (std::vector<double>{0.1, 0.5, 1.0}));
    EXPECT_DOUBLE_EQ(view->estimatedProgress(), 1.0);
}

TEST_F(WebViewTest, AnUnansweredDecisionHoldsTheLoadUntilAnsweredOrStopped) {
    server.setPage("/start", ScriptedPageServer::html(page("S", "")));
    delegate->holdDecisions = true;
    load("/start");
    fnd::RunLoop::main().runUntil([] { return false; }, 0.2);
    EXPECT_TRUE(view->isLoading());
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"decide other /start main"}));
    view->stopLoading();
    EXPECT_FALSE(view->isLoading());
    EXPECT_EQ(delegate->calls.back(), "fail-provisional " + kNSURL + "-999");
    // The answer that comes after the stop changes nothing.
    delegate->held.at(0)(NavigationActionPolicy::allow);
    fnd::RunLoop::main().runUntil([] { return false; }, 0.2);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(delegate->calls.size(), 2u);

    // An answer given later on another thread lets the load go on, on the main thread.
    delegate->calls.clear();
    delegate->held.clear();
    delegate->ended = false;
    load("/start");
    ASSERT_EQ(delegate->held.size(), 1u);
    std::thread answering([handler = delegate->held[0]] { handler(NavigationActionPolicy::allow); });
    answering.join();
    ASSERT_TRUE(awaitEnd());
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"decide other /start main", "start", "finish"}));

    // A new load ends the one still waiting.
    delegate->calls.clear();
    delegate->held.clear();
    delegate->ended = false;
    load("/start");
    load("/start");
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"decide other /start main",
                                                         "fail-provisional " + kNSURL + "-999",
                                                         "decide other /start main"}));
}

TEST_F(WebViewTest, ADecisionAnsweredTwiceCountsOnce) {
    server.setPage("/start", ScriptedPageServer::html(page("S", "")));
    delegate->holdDecisions = true;
    load("/start");
    ASSERT_EQ(delegate->held.size(), 1u);
    auto handler = delegate->held[0];
    handler(NavigationActionPolicy::allow);
#ifdef NDEBUG
    handler(NavigationActionPolicy::cancel);
    ASSERT_TRUE(awaitEnd());
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"decide other /start main", "start", "finish"}));
#else
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_DEATH(handler(NavigationActionPolicy::cancel), "answered twice");
    view->stopLoading();
#endif
}

TEST_F(WebViewTest, OnlyHttpAndHttpsAreFetchedAndNoOtherSchemeReachesTheDesktop) {
    int handed = 0;
    ui::Application::sharedApplication()->setOpenURLHandler([&handed](const std::string&) { ++handed; });
    for (const std::string url : {"ftp://127.0.0.1/file", "file:///etc/passwd", "orvane-saltedge://localhost",
                                  "javascript:alert(1)", "data:text/html,<title>x</title>"}) {
        SCOPED_TRACE(url);
        delegate->calls.clear();
        view->loadRequest(fnd::URLRequest::requestWithURL(url));
        ASSERT_TRUE(awaitEnd());
        EXPECT_EQ(delegate->calls, (std::vector<std::string>{"decide other " + url + " main", "start",
                                                             "fail-provisional " + kNSURL + "-1002"}));
    }
    EXPECT_EQ(handed, 0);
    EXPECT_TRUE(ui::Application::sharedApplication()->openedURLs().empty());
    EXPECT_TRUE(view->URL().empty());
}

TEST_F(WebViewTest, TheServersAuthorityMustBeTrustedExplicitly) {
    server.setPage("/start", ScriptedPageServer::html(page("S", "")));
    WebViewConfiguration configuration;  // the system's authorities, which never issued it
    view = ui::create<WebView>(fnd::Rect(0, 0, 320, 568), configuration);
    view->setNavigationDelegate(delegate);
    load("/start");
    ASSERT_TRUE(awaitEnd());
    EXPECT_EQ(delegate->calls.back(), "fail-provisional " + kNSURL + "-1200");
}

TEST_F(WebViewTest, TheWindowFormHandsThePageToTheBrowserAndCancelEndsTheLoad) {
    std::vector<std::string> browser;
    ui::Application::sharedApplication()->setOpenURLHandler(
        [&browser](const std::string& url) { browser.push_back(url); });
    view->removeFromSuperview();
    view = makeView(WebViewForm::window);
    window->rootViewController()->view()->addSubview(view);
    load("/connect?country=XF");
    ui::testing::runUntilIdle();
    EXPECT_EQ(browser, (std::vector<std::string>{server.url("/connect?country=XF")}));
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(view->isLoading());
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"decide other /connect?country=XF main", "start"}));
    const std::string dump = ui::testing::dumpTree(*view);
    EXPECT_NE(dump.find("127.0.0.1"), std::string::npos) << dump;
    EXPECT_NE(dump.find("Cancel"), std::string::npos) << dump;
    ASSERT_TRUE(ui::testing::tap("web.panel.cancel"));
    EXPECT_FALSE(view->isLoading());
    EXPECT_EQ(delegate->calls.back(), "fail-provisional " + kNSURL + "-999");
    EXPECT_FALSE(ui::testing::findView("web.panel.cancel"));
    EXPECT_EQ(browser.size(), 1u);
}

// The page the browser shows talks to the program by links of a watched scheme, which come
// back from outside and go to the policy of the view that handed the page over.
TEST_F(WebViewTest, AWatchedLinkFromOutsideReachesThePolicyOfTheViewWhosePageTheBrowserShows) {
    std::vector<std::string> browser;
    ui::Application::sharedApplication()->setOpenURLHandler(
        [&browser](const std::string& url) { browser.push_back(url); });
    const auto watching = [this](WebViewForm form) {
        WebViewConfiguration configuration;
        configuration.form = form;
        configuration.trustedCertificatesFile = server.caFile();
        configuration.watchedURLSchemes = {"plaidlink"};
        auto made = ui::create<WebView>(fnd::Rect(0, 0, 320, 568), configuration);
        made->setNavigationDelegate(delegate);
        window->rootViewController()->view()->addSubview(made);
        return made;
    };
    view->removeFromSuperview();
    view = watching(WebViewForm::window);
    // Before any page went to the browser, nothing is taken.
    EXPECT_FALSE(WebView::offerWatchedURL("plaidlink://exit"));
    load("/link?token=t");
    ui::testing::runUntilIdle();
    ASSERT_EQ(browser.size(), 1u);
    delegate->calls.clear();
    // Pages are allowed; the page's words to the application are cancelled.
    delegate->policy = [this](size_t index) {
        return delegate->actions[index].request.url.starts_with("https:") ? NavigationActionPolicy::allow
                                                                          : NavigationActionPolicy::cancel;
    };

    struct Case {
        const char* url;
        bool taken;
    };
    const Case cases[] = {
        {"plaidlink://event?event_name=SELECT_INSTITUTION", true},
        {"PlaidLink://connected?public_token=p", true},
        {"orvane-plaid://universal-link?url=x", false},
        {"https://127.0.0.1/plaidlink", false},
        {"plaidlinks://exit", false},
        {"not a link", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const size_t before = delegate->actions.size();
        EXPECT_EQ(WebView::offerWatchedURL(c.url), c.taken);
        ui::testing::runUntilIdle();
        ASSERT_EQ(delegate->actions.size(), before + (c.taken ? 1 : 0));
        if (!c.taken) continue;
        const NavigationAction& action = delegate->actions.back();
        EXPECT_EQ(action.request.url, c.url);
        EXPECT_TRUE(action.isMainFrame());
        EXPECT_TRUE(action.sourceFrame.mainFrame);
        // From the page the browser shows.
        EXPECT_EQ(action.sourceFrame.request.url, server.url("/link?token=t"));
        EXPECT_EQ(action.navigationType, NavigationType::other);
    }
    // Cancelled, the page goes on in the browser: no load ended, the panel stays.
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"decide other plaidlink://event?event_name=SELECT_INSTITUTION main",
                                                         "decide other PlaidLink://connected?public_token=p main"}));
    EXPECT_TRUE(view->isLoading());
    EXPECT_TRUE(ui::testing::findView("web.panel.cancel"));
    EXPECT_EQ(browser.size(), 1u);
    EXPECT_TRUE(server.requests().empty());

    // Links through the program's own way in from the desktop reach the view, not the delegate.
    const size_t decided = delegate->actions.size();
    web::openURLInApplication("plaidlink://exit");
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return delegate->actions.size() == decided + 1; }, 10));
    EXPECT_EQ(delegate->actions.back().request.url, "plaidlink://exit");

    // A view of the headless form, a view out of its window and a view that watches nothing
    // never take one; the latest window view to hand a page over does.
    auto headless = watching(WebViewForm::headless);
    auto later = watching(WebViewForm::window);
    auto other = makeView(WebViewForm::window);
    window->rootViewController()->view()->addSubview(other);
    other->loadRequest(fnd::URLRequest::requestWithURL(server.url("/other")));
    later->loadRequest(fnd::URLRequest::requestWithURL(server.url("/later")));
    ui::testing::runUntilIdle();
    ASSERT_TRUE(later->isLoading());
    EXPECT_TRUE(WebView::offerWatchedURL("plaidlink://exit"));
    EXPECT_EQ(delegate->actions.back().sourceFrame.request.url, server.url("/later"));
    later->removeFromSuperview();
    EXPECT_TRUE(WebView::offerWatchedURL("plaidlink://exit"));
    EXPECT_EQ(delegate->actions.back().sourceFrame.request.url, server.url("/link?token=t"));

    // Allowed, the link is a load of the view's own: the browser's page ends, the link is no
    // page to fetch. Once that page is gone, nothing more is taken.
    delegate->policy = nullptr;
    delegate->calls.clear();
    EXPECT_TRUE(WebView::offerWatchedURL("plaidlink://exit"));
    ASSERT_TRUE(awaitEnd());
    ui::testing::runUntilIdle();
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"decide other plaidlink://exit main",
                                                         "fail-provisional " + kNSURL + "-999", "start",
                                                         "fail-provisional " + kNSURL + "-1002"}));
    EXPECT_FALSE(view->isLoading());
    EXPECT_FALSE(WebView::offerWatchedURL("plaidlink://exit"));
    other->removeFromSuperview();
    headless->removeFromSuperview();
    load("/link?token=t");
    ui::testing::runUntilIdle();
    ASSERT_TRUE(ui::testing::tap("web.panel.cancel"));
    EXPECT_FALSE(WebView::offerWatchedURL("plaidlink://exit"));
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace web
