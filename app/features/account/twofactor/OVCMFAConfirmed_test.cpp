// The confirmed screen over a scripted interface client: the key loads once and shows with its
// share button (anchored on the button), Done works before it arrives, and a failed load or an
// answer without a key shows the error and returns to the code step. Rendered with a key.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "app/core/foundation/mapping/OVJSON.h"
#include "app/domain/sync/cloud/api/OVAPIProtocols.h"
#include "app/domain/sync/cloud/api/OVAPIResponse.h"
#include "app/features/account/signin/testing/AuthenticationScreenRenders.h"
#include "app/features/account/twofactor/OVATwoFactorScreens.h"
#include "app/features/account/twofactor/OVCMFAConfirmedViewController.h"
#include "app/kit/uikit/controllers/OVPopoverPresentationSourceData.h"
#include "app/kit/uikit/pickers/UIKitPickers.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/testing/Input.h"
#include "platform/ui/testing/Presentations.h"

namespace orv {
namespace {

// Holds each request until the test answers it (from another thread, as a client may).
class HeldKeyClient : public OVAPIClientProtocol {
public:
    // The response object is made here from the request's own class and parked beside the
    // completion. Nothing completes until answer() runs, so a test can look at the screen while
    // the load is still open.
    void sendRequest(const std::shared_ptr<OVAPIRequestProtocol>& request, OVAPICompletion completion) override {
        paths.push_back(request->resourcePath());
        pending.push_back({std::dynamic_pointer_cast<OVAPIResponse>(request->responseClass()()), std::move(completion)});
    }
    // Answers the oldest held request, so one must be pending: front() on an empty vector is
    // undefined. The entry is copied out and erased before the completion runs, so a request sent
    // from inside the completion queues behind it undisturbed.
    void answer(const std::string& reply) {
        auto [response, completion] = pending.front();
        pending.erase(pending.begin());
        // The join means the completion has returned by the time answer() does. Work it hands on
        // to the main loop still waits for runUntilIdle().
        std::thread([response = response, completion = completion, reply] {
            response->initWithJSON(*OVJSON::jsonWithJSONString(reply));
            completion(response);
        }).join();
    }
    std::shared_ptr<OVAPIClientDelegate> delegate() const override { return nullptr; }
    void setDelegate(const std::shared_ptr<OVAPIClientDelegate>&) override {}

