// The coordinators' share sheet on a phone and a tablet, the settings screen's rows, switch,
// confirmation and Close button, its state cell, the two-factor security-code model, and the
// settings and password screens rendered at phone 3x and pad 2x in both themes.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/domain/sync/cloud/store/OVCUser.h"
#include "app/features/account/signin/testing/AuthenticationScreenRenders.h"
#include "app/features/account/twofactor/OVATwoFactorScreens.h"
#include "app/features/account/twofactor/OVCMFACoordinator.h"
#include "app/features/account/twofactor/OVCMFASecurityCodeViewModel.h"
#include "app/features/account/twofactor/OVMFAPasswordViewController.h"
#include "app/features/account/twofactor/OVMFASettingsCell.h"
#include "app/features/account/twofactor/OVMFASettingsViewController.h"
#include "app/kit/uikit/controllers/OVPopoverPresentationSourceData.h"
#include "app/kit/uikit/pickers/OVViewModelCells.h"
#include "app/kit/uikit/cells/FormCellLayouts.h"
#include "app/kit/uikit/pickers/UIKitPickers.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/ui/ActivityViewController.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/Switch.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/Input.h"
#include "platform/ui/testing/Presentations.h"

namespace orv {
namespace {

// Fixture for the screen tests that need no server. A test builds its controllers, hands the root
// to show, then drives taps and reads the results through window_.
class MFAScreensTest : public testing::UIKitTest {
protected:
    void SetUp() override {
        FormCellLayouts::registerLayouts();
        UIKitPickers::registerServices();
        registerTwoFactorScreens();
    }
    // Tests that check only a model or a cell never call show, so window_ may still be null here.
    // The root is detached before gtest destroys the fixture and its members.
    void TearDown() override {
        if (window_) window_->setRootViewController(nullptr);
    }
    // Puts root into a new key window the size of the current environment's screen, so a test that
    // wants another device must call setEnvironment first. Running until idle at the end means the
    // caller finds the layout settled and queued work done.
    void show(const std::shared_ptr<ui::ViewController>& root) {
        const auto& environment = ui::Environment::current();
        window_ = ui::create<ui::Window>(fnd::Rect(0, 0, environment.screenSize.width, environment.screenSize.height));
        window_->setRootViewController(root);
        window_->makeKeyAndVisible();
        window_->layoutIfNeeded();
        ui::testing::runUntilIdle();
    }
    // Only the two-factor flag is set. The models built from this user are given a null session,
    // so a request they make can only fail.
    static std::shared_ptr<OVCUser> userWithTwoFactor(bool on) {
        auto user = std::make_shared<OVCUser>();
        user->setMfaEnabled(on);
        return user;
    }

