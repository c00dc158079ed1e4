/*
 * Drives the view model of the Link page with hand-built navigations and checks the policy it
 * answers, the delegate calls it makes, the addresses it opens outside and the pages it loads,
 * with nothing fetched. The fixture joins one view model to a delegate that records calls as lines
 * of text and to a fake screen whose web view reports each load and has it cancelled. The view
 * model holds the screen weakly, so the fixture must keep it alive. Addresses opened outside
 * gather in the shared application, so the fixture reads them through a cursor that moves forward
 * with each reading.
 */
#include "app/features/banking/plaid-link/OBPlaidLoginViewModel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/core/foundation/text/OVURLQuery.h"
#include "platform/ui/Application.h"
#include "platform/ui/testing/EnvironmentScope.h"
#include "platform/web/WebView.h"

namespace orv::banking {
namespace {

// The port belongs to the link host: a message from link.test:9443 has to be dropped although the
// name is the same. The redirect address ends in "/" so that the cases can try it with and without
// the slash.
const OBPlaidLinkAddresses kAddresses{"link.test:8443", "https://maker.test/connect/plaid/"};
// The page that action() takes as shown unless told otherwise; it lies on the link host, which is
// what lets Link's messages through.
const std::string kLinkPage = "https://link.test:8443/link/v2/stable/link.html?token=T";

// Every delegate call as one line.
class RecordingLinkDelegate : public OBPlaidLoginViewModelDelegate {
public:
    // In the order of the calls, so that comparing the whole list also catches a call too many.
    std::vector<std::string> calls;
    void didExit(OBPlaidLoginViewModel&) override { calls.push_back("exit"); }
    void didConnect(OBPlaidLoginViewModel&, const std::string& publicToken, const std::string& institutionId,
                    const std::string& institutionName, const std::vector<std::string>& accountIds) override {
        // Joined by commas without a leading one: a1 and a2 give "[a1,a2]", no accounts give "[]".
        std::string ids;
        for (const auto& id : accountIds) ids += (ids.empty() ? "" : ",") + id;
        calls.push_back("connect " + publicToken + " " + institutionId + " '" + institutionName + "' [" + ids + "]");
    }
    // The text keeps a failure with an error apart from one without; a connection lacking its
    // token or institution id must give plain "fail".
    void didFail(OBPlaidLoginViewModel&, const std::optional<fnd::Error>& error) override {
        calls.push_back(error ? "fail with error" : "fail");
    }
    // The bank may be null, when the message names no institution. Otherwise the line ends with
    // the bank's source, as in "select ins_3 'Third' 3".
    void didSelectInstitution(OBPlaidLoginViewModel&, const std::shared_ptr<OBBank>& bank) override {
        calls.push_back(bank ? "select " + bank->bankCode() + " '" + bank->name() + "' " + std::to_string(bank->source())
                             : "select none");
    }
};

// Records what the web view was asked to load and cancels it: nothing is fetched.
class CancellingNavigation : public web::NavigationDelegate {
public:
    std::vector<std::string> loads;
    void decidePolicyForNavigationAction(web::WebView&, const web::NavigationAction& action,
                                         web::NavigationActionDecisionHandler handler) override {
        // Noted before the answer. The redirect test reads the list right after its call, so it
        // relies on the web view asking here within that call.
        loads.push_back(action.request.url);
        handler(web::NavigationActionPolicy::cancel);
    }
};

// A screen whose web view loads nothing.
class FakeScreen : public OBPlaidLoginViewModelUIDelegate {
public:
    // Both members are declared below, but their initialisers run before this body, so the view
    // and its delegate already exist here.
    FakeScreen() { view->setNavigationDelegate(navigation); }
    std::shared_ptr<CancellingNavigation> navigation = std::make_shared<CancellingNavigation>();
    std::shared_ptr<web::WebView> view = ui::create<web::WebView>();
    std::shared_ptr<web::WebView> webView() override { return view; }
};

// Builds a navigation as the web view would hand it over. `shown` is the page it comes from, empty
// for none yet, and `mainFrame` false stands for a frame inside that page; the view model judges
// by these whether a message may be acted upon.
web::NavigationAction action(const std::string& url, web::NavigationType type = web::NavigationType::other,
                             const std::string& shown = kLinkPage, bool mainFrame = true) {
    web::NavigationAction a;
    a.request = fnd::URLRequest::requestWithURL(url);
    a.navigationType = type;
    a.sourceFrame = web::FrameInfo{mainFrame, fnd::URLRequest::requestWithURL(shown)};
    a.targetFrame = web::FrameInfo{mainFrame, fnd::URLRequest::requestWithURL(shown)};
    return a;
}

// A fresh view model for token "T" in each test, joined to the recording delegate and the fake
// screen.
class PlaidLoginViewModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        model->setDelegate(delegate);
        model->setLoginViewModelUIDelegate(screen);
    }
    // The URLs opened outside since the last call.
    std::vector<std::string> opened() {
        // The application's list goes on growing during a test. `seen_` marks how far it was read,
        // so each call answers only what came since the one before, and a second call straight
        // after answers nothing.
        const auto& all = ui::Application::sharedApplication()->openedURLs();
        std::vector<std::string> urls;
        for (size_t i = seen_; i < all.size(); ++i) urls.push_back(all[i].url);
        seen_ = all.size();
        return urls;
    }
    size_t seen_ = 0;

