// Pairing an authenticator on the set-up screen and its confirmation code, against orvane-cloud
// on both stores: the QR code read back by zbarimg carries the session's link, the secret from
// it gives codes that oathtool and pyotp agree on, the code turns two-factor sign-in on (the
// next sign-in asks for a code), copy and share hand the secret on, and a refused request shows
// its error and cancels.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/features/account/password/OVAPasswordScreens.h"
#include "app/features/account/signin/kit/testing/SignInServerFixture.h"
#include "app/features/account/twofactor/OVATwoFactorScreens.h"
#include "app/features/account/twofactor/OVCMFAEnterRecoveryCodeViewModel.h"
#include "app/features/account/twofactor/OVCMFASetupViewController.h"
#include "app/kit/uikit/controllers/OVPopoverPresentationSourceData.h"
#include "platform/graphics/Image.h"
#include "platform/qr/testing/ZbarReading.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"
#include "platform/ui/testing/Input.h"
#include "platform/ui/testing/Presentations.h"

namespace orv {
namespace {

// The set-up's coordinator as the tests see it: every request recorded; copy puts the text on
// the general pasteboard as the flow's coordinator does.
class SetUpRecorder : public OVCMFASetupViewModelDelegate, public OVCEnterPasswordRecoveryCodeViewModelDelegate {
public:
    void mfaSetupViewModelCancel(OVCMFASetupViewModel&) override { calls.push_back("cancel"); }
    void mfaSetupViewModelNext(OVCMFASetupViewModel&) override { calls.push_back("next"); }
    void mfaSetupViewModelCopyTextToClipboard(OVCMFASetupViewModel&, const std::string& text) override {
        calls.push_back("copy");
        ui::Pasteboard::generalPasteboard().setString(text);
    }
    void mfaSetupViewModelShareCode(OVCMFASetupViewModel&, const std::string& text,
                                    const std::shared_ptr<OVPopoverPresentationSourceData>& anchor) override {
        calls.push_back("share");
        shared = text;
        shareAnchor = anchor;
    }
    void enterPasswordRecoveryCodeViewModelDoneWithCode(OVCEnterPasswordRecoveryCodeViewModelProtocol&,
                                                        const std::string& code) override {
        calls.push_back("done " + code);
    }
    void enterPasswordRecoveryCodeViewModelResend() override { calls.push_back("resend"); }
    void enterPasswordRecoveryCodeViewModelCanceled() override { calls.push_back("back"); }

    std::vector<std::string> calls;
    std::string shared;
    std::shared_ptr<OVPopoverPresentationSourceData> shareAnchor;
};

// The code step's screen side: the wait view and the alerts it was asked for.
class CodeStepScreenRecorder : public BaseViewModelUIDelegate {
public:
    void baseViewModelUIDelegateStartActivity() override { ++waiting; }
    void baseViewModelUIDelegateStopActivity() override { --waiting; }
    void baseViewModelUIDelegateShowAlert(const std::shared_ptr<OVAlertModel>& alert) override { alerts.push_back(alert); }
    int waiting = 0;
    std::vector<std::shared_ptr<OVAlertModel>> alerts;
};

// pyotp's code for the secret at `when`, an independent reckoning beside oathtool's.
std::string pyotpCodeAt(const std::string& secret, long long when) {
    std::string command = ORVANE_DEBIAN_PYTHON;
    command += " -c 'import pyotp,sys; print(pyotp.TOTP(sys.argv[1]).at(int(sys.argv[2])))' ";
    command += secret + " " + std::to_string(when) + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[128] = {};
    const size_t n = pipe ? std::fread(buffer, 1, sizeof buffer - 1, pipe) : 0;
    if (pipe) ::pclose(pipe);
    return std::string(buffer, n).substr(0, 6);
}

class MFASetupOnServerTest : public testing::SignInServerTest {
protected:
    void SetUp() override {
        testing::SignInServerTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        scope_.clock()->setNow(fnd::Date(static_cast<double>(serverNow())));
        registerPasswordScreens();
        registerTwoFactorScreens();
        ui::Pasteboard::generalPasteboard().reset();
        recorder_ = std::make_shared<SetUpRecorder>();
    }
    void TearDown() override {
        if (window_) window_->setRootViewController(nullptr);
        window_.reset();
        ui::Pasteboard::generalPasteboard().reset();
        testing::SignInServerTest::TearDown();
    }
    std::shared_ptr<OVCMFASetupViewController> showSetUp(std::shared_ptr<OVCMFASetupColorViewModel> colors) {
        auto screen = OVCMFASetupViewController::instantiate();
        EXPECT_TRUE(screen);
        auto model = std::make_shared<OVCMFASetupViewModel>(session_);
        model->setDelegate(recorder_);
        screen->setColorViewModel(std::move(colors));
        screen->setViewModel(model);
        navigation_ = ui::create<ui::NavigationController>(screen);
        window_ = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 812));
        window_->setRootViewController(navigation_);
        window_->makeKeyAndVisible();
        window_->layoutIfNeeded();
        return screen;
    }
    static bool secretShown(const OVCMFASetupViewController& screen) {
        auto qr = screen.qrCodeImageView.lock();
        return qr && qr->image();
    }

