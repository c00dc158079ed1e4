// The older flow's two sheets in process against orvane-cloud on both stores, shown by a test
// switcher as the flow's coordinator would: registration by e-mail, Apple and Google; sign-in
// with a wrong password, with the authenticator's code, through the recovery key, at the
// device limit; re-login after the tokens expired. A recording analytics system hears every
// event the sheets send.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/domain/account/federated/testing/HostedSignInClient.h"
#include "app/domain/account/syncswitch/OVCloudSyncManager.h"
#include "app/domain/banking/core/OBKeychainManager.h"
#include "app/domain/privacy/analytics/AnalyticsManager.h"
#include "app/domain/privacy/analytics/testing/AnalyticsTesting.h"
#include "app/domain/sync/cloud/engine/OVCDeviceManager.h"
#include "app/domain/sync/cloud/engine/OVCDeviceManagerConfiguration.h"
#include "app/domain/sync/cloud/engine/OVDeviceInfoManager.h"
#include "app/domain/sync/cloud/store/OVCUser.h"
#include "app/features/account/devices/OVAuthorizationDeviceListViewController.h"
#include "app/features/account/older/AWSAccountScreens.h"
#include "app/features/account/older/AWSAuthorizationMasterViewController.h"
#include "app/features/account/older/AWSAuthorizationViewController.h"
#include "app/features/account/older/AWSRegistrationDataViewController.h"
#include "app/features/account/older/AWSRegistrationMasterViewController.h"
#include "app/features/account/older/AWSRegistrationPasswordViewController.h"
#include "app/features/account/password/OVCEnterPasswordRecoveryCodeViewController.h"
#include "app/features/account/signin/OVWelcomeLoggedInUserViewController.h"
#include "app/features/account/signin/kit/testing/SignInServerFixture.h"
#include "app/features/account/twofactor/OVMFAEnterCodeViewModel.h"
#include "app/features/account/twofactor/OVMFASubmitRecoveryKeyViewModel.h"
#include "app/kit/uikit/cells/FormCellLayouts.h"
#include "app/kit/uikit/controllers/ActivityManager.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/CustomPageViewController.h"
#include "app/kit/uikit/pickers/UIKitPickers.h"
#include "app/kit/uikit/views/OVBorderedButton.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/graphics/Image.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"
#include "platform/ui/testing/Input.h"
#include "platform/ui/testing/Presentations.h"