    // Each call of show replaces this window. Tests that loop over cases therefore take the root
    // off the old window at the end of a round.
    std::shared_ptr<ui::Window> window_;
};

// What the settings model asked of its coordinator.
class SettingsOwner : public OVMFASettingsViewModelCoordinatorDelegate {
public:
    void mfaSettingsViewModelDelegateRecoveryCodeDidPress(OVMFASettingsViewModel&) override { calls.push_back("key"); }
    void mfaSettingsViewModelDidTurnOffMFA(OVMFASettingsViewModel&) override { calls.push_back("off"); }
    void mfaSettingsViewModelNeedsPassword(OVMFASettingsViewModel&) override { calls.push_back("password"); }
    // Kept in the order heard, so comparing the whole vector checks the number of calls as well as
    // which ones came.
    std::vector<std::string> calls;
};

// Runs the same share twice, once per device. On both the window's tint changes while the sheet is
// up and comes back after an activity; only the tablet gets the popover with its anchor.
TEST_F(MFAScreensTest, TheShareSheetIsAPopoverPointingDownOnATabletAndTintsTheWindowWhileUp) {
    struct Case {
        ui::Environment environment;
        bool popover;
    };
    for (const Case& device : {Case{ui::Environment::phone(), false}, Case{ui::Environment::pad(), true}}) {
        SCOPED_TRACE(device.popover ? "pad" : "phone");
        setEnvironment(device.environment);
        auto screen = ui::create<ui::ViewController>();
        auto navigation = ui::create<ui::NavigationController>(screen);
        show(navigation);
        auto coordinator = std::make_shared<OVCMFACoordinator>(navigation);
        // An empty key must give a null sheet and present nothing, even with no anchor passed.
        EXPECT_FALSE(coordinator->shareRecoveryKey("", nullptr)) << "nothing to share, no sheet";
        EXPECT_FALSE(navigation->presentedViewController());

        // The anchor is passed on the phone as well, where the sheet must still not become a
        // popover.
        auto anchor = std::make_shared<OVPopoverPresentationSourceData>(screen->view(), fnd::Rect(10, 20, 30, 40));
        auto sheet = coordinator->shareRecoveryKey("ABC123DEF456", anchor);
        ASSERT_TRUE(sheet);
        ui::testing::runUntilIdle();
        EXPECT_EQ(navigation->presentedViewController(), sheet);
        EXPECT_EQ(sheet->placeholderItems(), std::vector<ui::ActivityItem>{ui::ActivityItem::text("ABC123DEF456")});
        // Comparing two booleans covers both directions: the pad must have the popover style and
        // the phone must not.
        EXPECT_EQ(sheet->modalPresentationStyle() == ui::ModalPresentationStyle::Popover, device.popover);
        if (device.popover) {
            auto popover = sheet->popoverPresentationController();
            ASSERT_TRUE(popover);
            EXPECT_EQ(popover->permittedArrowDirections(), ui::PopoverArrowDirections::Down);
            EXPECT_EQ(popover->sourceView(), screen->view());
            EXPECT_EQ(popover->sourceRect(), fnd::Rect(10, 20, 30, 40));
        }
        EXPECT_EQ(window_->ownTintColor(), std::optional(UIColorOrvane::standartButtonTintColor()));
        // Performing the activity is what ends the tint. The check after it comes before the sheet
        // is dismissed, so the tint must not wait for the dismissal.
        sheet->performActivity(ui::kActivityTypeCopyToPasteboard);
        EXPECT_EQ(window_->ownTintColor(), UIColorOrvane::tintColor()) << "the theme's tint once the sheet is done";
        // Dismissed without animation and run until idle, so that no presentation is left over
        // when the next device's round starts.
        sheet->dismissViewControllerAnimated(false, {});
        ui::testing::runUntilIdle();
        window_->setRootViewController(nullptr);
    }
}

// Checks the model alone, with no window: row 0 is the switch, row 1 the recovery key and row 2
// the hint. Each cast fails the test if a row changes its kind.
TEST_F(MFAScreensTest, TheSettingsRowsAndWhatSelectingThemDoes) {
    auto model = OVMFASettingsViewModel::initWithUser(userWithTwoFactor(true), nullptr);
    auto owner = std::make_shared<SettingsOwner>();
    model->setCoordinatorDelegate(owner);
    EXPECT_EQ(model->numberOfSections(), 1);
    EXPECT_EQ(model->numberOfRowsInSection(0), 3);
    auto toggle = std::dynamic_pointer_cast<OVSwitchCellViewModel>(model->viewModelForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(toggle);
    EXPECT_EQ(toggle->title(), localizedText("MFATitle"));
    EXPECT_TRUE(toggle->switchOn()->value());
    auto key = std::dynamic_pointer_cast<OVTableCellViewModel>(model->viewModelForRowAtIndexPath({0, 1}));
    ASSERT_TRUE(key);
    EXPECT_EQ(key->title(), localizedText("MFARecoveryKey"));
    EXPECT_EQ(key->accessoryType(), 1u);
    auto hint = std::dynamic_pointer_cast<OVHintCellViewModel>(model->viewModelForRowAtIndexPath({0, 2}));
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->hint(), localizedText("MFASetupSuccessHelp"));
    // One past the last row gives null, not a repeat of the last model.
    EXPECT_FALSE(model->viewModelForRowAtIndexPath({0, 3}));

    // Row 3 does not exist and must be ignored like the rows that do nothing. Row 0 acts through
    // its switch, not through selection.
    for (int64_t row : {0, 2, 3}) model->didSelectRowAtIndexPath({0, row});
    EXPECT_TRUE(owner->calls.empty()) << "only the key row acts";
    model->didSelectRowAtIndexPath({0, 1});
    EXPECT_EQ(owner->calls, std::vector<std::string>{"key"});

    // The switch takes its first value from the user's flag, so a user without two-factor sign-in
    // starts with it off.
    auto off = OVMFASettingsViewModel::initWithUser(userWithTwoFactor(false), nullptr);
    EXPECT_FALSE(off->mfaCellViewModel()->switchOn()->value());
}

// The switch on the screen: Cancel flips it back and asks nothing; OK asks for the password
// once; a failed request (here: no session) flips it back with the error shown once.
TEST_F(MFAScreensTest, TheSwitchAsksForConfirmationAndComesBackOnCancelAndFailure) {
    // Held here because the model works on this same user: the checks below read the flag from it
    // to show that neither Cancel nor a failed request changes it.
    auto user = userWithTwoFactor(true);
    auto model = OVMFASettingsViewModel::initWithUser(user, nullptr);
    auto owner = std::make_shared<SettingsOwner>();
    model->setCoordinatorDelegate(owner);
    auto screen = OVMFASettingsViewController::initViewControllerFromMFAStoryboard();
    screen->setViewModel(model);
    show(ui::create<ui::NavigationController>(screen));
    // Looks the switch up anew on each use, so that a reloaded row cannot leave the test with an
    // old control. Gives null when row 0 has no cell or the cell is of another kind.
    const auto control = [&] {
        auto cell = std::dynamic_pointer_cast<OVSwitchCell>(
            screen->tableView.lock()->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0)));
        return cell ? cell->switchControl() : nullptr;
    };
    ASSERT_TRUE(control());