    ui::testing::EnvironmentScope scope_;
    std::shared_ptr<SetUpRecorder> recorder_;
    std::shared_ptr<ui::NavigationController> navigation_;
    std::shared_ptr<ui::Window> window_;
};

TEST_P(MFASetupOnServerTest, TheScreenPairsAnAuthenticatorThatTheNextSignInAsksFor) {
    createUser("pair@example.com", "Abcdef12");
    ASSERT_EQ(signIn("pair@example.com", "Abcdef12")->type(), OVASignInResult::kSignedIn);

    auto screen = showSetUp(std::make_shared<OVCMFASetupWhiteThemeColorViewModel>());
    EXPECT_FALSE(screen->nextItem()->isEnabled()) << "Next waits for the secret";
    EXPECT_EQ(screen->leftItem()->title(), std::optional<std::string>(localizedText("CloseButtonTitle")));
    ASSERT_TRUE(fnd::testing::runMainUntil([&] { return secretShown(*screen); }, 60));
    EXPECT_TRUE(screen->nextItem()->isEnabled());
    const std::string secret = screen->keyLabel.lock()->text();
    ASSERT_EQ(secret.size() % 8, 0u) << secret;
    ASSERT_FALSE(secret.empty());

    // The picture holds the session's link, read by another program's decoder.
    auto qr = std::const_pointer_cast<cg::Image>(screen->qrCodeImageView.lock()->image());
    const std::string link = qr::testing::zbarimgReading(*qr, ORVANE_ZBARIMG);
    EXPECT_EQ(link, "otpauth://totp/Orvane:pair%40example.com?secret=" + secret + "&issuer=Orvane");
    EXPECT_EQ(qr->pixelWidth() % OVCMFASetupViewModel::kQRCodeScale, 0);

    // Copy: the secret on the pasteboard, the confirmation for 2 s.
    ui::testing::tap("mfaSetup.copy");
    EXPECT_EQ(ui::Pasteboard::generalPasteboard().string(), std::optional<std::string>(secret));
    EXPECT_FALSE(screen->copiedKeyBackgroundView.lock()->isHidden());
    ui::testing::advance(1.9);
    EXPECT_FALSE(screen->copiedKeyBackgroundView.lock()->isHidden());
    ui::testing::advance(0.2);
    EXPECT_TRUE(screen->copiedKeyBackgroundView.lock()->isHidden());
    EXPECT_EQ(screen->keyBackgroundView.lock()->alpha(), 1);

    // Share: the secret, anchored on the copy button.
    ui::testing::tap("mfaSetup.export");
    EXPECT_EQ(recorder_->shared, secret);
    ASSERT_TRUE(recorder_->shareAnchor);
    EXPECT_EQ(recorder_->shareAnchor->view(), screen->view());
    auto copy = screen->keyCopyButton.lock();
    EXPECT_EQ(recorder_->shareAnchor->rect(), std::optional(copy->convertRectToView(copy->bounds(), screen->view().get())));

    // Next, then the code step; coming back shows the same secret without a new request.
    ui::testing::tap(screen->nextItem());
    EXPECT_EQ(recorder_->calls.back(), "next");
    navigation_->pushViewController(ui::create<ui::ViewController>(), false);
    ui::testing::runUntilIdle();
    navigation_->popViewControllerAnimated(false);
    ui::testing::runUntilIdle();
    EXPECT_EQ(screen->keyLabel.lock()->text(), secret);

    auto code = std::make_shared<OVCMFAEnterRecoveryCodeViewModel>(session_);
    auto codeScreen = std::make_shared<CodeStepScreenRecorder>();
    code->setDelegate(recorder_);
    code->setUiDelegate(codeScreen);
    EXPECT_TRUE(code->isShowNextOnNavigationBar());
    EXPECT_EQ(code->stringsDataSource()->navigationTitle(), localizedText("MFATitle"));

    // A wrong code: the one alert, whatever the refusal; nothing done.
    code->nextWithCode("000000" == testing::totpCodeAt(secret, serverNow()) ? "111111" : "000000");
    ASSERT_TRUE(fnd::testing::runMainUntil([&] { return !codeScreen->alerts.empty(); }, 60));
    EXPECT_EQ(codeScreen->alerts[0]->title(), std::optional<std::string>(localizedText("MFATitle")));
    EXPECT_EQ(codeScreen->alerts[0]->message(), std::optional<std::string>(localizedText("MFAInvalidCodeError")));
    EXPECT_EQ(codeScreen->waiting, 0);

    // The right code, as both readers of the secret reckon it.
    const long long now = serverNow();
    const std::string oathtool = testing::totpCodeAt(secret, now);
    ASSERT_EQ(oathtool, pyotpCodeAt(secret, now));
    code->nextWithCode(oathtool);
    ASSERT_TRUE(fnd::testing::runMainUntil([&] { return recorder_->calls.back().rfind("done", 0) == 0; }, 60));
    EXPECT_EQ(recorder_->calls.back(), "done " + oathtool);
    ASSERT_TRUE(session_->user());
    EXPECT_TRUE(session_->user()->isMFAEnabled());

    // The server now asks the next sign-in for a code, and takes one from the same secret.
    signOutHere();
    testing::ResultBox box;
    service_->signInWithCredentials(OVASignInCredentials("pair@example.com", "Abcdef12"), box.handler());
    const auto asked = box.next();
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->type(), OVASignInResult::kMultiFactorAuthenticationRequired);
    testing::ResultBox confirmed;
    service_->confirmSignInWithMFACode(pyotpCodeAt(secret, serverNow() + 30), confirmed.handler());
    const auto signedIn = confirmed.next();
    ASSERT_TRUE(signedIn);
    EXPECT_EQ(signedIn->type(), OVASignInResult::kSignedIn);
}

