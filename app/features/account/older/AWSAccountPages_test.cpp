// The older flow's pages without a server: the sign-in form's button and keys, the password
// page's two steps and strength line, the data page's e-mail, Next and avatar, and the provider
// page's buttons, "more" and layout; the sheets' header images.

#include <gtest/gtest.h>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/features/account/older/AWSAccountScreens.h"
#include "app/features/account/older/AWSAuthorizationViewController.h"
#include "app/features/account/older/AWSMasterContainerViewController.h"
#include "app/features/account/older/AWSRegistrationDataViewController.h"
#include "app/features/account/older/AWSRegistrationPasswordViewController.h"
#include "app/features/account/older/AWSRegistrationViewController.h"
#include "app/features/account/signin/kit/OVAWSPasswordSecurityLogic.h"
#include "app/features/account/signin/testing/AuthenticationScreenRenders.h"
#include "app/kit/uikit/cells/FormCellLayouts.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/pickers/UIKitPickers.h"
#include "app/kit/uikit/views/OVBorderedButton.h"
#include "app/kit/uikit/views/OVRoundedImageButton.h"
#include "app/kit/uikit/views/PasswordTextField.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/AnimationLog.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/Label.h"
#include "platform/ui/Permissions.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/ImagePicking.h"
#include "platform/ui/testing/Input.h"
#include "platform/ui/testing/Presentations.h"