namespace orv {
namespace {

// What the flow's coordinator would be: it shows one sheet at a time in the window and switches
// between them as they ask, recording what it hears.
class TestSwitcher : public AWSAuthorizationMasterViewControllerDelegate,
                     public AWSRegistrationMasterViewControllerDelegate,
                     public std::enable_shared_from_this<TestSwitcher> {
public:
    using Configure = std::function<void(AWSMasterContainerViewController&)>;

    TestSwitcher(std::shared_ptr<ui::Window> window, Configure configure)
        : window_(std::move(window)), configure_(std::move(configure)) {}

    std::shared_ptr<AWSAuthorizationMasterViewController> showSignIn(const std::string& login,
                                                                     bool reLogin) {
        auto sheet = std::dynamic_pointer_cast<AWSAuthorizationMasterViewController>(
            ControllerRegistry::instantiate("AWS/AWSAuthorizationMasterViewController"));
        sheet->setLogin(login);
        sheet->setReLogin(reLogin);
        sheet->setDelegate(weak_from_this());
        configure_(*sheet);
        show(sheet);
        signIn = sheet;
        registration.reset();
        return sheet;
    }
    std::shared_ptr<AWSRegistrationMasterViewController> showRegistration() {
        auto sheet = std::dynamic_pointer_cast<AWSRegistrationMasterViewController>(
            ControllerRegistry::instantiate("AWS/AWSRegistrationMasterViewController"));
        sheet->setDelegate(weak_from_this());
        configure_(*sheet);
        show(sheet);
        registration = sheet;
        signIn.reset();
        return sheet;
    }

    void awsAuthorizationMasterViewControllerAuthorizationSuccess() override {
        calls.push_back("signIn success");
    }
    void awsAuthorizationMasterViewControllerDidSelectRegistration() override {
        calls.push_back("to registration");
        showRegistration();
    }
    void awsAuthorizationMasterViewControllerDidSelectPasswordRecoveryWithLogin(
        const std::string& login) override {
        calls.push_back("recover " + login);
    }
    void awsAuthorizationMasterViewControllerDidCancel() override {
        calls.push_back("signIn cancel");
    }
    void awsRegistrationMasterViewControllerRegistrationSuccess() override {
        calls.push_back("registration success");
    }
    void awsRegistrationMasterViewControllerDidSelectAuthorizationWithUserEmail(
        const std::optional<std::string>& email) override {
        calls.push_back("to signIn " + email.value_or("<none>"));
        showSignIn(email.value_or(""), false);
    }
    void awsRegistrationMasterViewControllerDidCancel() override {
        calls.push_back("registration cancel");
    }

    std::vector<std::string> calls;
    std::shared_ptr<AWSAuthorizationMasterViewController> signIn;
    std::shared_ptr<AWSRegistrationMasterViewController> registration;

private:
    void show(const std::shared_ptr<ui::ViewController>& sheet) {
        window_->setRootViewController(sheet);
        window_->layoutIfNeeded();
        ui::testing::runUntilIdle();
    }

    std::shared_ptr<ui::Window> window_;
    Configure configure_;
};

// The events of the recording system, without the session calls around them.
std::vector<std::string> eventsOf(const testing::CallLog& log) {
    std::vector<std::string> events;
    for (const auto& line : log.lines()) {
        for (const char* event : {"signIn", "signInFail", "signUp", "signUpEmail", "amplifyUsed"}) {
            if (line == std::string("rec:") + event)
                events.push_back(event);
        }
    }
    return events;
}

class AWSSheetsOnServerTest : public testing::SignInServerTest {
protected:
    void SetUp() override {
        testing::SignInServerTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        scope_.clock()->setNow(fnd::Date(static_cast<double>(serverNow())));
        FormCellLayouts::registerLayouts();
        UIKitPickers::registerServices();
        registerAWSAccountScreens();
        ActivityManager::resetSharedInstance();
        analytics_ = std::make_shared<testing::RecordingAnalyticSystem>("rec", log_);
        AnalyticsManager::sharedManager()->startAnalyticSystems({analytics_});
        AnalyticsManager::sharedManager()->enableAnalyticSystems();
        syncSwitch_ = std::make_shared<OVCloudSyncManager>(OVCloudSyncManager::Engines{});
        window_ = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 667));
        window_->makeKeyAndVisible();
        switcher_ = std::make_shared<TestSwitcher>(
            window_, [this](AWSMasterContainerViewController& sheet) {
                sheet.setOvcAuth(session_);
                sheet.setApiClient(cloud_->apiClient());
                if (deviceManager_)
                    sheet.setDeviceManager(deviceManager_);
                sheet.setInitialDatabaseCheck([] { return true; });
                sheet.setServiceSwitch(
                    [this](int64_t type,
                           OVWelcomeLoggedInUserViewModel::ServiceSwitchCompletion done) {
                        syncSwitch_->setServiceType(type, done);
                    });
            });
        log_.clear();
    }
    void TearDown() override {
        if (window_) {
            window_->rootViewController()
                ? window_->rootViewController()->dismissViewControllerAnimated(false, nullptr)
                : void();
            window_->setRootViewController(nullptr);
        }
        switcher_.reset();
        window_.reset();
        AnalyticsManager::sharedManager()->disableAnalyticSystems();
        AnalyticsManager::sharedManager()->startAnalyticSystems({});
        ActivityManager::resetSharedInstance();
        testing::SignInServerTest::TearDown();
    }

    // Runs the main queue, and the manual clock on in small steps (fades, delayed focus), until
    // `done` holds.
    static bool waitUntil(const std::function<bool()>& done) {
        for (int step = 0; step < 1200; ++step) {
            if (fnd::testing::runMainUntil(done, 0.1))
                return true;
            ui::testing::advance(0.05);
        }
        return done();
    }
    // Lets the page fade and any presentation end, so that touches reach the page on top.
    static void settle() {
        for (int i = 0; i < 4; ++i) {
            ui::testing::advance(0.3);
            ui::testing::runUntilIdle();
        }
    }
    // Waits until the sheet shows page `index` with the view `id`, then lets it settle.
    static bool waitForPage(const AWSMasterContainerViewController& sheet, int index,
                            const std::string& id) {
        const bool shown = waitUntil([&] {
            return sheet.currentControllerIndex() == index && ui::testing::findView(id) != nullptr;
        });
        settle();
        return shown;
    }
    // Taps the alert's button once the alert is there and no transition runs.
    static bool tapAlert(const std::string& title) {
        return waitUntil([&] { return ui::testing::tapAlertButton(title); });
    }
    static std::shared_ptr<ui::TextField> field(const std::string& id) {
        return std::dynamic_pointer_cast<ui::TextField>(ui::testing::findView(id));
    }
    void typeInto(const std::string& id, const std::string& text) {
        ASSERT_TRUE(waitUntil([&] { return field(id) != nullptr; })) << id;
        auto f = field(id);
        f->setText("");
        ASSERT_TRUE(ui::testing::type(id, text)) << id;
    }
    void signInOnForm(const std::string& email, const std::string& password) {
        typeInto("signInForm.email", email);
        typeInto("signInForm.password", password);
        ASSERT_TRUE(ui::testing::tap("signInForm.submit"));
    }
    static std::string alertMessage() {
        auto alert = ui::testing::presentedAlert();
        return alert && alert->message() ? *alert->message() : std::string("<no alert>");
    }
    static int welcomeRows(AWSMasterContainerViewController& sheet) {
        auto model = sheet.welcomeLoggedInUserViewController()->viewModel();
        return model ? static_cast<int>(model->numberOfRowsInSection(0)) : -1;
    }
    // Continue on the welcome page.
    void continueFromWelcome() {
        ASSERT_TRUE(waitUntil([] { return ui::testing::findView("welcome.continue") != nullptr; }));
        settle();
        ASSERT_TRUE(ui::testing::tap("welcome.continue"));
        ASSERT_TRUE(waitUntil([&] { return !switcher_->calls.empty(); }));
    }
    // The code page on screen, with a model of the class.
    template <typename Model>
    bool codePageShows(const AWSAuthorizationMasterViewController& sheet, int index) {
        const bool shown = waitUntil([&] {
            auto page = index == 2 ? const_cast<AWSAuthorizationMasterViewController&>(sheet)
                                         .mfaEnterCodeViewController()
                                   : const_cast<AWSAuthorizationMasterViewController&>(sheet)
                                         .mfaSubmitRecoveryKeyViewController();
            return sheet.currentControllerIndex() == index &&
                   std::dynamic_pointer_cast<Model>(page->viewModel()) &&
                   ui::testing::findView("groupedCode.field") != nullptr;
        });
        settle();
        return shown;
    }
    void enterCode(const std::string& code) {
        typeInto("groupedCode.field", code);
        auto next =
            std::dynamic_pointer_cast<ui::Button>(ui::testing::findView("groupedCode.next"));
        ASSERT_TRUE(next);
        ASSERT_TRUE(ui::testing::tap("groupedCode.next"));
    }

