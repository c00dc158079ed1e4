// The connect flow through the availability check over scripted providers of the three sources:
// the step table by source, the renewal rules (and a renewal answered `connectionInactive`,
// which reconnects once and waits), the Link page's events, the embedded sign-in, the cancels
// with their analytics, a flow without a provider, and the check's one completion.

#include <gtest/gtest.h>

#include <deque>

#include "app/core/foundation/mapping/OVJSON.h"
#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/model/UserAccount.h"
#include "app/domain/banking/configuration/OBConfigurationManager.h"
#include "app/domain/banking/core/OBBank.h"
#include "app/domain/banking/providers/OVOnlineBankingAPIUsedRequest.h"
#include "app/domain/banking/router/OBAccountsLogic.h"
#include "app/domain/banking/router/OBBanksLogic.h"
#include "app/domain/banking/router/OBCommonProvidersLogic.h"
#include "app/domain/banking/router/testing/ScriptedBankProvider.h"
#include "app/domain/banking/saltedge/api/OBPartnersProviderError.h"
#include "app/domain/privacy/analytics/OVAnalyticSystemConnectOnlineBankingDataSource.h"
#include "app/domain/sync/cloud/api/OVAPIOnlineBankingConnection.h"
#include "app/domain/sync/cloud/api/OVAPIProtocols.h"
#include "app/domain/sync/cloud/api/OVAPIResponse.h"
#include "app/features/banking/flow/OBAvailabilityChecker.h"
#include "app/features/banking/flow/OnlineBankingFlowScreens.h"
#include "app/features/banking/flow/OnlineBankingRequirementsViewController.h"
#include "app/features/banking/plaid-link/OBPlaidLoginViewController.h"
#include "app/features/banking/saltedge/SaltedgeScreens.h"
#include "app/kit/uikit/controllers/ActivityManager.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/testing/SandboxFolder.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/InputDriver.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/Presentations.h"

