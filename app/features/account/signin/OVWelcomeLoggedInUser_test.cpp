// The welcome screen after sign-in: its rows after sign-in and after each kind of registration,
// the two-factor row's way into the settings or the set-up, Continue with and without the sync
// switch (and a refused switch), the one end of loading, and the Continue button's size table
// with the fitting of its title.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/domain/sync/cloud/store/OVCUser.h"
#include "app/features/account/signin/OVAAuthenticationScreens.h"
#include "app/features/account/signin/OVWelcomeLoggedInUserCoordinator.h"
#include "app/features/account/signin/OVWelcomeLoggedInUserViewController.h"
#include "app/features/account/signin/OVWelcomeLoggedInUserViewModel.h"
#include "app/features/account/signin/testing/AuthenticationScreenRenders.h"
#include "app/kit/uikit/cells/OVCellViewModel.h"
#include "app/kit/uikit/cells/OVSwitchCellViewModel.h"
#include "app/kit/uikit/cells/FormCellLayouts.h"
#include "app/kit/uikit/pickers/UIKitPickers.h"
#include "app/kit/uikit/views/OVBorderedButton.h"
#include "platform/foundation/FixedWidthTextMeasurer.h"
#include "platform/foundation/UnicodeString.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/Input.h"
#include "platform/ui/testing/Presentations.h"
#include "platform/ui/testing/TreeDump.h"

namespace orv {
namespace {

// Hears the welcome model's three requests, in order.
class WelcomeRecordingCoordinator : public OVWelcomeLoggedInUserViewModelCoordinatorDelegate {
public:
    void welcomeLoggedInUserViewModelPresentMFASettings(OVWelcomeLoggedInUserViewModel&) override {
        calls.push_back("settings");
    }
    void welcomeLoggedInUserViewModelConfigureMFA(OVWelcomeLoggedInUserViewModel&) override { calls.push_back("setup"); }
    void welcomeLoggedInUserViewModelDidFinish(OVWelcomeLoggedInUserViewModel&) override { calls.push_back("finish"); }
    std::vector<std::string> calls;
};

// A strings source with a Continue title of the test's choosing.
class WelcomeTitleStrings : public OVWelcomeLoggedInStringsDataSource {
public:
    explicit WelcomeTitleStrings(std::string title) : title_(std::move(title)) {}
    std::string continueButtonTitle() const override { return title_; }

private:
    std::string title_;
};

std::shared_ptr<OVCUser> welcomeUser(const std::string& authenticationType, bool mfa) {
    auto user = std::make_shared<OVCUser>();
    user->setName("Pat Lee");
    user->setEmail("pat@example.com");
    user->setAuthenticationType(authenticationType);
    user->setMfaEnabled(mfa);
    return user;
}

class WelcomeScreenTest : public testing::AuthenticationScreenRenderTest {
protected:
    void SetUp() override {
        AuthenticationScreenRenderTest::SetUp();
        FormCellLayouts::registerLayouts();
        UIKitPickers::registerServices();
        registerAuthenticationScreens();
        coordinator_ = std::make_shared<WelcomeRecordingCoordinator>();
    }

    std::shared_ptr<OVWelcomeLoggedInUserViewModel> model(int64_t previousAction, const std::string& type, bool mfa,
                                                          bool syncEnabled = true) {
        auto made = std::make_shared<OVWelcomeLoggedInUserViewModel>(welcomeUser(type, mfa), syncEnabled);
        made->setPreviousAction(previousAction);
        made->setStringsDataSource(std::make_shared<OVWelcomeLoggedInStringsDataSource>());
        made->setCoordinatorDelegate(coordinator_);
        made->setServiceSwitch([this](int64_t type, const OVWelcomeLoggedInUserViewModel::ServiceSwitchCompletion& done) {
            requestedServiceTypes_.push_back(type);
            if (switchError_) {
                done(false, switchError_);
            } else {
                done(true, std::nullopt);
            }
        });
        return made;
    }
    std::shared_ptr<OVWelcomeLoggedInUserViewController> screen(const std::shared_ptr<OVWelcomeLoggedInUserViewModel>& m) {
        auto made = OVWelcomeLoggedInUserViewController::initViewControllerFromLoginStoryboard();
        EXPECT_TRUE(made);
        made->setViewModel(m);
        return made;
    }