namespace orv {
namespace {

class RecordingForm : public AWSAuthorizationViewControllerDelegate {
public:
    void awsAuthorizationViewControllerSubmitLogin(AWSAuthorizationViewController&,
                                                   const std::string& login,
                                                   const std::string& password) override {
        calls.push_back("submit [" + login + "] [" + password + "]");
    }
    void awsAuthorizationViewControllerDidSelectRegistration(
        AWSAuthorizationViewController&) override {
        calls.push_back("register");
    }
    void awsAuthorizationViewControllerDidSelectPasswordRecovery(
        AWSAuthorizationViewController&, const std::string& login) override {
        calls.push_back("recover [" + login + "]");
    }
    std::vector<std::string> calls;
};

// This recorder is attached to the view model and not to the screen, so an entry here means the
// page's action has gone through the model. Only the password is passed on; the user name and
// e-mail stay in the model.
class RecordingPasswordOwner : public AWSRegistrationPasswordViewModelDelegate {
public:
    void awsRegistrationPasswordViewModelSubmitPassword(const std::string& password) override {
        calls.push_back("submit " + password);
    }
    void awsRegistrationPasswordViewModelDidCanceled() override { calls.push_back("cancel"); }
    std::vector<std::string> calls;
};

// The type is written as the plain number received, so the test pins the numbers themselves: 1 for
// the Apple button, 2 for Google and 0 for e-mail.
class RecordingProviders : public AWSRegistrationViewControllerDelegate {
public:
    void awsRegistrationViewControllerRegisterWithType(AWSRegistrationViewController&,
                                                       int64_t type) override {
        calls.push_back("type " + std::to_string(type));
    }
    void awsRegistrationViewControllerAuthorizationDidPress(
        AWSRegistrationViewController&) override {
        calls.push_back("signIn");
    }
    std::vector<std::string> calls;
};

// Every call builds a new one-colour image, so comparing pointers tells a picture that was kept
// from one that was redrawn. The cast comes before the multiplication so that the pixel count is
// computed in size_t and not in int.
cg::ImagePtr photoOfPixels(int width, int height) {
    return cg::Image::imageWithPixels(
        width, height, std::vector<cg::Pixel>(size_t(width) * height, cg::Pixel{200, 40, 40, 255}));
}

// A test first makes its screen with page(), then sets the delegate, login or model on it, and
// only then calls showPage(). The gap between the two calls lets the page appear with its data
// already in place.
class AWSAccountPagesTest : public testing::AuthenticationScreenRenderTest {
protected:
    // The base set-up runs first, and the registrations must be done before any page() call, which
    // looks its screen up in the registry. The animation log is shared by the whole process, so
    // entries left by an earlier test are dropped here.
    void SetUp() override {
        AuthenticationScreenRenderTest::SetUp();
        FormCellLayouts::registerLayouts();
        UIKitPickers::registerServices();
        registerAWSAccountScreens();
        ui::AnimationLog::shared().clear();
    }
    void TearDown() override {
        // A test that never shows a page, such as the one for fonts and the close button, gets
        // here with no window. Otherwise the page is taken out of the window before the window is
        // released, and the base class is torn down last.
        if (window_)
            window_->setRootViewController(nullptr);
        window_.reset();
        AuthenticationScreenRenderTest::TearDown();
    }
    template <typename Screen>
    std::shared_ptr<Screen> page() {
        // The registry key is "AWS/" followed by the screen's class name. The cast yields null
        // when the registry returns a controller of another class, which the check below reports;
        // a fatal gtest assertion can't be used in a function that returns a value.
        auto screen = std::dynamic_pointer_cast<Screen>(
            ControllerRegistry::instantiate(std::string("AWS/") + Screen::kClassName));
        EXPECT_TRUE(screen);
        // Each page() call replaces the screen remembered here, so showPage() can show the latest
        // one only.
        pending_ = screen;
        return screen;
    }
    // Shows the page made last.
    void showPage(const ui::Environment& environment = ui::Environment::phone()) {
        // The lambda captures its own shared pointer and hands back the very instance the test has
        // configured, not a fresh one.
        auto made = pending_;
        window_ = show([made] { return made; }, environment);
    }
    // The view is looked up by its identifier on each call. Null means either that no such view
    // was found or that it isn't a text field.
    static std::shared_ptr<ui::TextField> field(const std::string& id) {
        return std::dynamic_pointer_cast<ui::TextField>(ui::testing::findView(id));
    }
    static std::shared_ptr<ui::Button> button(const std::string& id) {
        return std::dynamic_pointer_cast<ui::Button>(ui::testing::findView(id));
    }
    // Replaces a field's content as a user's edit would. The field is emptied first, and both the
    // control event and the text notification are sent by hand, so listeners of either kind see
    // the empty state before the new text is typed.
    static void replaceText(const std::string& id, const std::string& text) {
        auto f = field(id);
        ASSERT_TRUE(f) << id;
        f->setText("");
        f->sendActionsForControlEvents(ui::ControlEvent::EditingChanged);
        fnd::NotificationCenter::defaultCenter().post(ui::kTextFieldTextDidChangeNotification, f);
        // With an empty text the work is already done: the clearing above has been announced, and
        // there is nothing to type. This is how the rows with an empty name, address or password
        // reach the page.
        if (!text.empty()) {
            ASSERT_TRUE(ui::testing::type(id, text)) << id;
        }
        ui::testing::runUntilIdle();
    }