namespace orv {
namespace {

using testing::ScriptedBankProvider;

// A scripted provider that keeps the connect flow's delegate, so the test answers as the
// provider would.
class FlowProvider : public ScriptedBankProvider {
public:
    using ScriptedBankProvider::ScriptedBankProvider;
    // The base class gets the call first, so that the test can still count it as "connectBank".
    // The delegate is then kept for the test to answer with, as a real provider does later and on
    // its own time.
    void connectBankWithBank(const BankPtr& bank,
                             const std::shared_ptr<OBConnectionDelegate>& delegate) override {
        ScriptedBankProvider::connectBankWithBank(bank, delegate);
        flow = delegate;
    }
    // A reconnect hands over its delegate in the same way, so connectingFlow() gives the flow of
    // whichever of the two calls came last. The inactive-connection test relies on this, because
    // no connect happens there.
    void reconnectBankWithBank(const BankPtr& bank,
                               const std::shared_ptr<OBConnectionDelegate>& delegate) override {
        ScriptedBankProvider::reconnectBankWithBank(bank, delegate);
        flow = delegate;
    }
    // Null until a connect or reconnect has arrived, and null again once the flow is gone. Tests
    // wait for the call count or for a non-null result before they answer through it.
    std::shared_ptr<OBConnectionDelegate> connectingFlow() const { return flow.lock(); }
    // Weak, because the provider lives as long as the fixture. A strong pointer would keep an
    // ended flow alive and hide whether its owner let it go.
    std::weak_ptr<OBConnectionDelegate> flow;
};

// "/ob/used" as the relay answers it: used or not, a failure with or without an error.
class UsedClient : public OVAPIClientProtocol {
public:
    // The two failures are separate answers because the flow treats them differently: without an
    // error it shows the provider screen, as for an unused bank, and with an error it shows an
    // alert.
    enum class Answer { used, unused, failedWithError, failedWithoutError };
    Answer answerWith = Answer::used;
    int requests = 0;
    void sendRequest(const std::shared_ptr<OVAPIRequestProtocol>& request,
                     OVAPICompletion completion) override {
        ++requests;
        // The response object comes from the request's own factory, so the completion gets the
        // type the caller expects. The cast result is used unchecked, so a request sent here must
        // have an OVAPIResponse as its response.
        auto response = std::dynamic_pointer_cast<OVAPIResponse>(request->responseClass()());
        switch (answerWith) {
            case Answer::used:
                response->initWithJSON(*OVJSON::jsonWithJSONString(
                    R"({"Status":0,"Response":{"used":true},"Error":null})"));
                break;
            case Answer::unused:
                response->initWithJSON(*OVJSON::jsonWithJSONString(
                    R"({"Status":0,"Response":{"used":false},"Error":null})"));
                break;
            case Answer::failedWithError:
                response->initWithError(fnd::Error("NSURLErrorDomain", -1004, {}));
                break;
            case Answer::failedWithoutError:
                response->initWithError(std::nullopt);
                break;
        }
        // From the client's own thread, as the relay's replies come.
        fnd::DispatchQueue::global().async([completion, response] { completion(response); });
    }
    std::shared_ptr<OVAPIClientDelegate> delegate() const override { return nullptr; }
    void setDelegate(const std::shared_ptr<OVAPIClientDelegate>&) override {}
};

// The funnel's events as "event:action".
class FunnelRecorder : public OVAnalyticSystemDataSourceUpdateProtocol {
public:
    // The overload without an event name carries no funnel step, so it is ignored and the recorded
    // list holds just named events.
    void analyticSystemDataSource(const std::shared_ptr<OVAnalyticSystemDataSourceProtocol>&,
                                  const std::vector<std::string>&) override {}
    // Events are kept in the order they arrive, so a test can compare the whole list or its last
    // entry. Continue on the provider screen is kept as "obTrustedProvider:btContinue"; an event
    // without an Action attribute ends in "-".
    void analyticSystemDataSource(const std::shared_ptr<OVAnalyticSystemDataSourceProtocol>& source,
                                  const std::string& event,
                                  const std::vector<std::string>&) override {
        events.push_back(event + ":" + source->attributeForEvent(event, "Action").value_or("-"));
    }
    std::vector<std::string> events;
};

class NoAnalyticsData : public OBAnalyticsDataProtocol {
public:
    int64_t onlineBankingAccountsConnectedCountDaysAgo(int64_t) override { return 0; }
};

// The analytics side has its own session, logged in at all times. It does not follow signedIn_, so
// funnel events are still recorded in the tests where the flow sees a signed-out account.
class AnalyticsSession : public AnalyticsAccountSession {
public:
    bool isLoggedIn() const override { return true; }
    std::optional<std::string> cognitoUserId() const override { return std::string("u-1"); }
};

// The embedded sign-in as the program makes it; the test ends it.
class FakeSignIn : public OVCoordinator {
public:
    // Takes over the flow's handlers and does nothing with them by itself. The test calls one of
    // them to play the end of the sign-in, which lets it look at the flow while the sign-in is
    // still open.
    explicit FakeSignIn(OnlineBankingSignIn::Handlers handlers) : handlers(std::move(handlers)) {}
    void start() override { started = true; }
    OnlineBankingSignIn::Handlers handlers;
    bool started = false;
};

// The arguments of one completion call, without the error: check() expects that to be absent for
// every answer, including those that follow an error alert.
struct CheckResult {
    bool result = false;
    bool reselect = false;
    std::optional<std::string> bankCode;
};

// Runs the real checker, flow and router, and scripts just the edges: the providers, the relay
// client, the account session and the sign-in. A test sets the fields first, calls check(), drives
// the screens or answers as the provider, then reads results_.
class OnlineBankingFlowTest : public testing::UIKitTest {
protected:
    // The member initialisers have already run, so the providers, funnel and recorder exist when
    // this body connects them. Shared state (folder, defaults, activity manager) is reset before
    // anything is built on it.
    OnlineBankingFlowTest() {
        sandbox_.setUpFolder();
        OVUserDefaults::resetStandardUserDefaults();
        ActivityManager::resetSharedInstance();
        OnlineBankingFlowScreens::registerServices();
        SaltedgeScreens::registerServices();
        // One list in the order of sources 1, 2 and 3 is shared by the router and its bank and
        // account logic, so a bank's source leads to the same scripted object everywhere.
        const std::vector<OBCommonProvidersLogic::ProviderPtr> providers{direct_, partners_,
                                                                         plaid_};
        router_ = std::make_shared<OBCommonProvidersLogic>(
            providers, std::make_shared<OBBanksLogic>(providers),
            std::make_shared<OBAccountsLogic>(providers, nullptr), nullptr);
        manager_ = std::make_shared<OBConfigurationManager>(nullptr);
        manager_->setObProvidersLogic(router_);
        funnel_->setUpdateDelegate(recorder_);
        // The maker is kept statically and captures this fixture, so the destructor has to clear
        // it; otherwise a later sign-in would write into a destroyed object.
        OnlineBankingSignIn::setMaker(
            [this](const auto&, const auto& container, OnlineBankingSignIn::Handlers handlers) {
                signInContainer_ = container;
                auto made = std::make_shared<FakeSignIn>(std::move(handlers));
                // Weak on purpose: the flow must own the sign-in as its child. If it did not keep
                // it, the lock in the sign-in test would give null and the test would fail.
                signIn_ = made;
                return made;
            });
    }
    // The order matters. The checker and window go first, then the main queue is drained while the
    // fixture's members still exist, since waiting blocks may capture them. The shared manager,
    // the defaults and the folder are reset last, when no screen uses them.
    ~OnlineBankingFlowTest() override {
        OnlineBankingSignIn::setMaker(nullptr);
        checker_.reset();
        if (window_)
            window_->setRootViewController(nullptr);
        window_.reset();
        ui::testing::runUntilIdle();
        ActivityManager::resetSharedInstance();
        OVUserDefaults::resetStandardUserDefaults();
        sandbox_.tearDownFolder();
    }