    std::shared_ptr<WelcomeRecordingCoordinator> coordinator_;
    std::vector<int64_t> requestedServiceTypes_;
    std::optional<fnd::Error> switchError_;
};

// After sign-in one row, the sync switch; after a registration with e-mail and password the
// switch and the two-factor row (its state in the subtitle); through Apple or Google the
// switch alone. Only the two-factor row of an e-mail registration reacts to a tap.
TEST_F(WelcomeScreenTest, RowsFollowWhatLedHereAndTheAccountsKind) {
    struct Case {
        int64_t previousAction;
        std::string type;
        bool mfa;
        int64_t rows;
        std::string mfaSubtitleKey;  // empty: no two-factor row
        std::string tapOnSecondRow;  // what tapping row 1 asks the coordinator, empty: nothing
    };
    const std::vector<Case> cases = {
        {OVWelcomeLoggedInUserViewModel::SignIn, "user_input", false, 1, "", ""},
        {OVWelcomeLoggedInUserViewModel::SignIn, "apple_account", true, 1, "", ""},
        {OVWelcomeLoggedInUserViewModel::Registration, "user_input", false, 2, "DisabledTitle", "setup"},
        {OVWelcomeLoggedInUserViewModel::Registration, "user_input", true, 2, "SubscriptionsStateActive", "settings"},
        {OVWelcomeLoggedInUserViewModel::Registration, "google_account", false, 1, "", ""},
        {OVWelcomeLoggedInUserViewModel::Registration, "apple_account", true, 1, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.previousAction) + " " + c.type + (c.mfa ? " mfa" : ""));
        coordinator_->calls.clear();
        auto m = model(c.previousAction, c.type, c.mfa);
        EXPECT_EQ(m->numberOfSections(), 0) << "nothing before the loading ends";
        m->finishLoadingIfNeeded();
        ASSERT_EQ(m->numberOfSections(), 1);
        EXPECT_EQ(m->numberOfRowsInSection(0), c.rows);
        auto sync = std::dynamic_pointer_cast<OVSwitchCellViewModel>(m->viewModelForRowAtIndexPath({0, 0}));
        ASSERT_TRUE(sync);
        EXPECT_EQ(sync->title(), localizedText("OrvaneSync"));
        auto second = m->viewModelForRowAtIndexPath({0, 1});
        if (c.mfaSubtitleKey.empty()) {
            EXPECT_TRUE(c.previousAction == OVWelcomeLoggedInUserViewModel::SignIn ||
                        std::dynamic_pointer_cast<OVCellViewModel>(second));
        } else {
            auto mfa = std::dynamic_pointer_cast<OVCellViewModel>(second);
            ASSERT_TRUE(mfa);
            EXPECT_EQ(mfa->title(), localizedText("MFATitle"));
            EXPECT_EQ(mfa->subtitle(), localizedText(c.mfaSubtitleKey));
        }
        m->didSelectRowAtIndexPath({0, 1});
        m->didSelectRowAtIndexPath({0, 0});
        EXPECT_EQ(coordinator_->calls,
                  c.tapOnSecondRow.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.tapOnSecondRow});
    }
    EXPECT_EQ(localizedText("SubscriptionsStateActive"), "On");
}