    ui::testing::tap(control());
    ASSERT_TRUE(ui::testing::presentedAlert());
    EXPECT_FALSE(control()->isOn()) << "off until the confirmation is answered";
    // A second toggle while the confirmation shows asks nothing more.
    model->disableMFAClick();
    ASSERT_TRUE(ui::testing::tapAlertButton(localizedText("CancelButtonTitle")));
    EXPECT_TRUE(control()->isOn());
    EXPECT_TRUE(user->isMFAEnabled());
    // With the one alert answered, nothing may be left: this is what shows that the second
    // disableMFAClick put no further alert behind the first.
    EXPECT_FALSE(ui::testing::presentedAlert());
    EXPECT_TRUE(owner->calls.empty());

    ui::testing::tap(control());
    ASSERT_TRUE(ui::testing::tapAlertButton(localizedText("OkButtonTitle")));
    ui::testing::runUntilIdle();
    // A single entry after two rounds: the cancelled one added nothing and OK added one.
    EXPECT_EQ(owner->calls, std::vector<std::string>{"password"});

    // Goes straight to the request that follows the password step. The model has no session, so
    // the request fails and takes the error path.
    model->turnOffAfterReauthentication();
    ui::testing::runUntilIdle();
    auto alert = ui::testing::presentedAlert();
    ASSERT_TRUE(alert);
    // Passes both for an alert with no title and for one whose title is an empty string; only a
    // title with text fails.
    EXPECT_FALSE(alert->alertTitle().has_value() && !alert->alertTitle()->empty());
    ASSERT_TRUE(ui::testing::tapAlertButton(localizedText("OkButtonTitle")));
    EXPECT_FALSE(ui::testing::presentedAlert()) << "shown once";
    EXPECT_TRUE(control()->isOn());
    EXPECT_TRUE(user->isMFAEnabled());
    EXPECT_EQ(owner->calls, std::vector<std::string>{"password"}) << "not told it is off";
}

// Close needs both conditions at once. Presented alone has it, presented with a screen below does
// not, and neither does the sole screen of a stack that is the window's root.
TEST_F(MFAScreensTest, TheSettingsScreenHasCloseOnlyAsTheOnlyScreenOfAPresentedStack) {
    struct Case {
        const char* name;
        bool presented;
        bool pushed;
        bool close;
    };
    for (const Case& shown : {Case{"presented alone", true, false, true}, Case{"presented, pushed", true, true, false},
                              Case{"root of the window", false, false, false}}) {
        SCOPED_TRACE(shown.name);
        auto screen = OVMFASettingsViewController::initViewControllerFromMFAStoryboard();
        screen->setViewModel(OVMFASettingsViewModel::initWithUser(userWithTwoFactor(true), nullptr));
        // For the pushed case an empty controller takes the root and the screen goes on top as the
        // second of two. Otherwise the screen itself is the root.
        auto first = shown.pushed ? std::shared_ptr<ui::ViewController>(ui::create<ui::ViewController>())
                                  : std::shared_ptr<ui::ViewController>(screen);
        auto navigation = ui::create<ui::NavigationController>(first);
        if (shown.pushed) navigation->pushViewController(screen, false);
        if (shown.presented) {
            // The presenter goes into the window first, so the stack is presented from a
            // controller already on screen.
            auto presenter = ui::create<ui::ViewController>();
            show(presenter);
            presenter->presentViewController(navigation, false, {});
        } else {
            show(navigation);
        }
        ui::testing::runUntilIdle();
        // The Close item is read only after the view is sure to be loaded, in whichever way the
        // case showed the screen.
        screen->loadViewIfNeeded();
        EXPECT_EQ(screen->closeItem() != nullptr, shown.close);
        if (shown.close) {
            ui::testing::tap(screen->closeItem());
            ui::testing::runUntilIdle();
            EXPECT_FALSE(window_->rootViewController()->presentedViewController()) << "Close dismisses";
        }
        window_->setRootViewController(nullptr);
    }
}

