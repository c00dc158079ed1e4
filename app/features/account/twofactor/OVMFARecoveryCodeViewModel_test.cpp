// The recovery-key rows over a scripted interface client: the link asks once a tap (and opens
// nothing), a key shows with its export and the usage hint, the last key is kept, and a reply
// without a key shows its error and leaves nothing to share.

#include "app/features/account/twofactor/OVMFARecoveryCodeViewModel.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "app/core/foundation/mapping/OVJSON.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/domain/sync/cloud/api/OVAPIProtocols.h"
#include "app/domain/sync/cloud/api/OVAPIResponse.h"
#include "app/kit/uikit/cells/OVAccessoryCellViewModel.h"
#include "app/kit/uikit/cells/OVHintCellViewModel.h"
#include "app/kit/uikit/cells/OVHintLinkCellViewModel.h"
#include "app/kit/uikit/controllers/OVPopoverPresentationSourceData.h"
#include "app/features/account/signin/testing/AuthenticationScreenRenders.h"
#include "app/features/account/twofactor/OVATwoFactorScreens.h"
#include "app/features/account/twofactor/OVMFARecoveryCodeViewController.h"
#include "app/kit/uikit/pickers/UIKitPickers.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Application.h"
#include "platform/foundation/UnicodeString.h"
#include "platform/ui/testing/Input.h"
#include "platform/ui/testing/TreeDump.h"

namespace orv {
namespace {

// Answers each request with the next scripted reply, from another thread as a client may.
class ScriptedRecoveryClient : public OVAPIClientProtocol {
public:
    void sendRequest(const std::shared_ptr<OVAPIRequestProtocol>& request, OVAPICompletion completion) override {
        paths.push_back(request->method() + " " + request->resourcePath());
        // The path was just added, so the first request reads replies[0]. A request beyond the
        // script makes at() throw instead of passing unnoticed.
        const std::string reply = replies.at(paths.size() - 1);
        // The request names its own response class, so the model gets the type it casts to.
        auto response = std::dynamic_pointer_cast<OVAPIResponse>(request->responseClass()());
        // Joining at once means the completion has finished on the other thread when sendRequest()
        // returns. What remains is the block the model put on the main queue, which the tests
        // drain.
        std::thread([response, reply, completion] {
            response->initWithJSON(*OVJSON::jsonWithJSONString(reply));
            completion(response);
        }).join();
    }
    std::shared_ptr<OVAPIClientDelegate> delegate() const override { return nullptr; }
    void setDelegate(const std::shared_ptr<OVAPIClientDelegate>&) override {}

    std::vector<std::string> replies;
    std::vector<std::string> paths;
};

// Stands in for both the view and the coordinator and records what the model tells each of them.
class RecoveryScreenRecorder : public OVMFARecoveryCodeViewModelViewDelegate,
                               public OVMFARecoveryCodeViewModelCoordinatorDelegate {
public:
    // Counts up on start and down on stop, so 0 after a request means that the two calls were
    // paired.
    void baseViewModelUIDelegateStartActivity() override { ++waiting; }
    void baseViewModelUIDelegateStopActivity() override { --waiting; }
    void baseViewModelUIDelegateShowAlertWithMessage(const std::string& message) override { alerts.push_back(message); }
    void baseViewModelUIDelegateUpdateTable() override { ++updates; }
    void mfaRecoveryCodeViewModelDidReceiveCode(OVMFARecoveryCodeViewModel&, const std::string& code) override {
        received.push_back(code);
    }
    void mfaRecoveryCodeViewModelDidExportRecoveryCode(
        OVMFARecoveryCodeViewModel&, const std::string& code,
        const std::shared_ptr<OVPopoverPresentationSourceData>& anchor) override {
        exported.push_back(code);
        lastAnchor = anchor;
    }
    int waiting = 0;
    int updates = 0;
    std::vector<std::string> alerts;
    std::vector<std::string> received;
    std::vector<std::string> exported;
    // Kept so a test can check that the very object given to the button's handler arrives at the
    // coordinator.
    std::shared_ptr<OVPopoverPresentationSourceData> lastAnchor;
};

class RecoveryCodeModelTest : public fnd::testing::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        client_ = std::make_shared<ScriptedRecoveryClient>();
        recorder_ = std::make_shared<RecoveryScreenRecorder>();
        model_ = std::make_shared<OVMFARecoveryCodeViewModel>(client_);
        // The model holds its delegates weakly, so the fixture's own pointer is what keeps the
        // recorder alive.
        model_->setViewDelegate(recorder_);
        model_->setCoordinatorDelegate(recorder_);
    }
    std::shared_ptr<ScriptedRecoveryClient> client_;
    std::shared_ptr<RecoveryScreenRecorder> recorder_;
    std::shared_ptr<OVMFARecoveryCodeViewModel> model_;
};

