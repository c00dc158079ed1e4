/*
 * Checks the proxy and its injector with delegates that write what they receive into a shared
 * journal, so one comparison covers both who was called and in what order. Availability of
 * protected data is switched by hand to hold messages back and release them. That switch and the
 * injector are process-wide, so the fixture resets both around the tests. Most tests make their
 * proxy directly, and only the injector test relies on create() to carry recorded messages over.
 */
#include "app/shell/app/launch/OVAppDelegateProxy.h"

#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/Sandbox.h"
#include "platform/ui/Application.h"

namespace orv {
namespace {

using Callback = ui::ApplicationDelegateCallback;
using DelegateCalls = std::vector<std::string>;

// A delegate that implements the call-backs it is given and notes each one it receives as
// "<name> <call-back>".
class NotingDelegate : public fnd::Object, public ui::ApplicationDelegate {
public:
    // The journal is kept by reference and must outlive the delegate; several delegates share one,
    // which is what makes their relative order visible.
    NotingDelegate(std::string name, std::set<Callback> implemented, DelegateCalls& journal)
        : name_(std::move(name)), implemented_(std::move(implemented)), journal_(journal) {}

    // The set alone decides what the proxy delivers. A method overridden below is not called
    // through the proxy unless its call-back is in the set.
    bool respondsToCallback(Callback callback) const override {
        return implemented_.count(callback) != 0;
    }
    void applicationDidBecomeActive(ui::Application&) override { note("active"); }
    void applicationDidEnterBackground(ui::Application&) override { note("background"); }
    void applicationProtectedDataDidBecomeAvailable(ui::Application&) override {
        note("protected data");
    }
    bool applicationOpenURLOptions(ui::Application&, const std::string& url,
                                   const fnd::Value&) override {
        note("open " + url);
        // Lets a test choose this delegate's answer, to tell which delegate's result the proxy
        // returned.
        return opens;
    }

    bool opens = false;

private:
    void note(const std::string& what) { journal_.push_back(name_ + " " + what); }

    std::string name_;
    std::set<Callback> implemented_;
    DelegateCalls& journal_;
};

// The fixture's members are public: the table's steps drive them from lambdas.
class AppDelegateProxyTest : public ::testing::Test {
public:
    void SetUp() override {
        // Whatever an earlier test left with the process-wide injector goes to a proxy of its own.
        OVAppDelegateProxy::create();
        fnd::ProtectedData::setAvailable(true);
    }
    void TearDown() override { fnd::ProtectedData::setAvailable(true); }

    std::shared_ptr<NotingDelegate> delegate(const std::string& name, std::set<Callback> calls) {
        return std::make_shared<NotingDelegate>(name, std::move(calls), journal_);
    }
    ui::Application& app() { return *ui::Application::sharedApplication(); }