TEST_F(MFAScreensTest, TheWhiteColoursSetTheBackgroundAndLeaveTheAppearance) {
    theme().setTheme("look", testing::lookTheme(testing::LookTheme::Dark));
    theme().switchToTheme("look");
    // The theme must really have a background. Were this optional empty, the comparison in the
    // theme round could pass with two empty values.
    ASSERT_TRUE(UIColorOrvane::viewControllerBackgroundColor());
    for (const bool white : {true, false}) {
        SCOPED_TRACE(white ? "white" : "theme");
        auto screen = OVMFASettingsViewController::initViewControllerFromMFAStoryboard();
        screen->setViewModel(OVMFASettingsViewModel::initWithUser(userWithTwoFactor(true), nullptr));
        // The colour model is set before show, so it is in place when the screen comes up.
        if (white) {
            screen->setColorViewModel(std::make_shared<OVMFASettingsWhiteColorViewModel>());
        } else {
            screen->setColorViewModel(std::make_shared<OVMFASettingsCurrentThemeColorViewModel>());
        }
        show(ui::create<ui::NavigationController>(screen));
        // Only the white set makes the screen ignore the appearance; with the current theme's
        // colours it must go on following it.
        EXPECT_EQ(screen->isIgnoreAppearance(), white);
        if (white) {
            EXPECT_EQ(screen->view()->backgroundColor(), std::optional(cg::Color::white()));
        } else {
            EXPECT_EQ(screen->view()->backgroundColor(), UIColorOrvane::viewControllerBackgroundColor())
                << "the theme's background, not the model's clear";
        }
        window_->setRootViewController(nullptr);
    }
}

// Drives the cell through its model's state: 1 shows the enabled text, 2 the disabled text, and 0
// hides the text and shows the lock.
TEST_F(MFAScreensTest, TheSettingsCellFollowsItsState) {
    struct Case {
        uint64_t state;
        bool lock;
        const char* text;
        ui::TableViewCellAccessoryType accessory;
    };
    auto model = std::make_shared<OVMFASettingsCellViewModel>("Authenticator", OVMFASettingsCellViewModel::kStateLocked);
    // The model reports accessory 1 even when built locked, while the table below expects None for
    // the lock. The cell must not simply copy this value in that state.
    EXPECT_EQ(model->accessoryType(), 1u);
    auto cell = ui::create<OVMFASettingsCell>();
    cell->setViewModel(model);
    EXPECT_EQ(cell->titleLabel()->text(), "Authenticator");
    EXPECT_EQ(cell->selectionStyle(), ui::TableViewCellSelectionStyle::None);
    // The lock comes last, so the first two rounds really leave the state the model was built
    // with, and the label is hidden again for the reuse check.
    for (const Case& expected : {Case{1, false, "EnabledTitle", ui::TableViewCellAccessoryType::DisclosureIndicator},
                                 Case{2, false, "DisabledTitle", ui::TableViewCellAccessoryType::DisclosureIndicator},
                                 Case{0, true, nullptr, ui::TableViewCellAccessoryType::None}}) {
        SCOPED_TRACE(expected.state);
        // Only the model is touched and setViewModel is not called again, so the cell has to
        // observe the state. The checks follow at once, so the update may not be put off to a
        // later turn of the queue.
        model->state()->setValue(expected.state);
        EXPECT_EQ(cell->lockImageView()->isHidden(), !expected.lock);
        EXPECT_EQ(cell->stateLabel()->isHidden(), expected.lock);
        EXPECT_EQ(cell->stateLabel()->text(), expected.text ? localizedText(expected.text) : std::string());
        EXPECT_EQ(cell->accessoryType(), expected.accessory);
    }
    // Reused, the cell no longer follows the old model.
    cell->prepareForReuse();
    // The label is hidden from the lock round, and state 1 would show it if the cell still
    // listened. Staying hidden proves the link was cut.
    model->state()->setValue(1);
    EXPECT_TRUE(cell->stateLabel()->isHidden());
    EXPECT_FALSE(cell->viewModel());
}