// Continue: with the switch off (or no content) the flow finishes at once and no service is
// asked for; with it on the cloud service (2) first, then the finish; a refused switch shows
// an alert without title and the screen stays, and a later Continue may try again.
TEST_F(WelcomeScreenTest, ContinueTurnsOnTheCloudServiceOnlyWhenAskedAndStaysOnAFailure) {
    auto off = model(OVWelcomeLoggedInUserViewModel::SignIn, "user_input", false, false);
    off->finishLoadingIfNeeded();
    off->didSelectContinue();
    EXPECT_TRUE(requestedServiceTypes_.empty());
    EXPECT_EQ(coordinator_->calls, std::vector<std::string>{"finish"});

    coordinator_->calls.clear();
    auto notLoaded = model(OVWelcomeLoggedInUserViewModel::SignIn, "user_input", false, true);
    notLoaded->didSelectContinue();
    EXPECT_TRUE(requestedServiceTypes_.empty()) << "no content, nothing switched";
    EXPECT_EQ(coordinator_->calls, std::vector<std::string>{"finish"});

    // The switch flipped several times: its last value counts.
    coordinator_->calls.clear();
    auto flipped = model(OVWelcomeLoggedInUserViewModel::Registration, "user_input", false, false);
    flipped->finishLoadingIfNeeded();
    const auto& toggle = flipped->syncCellViewModel()->switchToggleHandler();
    toggle(true);
    toggle(false);
    toggle(true);
    flipped->didSelectContinue();
    EXPECT_EQ(requestedServiceTypes_, std::vector<int64_t>{2});
    EXPECT_EQ(coordinator_->calls, std::vector<std::string>{"finish"});

    // Refused: on the screen, an alert with the error's text and no title; nothing finished.
    coordinator_->calls.clear();
    requestedServiceTypes_.clear();
    switchError_ = fnd::Error{"OrvaneErrorDomain", -1, {{fnd::kLocalizedDescriptionKey, fnd::Value("The switch failed.")}}};
    auto refused = model(OVWelcomeLoggedInUserViewModel::SignIn, "user_input", false, true);
    auto shown = show([&] { return ui::create<ui::NavigationController>(screen(refused)); }, ui::Environment::phone());
    ui::testing::tap("welcome.continue");
    ui::testing::runUntilIdle();
    EXPECT_EQ(requestedServiceTypes_, std::vector<int64_t>{2});
    EXPECT_TRUE(coordinator_->calls.empty());
    auto alert = ui::testing::presentedAlert();
    ASSERT_TRUE(alert);
    EXPECT_FALSE(alert->alertTitle().has_value() && !alert->alertTitle()->empty());
    EXPECT_EQ(alert->message(), std::optional<std::string>(switchError_->localizedDescription()));
    shown->setRootViewController(nullptr);
}

// The screen ends the loading once, whichever of view and model comes first; the table, hint
// and Continue show then. A refreshed user after the two-factor flow changes the row's text.
TEST_F(WelcomeScreenTest, LoadingEndsOnceAndTheTwoFactorRowFollowsTheUser) {
    auto m = model(OVWelcomeLoggedInUserViewModel::Registration, "user_input", false);
    int changes = 0;
    class CountingView : public OVWelcomeLoggedInUserViewModelViewDelegate {
    public:
        explicit CountingView(int& count) : count_(count) {}
        void welcomeLoggedInUserViewModelDidChange(OVWelcomeLoggedInUserViewModel&) override { ++count_; }
        void viewModelPresentAlert(OVViewModelProtocol&, const std::shared_ptr<OVAlertModel>&) override {}

    private:
        int& count_;
    };
    auto counter = std::make_shared<CountingView>(changes);
    m->setViewDelegate(counter);
    m->finishLoadingIfNeeded();
    m->finishLoadingIfNeeded();
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(m->isLoading()->value());

    auto fresh = model(OVWelcomeLoggedInUserViewModel::Registration, "user_input", false);
    auto welcome = screen(fresh);
    auto shown = show([&] { return ui::create<ui::NavigationController>(welcome); }, ui::Environment::phone());
    EXPECT_FALSE(fresh->isLoading()->value());
    EXPECT_TRUE(ui::testing::findView("welcome.continue"));
    EXPECT_TRUE(ui::testing::findView("welcome.sync"));
    std::string dump = ui::testing::dumpTree(*shown);
    EXPECT_NE(dump.find(localizedText("DisabledTitle")), std::string::npos) << dump;
    EXPECT_NE(dump.find(fnd::UnicodeString::uppercase(localizedText("ContinueButtonTitle"))), std::string::npos) << dump;

    ui::testing::tap("welcome.mfa");
    EXPECT_EQ(coordinator_->calls, std::vector<std::string>{"setup"});
    welcome->updateUIAfterSetupMFA(*welcomeUser("user_input", true));
    ui::testing::runUntilIdle();
    shown->layoutIfNeeded();
    dump = ui::testing::dumpTree(*shown);
    EXPECT_NE(dump.find(localizedText("SubscriptionsStateActive")), std::string::npos) << dump;
    EXPECT_TRUE(fresh->user()->isMFAEnabled());

    // Flipping the switch on the screen reaches the model.
    auto control = std::dynamic_pointer_cast<ui::Switch>(ui::testing::findView("welcome.sync"));
    ASSERT_TRUE(control);
    ui::testing::tap(control);
    EXPECT_FALSE(fresh->syncEnabled());
    shown->setRootViewController(nullptr);
}

