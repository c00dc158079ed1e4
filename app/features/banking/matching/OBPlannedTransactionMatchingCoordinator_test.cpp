// The matching flow: its three ways of showing the list, the editor opened on the combined
// transaction, the results of the editor and the list (the planned transaction skipped only
// after a save), the two ways of finishing and the end of the refresh's connect flow.

#include "app/features/banking/matching/OBPlannedTransactionMatchingCoordinator.h"

#include <gtest/gtest.h>

#include "app/features/banking/flow/OnlineBankingCoordinator.h"
#include "app/features/banking/matching/OBPlannedTransactionMatchingViewController.h"
#include "app/features/banking/matching/testing/MatchingTestSupport.h"
#include "app/kit/ledger/rows/PlannerRowLayouts.h"
#include "app/kit/uikit/cells/CellLayouts.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/tablekit/OVStateViewModels.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"

namespace orv {
namespace {

using Flow = OBPlannedTransactionMatchingCoordinator;

// Stands in for the transaction editor: keeps what the flow handed it.
class FakeEditor : public ui::ViewController, public TransactionEditing {
public:
    void setItem(const fnd::ObjectPtr& transaction) override { item = transaction; }
    void setItemEditing(const fnd::ObjectPtr& transaction) override { itemEditing = transaction; }
    void setCategoryOrTransactionType(const fnd::ObjectPtr&) override {}
    void setRootViewController(std::weak_ptr<ui::ViewController>) override {}
    void setDelegate(std::weak_ptr<TransactionViewControllerDelegate> d) override { delegate = d; }

    fnd::ObjectPtr item;
    fnd::ObjectPtr itemEditing;
    std::weak_ptr<TransactionViewControllerDelegate> delegate;
};

class MatchingFlowTest : public testing::MatchingProfileTest {
protected:
    void SetUp() override {
        kit_ = std::make_unique<testing::KitEnvironment>();
        MatchingProfileTest::SetUp();
        CellLayouts::registerLayouts();
        PlannerRowLayouts::registerLayouts();
        OBPlannedTransactionMatchingViewController::registerLayout();
        ControllerRegistry::add(TransactionEditing::kControllerID,
                                [] { return ui::create<FakeEditor>(); });
        ASSERT_TRUE(transactions->addObject(planned).ok());
        delivered("power", 50, 1);
        window_ = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 667));
        root_ = ui::create<ui::ViewController>();
        window_->setRootViewController(root_);
        window_->makeKeyAndVisible();
    }
    void TearDown() override {
        ControllerRegistry::remove(TransactionEditing::kControllerID);
        window_->setRootViewController(nullptr);
        window_.reset();
        ui::testing::runUntilIdle();
        MatchingProfileTest::TearDown();
        kit_.reset();
    }
    int64_t plans() {
        return count("SELECT COUNT(*) FROM transactions WHERE primaryKey = 'plan' AND isDeleted = 0");
    }
    // The list's first row chosen, once it loaded: the editor it opened.
    std::shared_ptr<FakeEditor> chooseFirstRow(Flow& flow) {
        auto model = flow.plannedTransactionMatchingViewModel();
        EXPECT_TRUE(model && waitLoaded(model));
        if (!model) {
            return nullptr;
        }
        model->didSelectRowAtIndexPath(ui::IndexPath::forRow(0, 0));
        ui::testing::runUntilIdle();
        return std::dynamic_pointer_cast<FakeEditor>(
            flow.navigationController()->viewControllers().back());
    }

    std::unique_ptr<testing::KitEnvironment> kit_;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ui::ViewController> root_;
};

// Pushed on a stack: the editor opens on the combined transaction; its cancel returns to the
// list with the plan kept; its save skips the plan and the stack is as it was before.
TEST_F(MatchingFlowTest, PushedTheEditorsSaveSkipsThePlanAndRestoresTheStack) {
    auto first = ui::create<ui::ViewController>();
    auto navigation = ui::create<ui::NavigationController>(first);
    window_->setRootViewController(navigation);
    ui::testing::runUntilIdle();
    auto flow = Flow::initWithDatabaseProvider(provider, planned, navigation);
    flow->start();
    ui::testing::runUntilIdle();
    ASSERT_EQ(navigation->viewControllers().size(), 2u);
    EXPECT_TRUE(std::dynamic_pointer_cast<OBPlannedTransactionMatchingViewController>(
        navigation->viewControllers().back()));

    auto editor = chooseFirstRow(*flow);
    ASSERT_TRUE(editor);
    auto item = std::dynamic_pointer_cast<Transaction>(editor->item);
    auto combined = std::dynamic_pointer_cast<Transaction>(editor->itemEditing);
    ASSERT_TRUE(item && combined);
    EXPECT_EQ(item->primaryKey(), "power");
    EXPECT_NE(combined, item) << "the editor edits a new combined transaction, not the bank's";
    EXPECT_EQ(editor->delegate.lock().get(), static_cast<TransactionViewControllerDelegate*>(flow.get()));

    flow->transactionViewControllerDidCancel(*editor);
    ui::testing::runUntilIdle();
    EXPECT_EQ(navigation->viewControllers().size(), 2u);
    EXPECT_EQ(plans(), 1);

    editor = chooseFirstRow(*flow);
    ASSERT_TRUE(editor);
    flow->transactionViewControllerDidSaveTransaction(*editor, editor->itemEditing, false);
    ui::testing::runUntilIdle();
    EXPECT_EQ(plans(), 0);
    ASSERT_EQ(navigation->viewControllers().size(), 1u);
    EXPECT_EQ(navigation->viewControllers().front(), first);
}