    void SetUp() override { showWindow(ui::Environment::phone()); }

    // May be called again within a test, as the tablet test does, and then replaces both window
    // and root_. It has to come before check(), which hands the current root_ to the checker as
    // the presenting controller.
    void showWindow(const ui::Environment& environment) {
        setEnvironment(environment);
        if (window_)
            window_->setRootViewController(nullptr);
        window_ = ui::create<ui::Window>(
            fnd::Rect(0, 0, environment.screenSize.width, environment.screenSize.height));
        root_ = ui::create<ui::ViewController>();
        window_->setRootViewController(root_);
        window_->makeKeyAndVisible();
    }

    // Without a code, the source makes one: source 2 gives code "bank_2" and name "Bank 2". The
    // Plaid tests pass their own code to tell one institution from another.
    static std::shared_ptr<banking::OBBank> bankOf(OBBankSource source,
                                                   const std::string& code = "") {
        const std::string made = code.empty() ? "bank_" + std::to_string(source) : code;
        return banking::OBBank::bankWithBankCode(made, "Bank " + std::to_string(source), source);
    }

    // Starts a check of `requirements` for `bank` and keeps its one answer.
    void check(OnlineBankingRequirements requirements,
               const std::shared_ptr<banking::OBBank>& bank) {
        // A new checker for each call, so a loop over cases starts without state from the case
        // before. The old checker is released here, but results_ is not cleared; that is left to
        // the caller.
        checker_ = std::make_shared<OBAvailabilityChecker>();
        checker_->setObConfigurationManager(manager_);
        checker_->setPresentingController(root_);
        checker_->setBank(bank);
        checker_->setBalance(balance_);
        // renew_ and create_ are copied into the checker at this point, so a test has to set them
        // before it calls check().
        checker_->setNeedsRenewConnectionOnError(renew_);
        checker_->setNeedsCreateConnection(create_);
        checker_->setAnalyticsConnectBankingDataSource(funnel_);
        // Replaces the account session and the profile with the fixture's own. The closures read
        // signedIn_ and client_ when the flow asks, not now, so a test can sign the user in
        // halfway through a running flow.
        checker_->setFlowSetUp([this](OnlineBankingCoordinator& flow) {
            OnlineBankingCoordinator::AccountSession session;
            session.isReady = [this] { return signedIn_; };
            session.email = [] { return std::string("ada@example.org"); };
            session.apiClient = [this] { return client_; };
            flow.setAccountSession(session);
            flow.setOpenProfileSource([this] { return profile_; });
        });
        // Answers are appended, not overwritten, so a flow that answers twice shows up as two
        // entries in results_.
        checker_->checkRequirements(requirements,
                                    [this](bool result, bool reselect, const auto& error,
                                           const std::optional<std::string>& code) {
                                        EXPECT_FALSE(error);
                                        results_.push_back({result, reselect, code});
                                    });
    }
    // Replies hop from a global queue to the main queue, so a state can't be read straight after
    // the action that causes it. This turns the main run loop and settles the UI before each look
    // at the condition; the bound keeps a condition that never holds from hanging the test.
    bool settle(const std::function<bool()>& condition) {
        return fnd::RunLoop::main().runUntil(
            [&] {
                ui::testing::runUntilIdle();
                return condition();
            },
            20);
    }
    // True as soon as results_ holds anything. A loop must clear results_ before its next check(),
    // or this returns at once with the answer of the previous case.
    bool ended() {
        return settle([&] { return !results_.empty(); });
    }
    // Null when nothing is presented, and also when the presented controller is not a navigation
    // stack, such as an alert shown straight over the root.
    std::shared_ptr<ui::NavigationController> flowStack() const {
        return std::dynamic_pointer_cast<ui::NavigationController>(
            root_->presentedViewController());
    }
    std::shared_ptr<OnlineBankingRequirementsViewController> stepScreen() const {
        const auto stack = flowStack();
        return stack ? std::dynamic_pointer_cast<OnlineBankingRequirementsViewController>(
                           stack->topViewController())
                     : nullptr;
    }
    // The ASSERTs leave this helper, not the calling test. If the button is missing, the failure
    // is recorded and the test goes on to wait for an end that has not been asked for.
    void tapClose() {
        const auto stack = flowStack();
        ASSERT_TRUE(stack);
        const auto item = std::dynamic_pointer_cast<ui::BarButtonItem>(
            stack->topViewController()->navigationItem()->leftBarButtonItem());
        ASSERT_TRUE(item);
        EXPECT_EQ(item->accessibilityIdentifier(), OnlineBankingCoordinator::kCloseIdentifier);
        ui::input::tap(item);
    }
    // Null before the first check() and, as the placeholder test shows, after the checker has
    // answered. Tests read it while the flow is still running.
    std::shared_ptr<OnlineBankingCoordinator> flow() const {
        return checker_ ? checker_->onlineBankingCoordinator() : nullptr;
    }
    static std::shared_ptr<OVAPIOnlineBankingConnection> connection(const std::string& id,
                                                                    const std::string& code) {
        return std::make_shared<OVAPIOnlineBankingConnection>(id, std::string("Bank"), code);
    }