    std::shared_ptr<ui::ViewController> pending_;
    std::shared_ptr<ui::Window> window_;
};

// The sign-in button: a non-empty password and an address valid as typed; nothing trimmed.
TEST_F(AWSAccountPagesTest, TheSignInButtonNeedsAPasswordAndAnAddressValidAsTyped) {
    auto form = page<AWSAuthorizationViewController>();
    auto owner = std::make_shared<RecordingForm>();
    form->setDelegate(owner);
    showPage();
    struct Case {
        const char* email;
        const char* password;
        bool enabled;
    };
    const Case cases[] = {
        {"pat@example.com", "x", true},
        {"p@a-b.de", "secret", true},      // any local part, a hyphenated label, two letters last
        {"pat@examplecom", "x", false},    // no dot after the at sign
        {"pat@example.c", "x", false},     // a last label of one letter
        {"pat@example.com ", "x", false},  // a trailing space fails
        {" pat@example.com", "x", true},   // a leading one is part of the local part
        {"pat@example.com", "", false},
        {"", "x", false},
    };
    // The fields keep their content from row to row, so both are replaced before the button is
    // checked. The row with an empty password, for instance, has to clear the "x" left by the row
    // before it.
    for (const Case& c : cases) {
        replaceText("signInForm.email", c.email);
        replaceText("signInForm.password", c.password);
        EXPECT_EQ(form->authButton.lock()->isEnabled(), c.enabled)
            << "[" << c.email << "] [" << c.password << "]";
    }
    // The leading space goes to the sheet as typed.
    replaceText("signInForm.email", " pat@example.com");
    replaceText("signInForm.password", "pw 1");
    ASSERT_TRUE(ui::testing::tap("signInForm.submit"));
    // The list holds this one entry, which also shows that none of the typing in the loop
    // submitted the form.
    EXPECT_EQ(owner->calls, std::vector<std::string>{"submit [ pat@example.com] [pw 1]"});
}

// Return walks from the e-mail to the password, then signs in only while the button is on; the
// e-mail takes the focus 0.1 s after the first appearance; the links pass what is typed.
TEST_F(AWSAccountPagesTest, ReturnFocusAndLinksOfTheForm) {
    auto form = page<AWSAuthorizationViewController>();
    auto owner = std::make_shared<RecordingForm>();
    form->setDelegate(owner);
    // The login is set before the page is shown, and the field must still have it once the view
    // exists.
    form->setLogin("kim@example.com");
    showPage();
    EXPECT_EQ(field("signInForm.email")->text(), "kim@example.com");
    // The focus must not be there yet; without this check, a page that took it at once would pass
    // too. Advancing the clock by 0.11 s then just passes the 0.1 s delay.
    EXPECT_FALSE(field("signInForm.email")->isFirstResponder());
    ui::testing::advance(0.11);
    EXPECT_TRUE(field("signInForm.email")->isFirstResponder());
    ASSERT_TRUE(ui::testing::pressReturn());
    EXPECT_TRUE(field("signInForm.password")->isFirstResponder());
    ASSERT_TRUE(ui::testing::pressReturn());
    EXPECT_TRUE(owner->calls.empty()) << "no password: Return only leaves the field";
    replaceText("signInForm.email", "not an address");
    // The recovery link passes on the text of the e-mail field even when it is no valid address,
    // unlike the sign-in button.
    ASSERT_TRUE(ui::testing::tap("signInForm.forgot"));
    replaceText("signInForm.password", "pw");
    // The tap on the link came in between, so the focus is put back by hand. The password is now
    // "pw" but the address is still invalid, so the button is off and Return must add no "submit"
    // to the list checked below.
    field("signInForm.password")->becomeFirstResponder();
    ASSERT_TRUE(ui::testing::pressReturn());
    ASSERT_TRUE(ui::testing::tap("signInForm.register"));
    EXPECT_EQ(owner->calls, (std::vector<std::string>{"recover [not an address]", "register"}));
    // A wrong password empties that field only.
    form->awsAuthorizationMasterViewControllerSignInDataWrong();
    EXPECT_EQ(field("signInForm.password")->text(), "");
    EXPECT_EQ(field("signInForm.email")->text(), "not an address");
    // Re-login mode hides the registration link.
    form->setReLogin(true);
    EXPECT_FALSE(ui::testing::findView("signInForm.register"));
}

// The fonts by device and width class, and the close button's picture by device.
TEST_F(AWSAccountPagesTest, FontsAndCloseButtonFollowTheDevice) {
    // The width class is a field of its own because a tablet can be compact as well as regular, so
    // the device alone doesn't settle the fonts.
    struct Case {
        const char* name;
        ui::Environment environment;
        ui::UserInterfaceSizeClass width;
        double field;
        double title;
        double close;
    };
    // Only the screen size differs from the ordinary phone. The fonts stay at 15 and 17, while the
    // close picture goes from 20 down to 16.
    ui::Environment smallPhone = ui::Environment::phone();
    smallPhone.screenSize = fnd::Size(320, 480);
    const Case cases[] = {
        {"phone", ui::Environment::phone(), ui::UserInterfaceSizeClass::Compact, 15, 17, 20},
        {"small phone", smallPhone, ui::UserInterfaceSizeClass::Compact, 15, 17, 16},
        {"compact pad", ui::Environment::pad(), ui::UserInterfaceSizeClass::Compact, 15, 17, 24},
        {"regular pad", ui::Environment::pad(), ui::UserInterfaceSizeClass::Regular, 17, 22, 24},
    };
    for (const Case& c : cases) {
        // closeImageSide() takes no argument and depends on the current environment, so that is
        // set for each row. The font functions also get the traits passed in. All three are
        // static, so no page is made; a compact tablet gets the phone's fonts but the tablet's
        // 24-point picture.
        setEnvironment(c.environment);
        ui::TraitCollection traits;
        traits.horizontalSizeClass = c.width;
        EXPECT_EQ(AWSAuthorizationViewController::fieldFontSize(traits), c.field) << c.name;
        EXPECT_EQ(AWSAuthorizationViewController::authTitleFontSize(traits), c.title) << c.name;
        EXPECT_EQ(AWSMasterContainerViewController::closeImageSide(), c.close) << c.name;
    }
}

// The password page's two steps: Next only at medium or high strength in either step, the
// strength line in the level's colour, a mismatch keeps the first entry, back forgets it.
TEST_F(AWSAccountPagesTest, ThePasswordStepsRateConfirmAndGoBack) {
    auto screen = page<AWSRegistrationPasswordViewController>();
    auto owner = std::make_shared<RecordingPasswordOwner>();
    auto model = std::make_shared<AWSRegistrationPasswordViewModel>();
    model->setUserName("Pat");
    model->setEmail("pat@example.com");
    model->setPasswordSecurityLogic(std::make_shared<OVAWSPasswordSecurityLogic>());
    model->setDelegate(owner);
    // The model is complete, with its security logic and delegate, before the screen receives it,
    // and the screen has it before it is shown. The placeholder and the disabled button checked
    // below are therefore the page's first state.
    screen->setViewModel(model);
    showPage();
    auto next = screen->nextButton.lock();
    auto strength = screen->passwordSecurityLevelLabel.lock();
    EXPECT_EQ(screen->passwordTextField.lock()->placeholder(), localizedText("PasswordCellTitle"));
    EXPECT_FALSE(next->isEnabled());
    ui::testing::advance(0.51);
    EXPECT_TRUE(screen->passwordTextField.lock()->isFirstResponder())
        << "the focus 0.5 s after appearing";

    struct Case {
        const char* typed;
        bool enabled;
        const char* level;  // the line's level, "" for an empty line
        cg::Color color;
    };
    // The rows vary length and kinds of character: eight lower-case letters are low, and so is
    // "Abc1", which mixes kinds but is short. "Abcdefgh" with its capital is medium, and a digit
    // in place of the last letter makes it high.
    const Case cases[] = {
        {"abcdefgh", false, "AWSPasswordStrengthLow", UIColorOrvane::passwordSecurityLowColor()},
        {"Abc1", false, "AWSPasswordStrengthLow", UIColorOrvane::passwordSecurityLowColor()},
        {"Abcdefgh", true, "AWSPasswordStrengthMedium",
         UIColorOrvane::passwordSecurityMediumColor()},
        {"Abcdefg1", true, "AWSPasswordStrengthHigh", UIColorOrvane::passwordSecurityHighColor()},
        {"", false, "", UIColorOrvane::passwordSecurityLowColor()},
    };
    for (const Case& c : cases) {
        replaceText("registrationPassword.field", c.typed);
        EXPECT_EQ(next->isEnabled(), c.enabled) << c.typed;
        // The expected line is the general strength text with the level's localized name put into
        // it. An empty level string means an empty line, and then the colour isn't compared, since
        // there is no text to show it.
        const std::string line = *c.level ? formatLocalized(localizedText("AWSPasswordStrength"),
                                                            {localizedText(c.level)})
                                          : "";
        EXPECT_EQ(strength->text(), line) << c.typed;
        if (*c.level) {
            EXPECT_EQ(strength->textColor(), c.color) << c.typed;
        }
    }
    // A low password: Return does nothing.
    replaceText("registrationPassword.field", "abcdefgh");
    ASSERT_TRUE(ui::testing::pressReturn());
    // Step 0 is the first entry and step 1 the confirmation, so an unchanged 0 shows that Return
    // didn't move on.
    EXPECT_EQ(model->passwordType(), 0);

    replaceText("registrationPassword.field", "Abcdefg1");
    ASSERT_TRUE(ui::testing::tap("registrationPassword.next"));
    EXPECT_EQ(model->passwordType(), 1);
    EXPECT_EQ(model->password(), "Abcdefg1");
    // Both steps use the same text field. Moving on stores the entry in the model and empties the
    // field, and the strength line and the button have to follow, or the confirmation would open
    // with the first step's rating.
    EXPECT_EQ(screen->passwordTextField.lock()->text(), "") << "each step empties the field";
    EXPECT_EQ(screen->passwordTextField.lock()->placeholder(),
              localizedText("AWSRegistrationPasswordConfirmTitle"));
    EXPECT_FALSE(next->isEnabled());
    EXPECT_EQ(strength->text(), "");

    // The comparison is exact: case counts.
    replaceText("registrationPassword.field", "abcdefg1");
    // Next depends on the strength of the text in the field, not on whether it matches. "abcdefg1"
    // is rated medium, so the button is on, and the difference from "Abcdefg1" comes to light only
    // at the tap.
    EXPECT_TRUE(next->isEnabled()) << "a confirmation rated medium may be submitted";
    ASSERT_TRUE(ui::testing::tap("registrationPassword.next"));
    ASSERT_TRUE(ui::testing::presentedAlert());
    EXPECT_EQ(ui::testing::presentedAlert()->message(),
              std::optional<std::string>(localizedText("ErrorAccountPasswordConfirmationMessage")));
    EXPECT_FALSE(ui::testing::presentedAlert()->alertTitle());
    // The alert is closed before going on, so the checks that follow see the page as the user gets
    // it back.
    ASSERT_TRUE(ui::testing::tapAlertButton(localizedText("OkButtonTitle")));
    ui::testing::runUntilIdle();
    EXPECT_EQ(model->passwordType(), 1) << "the step stays";
    EXPECT_EQ(model->password(), "Abcdefg1") << "the first entry is kept";
    EXPECT_TRUE(owner->calls.empty());

    // The second try succeeds without entering the first password again, because the mismatch left
    // it in the model. Only now does the owner hear anything.
    replaceText("registrationPassword.field", "Abcdefg1");
    ASSERT_TRUE(ui::testing::tap("registrationPassword.next"));
    EXPECT_EQ(owner->calls, std::vector<std::string>{"submit Abcdefg1"});

    // Back in the confirmation forgets the first entry; back in the first leaves the page.
    ASSERT_TRUE(ui::testing::tap("registrationPassword.back"));
    // Submitting didn't leave the confirmation step, so the first tap on back goes from step 1 to
    // step 0 and tells the owner nothing. The same button tapped again at step 0 sends the cancel.
    EXPECT_EQ(model->passwordType(), 0);
    EXPECT_EQ(model->password(), "");
    EXPECT_EQ(screen->passwordTextField.lock()->placeholder(), localizedText("PasswordCellTitle"));
    ASSERT_TRUE(ui::testing::tap("registrationPassword.back"));
    EXPECT_EQ(owner->calls.back(), "cancel");
}

// The data page: the e-mail lower-cased as typed, the name as is; Next for a non-empty name
// (spaces count) and a valid address; Return on the e-mail submits only then.
TEST_F(AWSAccountPagesTest, TheDataPageLowerCasesTheAddressAndEnablesNext) {
    auto screen = page<AWSRegistrationDataViewController>();
    showPage();
    ASSERT_TRUE(ui::testing::type("registrationData.name", "Pat LEE"));
    ASSERT_TRUE(ui::testing::type("registrationData.email", "Pat@Example.COM"));
    EXPECT_EQ(field("registrationData.name")->text(), "Pat LEE");
    EXPECT_EQ(field("registrationData.email")->text(), "pat@example.com");
    struct Case {
        const char* name;
        const char* email;
        bool enabled;
    };
    // A name of three spaces is accepted, while an address with one trailing space is refused:
    // neither field is trimmed before it is checked.
    const Case cases[] = {
        {"Pat", "pat@example.com", true},   {"   ", "pat@example.com", true},
        {"", "pat@example.com", false},     {"Pat", "pat@example", false},
        {"Pat", "pat@example.com ", false},
    };
    for (const Case& c : cases) {
        replaceText("registrationData.name", c.name);
        replaceText("registrationData.email", c.email);
        EXPECT_EQ(screen->submitButton.lock()->isEnabled(), c.enabled)
            << "[" << c.name << "] [" << c.email << "]";
        // The page's own answer is checked beside the button's state, so the two can't drift
        // apart.
        EXPECT_EQ(screen->isNextButtonEnabled(), c.enabled);
    }
    // The address is valid here, so the empty name alone must hold Return back. The activity
    // indicator at rest is the sign that no request was started.
    replaceText("registrationData.name", "");
    replaceText("registrationData.email", "pat@example.com");
    field("registrationData.email")->becomeFirstResponder();
    ASSERT_TRUE(ui::testing::pressReturn());
    EXPECT_FALSE(screen->activitiView.lock()->isAnimating()) << "Return with no name sends nothing";
    // The warning shows the refusal and goes at the next edit of the address.
    screen->showEmailWarningWithError(true, std::string("Refused."));
    EXPECT_EQ(screen->emailNotValidLabel.lock()->text(), "Refused.");
    EXPECT_FALSE(screen->emailNotValidLabel.lock()->isHidden());
    ASSERT_TRUE(ui::testing::type("registrationData.email", "x"));
    EXPECT_TRUE(screen->emailNotValidLabel.lock()->isHidden());
    // Without a text of its own, the warning falls back to the localized standard message;
    // "Refused." from the earlier call must not come back.
    screen->showEmailWarning(true);
    EXPECT_EQ(screen->emailNotValidLabel.lock()->text(),
              localizedText("AWSRegistrationErrorCode1"));
}

// The avatar: wider or higher than 256 pixels becomes 256 by 256 (aspect not kept), smaller
// stays the same picture; a cancelled pick changes nothing. Through the picker's stand-in too.
TEST_F(AWSAccountPagesTest, TheAvatarIsReducedTo256PixelsWhenLarger) {
    auto screen = page<AWSRegistrationDataViewController>();
    showPage();
    struct Case {
        int width;
        int height;
        int storedWidth;
        int storedHeight;
        bool same;
    };
    // The limit is passed only above 256, so a 256 by 256 picture is kept. One side over it is
    // enough: 257 by 100 becomes 256 by 256, which stretches the height, and 100 by 300 stretches
    // the width.
    const Case cases[] = {
        {1024, 768, 256, 256, false}, {200, 200, 200, 200, true},  {256, 256, 256, 256, true},
        {257, 100, 256, 256, false},  {100, 300, 256, 256, false},
    };
    for (const Case& c : cases) {
        auto photo = photoOfPixels(c.width, c.height);
        screen->pickerDidFinish(true, photo);
        ASSERT_TRUE(screen->userImage()) << c.width;
        EXPECT_EQ(screen->userImage()->pixelWidth(), c.storedWidth) << c.width << "x" << c.height;
        EXPECT_EQ(screen->userImage()->pixelHeight(), c.storedHeight) << c.width << "x" << c.height;
        // This compares pointers, not pixels: a small photo must be stored as the same object,
        // without a copy being drawn.
        EXPECT_EQ(screen->userImage() == photo, c.same) << c.width << "x" << c.height;
        EXPECT_TRUE(screen->userImageButton.lock()->isRoundedImageView());
    }
    const auto kept = screen->userImage();
    // The photo passed along is small enough to be stored as it is, so ignoring the false flag
    // would change the picture and be noticed.
    screen->pickerDidFinish(false, photoOfPixels(10, 10));
    EXPECT_EQ(screen->userImage(), kept) << "a cancelled pick changes nothing";

    // The real picker: the library's edited photo comes back as the manager's square picture.
    ui::PermissionScript::setPhotoLibraryStatus(ui::PhotoAuthorizationStatus::Authorized);
    // Photo access has to be granted before this tap, because the avatar button leads to the
    // library picker that pickImage() answers below.
    ASSERT_TRUE(ui::testing::tap("registrationData.avatar"));
    ui::testing::runUntilIdle();
    ui::ImagePickerMediaInfo info;
    info.originalImage = photoOfPixels(1024, 768);
    info.editedImage = photoOfPixels(1024, 768);
    ASSERT_TRUE(ui::testing::pickImage(info));
    ui::testing::runUntilIdle();
    ASSERT_TRUE(screen->userImage());
    // The kept picture is also 256 by 256, so its size alone couldn't show that a new one has
    // arrived.
    EXPECT_NE(screen->userImage(), kept);
    EXPECT_EQ(screen->userImage()->pixelWidth(), 256)
        << "the manager's square at the screen's scale, reduced";
    EXPECT_EQ(screen->userImage()->pixelHeight(), 256);
}

// The provider buttons dim to half on touch-down and come back on touch-up and by their own
// action; "more" cross-fades in 0.5 s; each button sends its type.
TEST_F(AWSAccountPagesTest, ProviderButtonsDimAndMoreCrossFades) {
    auto screen = page<AWSRegistrationViewController>();
    auto owner = std::make_shared<RecordingProviders>();
    screen->setDelegate(owner);
    showPage();
    EXPECT_TRUE(ui::testing::findView("registration.apple"));
    EXPECT_FALSE(ui::testing::findView("registration.google"));
    EXPECT_FALSE(ui::testing::findView("registration.email"));
    auto apple = button("registration.apple");
    // The events are sent one by one instead of through tap(), so that the dimmed state between
    // touch-down and touch-up can be checked.
    apple->sendActionsForControlEvents(ui::ControlEvent::TouchDown);
    EXPECT_DOUBLE_EQ(apple->backgroundColor()->alpha(), 0.5);
    apple->sendActionsForControlEvents(ui::ControlEvent::TouchUpOutside);
    EXPECT_DOUBLE_EQ(apple->backgroundColor()->alpha(), 1);
    apple->sendActionsForControlEvents(ui::ControlEvent::TouchDown);
    // This also runs the button's action, which is where the "type 1" at the head of the final
    // list comes from.
    apple->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_DOUBLE_EQ(apple->backgroundColor()->alpha(), 1) << "the action restores it";
    // Setting alpha to 1 on the colour takes the dimming out of the comparison and leaves the base
    // colour alone to be checked.
    EXPECT_EQ(apple->backgroundColor()->colorWithAlphaComponent(1), cg::Color::black());

    // The log is emptied just before the tap, so that the last entry read below can't be a
    // leftover from showing the page or from the dimming.
    ui::AnimationLog::shared().clear();
    ASSERT_TRUE(ui::testing::tap("registration.showMore"));
    ui::testing::runUntilIdle();
    ASSERT_FALSE(ui::AnimationLog::shared().entries().empty());
    EXPECT_EQ(ui::AnimationLog::shared().entries().back().duration, 0.5);
    EXPECT_FALSE(ui::testing::findView("registration.showMore"));
    ASSERT_TRUE(ui::testing::tap("registration.google"));
    ASSERT_TRUE(ui::testing::tap("registration.email"));
    EXPECT_EQ(button("registration.google")->backgroundColor()->colorWithAlphaComponent(1),
              cg::Color::white());
    ASSERT_TRUE(ui::testing::tap("registration.hideMore"));
    ui::testing::runUntilIdle();
    EXPECT_FALSE(ui::testing::findView("registration.google"));
    EXPECT_TRUE(ui::testing::findView("registration.showMore"));
    // The numbers follow the order of the taps, Apple, Google and e-mail. Opening and closing
    // "more" adds nothing, since the page handles that itself.
    EXPECT_EQ(owner->calls, (std::vector<std::string>{"type 1", "type 2", "type 0"}));
}

// The provider page's layout by height (phones) and orientation (tablets).
TEST_F(AWSAccountPagesTest, TheProviderLayoutFollowsHeightAndOrientation) {
    // The title is tied either to the image or to the top, so one flag gives the expected state of
    // both constraints. Where it is tied to the top, the logo is fully transparent.
    struct Case {
        const char* name;
        ui::Environment environment;
        cg::InterfaceOrientation orientation;
        bool titleToImage;
        double buttonsTop;
        double logoAlpha;
    };
    // The width stays at 320 for every phone, so the rows differ in height alone. At 480 the logo
    // goes and the buttons keep their 40; at 568 the logo shows and the gap shrinks to 8; at 667
    // there is room for both.
    auto phoneOf = [](double height) {
        ui::Environment environment = ui::Environment::phone();
        environment.screenSize = fnd::Size(320, height);
        return environment;
    };
    // The page's view is the window less the sheet's header in the program; here it fills the
    // window, so the heights are the screens'.
    const Case cases[] = {
        {"phone under 500", phoneOf(480), cg::InterfaceOrientation::Portrait, false, 40, 0},
        {"phone from 500", phoneOf(568), cg::InterfaceOrientation::Portrait, true, 8, 1},
        {"phone from 600", phoneOf(667), cg::InterfaceOrientation::Portrait, true, 40, 1},
        {"pad portrait", ui::Environment::pad(), cg::InterfaceOrientation::Portrait, true, 40, 1},
        {"pad landscape", ui::Environment::pad(), cg::InterfaceOrientation::LandscapeLeft, false,
         40, 0},
    };
    for (const Case& c : cases) {
        // The orientation is set before the page is made and shown, so that its first layout
        // already uses it. Each row gets a new page, so no constraint carries over from the row
        // before.
        ui::Application::sharedApplication()->setStatusBarOrientation(c.orientation);
        auto screen = page<AWSRegistrationViewController>();
        showPage(c.environment);
        EXPECT_EQ(screen->titleToImageConstraint->isActive(), c.titleToImage) << c.name;
        EXPECT_EQ(screen->titleTopConstraint->isActive(), !c.titleToImage) << c.name;
        EXPECT_EQ(screen->buttonsTopConstraint->constant(), c.buttonsTop) << c.name;
        EXPECT_EQ(screen->imageView.lock()->alpha(), c.logoAlpha) << c.name;
        // The page is detached here because the next showPage() replaces the window; TearDown()
        // sees only the last one.
        window_->setRootViewController(nullptr);
    }
    // The application object is shared, so a landscape orientation left by the last row would
    // reach the tests that run afterwards.
    ui::Application::sharedApplication()->setStatusBarOrientation(
        cg::InterfaceOrientation::Portrait);
}

}  // namespace
}  // namespace orv