// The Continue size table by device, then the title fitted with the fixed-width measurer
// (each character half the point size wide, 24 points of margin).
TEST_F(WelcomeScreenTest, TheContinueButtonFollowsTheDeviceAndFitsItsTitle) {
    // The fixed-width measurer for this test only; the renders measure with the fonts.
    struct MeasurerRestore {
        std::shared_ptr<const fnd::TextMeasurer> previous = fnd::TextMeasurer::shared();
        ~MeasurerRestore() { fnd::TextMeasurer::setShared(previous); }
    } restore;
    fnd::TextMeasurer::setShared(std::make_shared<fnd::FixedWidthTextMeasurer>());
    struct Case {
        std::string name;
        ui::UserInterfaceIdiom idiom;
        fnd::Size screen;
        double windowWidth;  // 0: the screen's
        std::string title;
        double width;
        double height;
        double fontSize;
        int64_t lines;
    };
    const std::string longer40(40, 'w');
    const std::vector<Case> cases = {
        {"phone 812", ui::UserInterfaceIdiom::Phone, {375, 812}, 0, "go", 342, 60, 24, 1},
        {"phone 736", ui::UserInterfaceIdiom::Phone, {414, 736}, 0, "go", 342, 60, 19, 1},
        {"phone 667", ui::UserInterfaceIdiom::Phone, {375, 667}, 0, "go", 342, 44, 19, 1},
        {"phone 568", ui::UserInterfaceIdiom::Phone, {320, 568}, 0, "go", 265, 44, 19, 1},
        {"phone 480", ui::UserInterfaceIdiom::Phone, {320, 480}, 0, "go", 264, 40, 16, 1},
        {"pad full", ui::UserInterfaceIdiom::Pad, {768, 1024}, 0, "go", 376, 58, 25, 1},
        {"pad split 600", ui::UserInterfaceIdiom::Pad, {768, 1024}, 600, "go", 342, 60, 22, 1},
        {"pad split 650", ui::UserInterfaceIdiom::Pad, {768, 1024}, 650, "go", 342, 70, 22, 1},
        {"pad split 320", ui::UserInterfaceIdiom::Pad, {1024, 768}, 320, "go", 264, 40, 18, 1},
        {"pad split 375", ui::UserInterfaceIdiom::Pad, {1024, 768}, 375, "go", 264, 54, 18, 1},
        {"pad landscape", ui::UserInterfaceIdiom::Pad, {1024, 768}, 0, "go", 376, 58, 25, 1},
        // 36 characters: 19 → 366, 18 → 348, 17 → 330 fits 342.
        {"shrinks to 17", ui::UserInterfaceIdiom::Phone, {375, 667}, 0, std::string(36, 'w'), 342, 44, 17, 1},
        // 40 characters: still 344 at 16 points: two lines.
        {"wraps at 16", ui::UserInterfaceIdiom::Phone, {375, 667}, 0, longer40, 342, 44, 16, 2},
        // 26 characters at 19: 271, wider than 265 but below 320 - 30: the button widens.
        {"widens", ui::UserInterfaceIdiom::Phone, {320, 568}, 0, std::string(26, 'w'), 271, 44, 19, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::Environment environment = c.idiom == ui::UserInterfaceIdiom::Pad ? ui::Environment::pad() : ui::Environment::phone();
        environment.screenSize = c.screen;
        setEnvironment(environment);
        auto m = model(OVWelcomeLoggedInUserViewModel::SignIn, "user_input", false);
        m->setStringsDataSource(std::make_shared<WelcomeTitleStrings>(c.title));
        auto welcome = screen(m);
        const double windowWidth = c.windowWidth > 0 ? c.windowWidth : c.screen.width;
        auto window = ui::create<ui::Window>(fnd::Rect(0, 0, windowWidth, c.screen.height));
        window->setRootViewController(welcome);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
        ui::testing::runUntilIdle();
        EXPECT_EQ(welcome->continueButtonWidthConstraint->constant(), c.width);
        EXPECT_EQ(welcome->continueButtonHeightConstraint->constant(), c.height);
        auto button = welcome->continueButton.lock();
        ASSERT_TRUE(button);
        EXPECT_EQ(button->titleLabel()->font().pointSize(), c.fontSize);
        EXPECT_EQ(button->titleLabel()->font().familyName(), "HelveticaNeue-Medium");
        EXPECT_EQ(button->titleLabel()->numberOfLines(), c.lines);
        EXPECT_EQ(button->frame().width(), c.width);
        window->setRootViewController(nullptr);
    }
}

// The stand-alone coordinator presents the screen in its own navigation controller over the
// full screen, and its Stop button and Continue both close it.
TEST_F(WelcomeScreenTest, TheStandAloneCoordinatorPresentsAndCloses) {
    auto presenter = ui::create<ui::ViewController>();
    auto window = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 812));
    window->setRootViewController(presenter);
    window->makeKeyAndVisible();
    auto welcome = std::make_shared<OVWelcomeLoggedInUserCoordinator>(presenter);
    welcome->setSources({[] { return welcomeUser("user_input", false); }, [] { return false; }});
    welcome->start();
    ui::testing::runUntilIdle();
    auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(presenter->presentedViewController());
    ASSERT_TRUE(navigation);
    EXPECT_EQ(navigation->modalPresentationStyle(), ui::ModalPresentationStyle::FullScreen);
    EXPECT_EQ(navigation->topViewController(), welcome->initialViewController());
    EXPECT_FALSE(welcome->initialViewController()->viewModel()->syncEnabled());
    EXPECT_EQ(welcome->initialViewController()->viewModel()->previousAction(), 0);
    ui::testing::tap(std::dynamic_pointer_cast<ui::BarButtonItem>(welcome->initialViewController()->navigationItem()->rightBarButtonItem()));
    ui::testing::runUntilIdle();
    EXPECT_FALSE(presenter->presentedViewController());

    welcome->start();
    ui::testing::runUntilIdle();
    ASSERT_TRUE(presenter->presentedViewController());
    ui::testing::tap("welcome.continue");
    ui::testing::runUntilIdle();
    EXPECT_FALSE(presenter->presentedViewController());
    window->setRootViewController(nullptr);
}

TEST_F(WelcomeScreenTest, RendersOnPhoneAndPad) {
    renderOnBothDevices(
        [this] {
            return ui::create<ui::NavigationController>(screen(model(OVWelcomeLoggedInUserViewModel::Registration, "user_input", false)));
        },
        "app/features/account/signin/testing/goldens/Welcome");
}

}  // namespace
}  // namespace orv