// Without a signed-in user the session refuses the secret: the screen shows the error's text
// and the flow is cancelled; the rescan link and Back of the code step both go back.
TEST_P(MFASetupOnServerTest, ARefusedSecretShowsItsErrorAndCancels) {
    auto screen = showSetUp(std::make_shared<OVCMFASetupColorViewModel>());
    ASSERT_TRUE(fnd::testing::runMainUntil([&] { return !recorder_->calls.empty(); }, 60));
    EXPECT_EQ(recorder_->calls, std::vector<std::string>{"cancel"});
    auto alert = ui::testing::presentedAlert();
    ASSERT_TRUE(alert);
    EXPECT_FALSE(alert->message().value_or("").empty());
    EXPECT_FALSE(secretShown(*screen));
    EXPECT_FALSE(screen->nextItem()->isEnabled());

    recorder_->calls.clear();
    auto code = std::make_shared<OVCMFAEnterRecoveryCodeViewModel>(session_);
    code->setDelegate(recorder_);
    code->actionPerform();
    code->backClick();
    EXPECT_EQ(recorder_->calls, (std::vector<std::string>{"back", "back"}));
}

INSTANTIATE_TEST_SUITE_P(Stores, MFASetupOnServerTest, ::testing::Values("sqlite", "postgresql"));

}  // namespace
}  // namespace orv
