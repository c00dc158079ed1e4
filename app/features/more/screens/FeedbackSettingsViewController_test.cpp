/*
 * Drives the support form on a simulated phone, from typed text to stored values, button state,
 * layout and navigation. SetUp() puts up a shell, a theme and a window with an empty root
 * controller, and open() pushes the screen on top of that root. Tests that need stored values save
 * them before open(), because the form reads storage while it builds its content. Edits go through
 * enter() and taps through accessibility identifiers, so the screen's own handlers do the work.
 */
#include "app/features/more/screens/FeedbackSettingsViewController.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/features/more/support/FeedbackSupportManager.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/themes/ThemeSource.h"
#include "app/kit/uikit/cells/ButtonCell.h"
#include "app/kit/uikit/cells/TextFieldCell.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/views/UIKitEnvironment.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/FloatingLabelTextField.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"
#include "platform/ui/testing/Input.h"
#include "platform/ui/testing/Presentations.h"

namespace orv {
namespace {

// The screen pushed on a phone's navigation stack, as the More tab opens it.
class FeedbackSettingsTest : public fnd::testing::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        // Starts each test from fresh standard defaults, so values kept there by an earlier test
        // do not carry over.
        OVUserDefaults::resetStandardUserDefaults();
        // The phone environment has to be in force before the window and the screen exist, since
        // Proceed takes a different path on a pad.
        scope_ = std::make_unique<ui::testing::EnvironmentScope>(ui::Environment::phone());
        shell_ = std::make_shared<testing::FakeShell>();
        theme_ = std::make_shared<testing::TestThemeSource>();
        UIKitEnvironment::setShared(shell_);
        ThemeSource::setShared(theme_);
        window = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 812));
        navigation = ui::create<ui::NavigationController>(ui::create<ui::ViewController>());
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        shell_->setWindow(window);
    }
    // Undoes SetUp() from the inside out. Pending work runs while the window still exists, and
    // once more after the controllers are released. The shared theme and shell are withdrawn only
    // then, and the environment goes after them.
    void TearDown() override {
        ui::testing::runUntilIdle();
        navigation.reset();
        window.reset();
        ui::testing::runUntilIdle();
        ThemeSource::setShared(nullptr);
        UIKitEnvironment::setShared(nullptr);
        scope_.reset();
        SandboxTest::TearDown();
    }
    std::shared_ptr<FeedbackSettingsViewController> open() {
        auto screen = std::dynamic_pointer_cast<FeedbackSettingsViewController>(
            ControllerRegistry::instantiate(FeedbackSettingsViewController::kClassName));
        // The cast gives null if the registry returns nothing or another type. ASSERT_TRUE cannot
        // be used in a function that returns a value, so callers assert on the result themselves.
        EXPECT_TRUE(screen);
        navigation->pushViewController(screen, false);
        window->layoutIfNeeded();
        ui::testing::runUntilIdle();
        return screen;
    }
    // Replaces the field's text as typing would, one change event.
    static void enter(const std::shared_ptr<TextFieldCell>& cell, const std::string& text) {
        auto field = cell->textField();
        field->setText(text);
        // Sent by hand so that the EditingChanged action added in loadContent() runs, and with it
        // the check of both fields.
        field->sendActionsForControlEvents(ui::ControlEvent::EditingChanged);
    }
    static FeedbackSupportManager& support() { return *FeedbackSupportManager::sharedInstance(); }
    // Each reading also checks that the opacity agrees with the enabled state, so the two cannot
    // drift apart unnoticed in any step.
    static bool proceedEnabled(const FeedbackSettingsViewController& screen) {
        auto button = screen.nextCell()->button();
        const bool enabled = button->isEnabled();
        EXPECT_EQ(button->alpha(), enabled ? 1.0 : 0.5);
        return enabled;
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::NavigationController> navigation;

private:
    // The fixture keeps its own references to the shell and the theme for as long as they are set
    // as shared.
    std::unique_ptr<ui::testing::EnvironmentScope> scope_;
    std::shared_ptr<testing::FakeShell> shell_;
    std::shared_ptr<testing::TestThemeSource> theme_;
};

// All steps run on one screen and share one storage, so their order matters: each expected stored
// value is the last acceptable one so far.
TEST_F(FeedbackSettingsTest, OnlyAcceptableValuesAreStoredAndProceedFollowsThem) {
    auto screen = open();
    ASSERT_TRUE(screen);
    EXPECT_FALSE(proceedEnabled(*screen));
    // An empty optional means nothing has been stored yet, which differs from a stored empty text.
    struct Step {
        std::string name;
        std::string email;
        std::optional<std::string> storedName;
        std::optional<std::string> storedEmail;
        bool proceed;
    };
    const std::vector<Step> steps = {
        {" \t ", "", std::nullopt, std::nullopt, false},
        {"  Anna\t", "", "Anna", std::nullopt, false},
        {"Anna", "a", "Anna", std::nullopt, false},
        {"Anna", "a@", "Anna", std::nullopt, false},
        {"Anna", "a@b.c", "Anna", std::nullopt, false},
        {"Anna", " a@b.co ", "Anna", "a@b.co", true},
        {"Anna", "a@b.com", "Anna", "a@b.com", true},
        // Leaving an invalid text keeps the last valid address stored.
        {"Anna", "a@b.com x", "Anna", "a@b.com", false},
        {"", "a@b.com", "Anna", "a@b.com", false},
        {"Ann Lee", "ann@lee.example", "Ann Lee", "ann@lee.example", true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name + " / " + step.email);
        // Entering the name already runs a check against the previous step's address, so results
        // are compared only after both fields are set.
        enter(screen->nameCell(), step.name);
        enter(screen->emailCell(), step.email);
        EXPECT_EQ(support().getSavedUserName(), step.storedName);
        EXPECT_EQ(support().getSavedUserEmail(), step.storedEmail);
        EXPECT_EQ(proceedEnabled(*screen), step.proceed);
    }
}