    // The e-mail path of a registration sheet up to the password's confirmation.
    void registerThroughPages(AWSRegistrationMasterViewController& sheet, const std::string& name,
                              const std::string& email, const std::string& password) {
        ASSERT_TRUE(ui::testing::tap("registration.showMore"));
        ASSERT_TRUE(
            waitUntil([] { return ui::testing::findView("registration.email") != nullptr; }));
        settle();
        ASSERT_TRUE(ui::testing::tap("registration.email"));
        ASSERT_TRUE(waitForPage(sheet, 1, "registrationData.name"));
        typeInto("registrationData.name", name);
        typeInto("registrationData.email", email);
        ASSERT_TRUE(ui::testing::tap("registrationData.next"));
        ASSERT_TRUE(waitForPage(sheet, 2, "registrationPassword.field")) << alertMessage();
        typeInto("registrationPassword.field", password);
        ASSERT_TRUE(ui::testing::tap("registrationPassword.next"));
        typeInto("registrationPassword.field", password);
        ASSERT_TRUE(ui::testing::tap("registrationPassword.next"));
    }

    ui::testing::EnvironmentScope scope_;
    testing::CallLog log_;
    std::shared_ptr<testing::RecordingAnalyticSystem> analytics_;
    std::shared_ptr<OVCloudSyncManager> syncSwitch_;
    std::shared_ptr<OVCDeviceManager> deviceManager_;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<TestSwitcher> switcher_;
};

