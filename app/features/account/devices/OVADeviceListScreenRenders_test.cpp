// Both device lists rendered at phone 3x and pad 2x in both themes, over a device manager whose
// service answers a fixed list of four devices, this one among them.

#include <gtest/gtest.h>

#include "app/core/foundation/mapping/OVJSON.h"
#include "app/domain/banking/core/OBKeychainManager.h"
#include "app/domain/sync/cloud/api/OVAPIProtocols.h"
#include "app/domain/sync/cloud/api/OVAPIResponse.h"
#include "app/domain/sync/cloud/engine/OVCDeviceManager.h"
#include "app/domain/sync/cloud/engine/OVCDeviceManagerConfiguration.h"
#include "app/domain/sync/cloud/engine/OVDeviceInfoManager.h"
#include "app/features/account/devices/OVADeviceScreens.h"
#include "app/features/account/devices/OVAResolveDeviceLimitViewController.h"
#include "app/features/account/devices/OVAuthorizationDeviceListViewController.h"
#include "app/features/account/signin/testing/AuthenticationScreenRenders.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/pickers/UIKitPickers.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/testing/TreeDump.h"

namespace orv {
namespace {

// Answers every call at once with the same devices reply.
class FixedDevicesClient : public OVAPIClientProtocol {
public:
    explicit FixedDevicesClient(std::string reply) : reply_(std::move(reply)) {}
    // The completion runs on the caller's thread before this call returns, so the client itself
    // adds nothing to wait for.
    void sendRequest(const std::shared_ptr<OVAPIRequestProtocol>& request, OVAPICompletion completion) override {
        // The request supplies the factory for its own response type, so one canned reply can
        // serve whichever request the manager sends.
        auto response = std::dynamic_pointer_cast<OVAPIResponse>(request->responseClass()());
        response->initWithJSON(*OVJSON::jsonWithJSONString(reply_));
        completion(response);
    }
    // No delegate is kept: the setter drops it and the getter answers null, which leaves the
    // completion as the only way out of this client.
    std::shared_ptr<OVAPIClientDelegate> delegate() const override { return nullptr; }
    void setDelegate(const std::shared_ptr<OVAPIClientDelegate>&) override {}

private:
    std::string reply_;
};

// Puts a real device manager over the canned client, so both screens are drawn from the same
// parsed devices.
class DeviceListRenderTest : public testing::AuthenticationScreenRenderTest {
protected:
    void SetUp() override {
        AuthenticationScreenRenderTest::SetUp();
        UIKitPickers::registerServices();
        registerDeviceScreens();
        // Needed before the reply is put together, because this device's id is spliced into the
        // JSON; that id is what lets one of the four entries stand for this device.
        deviceInfo_ = std::make_unique<OVDeviceInfoManager>(keychain_);
        // This device comes second in the reply on purpose: the newer list is expected to show it
        // in row 0, so a list left in the service's order would fail the check on the remove
        // buttons.
        const std::string reply = R"({"Status":0,"Response":{"Devices":[)"
                                  R"({"Id":"ipad","Name":"Kitchen iPad","Type":"iPad"},)"
                                  R"({"Id":")" + deviceInfo_->deviceId() + R"(","Name":"Pat's laptop","Type":"Linux"},)"
                                  R"({"Id":"phone","Name":"Pat's phone","Type":"iPhone"},)"
                                  R"({"Id":"desk","Name":"desk computer","Type":"Linux"}]}})";
        manager_ = std::make_shared<OVCDeviceManager>(
            std::make_shared<OVCDeviceManagerConfiguration>(std::make_shared<FixedDevicesClient>(reply), nullptr),
            *deviceInfo_);
    }
    // Builds a new screen and model on each call, all sharing the fixture's manager.
    std::shared_ptr<ui::ViewController> newerStep() {
        auto screen = std::dynamic_pointer_cast<OVAResolveDeviceLimitViewController>(ControllerRegistry::instantiate(
            std::string("OVAAuthentication/") + OVAResolveDeviceLimitViewController::kClassName));
        auto model = std::make_shared<OVAResolveDeviceLimitViewModel>(nullptr, manager_);
        // The reply holds four devices, so a limit of 3 puts the account one over it.
        model->setDeviceLimit(3);
        // The delegate is set before the screen receives the model, so whatever the model reports
        // from then on finds its screen.
        model->setViewDelegate(screen);
        screen->setViewModel(model);
        return screen;
    }
    // The older screen takes its limit of 3 through the model's constructor and is shown inside a
    // navigation controller, unlike the newer step, which is returned bare.
    std::shared_ptr<ui::ViewController> olderList() {
        auto screen = std::dynamic_pointer_cast<OVAuthorizationDeviceListViewController>(ControllerRegistry::instantiate(
            std::string("AWS/") + OVAuthorizationDeviceListViewController::kClassName));
        auto model = std::make_shared<OVAuthorizationDeviceListViewModel>(manager_, 3);
        model->setViewDelegate(screen);
        screen->setViewModel(model);
        return ui::create<ui::NavigationController>(screen);
    }

    OBKeychainManager keychain_;
    // Declared before the manager that is built on it, so it is destroyed after the manager.
    std::unique_ptr<OVDeviceInfoManager> deviceInfo_;
    std::shared_ptr<OVCDeviceManager> manager_;
};

TEST_F(DeviceListRenderTest, TheNewerDeviceLimitStep) {
    renderOnBothDevices([this] { return newerStep(); }, "app/features/account/devices/testing/goldens/DeviceLimit");
    // The tree is dumped from a screen made anew, not from one of those rendered for the goldens.
    const std::string dump = ui::testing::dumpTree(*show([this] { return newerStep(); }, ui::Environment::phone()));
    // Row 1 must offer removal: with this device moved to row 0, the next row belongs to another
    // device.
    for (const char* shown : {"Pat's laptop", "Kitchen iPad", "desk computer", "deviceLimit.row.1.remove"}) {
        EXPECT_NE(dump.find(shown), std::string::npos) << shown << "\n" << dump;
    }
    EXPECT_EQ(dump.find("deviceLimit.row.0.remove"), std::string::npos) << "this device has no remove button\n" << dump;
}

TEST_F(DeviceListRenderTest, TheOlderListAtTheLimit) {
    renderOnBothDevices([this] { return olderList(); }, "app/features/account/devices/testing/goldens/DeviceList");
    const std::string dump = ui::testing::dumpTree(*show([this] { return olderList(); }, ui::Environment::phone()));
    // With four devices, row 3 is the last when counting from 0, so finding its button shows that
    // the list was built to its end.
    for (const char* shown : {"Pat's laptop", "Pat's phone", "deviceList.row.3.remove"}) {
        EXPECT_NE(dump.find(shown), std::string::npos) << shown << "\n" << dump;
    }
}

}  // namespace
}  // namespace orv