    fnd::testing::SandboxFolder sandbox_;
    std::shared_ptr<FlowProvider> direct_ = std::make_shared<FlowProvider>(1, "orvane-se");
    std::shared_ptr<FlowProvider> partners_ = std::make_shared<FlowProvider>(2, "orvane-sep");
    std::shared_ptr<FlowProvider> plaid_ = std::make_shared<FlowProvider>(3, "orvane-plaid");
    std::shared_ptr<OBCommonProvidersLogic> router_;
    std::shared_ptr<OBConfigurationManager> manager_;
    std::shared_ptr<UsedClient> client_ = std::make_shared<UsedClient>();
    std::shared_ptr<UserAccount> profile_ = std::make_shared<UserAccount>();
    std::shared_ptr<Balance> balance_;
    std::shared_ptr<FunnelRecorder> recorder_ = std::make_shared<FunnelRecorder>();
    // Built on the two stubs, so the events depend on the flow's steps and not on stored accounts
    // or a real user. The constructor attaches the recorder to it.
    std::shared_ptr<OVAnalyticSystemConnectOnlineBankingDataSource> funnel_ =
        std::make_shared<OVAnalyticSystemConnectOnlineBankingDataSource>(
            std::make_shared<NoAnalyticsData>(), std::make_shared<AnalyticsSession>());
    bool signedIn_ = true;
    // By default a check does not ask for renewal and is allowed to connect a bank. Tests for the
    // other choices change these two flags before the check.
    bool renew_ = false;
    bool create_ = true;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ui::ViewController> root_;
    std::shared_ptr<OBAvailabilityChecker> checker_;
    std::vector<CheckResult> results_;
    std::shared_ptr<ui::ViewController> signInContainer_;
    std::weak_ptr<FakeSignIn> signIn_;
};

TEST_F(OnlineBankingFlowTest, RequirementSetsAreTakenLowestFirstAndTheEmptySetIsAll) {
    using namespace online_banking_requirements;
    // 13 is 1 + 4 + 8: account, service provider and bank connection. An empty request is taken as
    // this full set.
    EXPECT_EQ(normalized(0), normalized(13));
    EXPECT_EQ(nextStep(normalized(0)), OnlineBankingRequirementAccount);
    // 12 is 4 + 8, so the lower bit, the service provider, comes first; with 8 alone just the
    // connection is left.
    EXPECT_EQ(nextStep(12), OnlineBankingRequirementServiceProvider);
    EXPECT_EQ(nextStep(8), OnlineBankingRequirementBankConnection);
    // 2 is a set bit but none of the three steps, so there is nothing to take, the same as for the
    // empty set.
    EXPECT_EQ(nextStep(2), 0u);
    EXPECT_EQ(nextStep(0), 0u);
}

TEST_F(OnlineBankingFlowTest, MetStepsFinishWithoutAScreenByTheBanksSource) {
    // Signed in, the bank connected where the source connects: nothing is shown.
    struct Case {
        const char* name;
        OnlineBankingRequirements requirements;
        OBBankSource source;
        UsedClient::Answer used;
        std::vector<std::string> calls;
    };
    // Set once before the loop, so the clear() in each round has to leave `connected` standing.
    // The Plaid provider is left out, since a Plaid bank does not pass this step without a connect
    // or a renewal question.
    direct_->connected = true;
    partners_->connected = true;
    const std::vector<Case> cases = {
        {"all, Salt Edge", 0, 1, UsedClient::Answer::used, {"isBankConnected bank_1"}},
        {"thirteen, Salt Edge", 13, 1, UsedClient::Answer::used, {"isBankConnected bank_1"}},
        {"account alone", 1, 1, UsedClient::Answer::unused, {}},
        {"none of the three", 2, 1, UsedClient::Answer::unused, {}},
        {"Partners, used", 0, 2, UsedClient::Answer::used, {"isBankConnected bank_2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        results_.clear();
        recorder_->events.clear();
        client_->answerWith = c.used;
        for (const auto& provider : {direct_, partners_})
            provider->clear();
        check(c.requirements, bankOf(c.source));
        ASSERT_TRUE(ended());
        EXPECT_FALSE(root_->presentedViewController());
        ASSERT_EQ(results_.size(), 1u);
        EXPECT_TRUE(results_[0].result);
        EXPECT_FALSE(results_[0].reselect);
        EXPECT_FALSE(results_[0].bankCode);
        const auto& provider = c.source == 1 ? direct_ : partners_;
        // The whole call log is compared, not just a count. For "account alone" and "none of the
        // three" it must be empty, which shows that steps outside the request put no question to
        // the provider.
        EXPECT_EQ(provider->calls(), c.calls);
        // The account step runs for the empty set and for sets with bit 1: 0 and 13 report
        // AlreadyActive, while 2 reports nothing.
        const bool account = c.requirements == 0 || (c.requirements & 1);
        EXPECT_EQ(recorder_->events,
                  account ? std::vector<std::string>{"obOVAccountRequired:AlreadyActive"}
                          : std::vector<std::string>{});
    }
}

TEST_F(OnlineBankingFlowTest, ThePartnersAnswerDecidesTheServiceProviderStep) {
    struct Case {
        UsedClient::Answer answer;
        bool screen;  // the service-provider screen, else the error alert
    };
    for (const Case& c : {Case{UsedClient::Answer::unused, true},
                          Case{UsedClient::Answer::failedWithoutError, true},
                          Case{UsedClient::Answer::failedWithError, false}}) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        results_.clear();
        client_->answerWith = c.answer;
        // The set is 12, without the account bit, so the first thing decided is the answer of the
        // relay client.
        check(OnlineBankingRequirementServiceProvider | OnlineBankingRequirementBankConnection,
              bankOf(2));
        if (c.screen) {
            ASSERT_TRUE(settle([&] { return stepScreen() != nullptr; }));
            EXPECT_EQ(stepScreen()->infoRequirements(), OnlineBankingRequirementServiceProvider);
            EXPECT_EQ(stepScreen()->accountName(), "ada@example.org");
            EXPECT_EQ(stepScreen()->bankName(), "Bank 2");
            tapClose();
        } else {
            ASSERT_TRUE(settle([&] { return ui::testing::presentedAlert() != nullptr; }));
            EXPECT_TRUE(ui::testing::presentedAlert()->message());
            // The alert has to be closed before the flow ends; its answer is then a plain false,
            // as when the user closes the provider screen.
            ASSERT_TRUE(ui::testing::tapAlertButton("OK"));
        }
        ASSERT_TRUE(ended());
        EXPECT_FALSE(results_[0].result);
        EXPECT_EQ(partners_->count("connectBank"), 0u);
        // Waits until the root presents nothing. Otherwise the next case could find the old stack
        // or alert and take it for its own.
        EXPECT_TRUE(settle([&] { return !root_->presentedViewController(); }));
    }
}

TEST_F(OnlineBankingFlowTest, ContinueOnTheProviderScreenConnectsOrFinishesAsTheOwnerAsks) {
    for (const bool create : {true, false}) {
        SCOPED_TRACE(create ? "create" : "no create");
        results_.clear();
        recorder_->events.clear();
        partners_->clear();
        create_ = create;
        client_->answerWith = UsedClient::Answer::unused;
        check(OnlineBankingRequirementServiceProvider | OnlineBankingRequirementBankConnection,
              bankOf(2));
        ASSERT_TRUE(settle([&] { return stepScreen() != nullptr; }));
        ui::input::tap(OnlineBankingRequirementsViewController::kContinueIdentifier);
        // With creation turned off, Continue itself is enough: the check answers true, and the
        // provider is never asked to connect.
        if (!create) {
            ASSERT_TRUE(ended());
            EXPECT_TRUE(results_[0].result);
            EXPECT_EQ(partners_->count("connectBank"), 0u);
            continue;
        }
        ASSERT_TRUE(settle([&] { return partners_->count("connectBank") == 1; }));
        EXPECT_EQ(recorder_->events, std::vector<std::string>{"obTrustedProvider:btContinue"});
        // The connection is made; the provider step is asked again and now met.
        client_->answerWith = UsedClient::Answer::used;
        // The relay's answer was switched to used first. The flow asks the provider step again
        // after this report, and an unused answer would bring the same screen back instead of
        // ending the flow.
        partners_->connectingFlow()->successCreateConnectionWithConnection(
            connection("c-2", "bank_2"));
        ASSERT_TRUE(ended());
        EXPECT_TRUE(results_[0].result);
        // A bank code comes back when a connection was made during the flow. Steps that were
        // already met leave it empty, as the test of the met steps shows.
        EXPECT_EQ(results_[0].bankCode, "bank_2");
        EXPECT_EQ(partners_->count("connectBank"), 1u);
    }
}

TEST_F(OnlineBankingFlowTest, RenewalKeepsAMatchingConnectionAndReconnectsAnotherForReselection) {
    renew_ = true;
    direct_->connected = true;
    // The id the fetched connection is compared with. First "c-1" meets "c-1" and the connection
    // is kept; later "c-9" differs, so the bank is connected again and the owner is told to have
    // the accounts chosen again.
    direct_->connectionIdAnswer = "c-1";
    // The same connection: met, nothing shown.
    direct_->connectionAnswer = connection("c-1", "bank_1");
    check(OnlineBankingRequirementBankConnection, bankOf(1));
    ASSERT_TRUE(ended());
    EXPECT_TRUE(results_[0].result);
    EXPECT_FALSE(results_[0].reselect);
    EXPECT_EQ(direct_->count("fetchConnectionWithBank bank_1 attempt 0"), 1u);
    EXPECT_EQ(direct_->count("connectBank"), 0u);
    // Another id and no ledger account: connected again, and the accounts chosen again.
    results_.clear();
    direct_->clear();
    direct_->connectionAnswer = connection("c-9", "bank_1");
    check(OnlineBankingRequirementBankConnection, bankOf(1));
    ASSERT_TRUE(settle([&] { return direct_->count("connectBank") == 1; }));
    direct_->connectingFlow()->successCreateConnectionWithConnection(connection("c-10", "bank_1"));
    ASSERT_TRUE(ended());
    EXPECT_TRUE(results_[0].result);
    EXPECT_TRUE(results_[0].reselect);
    EXPECT_EQ(results_[0].bankCode, "bank_1");
}

TEST_F(OnlineBankingFlowTest, AnInactiveConnectionIsReconnectedOnceAndTheStepWaitsForIt) {
    renew_ = true;
    // The renewal question itself fails with this error. The flow must answer it with a reconnect
    // and stay on the step, not show an alert or treat the bank as new.
    plaid_->errorAnswer =
        OBPartnersProviderError(OBPartnersProviderError::Case::connectionInactive).error();
    check(OnlineBankingRequirementBankConnection, bankOf(3, "ins_1"));
    ASSERT_TRUE(settle([&] { return plaid_->count("reconnectBank") == 1; }));
    // Nothing else opens a page for the step: one reconnect, no connect.
    for (int turn = 0; turn < 5; ++turn)
        ui::testing::runUntilIdle();
    // The extra turns before this give a wrongly queued connect time to arrive. Checked straight
    // after the reconnect, the count could be zero just because the connect was still waiting.
    EXPECT_EQ(plaid_->count("connectBank"), 0u);
    EXPECT_TRUE(results_.empty());
    // The reconnect's Link page (update mode), then its answer.
    int handed = 0;
    plaid_->connectingFlow()->openPlaidWithLinkToken(
        "link-update", [&](const auto&, const auto&, const auto&, const auto&) { ++handed; });
    ASSERT_TRUE(settle([&] { return flowStack() != nullptr; }));
    EXPECT_TRUE(flow()->bankProviderStarted());
    plaid_->connectingFlow()->successCreateConnectionWithConnection(connection("item-1", "ins_1"));
    ASSERT_TRUE(ended());
    EXPECT_TRUE(results_[0].result);
    EXPECT_EQ(results_[0].bankCode, "ins_1");
    EXPECT_EQ(plaid_->count("connectBank"), 0u);
    EXPECT_EQ(plaid_->count("reconnectBank"), 1u);
}

TEST_F(OnlineBankingFlowTest, APlaidBankIsConnectedThroughTheLinkPage) {
    // The empty set asks for all three steps. No screen is tapped before the connect, so the
    // account and provider steps pass by themselves for a signed-in user with a Plaid bank.
    check(0, bankOf(3, "ins_picked"));
    ASSERT_TRUE(settle([&] { return plaid_->count("connectBank") == 1; }));
    // A Plaid bank is never taken as connected without the renewal question; without renewal
    // asked, a bank that is not connected is connected.
    EXPECT_EQ(plaid_->count("fetchConnectionWithBank"), 0u);
    std::vector<std::string> handed;
    // Joins what the flow passes on into one string, with the number of account ids last: two ids
    // give "public-1/ins_other/Other Bank/2".
    plaid_->connectingFlow()->openPlaidWithLinkToken(
        "link-1", [&](const std::string& token, const std::string& institution,
                      const std::string& name, const std::vector<fnd::Value>& ids) {
            handed.push_back(token + "/" + institution + "/" + name + "/" +
                             std::to_string(ids.size()));
        });
    ASSERT_TRUE(settle([&] { return flowStack() != nullptr; }));
    const auto stack = flowStack();
    const auto page =
        std::dynamic_pointer_cast<banking::OBPlaidLoginViewController>(stack->topViewController());
    ASSERT_TRUE(page);
    // Link alone: a form sheet with a hidden bar that cannot be swiped away.
    EXPECT_EQ(stack->modalPresentationStyle(), ui::ModalPresentationStyle::FormSheet);
    EXPECT_TRUE(stack->isNavigationBarHidden());
    EXPECT_TRUE(stack->isModalInPresentation());
    ASSERT_TRUE(page->viewModel());
    EXPECT_EQ(page->viewModel()->linkToken(), "link-1");
    // An institution picked in Link switches the bank and checks the account again.
    flow()->didSelectInstitution(*page->viewModel(), bankOf(3, "ins_other"));
    EXPECT_EQ(flow()->bank()->bankCode(), "ins_other");
    EXPECT_TRUE(flow()->bankProviderStarted());
    // Link connects: the provider's handler hears it and stays for a later connection.
    flow()->didConnect(*page->viewModel(), "public-1", "ins_other", "Other Bank", {"a1", "a2"});
    EXPECT_EQ(handed, std::vector<std::string>{"public-1/ins_other/Other Bank/2"});
    EXPECT_TRUE(flow()->hasPlaidHandler());
    // Success in Link does not end the flow. The provider still has to turn the public token into
    // a connection, and its report is what finishes the check.
    EXPECT_TRUE(results_.empty());
    plaid_->connectingFlow()->successCreateConnectionWithConnection(
        connection("item-7", "ins_other"));
    ASSERT_TRUE(ended());
    EXPECT_TRUE(results_[0].result);
    // The code of the institution picked inside Link, not "ins_picked", with which the check
    // began.
    EXPECT_EQ(results_[0].bankCode, "ins_other");
    EXPECT_TRUE(settle([&] { return !root_->presentedViewController(); }));
}

TEST_F(OnlineBankingFlowTest, EachCancelEndsTheFlowOnceWithItsAnalytics) {
    struct Case {
        const char* name;
        bool signedIn;
        OnlineBankingRequirements requirements;
        OBBankSource source;
        std::string event;
    };
    // With an unused answer the provider step is not met, so the second case has a screen to
    // cancel. The other two cases do not reach that question: one stops at the account, the other
    // asks for the connection alone.
    client_->answerWith = UsedClient::Answer::unused;
    for (const Case& c : {Case{"account screen", false, 0, 1, "obOVAccountRequired:Cancel"},
                          Case{"provider screen", true, 12, 2, "obTrustedProvider:btCancel"},
                          Case{"Link page", true, 8, 3, "obBankAuth:Cancel"}}) {
        SCOPED_TRACE(c.name);
        results_.clear();
        recorder_->events.clear();
        signedIn_ = c.signedIn;
        check(c.requirements, bankOf(c.source));
        if (c.source == 3) {
            ASSERT_TRUE(settle([&] { return plaid_->connectingFlow() != nullptr; }));
            plaid_->connectingFlow()->openPlaidWithLinkToken(
                "link-2", [](const auto&, const auto&, const auto&, const auto&) {});
            ASSERT_TRUE(settle([&] { return flowStack() != nullptr; }));
            const auto page = std::dynamic_pointer_cast<banking::OBPlaidLoginViewController>(
                flowStack()->topViewController());
            ASSERT_TRUE(page);
            // Link is shown with a hidden navigation bar, so there is no close button to tap. The
            // exit event is sent to the flow directly, as the page's view model would send it.
            flow()->didExit(*page->viewModel());
        } else {
            ASSERT_TRUE(settle([&] { return stepScreen() != nullptr; }));
            tapClose();
        }
        ASSERT_TRUE(ended());
        ASSERT_EQ(results_.size(), 1u);
        EXPECT_FALSE(results_[0].result);
        EXPECT_FALSE(results_[0].bankCode);
        ASSERT_FALSE(recorder_->events.empty());
        // Just the last event is compared, so this check leaves room for events of steps passed
        // before the cancel.
        EXPECT_EQ(recorder_->events.back(), c.event);
        EXPECT_TRUE(settle([&] { return !root_->presentedViewController(); }));
        // A late report of the ended flow changes nothing.
        for (int turn = 0; turn < 3; ++turn)
            ui::testing::runUntilIdle();
        EXPECT_EQ(results_.size(), 1u);
    }
}

TEST_F(OnlineBankingFlowTest, TheEmbeddedSignInMeetsTheAccountStepWithItsSource) {
    struct Case {
        int64_t source;
        std::string event;
    };
    // With the bank already connected, the account is the one step that needs the user, so the
    // flow runs to its end once the sign-in is over.
    direct_->connected = true;
    for (const Case& c :
         {Case{1, "obOVAccountRequired:SignUp"}, Case{0, "obOVAccountRequired:SignIn"}}) {
        SCOPED_TRACE(c.source);
        results_.clear();
        recorder_->events.clear();
        signedIn_ = false;
        check(0, bankOf(1));
        ASSERT_TRUE(settle([&] { return stepScreen() != nullptr; }));
        EXPECT_EQ(stepScreen()->infoRequirements(), OnlineBankingRequirementAccount);
        ui::input::tap(OnlineBankingRequirementsViewController::kContinueIdentifier);
        ASSERT_TRUE(settle([&] { return flowStack()->viewControllers().size() == 2; }));
        // Pushed over the account screen, with the compact row as its title.
        EXPECT_EQ(flowStack()->topViewController(), signInContainer_);
        EXPECT_TRUE(signInContainer_->navigationItem()->titleView());
        // Held strongly for the rest of the round. The flow gives up its child when a handler
        // runs, and the handler called below lives inside that object.
        const auto signIn = signIn_.lock();
        ASSERT_TRUE(signIn && signIn->started);
        EXPECT_EQ(flow()->childCoordinators().size(), 1u);
        // Set before the handler runs, so the session already counts as ready if the flow asks it
        // again from there.
        signedIn_ = true;
        signIn->handlers.finished(c.source);
        ASSERT_TRUE(ended());
        EXPECT_TRUE(results_[0].result);
        // One event in all: the sign-in reports its own source, and no AlreadyActive follows when
        // the flow goes on.
        EXPECT_EQ(recorder_->events, std::vector<std::string>{c.event});
    }
}

TEST_F(OnlineBankingFlowTest, WithoutAProviderTheFlowSaysOnlineBankingIsNotConfigured) {
    // The manager stays but has no router, so the flow finds no provider for the bank. It must say
    // so in an alert and leave no wait view over it.
    manager_->setObProvidersLogic(nullptr);
    check(OnlineBankingRequirementBankConnection, bankOf(3));
    ASSERT_TRUE(settle([&] { return ui::testing::presentedAlert() != nullptr; }));
    EXPECT_EQ(ui::testing::presentedAlert()->message(),
              OnlineBankingCoordinator::kNotConfiguredMessage);
    EXPECT_FALSE(ActivityManager::sharedInstance().activityIsShown());
    ASSERT_TRUE(ui::testing::tapAlertButton("OK"));
    ASSERT_TRUE(ended());
    EXPECT_FALSE(results_[0].result);
}

TEST_F(OnlineBankingFlowTest, ACheckWithoutABankRunsForThePlaceholderAndAnswersOnce) {
    signedIn_ = false;
    check(0, nullptr);
    ASSERT_TRUE(settle([&] { return stepScreen() != nullptr; }));
    EXPECT_EQ(flow()->bank()->bankCode(), "");
    EXPECT_EQ(flow()->bank()->name(), "Error");
    // Source 2 is the one whose provider step asks the relay client. Here the flow stops earlier,
    // at the account screen, because the user is signed out.
    EXPECT_EQ(flow()->bank()->source(), 2);
    EXPECT_EQ(stepScreen()->bankName(), "Error");
    // A second end (an error alert closed late) calls nothing.
    tapClose();
    ASSERT_TRUE(ended());
    // Calls the completion a second time with values unlike the first answer. The count stays at
    // one because the checker lets its completion go after the first call.
    checker_->executeCompletionBlockWithResult(true, true, std::nullopt, std::string("late"));
    EXPECT_EQ(results_.size(), 1u);
    EXPECT_FALSE(checker_->onlineBankingCoordinator());
}

TEST_F(OnlineBankingFlowTest, OnATabletTheFlowIsAFixedFormSheet) {
    // SetUp has already shown a phone window, so it is replaced before the check starts; the flow
    // then presents over the tablet's root.
    showWindow(ui::Environment::pad());
    signedIn_ = false;
    check(0, bankOf(1));
    ASSERT_TRUE(settle([&] { return stepScreen() != nullptr; }));
    const auto stack = flowStack();
    EXPECT_EQ(stack->modalPresentationStyle(), ui::ModalPresentationStyle::FormSheet);
    // The same numbers as kSheetWidth and kSheetHeight, written out so that a change of either
    // constant is noticed here.
    EXPECT_EQ(stack->preferredContentSize(), fnd::Size(375, 568));
    EXPECT_TRUE(stack->isModalInPresentation());
    // Unlike a Link page shown alone, this sheet keeps its bar, because the close button sits in
    // it and the sheet can't be swiped away.
    EXPECT_FALSE(stack->isNavigationBarHidden());
    tapClose();
    ASSERT_TRUE(ended());
}

}  // namespace
}  // namespace orv