// Registration by e-mail: name, lower-cased address, avatar, the password twice; the new account
// is signed in, the welcome page shows what was entered with two rows, the consents and the
// avatar reach the service, Continue with the switch on makes the cloud service the sync
// service; the events in order.
TEST_P(AWSSheetsOnServerTest, RegistrationByEmailSignsTheNewAccountInAndShowsTheWelcomePage) {
    auto sheet = switcher_->showRegistration();
    EXPECT_EQ(sheet->currentControllerIndex(), 0);
    EXPECT_TRUE(sheet->titleLabel.lock()->isHidden()) << "the provider page shows no title";
    ASSERT_TRUE(ui::testing::tap("registration.showMore"));
    ASSERT_TRUE(waitUntil([] { return ui::testing::findView("registration.email") != nullptr; }));
    settle();
    ASSERT_TRUE(ui::testing::tap("registration.email"));
    ASSERT_TRUE(waitForPage(*sheet, 1, "registrationData.name"));
    EXPECT_EQ(sheet->titleLabel.lock()->text(), localizedText("OrvaneAccountTitle"));
    typeInto("registrationData.name", "Robin Fox");
    typeInto("registrationData.email", "Robin.Fox@Example.com");
    auto data = sheet->getAWSRegistrationDataViewController();
    data->pickerDidFinish(
        true, cg::Image::imageWithPixels(1024, 768,
                                         std::vector<cg::Pixel>(1024 * 768, {10, 120, 200, 255})));
    ASSERT_TRUE(ui::testing::tap("registrationData.next"));
    ASSERT_TRUE(waitForPage(*sheet, 2, "registrationPassword.field"));
    EXPECT_EQ(sheet->email(), "robin.fox@example.com");
    ASSERT_TRUE(sheet->userImage());
    EXPECT_EQ(sheet->userImage()->pixelWidth(), 256);

    // Back to the data, which keeps what was typed, and forward again to an empty first step.
    ASSERT_TRUE(ui::testing::tap("registrationPassword.back"));
    ASSERT_TRUE(waitForPage(*sheet, 1, "registrationData.name"));
    EXPECT_EQ(field("registrationData.name")->text(), "Robin Fox");
    ASSERT_TRUE(ui::testing::tap("registrationData.next"));
    ASSERT_TRUE(waitForPage(*sheet, 2, "registrationPassword.field"));
    EXPECT_EQ(sheet->getAWSRegistrationPasswordViewController()->viewModel()->passwordType(), 0);

    typeInto("registrationPassword.field", "Passw0rd!");
    ASSERT_TRUE(ui::testing::tap("registrationPassword.next"));
    typeInto("registrationPassword.field", "Passw0rd!");
    ASSERT_TRUE(ui::testing::tap("registrationPassword.next"));
    ASSERT_TRUE(waitForPage(*sheet, 3, "welcome.continue")) << alertMessage();
    EXPECT_TRUE(session_->isLoggedIn());
    EXPECT_EQ(session_->user()->email(), "robin.fox@example.com");
    auto welcome = sheet->welcomeLoggedInUserViewController();
    EXPECT_EQ(welcome->viewModel()->userName(), "Robin Fox");
    EXPECT_EQ(welcome->viewModel()->userEmail(), "robin.fox@example.com");
    EXPECT_EQ(welcome->viewModel()->user()->avatar(), sheet->userImage())
        << "the welcome page shows the entered avatar";
    EXPECT_EQ(welcomeRows(*sheet), 2) << "the sync switch and the two-factor row";
    EXPECT_EQ(sheet->titleLabel.lock()->text(), localizedText("HelpPageTitle1"));
    EXPECT_FALSE(sheet->titleLabel.lock()->isHidden());
    EXPECT_TRUE(sheet->closeButton.lock()->isHidden());
    EXPECT_EQ(eventsOf(log_), (std::vector<std::string>{"signUp", "signIn", "signUpEmail"}));

    // The consents (tips on, sales off when never set) and the avatar go into the session's
    // record, which the sync engine sends on.
    ASSERT_TRUE(waitUntil([&] {
        auto stored = session_->fetchUserFromStore(session_->userId(), false);
        return stored && stored->hasAvatar();
    }));
    const auto stored = session_->fetchUserFromStore(session_->userId(), false);
    EXPECT_TRUE(stored->tipsAndRecommendations());
    EXPECT_FALSE(stored->salesAndPromotions());
    EXPECT_EQ(stored->name(), "Robin Fox");

    // The two-factor row opens the set-up over the sheet; leaving it refreshes the welcome page.
    settle();
    ASSERT_TRUE(ui::testing::tap("welcome.mfa"));
    ASSERT_TRUE(waitUntil([&] {
        auto shown = sheet->presentedViewController();
        return shown && !shown->isBeingPresented() &&
               ui::testing::findView("mfaSetup.back") != nullptr;
    }));
    settle();
    ASSERT_TRUE(ui::testing::tap("mfaSetup.back"));
    ASSERT_TRUE(waitUntil([&] { return !sheet->presentedViewController(); }));
    settle();
    EXPECT_EQ(sheet->user(), session_->user()) << "the sheet took the session's refreshed record";
    EXPECT_EQ(welcomeRows(*sheet), 2);

    EXPECT_NE(syncSwitch_->serviceType(), 2);
    continueFromWelcome();
    EXPECT_EQ(switcher_->calls, std::vector<std::string>{"registration success"});
    EXPECT_EQ(syncSwitch_->serviceType(), 2)
        << "Continue with the switch on makes the cloud service active";
}

// A taken address: the data page shows the service's refusal under the field and stays; a
// sign-up the pool refuses later shows "ErrorDialogTitle" and keeps the confirmation step.
TEST_P(AWSSheetsOnServerTest, ATakenAddressIsRefusedOnTheDataPage) {
    createUser("pat@example.com", "Password-1");
    ASSERT_EQ(signIn("pat@example.com", "Password-1")->type(), OVASignInResult::kSignedIn);
    signOutHere();
    auto sheet = switcher_->showRegistration();
    ASSERT_TRUE(ui::testing::tap("registration.showMore"));
    ASSERT_TRUE(waitUntil([] { return ui::testing::findView("registration.email") != nullptr; }));
    settle();
    ASSERT_TRUE(ui::testing::tap("registration.email"));
    typeInto("registrationData.name", "Pat");
    typeInto("registrationData.email", "pat@example.com");
    auto data = sheet->getAWSRegistrationDataViewController();
    ASSERT_TRUE(ui::testing::tap("registrationData.next"));
    EXPECT_TRUE(data->submitButton.lock()->isEnabled())
        << "the button stays enabled while the check runs";
    ASSERT_TRUE(waitUntil([&] { return !data->emailNotValidLabel.lock()->isHidden(); }));
    EXPECT_EQ(data->emailNotValidLabel.lock()->text(),
              formatLocalized(localizedText("AWSRegistrationErrorCode2"), {"pat@example.com"}));
    EXPECT_EQ(sheet->currentControllerIndex(), 1);
    EXPECT_FALSE(data->activitiView.lock()->isAnimating());
    // The sign-in link switches the whole sheet to sign-in with no e-mail.
    ASSERT_TRUE(ui::testing::tap("registrationData.signIn"));
    EXPECT_EQ(switcher_->calls, std::vector<std::string>{"to signIn <none>"});
    ASSERT_TRUE(switcher_->signIn);
    EXPECT_TRUE(eventsOf(log_).empty());
}

