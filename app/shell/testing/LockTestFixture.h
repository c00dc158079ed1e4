#pragma once

// Test support for the profile lock (header only): a fixture with the kit's test environment
// (a phone, a manual clock, a test theme), its own sandbox with a real profile list made from
// the bundled template, and a recording application delegate.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/foundation/prefs/OVUserDefaults.h"
#include "app/ledger/accounts/UserAccountSyncLogic.h"
#include "app/model/UserAccount.h"
#include "app/model/testing/ModelTestSupport.h"
#include "app/shell/lock/AuthApplicationDelegate.h"
#include "app/shell/lock/LockScreens.h"
#include "app/storage/AccountDataProvider.h"
#include "app/storage/OVKeychain.h"
#include "app/storage/testing/StorageTestSupport.h"
#include "app/uikit/cells/UIKitCells.h"
#include "app/uikit/controllers/OVViewModel.h"
#include "app/uikit/controllers/UIKitControllers.h"
#include "app/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/ui/AuthenticationContext.h"
#include "platform/ui/testing/Driving.h"

namespace orv::testing {

// The application delegate as the lock sees it: every call is recorded in order, and the
// answers that decide whether the lock goes away can be set.
class RecordingAuthDelegate : public AuthApplicationDelegate {
public:
    bool reloadAccount() override {
        calls.push_back("reloadAccount");
        return reloadAnswer;
    }
    bool needShowWaitViewDuringUpdate() override { return showWaitView; }
    bool didAuthentication() override {
        calls.push_back("didAuthentication");
        return authenticationAnswer;
    }
    void hideBackImage() override { calls.push_back("hideBackImage"); }
    void showUseiCloudIfNeed() override { calls.push_back("showUseiCloudIfNeed"); }
    void checkLocalNotification() override { calls.push_back("checkLocalNotification"); }
    void afterDidAuthentication() override { calls.push_back("afterDidAuthentication"); }
    void authNavigationControllerDidClose() override { calls.push_back("closed"); }
    void presentAlertModel(const std::shared_ptr<OVAlertModel>& model) override {
        alerts.push_back(model);
    }

    std::vector<std::string> calls;
    std::vector<std::shared_ptr<OVAlertModel>> alerts;
    bool reloadAnswer = true;
    bool authenticationAnswer = true;
    bool showWaitView = false;
};

class LockTest : public UIKitTest {
protected:
    explicit LockTest(Measurer measurer = Measurer::FixedWidth,
                      const ui::Environment& environment = ui::Environment::phone())
        : UIKitTest(measurer, environment) {
        fnd::Sandbox::setRoot(folder_.path());
        fnd::UserDefaults::resetStandardUserDefaults();
        OVUserDefaults::resetStandardUserDefaults();
        UIKitCells::registerServices();
        UIKitControllers::registerServices();
        LockScreens::registerServices();
        OVKeychain::setDigestIterations(1000);
        AuthApplicationDelegate::setShared(delegate_);
    }
    ~LockTest() override {
        AuthApplicationDelegate::setShared({});
        AuthProfileScreens::setShared(nullptr);
        OVKeychain::setDigestIterations(OVKeychain::kDefaultDigestIterations);
    }

    void SetUp() override {
        accounts_ = AccountDataProvider::create();
        ASSERT_TRUE(accounts_);
        store_ = std::dynamic_pointer_cast<UserAccountSyncLogic>(accounts_->accountLogic());
        ASSERT_TRUE(store_);
        ui::testing::runUntilIdle();
    }
    void TearDown() override {
        ui::testing::runUntilIdle();
        if (accounts_) {
            accounts_->closeDatabase();
        }
    }

    // A profile in the list; with `last` it becomes the one opened last.
    UserAccountPtr addProfile(const std::string& name, const std::string& password,
                              bool simple = true, bool enableReset = true, bool last = true) {
        auto profile = UserAccount::create();
        profile->setName(name);
        profile->setPassword(password);
        profile->setIsSimplePassword(simple);
        profile->setEnableResetPassword(enableReset);
        EXPECT_TRUE(store_->addAccount(profile, false, last));
        if (last) {
            accounts_->setLastAccount(profile);
            store_->saveLastAccount();
        }
        return profile;
    }

    // The colours the lock screens' drawn pictures use: the tint and the keypad's.
    void useLockDrawingColors() {
        auto& current = theme().current();
        current.namedColors["tintColor"] = cg::Color(0.12, 0.2, 0.35, 1);
        current.colors["calculatorBackgroundColor"] = cg::Color(0.82, 0.84, 0.87, 1);
        current.colors["calculatorDigitColor"] = cg::Color(0.98, 0.98, 0.99, 1);
        current.colors["calculatorOtherColor"] = cg::Color(0.74, 0.77, 0.81, 1);
        current.colors["calculatorDigitTextColor"] = cg::Color(0.1, 0.1, 0.12, 1);
        current.colors["calculatorOtherTextColor"] = cg::Color(0.1, 0.1, 0.12, 1);
    }

    fnd::testing::TemporaryFolder folder_;
    ScopedStorageHooks storageHooks_;
    ScopedModelEnvironment model_;
    std::shared_ptr<RecordingAuthDelegate> delegate_ = std::make_shared<RecordingAuthDelegate>();
    std::shared_ptr<AccountDataProvider> accounts_;
    std::shared_ptr<UserAccountSyncLogic> store_;
};

}  // namespace orv::testing
