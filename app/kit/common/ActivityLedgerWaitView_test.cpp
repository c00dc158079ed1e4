/*
 * Checks that calls made through the ledger's wait view interface arrive at the activity manager's
 * wait view. The fixture supplies a key window and a fresh manager, then registers the adapter;
 * the test follows one show, text change and hide.
 */
#include "app/kit/common/ActivityLedgerWaitView.h"

#include <gtest/gtest.h>

#include "app/kit/uikit/controllers/ActivityManager.h"
#include "app/kit/uikit/controllers/WaitView.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/ui/testing/Driving.h"

namespace orv {
namespace {

class ActivityLedgerWaitViewTest : public testing::UIKitTest {
protected:
    ActivityLedgerWaitViewTest() {
        window_ = ui::create<ui::Window>(fnd::Rect(0, 0, 320, 480));
        window_->makeKeyAndVisible();
        shell().setWindow(window_);
        ActivityManager::resetSharedInstance();
        ActivityLedgerWaitView::registerWithLedger();
    }
    ~ActivityLedgerWaitViewTest() override {
        // Both are process-wide, so they are cleared here to keep this test's adapter and manager
        // out of later tests.
        LedgerWaitView::setShared(nullptr);
        ActivityManager::resetSharedInstance();
    }

    std::shared_ptr<ui::Window> window_;
};

TEST_F(ActivityLedgerWaitViewTest, TheLedgersRequestsReachTheProcesssWaitView) {
    auto ledgerView = LedgerWaitView::shared();
    ASSERT_TRUE(ledgerView);
    ActivityManager& manager = ActivityManager::sharedInstance();

    ledgerView->showWithSubText(" ");
    EXPECT_TRUE(manager.activityIsShown());
    // The activity counts as shown at once, but visibility is checked only after the show delay
    // has been run through.
    ui::testing::advance(ActivityManager::kShowDelay);
    EXPECT_FALSE(manager.waitView()->isHidden());
    ledgerView->setSubText("Food 50%");
    EXPECT_EQ(manager.waitView()->subText(), "Food 50%");
    EXPECT_EQ(manager.waitView()->text(), "");

    ledgerView->hide();
    EXPECT_FALSE(manager.activityIsShown());
    EXPECT_TRUE(manager.waitView()->isHidden());
}

}  // namespace
}  // namespace orv