// Google from the provider page signs in at once: the welcome page with one row and its title
// hidden, as the provider page had it; Apple the same with its own account. A closed page does
// nothing.
TEST_P(AWSSheetsOnServerTest, GoogleAndAppleRegistrationSignInAtOnce) {
    fnd::testing::TemporaryFolder folder;
    testing::HostedSignInClient hosted(*server_, folder.path());
    struct Case {
        const char* provider;
        const char* button;
        const char* userId;
        const char* email;
        const char* type;
    };
    const Case cases[] = {
        {"Google", "registration.google", "g-4711", "robin@example.com", "google_account"},
        {"SignInWithApple", "registration.apple", "000777.apple", "sam@example.com",
         "apple_account"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.provider);
        ASSERT_TRUE(hosted.approve(c.provider, c.userId, c.email));
        switcher_->calls.clear();
        log_.clear();
        auto sheet = switcher_->showRegistration();
        if (std::string(c.button) == "registration.google") {
            ASSERT_TRUE(ui::testing::tap("registration.showMore"));
            ASSERT_TRUE(waitUntil([&] { return ui::testing::findView(c.button) != nullptr; }));
            settle();
        }
        ASSERT_TRUE(ui::testing::tap(c.button));
        ASSERT_TRUE(waitForPage(*sheet, 3, "welcome.continue")) << alertMessage();
        EXPECT_EQ(session_->user()->authenticationType(), c.type);
        EXPECT_EQ(welcomeRows(*sheet), 1) << "only the sync switch";
        EXPECT_TRUE(sheet->titleLabel.lock()->isHidden());
        EXPECT_EQ(eventsOf(log_), std::vector<std::string>{"amplifyUsed"});
        continueFromWelcome();
        EXPECT_EQ(switcher_->calls, std::vector<std::string>{"registration success"});
        signOutHere();
    }
}

// A wrong password (code 20): the alert without title, only the password emptied, signInFail;
// the right one then signs in, shows the welcome page with its one row, signIn. The sheet is
// in re-login mode, but the session is signed out: the session decides, so this is a sign-in.
TEST_P(AWSSheetsOnServerTest, AWrongPasswordEmptiesThePasswordAndTheRightOneSignsIn) {
    createUser("pat@example.com", "Password-1");
    auto sheet = switcher_->showSignIn("pat@example.com", true);
    EXPECT_EQ(sheet->login(), "") << "handed to the form once";
    ASSERT_TRUE(waitUntil([] { return field("signInForm.email") != nullptr; }));
    EXPECT_EQ(field("signInForm.email")->text(), "pat@example.com");
    EXPECT_EQ(sheet->titleLabel.lock()->text(), localizedText("OrvaneAccountTitle"));
    EXPECT_FALSE(sheet->closeButton.lock()->isHidden());
    EXPECT_TRUE(sheet->backButton.lock()->isHidden());
    signInOnForm("pat@example.com", "Password-2");
    ASSERT_TRUE(waitUntil([] { return ui::testing::presentedAlert() != nullptr; }));
    auto alert = ui::testing::presentedAlert();
    EXPECT_FALSE(alert->alertTitle()) << "no title";
    EXPECT_EQ(alertMessage(), localizedText("AWSErrorNotAuthorized"));
    ASSERT_TRUE(tapAlert(localizedText("OkButtonTitle")));
    settle();
    EXPECT_EQ(field("signInForm.password")->text(), "");
    EXPECT_EQ(field("signInForm.email")->text(), "pat@example.com");
    EXPECT_EQ(eventsOf(log_), std::vector<std::string>{"signInFail"});
    // Closing now reports cancel: nobody is signed in.
    ASSERT_TRUE(ui::testing::tap("authContainer.close"));
    EXPECT_EQ(switcher_->calls, std::vector<std::string>{"signIn cancel"});

    signInOnForm("pat@example.com", "Password-1");
    ASSERT_TRUE(waitForPage(*sheet, 1, "welcome.continue")) << alertMessage();
    EXPECT_EQ(welcomeRows(*sheet), 1);
    EXPECT_EQ(sheet->titleLabel.lock()->text(), localizedText("HelpPageTitle1"));
    EXPECT_TRUE(sheet->closeButton.lock()->isHidden());
    EXPECT_EQ(eventsOf(log_), (std::vector<std::string>{"signInFail", "signIn"}));
    EXPECT_FALSE(ActivityManager::sharedInstance().activityIsShown());
    continueFromWelcome();
    EXPECT_EQ(switcher_->calls.back(), "signIn success");
}

