#pragma once

// Test support for screens over the profile list (header only): a fixture with the kit's test
// environment (a phone, a manual clock, a test theme), its own sandbox with a real profile list
// made from the bundled template, and the kit's cells and controllers registered.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/domain/ledger/accounts/UserAccountSyncLogic.h"
#include "app/core/model/UserAccount.h"
#include "app/core/model/testing/ModelTestSupport.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/OVKeychain.h"
#include "app/core/storage/testing/StorageTestSupport.h"
#include "app/kit/uikit/cells/UIKitCells.h"
#include "app/kit/uikit/controllers/UIKitControllers.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/ui/testing/Driving.h"

namespace orv::testing {

class ProfileListTest : public UIKitTest {
protected:
    explicit ProfileListTest(Measurer measurer = Measurer::FixedWidth,
                             const ui::Environment& environment = ui::Environment::phone())
        : UIKitTest(measurer, environment) {
        fnd::Sandbox::setRoot(folder_.path());
        fnd::UserDefaults::resetStandardUserDefaults();
        OVUserDefaults::resetStandardUserDefaults();
        UIKitCells::registerServices();
        UIKitControllers::registerServices();
        OVKeychain::setDigestIterations(1000);
    }
    ~ProfileListTest() override {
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

    fnd::testing::TemporaryFolder folder_;
    ScopedStorageHooks storageHooks_;
    ScopedModelEnvironment model_;
    std::shared_ptr<AccountDataProvider> accounts_;
    std::shared_ptr<UserAccountSyncLogic> store_;
};

}  // namespace orv::testing
