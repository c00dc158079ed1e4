/*
 * Sends links through openIncomingURL and checks what the delegate hears and whether the link
 * counts as taken. A recording delegate stands in for the shared application's own during each
 * test and turns both kinds of delivery into one line of text, so a table of links and expected
 * lines covers the routes. The prefix list is shared by the whole process, so the fixture empties
 * it again afterwards.
 */
#include "platform/ui/UniversalLinks.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Application.h"
#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace ui {
namespace {

// Every link as the delegate heard it: "open URL" or "activity type URL".
class LinkRecordingDelegate : public ApplicationDelegate {
public:
    std::vector<std::string> heard;
    // Both callbacks have to be claimed: openIncomingURL asks before it delivers a plain link, and
    // without a yes nothing would be heard.
    bool respondsToCallback(ApplicationDelegateCallback callback) const override {
        return callback == ApplicationDelegateCallback::OpenURLOptions ||
               callback == ApplicationDelegateCallback::ContinueUserActivity;
    }
    bool applicationOpenURLOptions(Application&, const std::string& url, const fnd::Value&) override {
        heard.push_back("open " + url);
        return true;
    }
    bool applicationContinueUserActivity(Application&, const UserActivity& activity,
                                         UserActivityRestorationHandler) override {
        heard.push_back("activity " + activity.activityType + " " + activity.webpageURL.value_or("(none)"));
        return true;
    }
};

class UniversalLinksTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The second, empty entry is there to be dropped; the check after the table expects a
        // single prefix back.
        UniversalLinks::setAssociatedURLPrefixes({"https://maker.test:8443/connect/plaid/", ""});
        previous = Application::sharedApplication()->delegate();
        Application::sharedApplication()->setDelegate(delegate);
    }
    void TearDown() override {
        Application::sharedApplication()->setDelegate(previous);
        UniversalLinks::setAssociatedURLPrefixes({});
    }
    // Declared first, so it is set up before the other members and destroyed after them.
    testing::EnvironmentScope environment;
    std::shared_ptr<LinkRecordingDelegate> delegate = std::make_shared<LinkRecordingDelegate>();
    std::shared_ptr<ApplicationDelegate> previous;
};

TEST_F(UniversalLinksTest, AssociatedAddressesAndTheirWrappersBecomeWebActivitiesAndOthersStayLinks) {
    // The query holds an escaped "&" (%26), which would show an address that was decoded once too
    // often.
    const std::string redirect = "https://maker.test:8443/connect/plaid/?oauth_state_id=S1&x=a%26b";
    const std::string activity = std::string("activity ") + kUserActivityTypeBrowsingWeb + " ";
    struct Case {
        std::string url;
        std::string heard;  // empty: nothing reaches the delegate (refused)
    };
    // Four near misses each differ from the prefix in one part: end of path, host, port or scheme.
    // In the wrapped form "%2526" decodes once to "%26", which gives back the redirect unchanged.
    // The refused wrappers hold a foreign address, another wrapper and no address.
    const Case cases[] = {
        {redirect, activity + redirect},
        {"https://maker.test:8443/connect/plaid", activity + "https://maker.test:8443/connect/plaid"},
        {"https://maker.test:8443/connect/plaid?s=1", activity + "https://maker.test:8443/connect/plaid?s=1"},
        {"https://maker.test:8443/connect/plaidx", "open https://maker.test:8443/connect/plaidx"},
        {"https://maker.test.evil:8443/connect/plaid/", "open https://maker.test.evil:8443/connect/plaid/"},
        {"https://maker.test:9443/connect/plaid/", "open https://maker.test:9443/connect/plaid/"},
        {"http://maker.test:8443/connect/plaid/", "open http://maker.test:8443/connect/plaid/"},
        {"https://maker.test:8443/connect/plaid/ with space", "open https://maker.test:8443/connect/plaid/ with space"},
        {"orvane://universal-link?url=https%3A%2F%2Fmaker.test%3A8443%2Fconnect%2Fplaid%2F%3Foauth_state_id%3DS1"
         "%26x%3Da%2526b",
         activity + redirect},
        {"orvane://universal-link?url=https%3A%2F%2Fevil.test%2Fconnect%2Fplaid%2F%3Fsecret%3D1", ""},
        {"orvane://universal-link?url=orvane%3A%2F%2Funiversal-link", ""},
        {"orvane://universal-link", ""},
        {"orvane-saltedge://localhost?connection_id=1", "open orvane-saltedge://localhost?connection_id=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // One delegate serves the whole table, so what the previous case left is cleared first.
        delegate->heard.clear();
        const bool taken = UniversalLinks::openIncomingURL(*Application::sharedApplication(), c.url);
        // The delegate accepts whatever it hears, so the answer must be false just when nothing
        // was to be heard.
        EXPECT_EQ(taken, !c.heard.empty());
        EXPECT_EQ(delegate->heard, c.heard.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.heard});
    }
    EXPECT_EQ(UniversalLinks::associatedURLPrefixes(), (std::vector<std::string>{"https://maker.test:8443/connect/plaid/"}));
    // What a refusal logs: scheme and host, nothing of the address's path or query.
    EXPECT_EQ(UniversalLinks::loggable("https://user:pw@evil.test:1/connect?secret=1"), "https://evil.test");

    // Without associated addresses every https link is an opened URL.
    UniversalLinks::setAssociatedURLPrefixes({});
    delegate->heard.clear();
    // The address that was an activity in the first case now fails the test in route() and falls
    // through to the open-URL callback.
    EXPECT_TRUE(UniversalLinks::openIncomingURL(*Application::sharedApplication(), redirect));
    EXPECT_EQ(delegate->heard, (std::vector<std::string>{"open " + redirect}));
}

}  // namespace
}  // namespace ui