// Two-factor sign-in: page 2 takes the authenticator's code and leads to the welcome page; an
// account that lost its authenticator goes through page 3 with the recovery key, which turns
// two-factor sign-in off and retries with the e-mail and password already typed.
TEST_P(AWSSheetsOnServerTest, TheCodePageAndTheRecoveryKeyPageSignIn) {
    createUser("mia@example.com", "Password-1", testing::kSecret);
    const std::string key = recoveryKeyOf("mia@example.com", "Password-1");
    ASSERT_EQ(key.size(), 12u);
    log_.clear();

    auto sheet = switcher_->showSignIn("", false);
    signInOnForm("mia@example.com", "Password-1");
    ASSERT_TRUE(codePageShows<OVMFAEnterCodeViewModel>(*sheet, 2)) << alertMessage();
    EXPECT_EQ(sheet->titleLabel.lock()->text(), localizedText("OrvaneAccountTitle"));
    EXPECT_FALSE(sheet->closeButton.lock()->isHidden());
    EXPECT_FALSE(ActivityManager::sharedInstance().activityIsShown());
    // The next time step: the present one was used when the key was fetched.
    enterCode(testing::totpCodeAt(testing::kSecret, serverNow() + 30));
    ASSERT_TRUE(waitForPage(*sheet, 1, "welcome.continue")) << alertMessage();
    EXPECT_TRUE(session_->isLoggedIn());
    EXPECT_TRUE(eventsOf(log_).empty()) << "the code page's sign-in sends no event";
    signOutHere();

    // The recovery key: page 2's link, page 3, the key, the retry.
    sheet = switcher_->showSignIn("", false);
    signInOnForm("mia@example.com", "Password-1");
    ASSERT_TRUE(codePageShows<OVMFAEnterCodeViewModel>(*sheet, 2)) << alertMessage();
    ASSERT_TRUE(ui::testing::tap("groupedCode.link"));
    ASSERT_TRUE(codePageShows<OVMFASubmitRecoveryKeyViewModel>(*sheet, 3));
    auto keyModel = std::dynamic_pointer_cast<OVMFASubmitRecoveryKeyViewModel>(
        sheet->mfaSubmitRecoveryKeyViewController()->viewModel());
    EXPECT_EQ(keyModel->email(), "mia@example.com");
    // Page 3's link goes back to page 2 with a new model, and its link forward again.
    ASSERT_TRUE(ui::testing::tap("groupedCode.link"));
    ASSERT_TRUE(codePageShows<OVMFAEnterCodeViewModel>(*sheet, 2));
    ASSERT_TRUE(ui::testing::tap("groupedCode.link"));
    ASSERT_TRUE(codePageShows<OVMFASubmitRecoveryKeyViewModel>(*sheet, 3));
    EXPECT_NE(sheet->mfaSubmitRecoveryKeyViewController()->viewModel(), keyModel)
        << "a new model each entry";
    enterCode(key);
    ASSERT_TRUE(waitForPage(*sheet, 1, "welcome.continue")) << alertMessage();
    EXPECT_TRUE(session_->isLoggedIn());
    EXPECT_FALSE(session_->user()->isMFAEnabled()) << "two-factor sign-in is off after the key";
    EXPECT_EQ(eventsOf(log_), std::vector<std::string>{"signIn"})
        << "the retry is a sign-in of the form";
}

// A fourth device at a limit of 3: the device list in a navigation controller (white opaque
// bar, full screen on a phone); its cancel signs out here and returns to the form; removing a
// device completes the sign-in and shows the welcome page.
TEST_P(AWSSheetsOnServerTest, TheDeviceLimitResolvesThroughTheDeviceList) {
    createUser("pat@example.com", "Password-1");
    for (const char* id : {"device-b", "device-c", "device-a"}) {
        useDevice(id);
        ASSERT_EQ(signIn("pat@example.com", "Password-1")->type(), OVASignInResult::kSignedIn)
            << id;
        if (std::string(id) == "device-b") {
            ASSERT_EQ(
                server_
                    ->control("PUT",
                              "/sync/users/" + session_->userId().value_or("") + "/device-limit",
                              R"({"devicesLimit":3})")
                    .status,
                200);
        }
        signOutHere();
    }
    OBKeychainManager keychain;
    OVDeviceInfoManager deviceInfo(keychain);
    useDevice(deviceInfo.deviceId());
    deviceManager_ = std::make_shared<OVCDeviceManager>(
        std::make_shared<OVCDeviceManagerConfiguration>(cloud_->apiClient(), engine->store()),
        deviceInfo);
    log_.clear();

    auto sheet = switcher_->showSignIn("", false);
    signInOnForm("pat@example.com", "Password-1");
    ASSERT_TRUE(waitUntil([&] {
        return sheet->deviceListNavigationController() &&
               sheet->presentedViewController() == sheet->deviceListNavigationController();
    })) << alertMessage();
    auto navigation = sheet->deviceListNavigationController();
    EXPECT_EQ(navigation->modalPresentationStyle(), ui::ModalPresentationStyle::FullScreen);
    EXPECT_FALSE(navigation->navigationBar()->isTranslucent());
    auto list = std::dynamic_pointer_cast<OVAuthorizationDeviceListViewController>(
        navigation->topViewController());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->viewModel()->limit(), 3);
    EXPECT_TRUE(eventsOf(log_).empty()) << "the device limit sends nothing yet";

    // The list's refresh holds the wait view over everything until it answers.
    ASSERT_TRUE(waitUntil([&] {
        return !navigation->isBeingPresented() && list->viewModel()->devicesUpdated() &&
               !ActivityManager::sharedInstance().activityIsShown();
    }));
    settle();
    ASSERT_TRUE(ui::testing::tap("deviceList.cancel"));
    ASSERT_TRUE(waitUntil([&] {
        return !sheet->presentedViewController() && field("signInForm.email");
    })) << "presented "
        << (sheet->presentedViewController() ? sheet->presentedViewController()->className()
                                             : "none")
        << ", form " << (field("signInForm.email") ? "shown" : "hidden") << ", index "
        << sheet->currentControllerIndex();
    settle();
    EXPECT_EQ(sheet->currentControllerIndex(), 0);
    EXPECT_FALSE(session_->isLoggedIn());
    EXPECT_FALSE(session_->isCognitoLoggedIn())
        << "cancelling signs the held-back sign-in out here";
    EXPECT_EQ(eventsOf(log_), std::vector<std::string>{"signInFail"});

    signInOnForm("pat@example.com", "Password-1");
    ASSERT_TRUE(waitUntil([&] { return sheet->presentedViewController() != nullptr; }))
        << alertMessage();
    list = std::dynamic_pointer_cast<OVAuthorizationDeviceListViewController>(
        sheet->deviceListNavigationController()->topViewController());
    ASSERT_TRUE(waitUntil([&] { return list->viewModel()->devicesUpdated(); }));
    settle();
    ASSERT_TRUE(waitUntil([] {
        auto remove =
            std::dynamic_pointer_cast<ui::Button>(ui::testing::findView("deviceList.row.1.remove"));
        if (!remove || remove->isHidden())
            return false;
        remove->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
        return true;
    }));
    ASSERT_TRUE(waitUntil([] { return ui::testing::presentedAlert() != nullptr; }));
    ASSERT_TRUE(tapAlert(localizedText("RemoveButtonTitle")));
    ASSERT_TRUE(waitForPage(*sheet, 1, "welcome.continue")) << alertMessage();
    EXPECT_FALSE(sheet->presentedViewController());
    EXPECT_TRUE(session_->isLoggedIn());
    EXPECT_EQ(eventsOf(log_), (std::vector<std::string>{"signInFail", "signIn"}));
}