    DelegateCalls journal_;
    // Made without create(), so it takes nothing from the process-wide injector.
    std::shared_ptr<OVAppDelegateProxy> proxy_ = std::make_shared<OVAppDelegateProxy>();
};

TEST_F(AppDelegateProxyTest, CallBacksFanOutAndWaitForProtectedData) {
    // Each case drives a fresh proxy through its steps and states the whole journal expected at
    // the end, so an extra delivery fails as surely as a missing one.
    struct Case {
        const char* name;
        std::function<void(AppDelegateProxyTest&)> steps;
        DelegateCalls journal;
    };
    const std::vector<Case> cases = {
        {"the default and a second delegate both receive, in registration order",
         [](AppDelegateProxyTest& t) {
             // Setting the default also registers it, so it comes before the delegate added on the
             // next line.
             t.proxy_->setDefaultAppDelegate(t.delegate("default", {Callback::DidBecomeActive}));
             t.proxy_->addAppDelegate(t.delegate("second", {Callback::DidBecomeActive}));
             t.proxy_->applicationDidBecomeActive(t.app());
         },
         {"default active", "second active"}},
        {"only the delegates that implement a call-back receive it",
         [](AppDelegateProxyTest& t) {
             // Registered, but with an empty set, so it adds nothing to the journal.
             t.proxy_->setDefaultAppDelegate(t.delegate("default", {}));
             t.proxy_->addAppDelegate(t.delegate("one", {Callback::DidEnterBackground}));
             t.proxy_->applicationDidEnterBackground(t.app());
             // Nobody implements this one, so the message is dropped and the journal keeps its
             // single entry.
             t.proxy_->applicationDidBecomeActive(t.app());
         },
         {"one background"}},
        {"held while protected data is unavailable, delivered before the trigger",
         [](AppDelegateProxyTest& t) {
             // The protected-data call-back has to be in the set: without it the trigger below
             // would stop at the first check and release nothing.
             t.proxy_->addAppDelegate(
                 t.delegate("d", {Callback::DidEnterBackground, Callback::DidBecomeActive,
                                  Callback::ProtectedDataDidBecomeAvailable}));
             fnd::ProtectedData::setAvailable(false);
             t.proxy_->applicationDidEnterBackground(t.app());
             t.proxy_->applicationDidBecomeActive(t.app());
             EXPECT_TRUE(t.journal_.empty());
             // Both call-backs have a responder, so they were stored, not dropped.
             EXPECT_EQ(t.proxy_->deferredMessageCount(), 2u);
             fnd::ProtectedData::setAvailable(true);
             // Availability alone delivers nothing; this call does. It sends the two stored
             // messages first and then itself, which gives the three entries in arrival order.
             t.proxy_->applicationProtectedDataDidBecomeAvailable(t.app());
             EXPECT_EQ(t.proxy_->deferredMessageCount(), 0u);
         },
         {"d background", "d active", "d protected data"}},
        {"a trigger that no delegate implements delivers nothing yet",
         [](AppDelegateProxyTest& t) {
             t.proxy_->addAppDelegate(t.delegate("d", {Callback::DidEnterBackground}));
             fnd::ProtectedData::setAvailable(false);
             t.proxy_->applicationDidEnterBackground(t.app());
             fnd::ProtectedData::setAvailable(true);
             // No delegate implements this trigger, so it returns before the stored message is
             // looked at.
             t.proxy_->applicationProtectedDataDidBecomeAvailable(t.app());
             EXPECT_TRUE(t.journal_.empty());
             // This one is implemented, so it first releases the stored background message and
             // then delivers itself: two equal entries.
             t.proxy_->applicationDidEnterBackground(t.app());
         },
         {"d background", "d background"}},
        {"held messages reach the delegates registered when they are delivered",
         [](AppDelegateProxyTest& t) {
             auto early = t.delegate("early", {Callback::DidBecomeActive});
             t.proxy_->addAppDelegate(early);
             fnd::ProtectedData::setAvailable(false);
             t.proxy_->applicationDidBecomeActive(t.app());
             // The message was stored because this delegate responded to it. Removing the delegate
             // now leaves the message stored but without its first recipient.
             t.proxy_->removeAppDelegate(early);
             t.proxy_->addAppDelegate(t.delegate("late", {Callback::DidBecomeActive}));
             fnd::ProtectedData::setAvailable(true);
             // Releases the stored message and then sends its own. Both find only the late
             // delegate registered, hence its two entries and none from the early one.
             t.proxy_->applicationDidBecomeActive(t.app());
         },
         {"late active", "late active"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases run inside one test, so SetUp does not run between them; the journal, the
        // proxy and the availability switch are reset by hand.
        journal_.clear();
        proxy_ = std::make_shared<OVAppDelegateProxy>();
        c.steps(*this);
        EXPECT_EQ(journal_, c.journal);
        fnd::ProtectedData::setAvailable(true);
    }
}

TEST_F(AppDelegateProxyTest, AnswersComeFromTheDelegatesThatImplementTheCallBack) {
    auto fallback = delegate("default", {Callback::OpenURLOptions});
    proxy_->setDefaultAppDelegate(fallback);
    EXPECT_TRUE(proxy_->respondsToCallback(Callback::OpenURLOptions));
    EXPECT_FALSE(proxy_->respondsToCallback(Callback::WillTerminate));

    auto opener = delegate("opener", {Callback::OpenURLOptions});
    opener->opens = true;
    proxy_->addAppDelegate(opener);
    // Both delegates are asked in registration order. The default answers false, then the opener
    // answers true, and the last answer is the one returned.
    EXPECT_TRUE(proxy_->applicationOpenURLOptions(app(), "x://a", fnd::Value()));
    EXPECT_EQ(journal_, (DelegateCalls{"default open x://a", "opener open x://a"}));

    // While held back, a call-back answers the empty answer.
    fnd::ProtectedData::setAvailable(false);
    // The opener would answer true, but the message is stored, so the initial false comes back.
    EXPECT_FALSE(proxy_->applicationOpenURLOptions(app(), "x://b", fnd::Value()));
    // Neither delegate implements the window call-back, so this message is dropped at the first
    // check, and the null is the answer cell's starting value.
    EXPECT_EQ(proxy_->window(), nullptr);

    // With no registered delegate left, the default delegate's own answer counts.
    proxy_->removeAppDelegate(fallback);
    proxy_->removeAppDelegate(opener);
    // The registered list is empty now, so this true can only come from the fallback to the
    // default delegate, which removal does not clear.
    EXPECT_TRUE(proxy_->respondsToCallback(Callback::OpenURLOptions));
    EXPECT_EQ(proxy_->defaultAppDelegate(), fallback);
}

TEST_F(AppDelegateProxyTest, OnlyApplicationDelegatesCanBeRegistered) {
    // A plain object that is not an application delegate, so the cast inside the proxy gives null.
    auto stranger = std::make_shared<fnd::Object>();
    try {
        proxy_->addAppDelegate(stranger);
        FAIL() << "no exception";
    } catch (const std::invalid_argument& error) {
        EXPECT_EQ(std::string(error.what()), "Delegate " + stranger->description() +
                                                 " doesn't conform to protocol "
                                                 "'UIApplicationDelegate'");
    }
    // The first delegate has an empty call-back set and is still accepted: registration looks at
    // the type, not at what is implemented.
    EXPECT_THROW(proxy_->addAppDelegates({delegate("fine", {}), stranger}), std::invalid_argument);
    EXPECT_EQ(proxy_->delegates().size(), 1u) << "the ones before the stranger stay";
    // Null is refused by the same check as a stranger, so it cannot get into the list.
    EXPECT_THROW(proxy_->addAppDelegate(nullptr), std::invalid_argument);
}

// Configuration sent before any proxy exists reaches the first proxy made, in order, and only
// that one.
TEST_F(AppDelegateProxyTest, TheInjectorConfiguresTheFirstProxyMade) {
    auto fallback = delegate("default", {Callback::DidBecomeActive});
    auto injector = OVAppDelegateProxy::injector();
    injector->setDefaultAppDelegate(fallback);
    injector->addAppDelegate(delegate("extra", {Callback::DidBecomeActive}));
    // Recorded from another thread and joined at once, so the count below is settled and the
    // call-back is third in the list.
    std::thread([&] { injector->applicationDidBecomeActive(app()); }).join();
    // One entry each for the default, the extra delegate and the call-back.
    EXPECT_EQ(injector->recordedCount(), 3u);
    EXPECT_TRUE(journal_.empty());

    auto first = OVAppDelegateProxy::create();
    EXPECT_EQ(first->defaultAppDelegate(), fallback);
    // Setting the default registered it first and the extra delegate followed, which makes two.
    ASSERT_EQ(first->delegates().size(), 2u);
    EXPECT_EQ(first->delegates().front(), fallback);
    // The call-back was replayed after both registrations and with protected data available, so
    // both delegates received it during create().
    EXPECT_EQ(journal_, (DelegateCalls{"default active", "extra active"}));
    EXPECT_EQ(injector->recordedCount(), 0u);

    auto second = OVAppDelegateProxy::create();
    // The first proxy used up the records, so this one starts unconfigured.
    EXPECT_EQ(second->defaultAppDelegate(), nullptr);
    EXPECT_TRUE(second->delegates().empty());
}

}  // namespace
}  // namespace orv