    // Declared ahead of the screen and the model, so it is set up before the web view is made and
    // goes away after it.
    ui::testing::EnvironmentScope environment;
    testing::LogCapture log;
    std::shared_ptr<RecordingLinkDelegate> delegate = std::make_shared<RecordingLinkDelegate>();
    std::shared_ptr<FakeScreen> screen = std::make_shared<FakeScreen>();
    std::shared_ptr<OBPlaidLoginViewModel> model = std::make_shared<OBPlaidLoginViewModel>("T", kAddresses);
};

// One view model goes through the whole table, so state could carry over from case to case. No
// case sends OPEN_OAUTH, which keeps plain https navigations in the page throughout.
TEST_F(PlaidLoginViewModelTest, EachNavigationIsDecidedAndLinksMessagesReachTheDelegate) {
    using web::NavigationActionPolicy;
    using web::NavigationType;
    constexpr auto allow = NavigationActionPolicy::allow;
    constexpr auto cancel = NavigationActionPolicy::cancel;
    struct Case {
        std::string name;
        web::NavigationAction action;
        NavigationActionPolicy policy;
        std::vector<std::string> calls;
        std::vector<std::string> opened;
        std::string logged;  // a line the log holds; unchecked when empty
    };
    // The accounts value of the connected case decodes to [{"_id":"a1"},{"_id":"a2"}], hence
    // "[a1,a2]". Dropped messages are still cancelled, since the web view could not load their
    // scheme, but they reach no delegate and are logged with the scheme and host of the page they
    // came from.
    const Case cases[] = {
        {"no URL", action(""), allow, {}, {}, ""},
        {"a page of Link", action(kLinkPage), allow, {}, {}, ""},
        {"a tapped https link opens outside", action("https://bank.test/help", NavigationType::linkActivated),
         cancel, {}, {"https://bank.test/help"}, ""},
        {"a tapped http link opens outside", action("http://bank.test/x", NavigationType::linkActivated), cancel, {},
         {"http://bank.test/x"}, ""},
        {"connected with two accounts",
         action("plaidlink://connected?public_token=pub-1&institution_id=ins_1&institution_name=First%20Bank&accounts="
                "%5B%7B%22_id%22%3A%22a1%22%7D%2C%7B%22_id%22%3A%22a2%22%7D%5D"),
         cancel, {"connect pub-1 ins_1 'First Bank' [a1,a2]"}, {}, ""},
        {"connected without a name passes the empty name",
         action("plaidlink://connected?public_token=pub-1&institution_id=ins_1"), cancel,
         {"connect pub-1 ins_1 '' []"}, {}, ""},
        {"connected without a public token fails",
         action("plaidlink://connected?institution_id=ins_1&institution_name=First"), cancel, {"fail"}, {},
         "PlaidLoginViewModel: Connection error token or bank identifier is nil"},
        {"connected without an institution fails", action("plaidlink://connected?public_token=pub-1"), cancel,
         {"fail"}, {}, ""},
        {"a tapped exit link", action("plaidlink://exit", NavigationType::linkActivated), cancel, {"exit"}, {},
         "PlaidLoginViewModel: Connection exit"},
        {"a select event without an institution",
         action("plaidlink://event?event_name=SELECT_INSTITUTION"), cancel, {"select none"}, {},
         "OnlineBankingCoordinator: LinkToken event SELECT_INSTITUTION"},
        {"credentials submitted at an institution",
         action("plaidlink://event?event_name=SUBMIT_CREDENTIALS&institution_id=ins_3&institution_name=Third"),
         cancel, {"select ins_3 'Third' 3"}, {}, ""},
        {"another event and an event without name", action("plaidlink://event?event_name=HANDOFF"), cancel, {}, {},
         ""},
        {"an unknown message", action("plaidlink://other?x=1"), cancel, {}, {}, ""},
        {"a message from another frame is dropped",
         action("plaidlink://connected?public_token=pub-9&institution_id=ins_9", NavigationType::other, kLinkPage,
                false),
         cancel, {}, {}, "PlaidLoginViewModel: Ignored Link message plaidlink://connected from https://link.test"},
        {"a message from a page off the Link host is dropped",
         action("plaidlink://connected?public_token=pub-9&institution_id=ins_9", NavigationType::other,
                "https://evil.test/page?secret=1"),
         cancel, {}, {}, "PlaidLoginViewModel: Ignored Link message plaidlink://connected from https://evil.test"},
        {"a message from a page on the Link host but another port is dropped",
         action("plaidlink://exit", NavigationType::other, "https://link.test:9443/x"), cancel, {}, {}, ""},
        {"a message before any page is dropped", action("plaidlink://exit", NavigationType::other, ""), cancel, {},
         {}, ""},
        {"the redirect address inside the page continues Link",
         action("https://maker.test/connect/plaid?oauth_state_id=S"), cancel, {}, {}, ""},
        {"another scheme is allowed", action("about:blank"), allow, {}, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Calls of the case before would otherwise count for this one.
        delegate->calls.clear();
        EXPECT_EQ(model->desidePolicy(c.action), c.policy);
        EXPECT_EQ(delegate->calls, c.calls);
        // Read once in every case, even where nothing is expected, because reading moves the
        // cursor on.
        EXPECT_EQ(opened(), c.opened);
        if (!c.logged.empty()) {
            EXPECT_TRUE(log.contains(c.logged));
        }
    }
    // pub-9 is the public token of the dropped messages and "secret" stands in the query of the
    // foreign page. Neither may show in a log line: what is logged about a dropped message stops
    // before its query and before the page's path.
    for (const auto& line : log.messages()) {
        EXPECT_EQ(line.find("pub-9"), std::string::npos) << line;
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    }
}

// OPEN_OAUTH sets a flag that is good for one https navigation. The test follows the flag from
// being set, through a tapped link that leaves it alone, to the navigation that uses it up.
TEST_F(PlaidLoginViewModelTest, AfterOpenOAuthTheNextHttpsNavigationAloneOpensOutside) {
    EXPECT_EQ(model->desidePolicy(action("plaidlink://event?event_name=OPEN_OAUTH")), web::NavigationActionPolicy::cancel);
    EXPECT_TRUE(model->needOpenURL());
    // A tapped link is a tapped link: it opens outside and the announcement stays.
    EXPECT_EQ(model->desidePolicy(action("https://help.test/", web::NavigationType::linkActivated)),
              web::NavigationActionPolicy::cancel);
    EXPECT_TRUE(model->needOpenURL());
    // Not a tapped link, so without the flag it would have stayed in the page; the flag sends it
    // outside and is cleared by it.
    EXPECT_EQ(model->desidePolicy(action("https://bank.test/authorize?state=S")), web::NavigationActionPolicy::cancel);
    EXPECT_FALSE(model->needOpenURL());
    // The same kind of navigation is allowed again, now that the flag is used up.
    EXPECT_EQ(model->desidePolicy(action("https://link.test:8443/link/v2/stable/next")),
              web::NavigationActionPolicy::allow);
    // Both addresses in order, the tapped link first. Reading them also moves the cursor, so the
    // empty checks below speak of later steps only.
    EXPECT_EQ(opened(), (std::vector<std::string>{"https://help.test/", "https://bank.test/authorize?state=S"}));
    // Back from the bank, the reload of Link stays in the page.
    ASSERT_EQ(model->desidePolicy(action("plaidlink://event?event_name=OPEN_OAUTH")), web::NavigationActionPolicy::cancel);
    // Coming back clears the flag as well. Left set, it would send the reload of Link outside
    // instead of into the page.
    EXPECT_TRUE(model->handleOAuthRedirectUrl("https://maker.test/connect/plaid/?oauth_state_id=S"));
    EXPECT_FALSE(model->needOpenURL());
    EXPECT_TRUE(opened().empty());

    // Without a screen nothing opens outside, but messages are still acted upon.
    model->setLoginViewModelUIDelegate({});
    // Still cancelled: without a screen the link is neither opened outside nor loaded in the page.
    EXPECT_EQ(model->desidePolicy(action("https://bank.test/x", web::NavigationType::linkActivated)),
              web::NavigationActionPolicy::cancel);
    EXPECT_EQ(model->desidePolicy(action("plaidlink://exit")), web::NavigationActionPolicy::cancel);
    EXPECT_TRUE(opened().empty());
    // The only line of the whole test: the two OPEN_OAUTH events changed the flag without a call
    // to the delegate.
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"exit"}));
}