// Re-login after the tokens expired: the form in re-login mode hides the registration link; a
// wrong password shows an alert with an empty title and sends nothing; the right one ends with
// success without the welcome page. Closing while signed in reports success.
TEST_P(AWSSheetsOnServerTest, ReLoginAfterTokenExpiryEndsWithSuccessWithoutTheWelcomePage) {
    createUser("pat@example.com", "Password-1");
    ASSERT_EQ(signIn("pat@example.com", "Password-1")->type(), OVASignInResult::kSignedIn);
    ASSERT_EQ(server_->control("POST", "/identity/users/pat@example.com/expire-tokens").status,
              200);
    const auto details = cloud_->userPool()->currentUser()->getDetails();
    ASSERT_TRUE(fnd::testing::runMainUntil([&] { return details.isCompleted(); }, 30));
    ASSERT_TRUE(fnd::testing::runMainUntil([&] { return session_->needsReLogIn(); }, 10));
    ASSERT_TRUE(session_->isLoggedIn());
    log_.clear();

    auto sheet = switcher_->showSignIn("pat@example.com", true);
    ASSERT_TRUE(waitUntil([] { return field("signInForm.email") != nullptr; }));
    EXPECT_FALSE(ui::testing::findView("signInForm.register"));
    signInOnForm("pat@example.com", "Password-9");
    ASSERT_TRUE(waitUntil([] { return ui::testing::presentedAlert() != nullptr; }));
    EXPECT_EQ(ui::testing::presentedAlert()->alertTitle(), std::optional<std::string>(""));
    ASSERT_TRUE(tapAlert(localizedText("OkButtonTitle")));
    settle();
    EXPECT_TRUE(eventsOf(log_).empty()) << "a failed re-login sends nothing";

    ASSERT_TRUE(ui::testing::tap("authContainer.close"));
    EXPECT_EQ(switcher_->calls, std::vector<std::string>{"signIn success"})
        << "still signed in: success, not cancel";
    switcher_->calls.clear();

    signInOnForm("pat@example.com", "Password-1");
    ASSERT_TRUE(waitUntil([&] { return !switcher_->calls.empty(); })) << alertMessage();
    EXPECT_EQ(switcher_->calls, std::vector<std::string>{"signIn success"});
    EXPECT_EQ(sheet->currentControllerIndex(), 0) << "no welcome page";
    EXPECT_FALSE(session_->needsReLogIn());
    EXPECT_TRUE(eventsOf(log_).empty());
}