// Walks through one model's whole life: the hint, a refused address, a first key, its export, then
// a second key that replaces the first.
TEST_F(RecoveryCodeModelTest, TheLinkAsksForAKeyThatIsShownAndSharedAsReceived) {
    ASSERT_EQ(model_->numberOfRowsInSection(0), 1);
    auto hint = std::dynamic_pointer_cast<OVHintLinkCellViewModel>(model_->viewModelForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->linkTitle(), localizedText("MFANewRecoveryKeyButton"));
    EXPECT_EQ(hint->linkURLString(), OVMFARecoveryCodeViewModel::kGetRecoveryCodeLink);

    // Another address in the hint does nothing; the private one asks, and neither is opened.
    EXPECT_FALSE(model_->shouldInteractWithURL("https://example.com/"));
    EXPECT_TRUE(client_->paths.empty());
    // The row with the export button does not exist yet, so the click is made directly to reach
    // the check for a missing key.
    model_->shareClick(nullptr);
    EXPECT_TRUE(recorder_->exported.empty()) << "nothing to share before a key";

    // One reply for each of the two requests below, used in this order.
    client_->replies = {R"({"Status":0,"Response":{"RecoveryCode":"AB3-K7Q-2M9-XZP"}})",
                        R"({"Status":0,"Response":{"RecoveryCode":"ZZZ999YYY888"}})"};
    EXPECT_FALSE(model_->shouldInteractWithURL(OVMFARecoveryCodeViewModel::kGetRecoveryCodeLink));
    // The key is stored by a block on the main queue, so nothing has changed in the model until
    // the queue is drained.
    fnd::testing::drainMainQueue();
    // Exactly one entry shows that a single tap sends a single request.
    EXPECT_EQ(client_->paths, std::vector<std::string>{"GET /sync/mfa/recoverycode"});
    EXPECT_EQ(recorder_->waiting, 0);
    EXPECT_EQ(recorder_->updates, 1);
    ASSERT_TRUE(model_->isRecoveryCodeReceived());
    ASSERT_EQ(model_->numberOfRowsInSection(0), 2);
    auto keyRow = std::dynamic_pointer_cast<OVAccessoryLocationCellViewModel>(model_->viewModelForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(keyRow);
    EXPECT_EQ(keyRow->title(), "AB3-K7Q-2M9-XZP") << "shown as received";
    auto usage = std::dynamic_pointer_cast<OVHintCellViewModel>(model_->viewModelForRowAtIndexPath({0, 1}));
    ASSERT_TRUE(usage);
    // Row 2 lies just past the two rows and must give null.
    EXPECT_FALSE(model_->viewModelForRowAtIndexPath({0, 2}));

    auto anchor = std::make_shared<OVPopoverPresentationSourceData>(nullptr, fnd::Rect(1, 2, 3, 4));
    // Runs the handler the cell's button would run, going through the row's weak reference back to
    // shareClick().
    keyRow->buttonActionHandlerWithLocation()(anchor);
    EXPECT_EQ(recorder_->exported, std::vector<std::string>{"AB3-K7Q-2M9-XZP"});
    EXPECT_EQ(recorder_->lastAnchor, anchor);

    // Another request: the last key is the one kept and shared.
    model_->getRecoveryCodeClick();
    fnd::testing::drainMainQueue();
    EXPECT_EQ(model_->recoveryCode(), std::optional<std::string>("ZZZ999YYY888"));
    // Both keys were announced in turn, although the model keeps only the second.
    EXPECT_EQ(recorder_->received, (std::vector<std::string>{"AB3-K7Q-2M9-XZP", "ZZZ999YYY888"}));
    model_->shareClick(anchor);
    EXPECT_EQ(recorder_->exported.back(), "ZZZ999YYY888");
}

// Covers two ways of getting no key, an error reply and a key of the wrong type, and expects the
// first state to survive both.
TEST_F(RecoveryCodeModelTest, AReplyWithoutAKeyShowsItsErrorAndOffersNothing) {
    // The second reply reports status 0 but carries the number 17 where a string belongs, so the
    // status alone must not count as success.
    client_->replies = {R"({"Status":1,"Error":{"ErrorType":"Auth/NotAuthorized","Message":"Sign in again."}})",
                        R"({"Status":0,"Response":{"RecoveryCode":17}})"};
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        model_->shouldInteractWithURL(OVMFARecoveryCodeViewModel::kGetRecoveryCodeLink);
        fnd::testing::drainMainQueue();
        EXPECT_EQ(recorder_->waiting, 0);
        // Each failure adds one alert: 1 after the first attempt and 2 after the second.
        EXPECT_EQ(recorder_->alerts.size(), static_cast<size_t>(attempt + 1));
        EXPECT_FALSE(recorder_->alerts.back().empty());
        EXPECT_FALSE(model_->isRecoveryCodeReceived());
        EXPECT_EQ(model_->numberOfRowsInSection(0), 1);
    }
    // The table is reloaded only when a key arrives, so two failures leave the count at 0.
    EXPECT_EQ(recorder_->updates, 0);
    model_->shareClick(nullptr);
    EXPECT_TRUE(recorder_->exported.empty());
}