TEST_F(FeedbackSettingsTest, StoredValuesOpenWithProceedEnabledAndTheFormHasItsSizes) {
    support().saveUserName("Anna");
    support().saveUserEmail("anna@example.org");
    auto screen = open();
    ASSERT_TRUE(screen);
    // No edit has happened yet, so this state comes from the check in viewDidLoad().
    EXPECT_TRUE(proceedEnabled(*screen));
    EXPECT_EQ(screen->nameCell()->textField()->text(), "Anna");
    EXPECT_EQ(screen->emailCell()->textField()->text(), "anna@example.org");
    EXPECT_EQ(screen->nameCell()->placeholder(), InterfaceLanguage::localizedString("UserNameTitle"));
    EXPECT_EQ(screen->navigationItem()->title(),
              InterfaceLanguage::localizedString("UserVoiceButtonTitle"));
    EXPECT_EQ(screen->sendDiagnosticButton()->titleForState(ui::ControlStates::Normal),
              InterfaceLanguage::localizedString("SendDiagnosticDataButtonTitle") + "...");

    auto& table = *screen->tableView();
    const double row = FeedbackSettingsViewController::defaultRowHeight();
    EXPECT_EQ(screen->tableViewHeightForRowAtIndexPath(table, ui::IndexPath::forRow(0, 0)), 44);
    EXPECT_EQ(screen->tableViewHeightForRowAtIndexPath(table, ui::IndexPath::forRow(1, 0)), row);
    EXPECT_EQ(screen->tableViewHeightForRowAtIndexPath(table, ui::IndexPath::forRow(0, 1)), row);
    EXPECT_EQ(screen->tableViewHeightForHeaderInSection(table, 0), 20);
    EXPECT_EQ(screen->tableViewHeightForHeaderInSection(table, 1), 0.4 * row);
    const double inset = ui::Application::sharedApplication()->keyWindowBottomSafeAreaInset();
    // 4.4 rows are the four table rows plus the second header's 0.4, and 20 is the first header.
    // The screen subtracts the parts one by one, so rounding may differ in the last bits and the
    // comparison has to allow for it.
    EXPECT_DOUBLE_EQ(screen->footerView()->frame().size.height,
                     screen->view()->bounds().size.height - 4.4 * row - 20 - inset);
    EXPECT_EQ(table.tableFooterView(), screen->footerView());
}

// The stack goes from two controllers to three when the cover is pushed. Popping the cover makes
// the screen appear again, it pops itself, and only the root is left.
TEST_F(FeedbackSettingsTest, OnAPhoneProceedLeavesTheScreenUpUntilItAppearsAgain) {
    support().saveUserName("Anna");
    support().saveUserEmail("anna@example.org");
    auto screen = open();
    ASSERT_TRUE(screen);
    ui::testing::tap("feedback.proceed");
    ui::testing::runUntilIdle();
    EXPECT_TRUE(screen->needClose());
    // The tap alone must not remove the screen; it only sets the flag.
    EXPECT_EQ(navigation->topViewController(), screen);
    // Something covers it and goes again: the screen leaves by itself.
    auto cover = ui::create<ui::ViewController>();
    navigation->pushViewController(cover, false);
    ui::testing::runUntilIdle();
    navigation->popViewControllerAnimated(false);
    ui::testing::runUntilIdle();
    EXPECT_NE(navigation->topViewController(), screen);
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

TEST_F(FeedbackSettingsTest, TheSendButtonOffersTheDiagnosticChoice) {
    auto screen = open();
    ASSERT_TRUE(screen);
    ui::testing::tap("feedback.send");
    ui::testing::runUntilIdle();
    auto sheet = ui::testing::presentedAlert();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->actions().size(), 3u);
    // The accessor returns the manager the tap already used, so this checks the type behind the
    // sheet being shown.
    EXPECT_EQ(screen->sendDiagnosticDataViewManager()->type(),
              FeedbackSendDiagnosticDataType::Support);
    // Cancelling has to close the sheet, so the check after it expects no alert to remain.
    ASSERT_TRUE(ui::testing::tapAlertButton(InterfaceLanguage::localizedString("CancelButtonTitle")));
    EXPECT_FALSE(ui::testing::presentedAlert());
}

}  // namespace
}  // namespace orv