// Re-login of an account with two-factor sign-in: the session asks for a code, page 2 takes
// it, and the re-login ends with success without the welcome page (and without events).
TEST_P(AWSSheetsOnServerTest, ReLoginWithTwoFactorPassesTheCodePage) {
    createUser("mia@example.com", "Password-1", testing::kSecret);
    signInUpToTheCode("mia@example.com", "Password-1");
    testing::ResultBox confirmed;
    service_->confirmSignInWithMFACode(testing::totpCodeAt(testing::kSecret, serverNow()),
                                       confirmed.handler());
    ASSERT_EQ(confirmed.next()->type(), OVASignInResult::kSignedIn);
    ASSERT_EQ(server_->control("POST", "/identity/users/mia@example.com/expire-tokens").status,
              200);
    const auto details = cloud_->userPool()->currentUser()->getDetails();
    ASSERT_TRUE(fnd::testing::runMainUntil([&] { return details.isCompleted(); }, 30));
    ASSERT_TRUE(fnd::testing::runMainUntil([&] { return session_->needsReLogIn(); }, 10));
    log_.clear();

    auto sheet = switcher_->showSignIn("mia@example.com", true);
    signInOnForm("mia@example.com", "Password-1");
    ASSERT_TRUE(codePageShows<OVMFAEnterCodeViewModel>(*sheet, 2)) << alertMessage();
    EXPECT_FALSE(ActivityManager::sharedInstance().activityIsShown());
    // The next time step: the present one signed in above.
    enterCode(testing::totpCodeAt(testing::kSecret, serverNow() + 30));
    ASSERT_TRUE(waitUntil([&] { return !switcher_->calls.empty(); })) << alertMessage();
    settle();
    EXPECT_EQ(switcher_->calls, std::vector<std::string>{"signIn success"}) << "once";
    EXPECT_EQ(sheet->currentControllerIndex(), 2) << "no welcome page";
    EXPECT_FALSE(session_->needsReLogIn());
    EXPECT_TRUE(eventsOf(log_).empty());
}

// A sign-up the user pool refuses (the pool has the address, the cloud service not yet): the
// "ErrorDialogTitle" alert, the confirmation step stays with an empty field, nothing sent.
TEST_P(AWSSheetsOnServerTest, ARefusedSignUpKeepsTheConfirmationStep) {
    createUser("kim@example.com", "Password-1");
    auto sheet = switcher_->showRegistration();
    registerThroughPages(*sheet, "Kim", "kim@example.com", "Passw0rd!");
    ASSERT_TRUE(waitUntil([] { return ui::testing::presentedAlert() != nullptr; }));
    EXPECT_EQ(ui::testing::presentedAlert()->alertTitle(),
              std::optional<std::string>(localizedText("ErrorDialogTitle")));
    ASSERT_TRUE(tapAlert(localizedText("OkButtonTitle")));
    settle();
    EXPECT_EQ(sheet->currentControllerIndex(), 2);
    auto page = std::dynamic_pointer_cast<AWSRegistrationPasswordViewController>(
        sheet->pageViewController() ? sheet->pageViewController()->viewControllers().front()
                                    : nullptr);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->viewModel()->passwordType(), 1) << "confirming again retries the registration";
    EXPECT_EQ(field("registrationPassword.field")->text(), "");
    EXPECT_FALSE(session_->isLoggedIn());
    EXPECT_FALSE(ActivityManager::sharedInstance().activityIsShown());
    EXPECT_TRUE(eventsOf(log_).empty());
}

// The account is made but its sign-in fails: the alert's button switches to sign-in with the
// registered address, where the account signs in.
TEST_P(AWSSheetsOnServerTest, ASignInThatFailsAfterTheSignUpOffersSignInWithTheAddress) {
    ASSERT_TRUE(server_->armFault(
        R"({"action":"api-error","match":{"path":"/api/sync/signin"},"errorType":"Sync/Unavailable","status":1,"message":"down","times":1})"));
    auto sheet = switcher_->showRegistration();
    registerThroughPages(*sheet, "Lou", "Lou@Example.com", "Passw0rd!");
    ASSERT_TRUE(waitUntil([] { return ui::testing::presentedAlert() != nullptr; }));
    EXPECT_FALSE(ui::testing::presentedAlert()->alertTitle());
    EXPECT_EQ(eventsOf(log_), (std::vector<std::string>{"signUp", "signInFail"}));
    ASSERT_TRUE(tapAlert(localizedText("OkButtonTitle")));
    settle();
    EXPECT_EQ(switcher_->calls, std::vector<std::string>{"to signIn lou@example.com"});
    ASSERT_TRUE(switcher_->signIn);
    auto signInSheet = switcher_->signIn;
    ASSERT_TRUE(waitUntil([] { return field("signInForm.email") != nullptr; }));
    EXPECT_EQ(field("signInForm.email")->text(), "lou@example.com");
    typeInto("signInForm.password", "Passw0rd!");
    ASSERT_TRUE(ui::testing::tap("signInForm.submit"));
    ASSERT_TRUE(waitForPage(*signInSheet, 1, "welcome.continue")) << alertMessage();
    EXPECT_EQ(session_->user()->email(), "lou@example.com");
    EXPECT_EQ(eventsOf(log_), (std::vector<std::string>{"signUp", "signInFail", "signIn"}));
}

INSTANTIATE_TEST_SUITE_P(Stores, AWSSheetsOnServerTest, ::testing::Values("sqlite", "postgresql"));

}  // namespace
}  // namespace orv