// The delivery target is placed into the localized phone message. There is no delivery code
// manager, so users of the model must expect null.
TEST_F(MFAScreensTest, TheTwoFactorSecurityCodeModel) {
    OVCMFASecurityCodeViewModel model;
    model.setDeliveryTarget("+15550100");
    EXPECT_EQ(model.infoTitle(), formatLocalized(localizedText("AWSRestorePasswordCodeMessagePhone"), {"+15550100"}));
    EXPECT_TRUE(model.needsShowOVCTitle());
    EXPECT_TRUE(model.needsShowLoginButton());
    EXPECT_FALSE(model.deliveryCodeManager());
}

// Fixture for the golden image tests. Its static functions build complete navigation stacks with
// null sessions, enough for drawing screens on which nothing is pressed.
class MFASettingsRenderTest : public testing::AuthenticationScreenRenderTest {
protected:
    // The base class is set up first, then the same registrations are made as for the driven tests
    // above.
    void SetUp() override {
        AuthenticationScreenRenderTest::SetUp();
        FormCellLayouts::registerLayouts();
        UIKitPickers::registerServices();
        registerTwoFactorScreens();
    }
    static std::shared_ptr<ui::ViewController> settings(std::shared_ptr<OVMFASettingsColorViewModelProtocol> colors) {
        auto user = std::make_shared<OVCUser>();
        user->setMfaEnabled(true);
        auto screen = OVMFASettingsViewController::initViewControllerFromMFAStoryboard();
        screen->setColorViewModel(std::move(colors));
        screen->setViewModel(OVMFASettingsViewModel::initWithUser(user, nullptr));
        return ui::create<ui::NavigationController>(screen);
    }
    // The screen is pushed over an empty root, so it is drawn as the second of a stack, as it is
    // when reached from the settings.
    static std::shared_ptr<ui::ViewController> password() {
        auto screen = OVMFAPasswordViewController::initViewControllerFromMFAStoryboard();
        screen->setColorViewModel(std::make_shared<OVMFASettingsWhiteColorViewModel>());
        screen->setViewModel(std::make_shared<OVMFAPasswordViewModel>(nullptr));
        auto navigation = ui::create<ui::NavigationController>(ui::create<ui::ViewController>());
        navigation->pushViewController(screen, false);
        return navigation;
    }
};

// The paths name a golden without device or file ending; renderOnBothDevices is given one such
// base name for each screen.
TEST_F(MFASettingsRenderTest, TheWhiteSettingsAndPasswordScreens) {
    renderOnBothDevices([] { return settings(std::make_shared<OVMFASettingsWhiteColorViewModel>()); },
                        "app/features/account/twofactor/testing/goldens/MFASettingsWhite");
    renderOnBothDevices([] { return password(); }, "app/features/account/twofactor/testing/goldens/MFAPasswordWhite");
}

// Draws four images, two devices times two looks, and compares each with its own golden.
TEST_F(MFASettingsRenderTest, TheSettingsScreenInEachTheme) {
    struct Device {
        ui::Environment environment;
        double scale;
        const char* name;
    };
    for (const Device& device : {Device{ui::Environment::phone(), 3, "Phone"}, Device{ui::Environment::pad(), 2, "Pad"}}) {
        for (const auto look : {testing::LookTheme::Light, testing::LookTheme::Dark}) {
            // Both looks are stored under the same name, so the theme has to be replaced first and
            // then switched to.
            theme().setTheme("look", testing::lookTheme(look));
            theme().switchToTheme("look");
            auto window =
                show([] { return settings(std::make_shared<OVMFASettingsCurrentThemeColorViewModel>()); }, device.environment);
            auto image = ui::Renderer::imageOfView(*window, device.scale);
            ASSERT_TRUE(image);
            // For the dark look on a phone the name ends in MFASettingsThemeDarkPhone.png, for the
            // light one on a tablet in MFASettingsThemeLightPad.png.
            const std::string golden = std::string("app/features/account/twofactor/testing/goldens/MFASettingsTheme") +
                                       (look == testing::LookTheme::Dark ? "Dark" : "Light") + device.name + ".png";
            // A mismatch names its golden and lets the remaining combinations run, while a missing
            // image stops the test because it is dereferenced here.
            EXPECT_TRUE(cg::testing::matchesGolden(*image, cg::testing::sourcePath(golden))) << golden;
            window->setRootViewController(nullptr);
        }
    }
}

}  // namespace
}  // namespace orv