// The screen over the same scripted client: a tap on the hint's link (never opened) brings the
// key row, whose export button hands the key and its place to the coordinator.
class RecoveryCodeScreenTest : public testing::AuthenticationScreenRenderTest {
protected:
    void SetUp() override {
        AuthenticationScreenRenderTest::SetUp();
        // The services and the layouts are registered before any test asks for the screen, which
        // is looked up by name.
        UIKitPickers::registerServices();
        registerTwoFactorScreens();
        client_ = std::make_shared<ScriptedRecoveryClient>();
        recorder_ = std::make_shared<RecoveryScreenRecorder>();
    }
    // Builds the screen as the application would, with both models set before the view loads, and
    // returns it inside a navigation controller. The typed pointer stays in screen_ for tests that
    // need the model behind it.
    std::shared_ptr<ui::ViewController> screen(std::shared_ptr<OVMFARecoveryCodeColorViewModelProtocol> colors) {
        auto made = OVMFARecoveryCodeViewController::initViewControllerFromMFAStoryboard();
        auto model = std::make_shared<OVMFARecoveryCodeViewModel>(client_);
        made->setViewModel(model);
        made->setColorViewModel(std::move(colors));
        // Here the controller is the view delegate and the recorder only the coordinator, so the
        // recorder sees exports but no updates, alerts or activity.
        model->setViewDelegate(made);
        model->setCoordinatorDelegate(recorder_);
        screen_ = made;
        return ui::create<ui::NavigationController>(made);
    }
    std::shared_ptr<ScriptedRecoveryClient> client_;
    std::shared_ptr<RecoveryScreenRecorder> recorder_;
    std::shared_ptr<OVMFARecoveryCodeViewController> screen_;
};