// The second token would break an unescaped query: "&" would begin an item named c and "#" would
// cut off the rest. The empty token must still appear as an item.
TEST_F(PlaidLoginViewModelTest, ThePageAddressHasExactlyItsThreeItemsWithTheTokenEscaped) {
    for (const std::string token : {"link-sandbox-1", "a b&c=d#e", ""}) {
        SCOPED_TRACE(token);
        const auto page = OBPlaidLoginViewModel(token, kAddresses).linkPageUrl();
        // rfind with position 0 looks at the start only, so this is a test for the prefix.
        EXPECT_EQ(page.rfind("https://link.test:8443/link/v2/stable/link.html?", 0), 0u) << page;
        const auto items = OVURLQuery::queryParameters(page);
        ASSERT_TRUE(items);
        // Comparing whole maps rules out a fourth item as well as a missing one; the order of the
        // items is left open.
        EXPECT_EQ(*items, (std::map<std::string, std::string>{{"token", token}, {"isMobile", "true"}, {"isWebview", "true"}}));
    }
}

TEST_F(PlaidLoginViewModelTest, TheRedirectAddressContinuesLinkWithTheWholeAddress) {
    struct Case {
        std::string url;
        bool handled;
    };
    // One trailing "/" is forgiven, so "plaid" and "plaid/" both match, while "plaid//" still has
    // a slash left after one is taken off. Query and fragment play no part in the match; scheme,
    // host and the letter case of the path do.
    const Case cases[] = {
        {"https://maker.test/connect/plaid/", true},
        {"https://maker.test/connect/plaid", true},
        {"https://maker.test/connect/plaid/?oauth_state_id=S&x=a%26b#frag", true},
        {"https://other.test/connect/plaid/", false},
        {"https://maker.test/connect/plaid//", false},
        {"https://maker.test/connect/plaidx", false},
        {"https://maker.test/Connect/plaid/", false},
        {"http://maker.test/connect/plaid/", false},
        {"orvane://maker.test/connect/plaid/", false},
        {"not a URL at all", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        screen->navigation->loads.clear();
        // Hidden before each case, so that the check below can tell whether the call showed the
        // view: a handled address does, a refused one leaves it hidden.
        screen->view->setHidden(true);
        EXPECT_EQ(model->handleOAuthRedirectUrl(c.url), c.handled);
        EXPECT_EQ(screen->view->isHidden(), !c.handled);
        if (!c.handled) {
            EXPECT_TRUE(screen->navigation->loads.empty());
            continue;
        }
        // Link again for the same token, the whole address (query and all) under
        // "receivedRedirectUri", after the three items of the page address.
        ASSERT_EQ(screen->navigation->loads.size(), 1u);
        const std::string& loaded = screen->navigation->loads[0];
        EXPECT_EQ(loaded.rfind(model->linkPageUrl() + "&receivedRedirectUri=", 0), 0u) << loaded;
        const auto items = OVURLQuery::queryParameters(loaded);
        ASSERT_TRUE(items);
        // The address comes back unchanged after one decoding, so its own "%" has to be escaped
        // too: x=a%26b travels as a%2526b. Escaped once too little, it would come back as a&b.
        EXPECT_EQ(items->at("receivedRedirectUri"), c.url);
        // Three items of the page and the address. An unescaped "&" in the address would make x a
        // fifth.
        EXPECT_EQ(items->size(), 4u);
    }
    // Continuing Link does not count as the first load, which loadPageIfNeeded() alone keeps track
    // of.
    EXPECT_FALSE(model->isLoaded());
}

TEST_F(PlaidLoginViewModelTest, AccountIdsComeFromTheAccountsArrayOnly) {
    struct Case {
        std::optional<std::string> accounts;
        std::vector<std::string> ids;
    };
    // An object without an "_id" text, such as {"_id":7}, is passed over and the others keep their
    // order. An element that is no object, like the 1 in [1,{"_id":"a1"}], empties the whole
    // answer, as does a value that is no array.
    const Case cases[] = {
        {std::nullopt, {}},
        {R"([{"_id":"a1","name":"Checking"},{"_id":"a2"}])", {"a1", "a2"}},
        {R"([{"_id":"a1"},{"name":"no id"},{"_id":7},{"_id":"a4"}])", {"a1", "a4"}},
        {"[]", {}},
        {R"({"_id":"a1"})", {}},
        {R"("a1")", {}},
        {R"([1,{"_id":"a1"}])", {}},
        {"not json", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.accounts.value_or("(none)"));
        EXPECT_EQ(model->getAccountsIds(c.accounts), c.ids);
    }
    // Text that cannot be parsed leaves a line in the log besides the empty answer.
    EXPECT_TRUE(log.contains("PlaidLoginViewModel: Error parse accounts "));
}

}  // namespace
}  // namespace orv::banking
