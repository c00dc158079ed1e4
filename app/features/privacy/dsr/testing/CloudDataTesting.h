#pragma once

// Test support for the cloud-data rights screens: services that record what the screens asked
// of the account session and the sync switch, a sign-in flow and a password check that record
// their calls, and a coordinator on a navigation controller in a window.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/domain/privacy/dsr/testing/DataRightsTesting.h"
#include "app/features/privacy/dsr/OVSyncGDPRCoordinator.h"
#include "app/features/privacy/dsr/OVSyncGDPRServices.h"
#include "app/kit/services/ProfilePasswordCheck.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/testing/SandboxFolder.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"

namespace orv::testing {

// The account session and sync switch as the screens see them, recording every call.
struct RecordedCloudServices {
    bool signedIn = true;
    int64_t service = 2;
    std::optional<fnd::Error> signOutError;
    std::optional<fnd::Error> switchError;
    std::vector<std::string> calls;
    std::shared_ptr<ThreadedReplyClient> client = std::make_shared<ThreadedReplyClient>();

    OVSyncGDPRServices services() {
        OVSyncGDPRServices made;
        made.isLoggedIn = [this] { return signedIn; };
        made.localSignOut = [this](OVSyncGDPRServices::ErrorCompletion completion) {
            calls.push_back("signOut");
            if (!signOutError) signedIn = false;
            fnd::DispatchQueue::main().async([this, completion] { completion(signOutError); });
        };
        made.serviceType = [this] { return service; };
        made.setServiceType = [this](int64_t type, OVSyncGDPRServices::ErrorCompletion completion) {
            calls.push_back("service " + std::to_string(type));
            if (!switchError) service = type;
            fnd::DispatchQueue::main().async([this, completion] { completion(switchError); });
        };
        made.apiClient = [this] { return client; };
        made.localProfiles = [](const std::string&) { return nullptr; };
        return made;
    }
};

class RecordingSignIn : public OVSyncGDPRSignIn {
public:
    void presentAWSAuthorization(const std::shared_ptr<ui::NavigationController>&,
                                 std::function<void()> onSuccess) override {
        ++shown;
        succeed = std::move(onSuccess);
    }
    int shown = 0;
    std::function<void()> succeed;
};

class RecordingPasswordCheck : public ProfilePasswordCheck {
public:
    void checkPassword(const std::shared_ptr<UserAccount>& profile, const std::shared_ptr<ui::ViewController>&,
                       std::function<void()> onSuccess) override {
        asked.push_back(profile);
        succeed = std::move(onSuccess);
    }
    std::vector<std::shared_ptr<UserAccount>> asked;
    std::function<void()> succeed;
};

// A coordinator on a navigation controller (over one plain screen) in a window, with recorded
// services; with shellLook set before SetUp the stack lies in the window as the shell's stacks
// do (see setShellRoot).
class CloudDataFlowTest : public UIKitTest {
protected:
    explicit CloudDataFlowTest(Measurer measurer = Measurer::FixedWidth) : UIKitTest(measurer) {}
    void SetUp() override {
        sandbox_.setUpFolder();
        OVUserDefaults::resetStandardUserDefaults();
        OVSyncGDPRServices::setShared(recorded.services());
        const auto size = ui::Environment::current().screenSize;
        window = ui::create<ui::Window>(fnd::Rect(0, 0, size.width, size.height));
        opener = ui::create<ui::ViewController>();
        navigation = ui::create<ui::NavigationController>(opener);
        if (shellLook) {
            setShellRoot(*window, navigation);
        } else {
            window->setRootViewController(navigation);
        }
        window->makeKeyAndVisible();
        coordinator = std::make_shared<OVSyncGDPRCoordinator>(navigation);
        ui::testing::runUntilIdle();
    }
    void TearDown() override {
        if (navigation->presentedViewController()) {
            navigation->dismissViewControllerAnimated(false, nullptr);
        }
        ui::testing::runUntilIdle();
        fnd::RunLoop::main().runUntilIdle();
        coordinator.reset();
        navigation.reset();
        window.reset();
        OVSyncGDPRServices::setShared(OVSyncGDPRServices::standard());
        OVSyncGDPRSignIn::setShared(nullptr);
        ProfilePasswordCheck::setShared(nullptr);
        OVUserDefaults::resetStandardUserDefaults();
        sandbox_.tearDownFolder();
    }
    // Turns the main queue until `condition` holds (the replies come from another thread).
    static bool settle(const std::function<bool()>& condition) {
        return fnd::RunLoop::main().runUntil([&] {
            ui::testing::runUntilIdle();
            return condition();
        }, 10);
    }

    bool shellLook = false;
    fnd::testing::SandboxFolder sandbox_;
    RecordedCloudServices recorded;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> opener;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<OVSyncGDPRCoordinator> coordinator;
};

// A "Copy" reply with one profile per (key, name) and one file each.
inline std::string copyReplyWithProfiles(const std::vector<std::pair<std::string, std::string>>& profiles,
                                         const std::string& fileURL = "http://127.0.0.1:1/a.csv") {
    std::string data = R"({"Common": {"EncryptedFiles": []})";
    for (const auto& [key, name] : profiles) {
        data += ", \"" + key + R"(": {"Name": ")" + name + R"(", "EncryptedFiles": [{"FileUID": "u/a.csv", "URL": ")" +
                fileURL + R"(", "KeyData": "a2V5", "KeyMD5": "bWQ1"}]})";
    }
    return R"({"Status": 0, "Error": null, "Response": {"Data": )" + data + "}}}";
}

}  // namespace orv::testing