    std::vector<std::string> paths;
    std::vector<std::pair<std::shared_ptr<OVAPIResponse>, OVAPICompletion>> pending;
};

// Writes the model's delegate calls down in order and navigates nowhere, so the screen stays up
// after "done" or "cancel" and can still be inspected.
class ConfirmedRecorder : public OVCMFAConfirmedViewModelDelegate {
public:
    void mfaConfirmedViewModelDone(OVCMFAConfirmedViewModel&) override { calls.push_back("done"); }
    void mfaConfirmedViewModelCancel(OVCMFAConfirmedViewModel&) override { calls.push_back("cancel"); }
    void mfaConfirmedViewModelShareRecoveryKey(OVCMFAConfirmedViewModel&, const std::string& key,
                                               const std::shared_ptr<OVPopoverPresentationSourceData>& anchor) override {
        calls.push_back("share " + key);
        lastAnchor = anchor;
    }
    std::vector<std::string> calls;
    std::shared_ptr<OVPopoverPresentationSourceData> lastAnchor;
};

class ConfirmedScreenTest : public testing::AuthenticationScreenRenderTest {
protected:
    void SetUp() override {
        AuthenticationScreenRenderTest::SetUp();
        // Both registrations come before a test body instantiates the screen.
        UIKitPickers::registerServices();
        registerTwoFactorScreens();
        client_ = std::make_shared<HeldKeyClient>();
        recorder_ = std::make_shared<ConfirmedRecorder>();
    }
    // Builds a new screen and model on the shared client and recorder. screen_ is replaced by each
    // call, so it refers to the screen made last.
    std::shared_ptr<ui::ViewController> confirmed(std::shared_ptr<OVCMFAConfirmedColorViewModel> colors) {
        screen_ = OVCMFAConfirmedViewController::instantiate();
        auto model = std::make_shared<OVCMFAConfirmedViewModel>(client_);
        model->setDelegate(recorder_);
        screen_->setViewModel(model);
        screen_->setColorViewModel(std::move(colors));
        return ui::create<ui::NavigationController>(screen_);
    }
    std::shared_ptr<HeldKeyClient> client_;
    std::shared_ptr<ConfirmedRecorder> recorder_;
    std::shared_ptr<OVCMFAConfirmedViewController> screen_;
};

TEST_F(ConfirmedScreenTest, TheKeyLoadsOnceAndIsSharedFromItsButton) {
    auto window = show([&] { return confirmed(std::make_shared<OVCMFAConfirmedWhiteThemeColorViewModel>()); },
                       ui::Environment::phone());
    // Checked straight after showing: the request goes out without any tap.
    ASSERT_EQ(client_->paths, std::vector<std::string>{"/sync/mfa/recoverycode"});
    EXPECT_TRUE(screen_->shareButton.lock()->isHidden());
    EXPECT_TRUE(screen_->doneItem()->isEnabled());
    // Called directly because the button is still hidden. The click must be swallowed while there
    // is no key.
    screen_->shareButtonClick();
    EXPECT_TRUE(recorder_->calls.empty()) << "nothing to share before the key";

    client_->answer(R"({"Status":0,"Response":{"RecoveryCode":"AB3K7Q2M9XZP"}})");
    ui::testing::runUntilIdle();
    EXPECT_EQ(screen_->recoveryKeyLabel.lock()->text(), "AB3K7Q2M9XZP");
    EXPECT_FALSE(screen_->shareButton.lock()->isHidden());
    // This time the tap goes through the visible button, which proves the button's wiring as well
    // as the handler.
    ui::testing::tap("mfaConfirmed.share");
    ASSERT_EQ(recorder_->calls, std::vector<std::string>{"share AB3K7Q2M9XZP"});
    EXPECT_EQ(recorder_->lastAnchor->view(), screen_->shareButton.lock());
    EXPECT_EQ(client_->paths.size(), 1u) << "loaded once";
    window->setRootViewController(nullptr);
}

TEST_F(ConfirmedScreenTest, DoneWorksBeforeTheKeyAndAFailedLoadGoesBack) {
    struct Case {
        std::string reply;
    };
    // One reply is a reported error, the other a success whose response holds no key. Both have to
    // end the same way.
    const std::vector<Case> cases = {
        {R"({"Status":1,"Error":{"ErrorType":"Auth/NotAuthorized","Message":"Sign in again."}})"},
        {R"({"Status":0,"Response":{}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        // The recorder outlives the loop pass. Without the clear, the second case would start with
        // "done", "cancel" from the first and fail its comparison.
        recorder_->calls.clear();
        auto window = show([&] { return confirmed(std::make_shared<OVCMFAConfirmedColorViewModel>()); },
                           ui::Environment::phone());
        // The load is still held at this point, so "done" must be recorded without the key.
        ui::testing::tap(screen_->doneItem());
        EXPECT_EQ(recorder_->calls, std::vector<std::string>{"done"});
        client_->answer(c.reply);
        ui::testing::runUntilIdle();
        EXPECT_EQ(recorder_->calls, (std::vector<std::string>{"done", "cancel"}));
        auto alert = ui::testing::presentedAlert();
        ASSERT_TRUE(alert);
        // An absent message counts as empty here, so the alert has to carry a text.
        EXPECT_FALSE(alert->message().value_or("").empty());
        EXPECT_TRUE(screen_->shareButton.lock()->isHidden());
        window->setRootViewController(nullptr);
    }
}

TEST_F(ConfirmedScreenTest, RendersWithAKey) {
    // Loading the view sends the request, so it must come before answer(), which needs one
    // pending. The lambda builds a fresh screen with its own answered load whenever it is called.
    const auto withKey = [&] {
        auto made = confirmed(std::make_shared<OVCMFAConfirmedWhiteThemeColorViewModel>());
        screen_->loadViewIfNeeded();
        client_->answer(R"({"Status":0,"Response":{"RecoveryCode":"AB3K7Q2M9XZP"}})");
        return made;
    };
    renderOnBothDevices(withKey, "app/features/account/twofactor/testing/goldens/MFAConfirmedWhite");
}

}  // namespace
}  // namespace orv