// Drives the real text view and button, so the link's delegate, the table reload and the export
// handler are tested together.
TEST_F(RecoveryCodeScreenTest, TheLinkBringsTheKeyAndItsExport) {
    client_->replies = {R"({"Status":0,"Response":{"RecoveryCode":"AB3K7Q2M9XZP"}})"};
    auto window = show([&] { return screen(std::make_shared<OVMFARecoveryCodeWhiteColorViewModel>()); },
                       ui::Environment::phone());
    auto text = std::dynamic_pointer_cast<ui::TextView>(ui::testing::findView("mfaRecovery.getKey"));
    ASSERT_TRUE(text);
    const std::string shown = text->text();
    const std::string button = localizedText("MFANewRecoveryKeyButton");
    ASSERT_NE(shown.find(button), std::string::npos) << shown;
    // Index 0 falls in the hint's sentence, ahead of the link at the end of the text.
    EXPECT_FALSE(text->interactWithLinkAtIndex(0)) << "the hint's text is no link";
    EXPECT_TRUE(client_->paths.empty());
    // find() counts bytes, while the text view is given an index in UTF-16 units, so the part
    // before the link is converted first. A prefix of "é" and two line breaks is 4 bytes in UTF-8
    // but 3 units. Adding 1 lands inside the link and not on its edge.
    const auto linkStart = fnd::UnicodeString::utf16(shown.substr(0, shown.find(button))).size();
    text->interactWithLinkAtIndex(linkStart + 1);
    // Lets the main queue deliver the key and the table reload before anything is checked.
    ui::testing::runUntilIdle();
    EXPECT_EQ(client_->paths.size(), 1u);
    EXPECT_TRUE(ui::Application::sharedApplication()->openedURLs().empty());
    // The reloaded table needs a layout pass before the key's cell is sure to be in the dumped
    // tree.
    window->layoutIfNeeded();
    const std::string dump = ui::testing::dumpTree(*window);
    EXPECT_NE(dump.find("AB3K7Q2M9XZP"), std::string::npos) << dump;
    // Finds the button by the identifier that the controller sets while configuring the key row.
    ui::testing::tap("mfaRecovery.export");
    EXPECT_EQ(recorder_->exported, std::vector<std::string>{"AB3K7Q2M9XZP"});
    ASSERT_TRUE(recorder_->lastAnchor);
    // Takes the screen out of the window before the fixture is torn down.
    window->setRootViewController(nullptr);
}

// The screen with a key, rendered at phone 3x and pad 2x: white (one picture for both themes)
// and in the theme's colours (one picture a theme).
TEST_F(RecoveryCodeScreenTest, RendersWithAKey) {
    const auto withKey = [&](std::shared_ptr<OVMFARecoveryCodeColorViewModelProtocol> colors) {
        // The scripted client picks its reply by the number of recorded paths. This function runs
        // once for each picture, so without clearing them the second run would ask for replies[1]
        // of a list of one and throw.
        client_->paths.clear();
        client_->replies = {R"({"Status":0,"Response":{"RecoveryCode":"AB3K7Q2M9XZP"}})"};
        auto made = screen(std::move(colors));
        // Asks through the model directly, without a tap, and before the screen is shown. The
        // answer waits on the main queue. If it is handled before the table exists, the reload is
        // skipped and the first load already finds the key.
        screen_->viewModel()->getRecoveryCodeClick();
        return made;
    };
    // The white colours do not follow the theme, so one golden name serves for both looks.
    renderOnBothDevices([&] { return withKey(std::make_shared<OVMFARecoveryCodeWhiteColorViewModel>()); },
                        "app/features/account/twofactor/testing/goldens/MFARecoveryKeyWhite");
    struct Device {
        ui::Environment environment;
        double scale;
        const char* name;
    };
    // Two devices with two looks each give four pictures.
    for (const Device& device : {Device{ui::Environment::phone(), 3, "Phone"}, Device{ui::Environment::pad(), 2, "Pad"}}) {
        for (const auto look : {testing::LookTheme::Light, testing::LookTheme::Dark}) {
            // The same theme name is filled anew in each round and then switched to. Both steps
            // come before the screen is built, since its background and bar tint are read once,
            // when the view loads.
            theme().setTheme("look", testing::lookTheme(look));
            theme().switchToTheme("look");
            auto window = show([&] { return withKey(std::make_shared<OVMFARecoveryCodeCurrentThemeColorViewModel>()); },
                               device.environment);
            auto image = ui::Renderer::imageOfView(*window, device.scale);
            ASSERT_TRUE(image);
            // The name is put together from look and device, for example
            // "MFARecoveryKeyThemeDarkPad.png".
            const std::string golden = std::string("app/features/account/twofactor/testing/goldens/MFARecoveryKeyTheme") +
                                       (look == testing::LookTheme::Dark ? "Dark" : "Light") + device.name + ".png";
            // An EXPECT, so one differing picture does not keep the remaining ones from being
            // compared.
            EXPECT_TRUE(cg::testing::matchesGolden(*image, cg::testing::sourcePath(golden))) << golden;
            // Detaches this round's screen before the next round changes the theme and shows
            // another.
            window->setRootViewController(nullptr);
        }
    }
}

}  // namespace
}  // namespace orv