// With a completion the caller closes the flow: finish calls it and touches no screen.
TEST_F(MatchingFlowTest, ACompletionReplacesTheDefaultEnd) {
    auto navigation = ui::create<ui::NavigationController>(ui::create<ui::ViewController>());
    window_->setRootViewController(navigation);
    auto flow = Flow::initWithDatabaseProvider(provider, planned, navigation);
    int completions = 0;
    flow->setCompletionBlock([&](Flow&) { ++completions; });
    flow->start();
    ui::testing::runUntilIdle();
    auto editor = chooseFirstRow(*flow);
    ASSERT_TRUE(editor);
    flow->transactionViewControllerDidSaveTransaction(*editor, editor->itemEditing, false);
    ui::testing::runUntilIdle();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(plans(), 0);
    EXPECT_EQ(navigation->viewControllers().size(), 3u) << "the caller decides what closes";
}

// Presented: the list is the root of the flow's own navigation controller; its cancel closes
// it with the plan unchanged and no completion; its skip ends the flow with the plan skipped.
TEST_F(MatchingFlowTest, PresentedTheListsCancelClosesAndItsSkipEnds) {
    for (const bool skip : {false, true}) {
        SCOPED_TRACE(skip ? "skip" : "cancel");
        auto flow = Flow::initWithDatabaseProvider(provider, planned, root_);
        int completions = 0;
        if (!skip) {
            flow->setCompletionBlock([&](Flow&) { ++completions; });
        }
        flow->start();
        ui::testing::runUntilIdle();
        ASSERT_TRUE(flow->navigationController());
        EXPECT_EQ(root_->presentedViewController(), flow->navigationController());
        ASSERT_TRUE(waitLoaded(flow->plannedTransactionMatchingViewModel()));
        if (skip) {
            flow->plannedTransactionMatchingViewModel()->skip();
        } else {
            flow->plannedTransactionMatchingViewModel()->cancel();
        }
        ASSERT_TRUE(fnd::testing::runMainUntil([&] {
            ui::testing::runUntilIdle();
            return root_->presentedViewController() == nullptr;
        }));
        EXPECT_EQ(completions, 0);
        EXPECT_EQ(plans(), skip ? 0 : 1);
    }
}

// The popover form on a tablet: anchored at the cell's slice with side arrows and the list's
// size; the same flow on a phone is the plain modal presentation.
TEST_F(MatchingFlowTest, ThePopoverFormOnATabletAndModalOnAPhone) {
    auto cell = ui::create<ui::View>(fnd::Rect(0, 100, 375, 60));
    root_->view()->addSubview(cell);
    const fnd::Rect slice(0, 0, 180, 60);
    for (const bool pad : {true, false}) {
        SCOPED_TRACE(pad ? "pad" : "phone");
        kit_->setEnvironment(pad ? ui::Environment::pad() : ui::Environment::phone());
        auto flow = Flow::initWithDatabaseProvider(provider, planned, root_, cell, slice);
        flow->start();
        ui::testing::runUntilIdle();
        auto navigation = flow->navigationController();
        ASSERT_TRUE(navigation);
        EXPECT_EQ(root_->presentedViewController(), navigation);
        if (pad) {
            EXPECT_EQ(navigation->modalPresentationStyle(), ui::ModalPresentationStyle::Popover);
            EXPECT_EQ(navigation->preferredContentSize(),
                      (fnd::Size{Flow::kPopoverWidth, Flow::kPopoverHeight}));
            auto popover = navigation->popoverPresentationController();
            ASSERT_TRUE(popover);
            EXPECT_EQ(popover->sourceView(), cell);
            EXPECT_EQ(popover->sourceRect(), slice);
            EXPECT_EQ(popover->permittedArrowDirections(),
                      ui::PopoverArrowDirections::Left | ui::PopoverArrowDirections::Right);
        } else {
            EXPECT_NE(navigation->modalPresentationStyle(), ui::ModalPresentationStyle::Popover);
        }
        root_->dismissViewControllerAnimated(false, {});
        ui::testing::runUntilIdle();
    }
}

// A connect flow the user cancels brings the refresh button back and reloads nothing; the
// connect flow is the flow's child only while it runs.
TEST_F(MatchingFlowTest, ACancelledConnectFlowRestoresTheRefreshButton) {
    auto flow = Flow::initWithDatabaseProvider(provider, planned, root_);
    flow->start();
    ui::testing::runUntilIdle();
    auto model = flow->plannedTransactionMatchingViewModel();
    ASSERT_TRUE(waitLoaded(model));
    auto connect = OnlineBankingCoordinator::initWithPresentingViewController(
        flow->navigationController(), nullptr, nullptr, nullptr, {});
    flow->addChildCoordinator(connect);
    model->barTitleViewModel()->setAccessoryType(BarTitleViewAccessoryType::activity);
    flow->onlineBankingCoordinatorDidCancel(*connect);
    ASSERT_TRUE(fnd::testing::runMainUntil([&] {
        return model->barTitleViewModel()->accessoryType() == BarTitleViewAccessoryType::reload;
    }));
    EXPECT_TRUE(flow->childCoordinators().empty());
    EXPECT_EQ(model->currentState(), uint64_t(OBPlannedTransactionMatchingStateLoaded));
}

}  // namespace
}  // namespace orv
