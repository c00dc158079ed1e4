// The register screen's preview actions and its category picker's answer.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/features/accounts/register/testing/RegisterTestFixture.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"

namespace orv {
namespace {

// The accounts tab as the previewing screen: records which action ran for which account.
class RecordingPreviewOwner : public ViewControllerDelegate,
                              public BalanceViewControllerPreviewActionDelegate {
public:
    void viewControllerDidDismiss(ViewController&) override {}
    void handleAddTransactionActionForBalance(const std::shared_ptr<Balance>& account) override {
        calls.push_back("add " + account->name());
    }
    void handleEditActionForBalance(const std::shared_ptr<Balance>& account) override {
        calls.push_back("edit " + account->name());
    }
    void handleImportActionForBalance(const std::shared_ptr<Balance>& account) override {
        calls.push_back("import " + account->name());
    }
    std::vector<std::string> calls;
};

// The category picker as the register opens it.
class FakeCategoryPicker : public ViewController, public CategoryPicking {
public:
    void setFlowType(int64_t type) override { flowType = type; }
    void setPickerAction(PickerAction value) override { action = std::move(value); }
    void stopLoading() override { ++stops; }
    int64_t flowType = 0;
    PickerAction action;
    int stops = 0;
};

class RegisterScreenActionsTest : public testing::RegisterTest {
protected:
    RegisterScreenActionsTest() {
        ui::Segues::add(CategoryPicking::kSegue,
                        [this](const std::shared_ptr<ui::ViewController>& source) {
                            picker = ui::create<FakeCategoryPicker>();
                            return std::make_shared<ui::StoryboardSegue>(CategoryPicking::kSegue,
                                                                         source, picker);
                        });
    }
    std::shared_ptr<FakeCategoryPicker> picker;
};

// The previewed register offers Add unless the account is bound to a bank, Edit always, and
// Import for a cash account (cash flow or credit card) not bound to a bank; each action reaches
// the previewing screen with the register's account. The list is made once.
TEST_F(RegisterScreenActionsTest, PreviewActionsFollowTheAccount) {
    struct Case {
        int32_t kind;
        bool online;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {Balance::kCashFlow, false, {"add", "edit", "import"}},
        {Balance::kCreditCard, false, {"add", "edit", "import"}},
        {Balance::kOtherAsset, false, {"add", "edit"}},
        {Balance::kOtherLiability, false, {"add", "edit"}},
        {Balance::kCashFlow, true, {"edit"}},
    };
    const std::map<std::string, std::string> titles = {
        {"add", localizedText("AddTransactionButtonTtitle")},
        {"edit", localizedText("EditButtonTitle")},
        {"import", localizedText("OfxImportButtonTitle")}};
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + (c.online ? " online" : ""));
        auto account = addAccount("Account " + std::to_string(++made), c.kind, 0);
        if (c.online) {
            account->setOnlineAccount(std::make_shared<testing::TestBankAccount>());
        }
        auto previewed = std::dynamic_pointer_cast<BalanceViewController>(
            ControllerRegistry::instantiate(BalanceViewController::kControllerID));
        ASSERT_TRUE(previewed);
        previewed->viewLogic()->setBalance(account);
        auto owner = std::make_shared<RecordingPreviewOwner>();
        previewed->setDelegate(owner);
        const auto actions = previewed->previewActionItems();
        ASSERT_EQ(actions.size(), c.expected.size());
        std::vector<std::string> expectedCalls;
        for (size_t index = 0; index < actions.size(); ++index) {
            EXPECT_EQ(actions[index]->title(), titles.at(c.expected[index]));
            actions[index]->perform(*previewed);
            expectedCalls.push_back(c.expected[index] + " " + account->name());
        }
        EXPECT_EQ(owner->calls, expectedCalls);
        // Built once: the same actions come back, even after the account changed.
        account->setOnlineAccount(c.online ? nullptr : std::make_shared<testing::TestBankAccount>());
        const auto again = previewed->previewActionItems();
        ASSERT_EQ(again.size(), actions.size());
        for (size_t index = 0; index < again.size(); ++index) {
            EXPECT_EQ(again[index], actions[index]);
        }
        account->setOnlineAccount(nullptr);
    }
}

// A category picked with no row selected starts the add flow with it, on the register's
// account; with a row selected it becomes that row's category and the stack comes back to the
// register, no add flow. The picker's flow follows the selected row's kind.
TEST_F(RegisterScreenActionsTest, APickedCategoryStartsTheAddFlowOnlyWithoutASelectedRow) {
    auto groceries = Categories::create();
    groceries->setName("Groceries");
    groceries->setFlowType(2);
    auto categories = provider->getLogic<CategoryLogic>();
    ASSERT_TRUE(categories);
    ASSERT_TRUE(categories->addObject(groceries, {.perform = false, .sendICloud = false}).ok());
    auto salary = add(Transaction::kIncome, 900, wallet, fnd::Date::now().timeIntervalSince1970() - 3600);
    showRegister(wallet);

    screen->openCategoryForSelect();
    settle();
    ASSERT_TRUE(picker);
    EXPECT_EQ(navigation->topViewController(), picker);
    EXPECT_EQ(picker->flowType, 2);
    ASSERT_TRUE(picker->action);
    picker->action(groceries);
    settle();
    ASSERT_TRUE(addFlow);
    EXPECT_EQ(addFlow->parentCategory, groceries);
    ASSERT_TRUE(addFlow->account);
    EXPECT_EQ(addFlow->account->primaryKey(), wallet->primaryKey());
    EXPECT_EQ(picker->stops, 1);
    EXPECT_FALSE(logic().selectPickerValue());
    navigation->popToViewController(screen, false);
    settle();

    // With the income row selected.
    addFlow.reset();
    logic().setSelectedItem(salary);
    screen->openCategoryForSelect();
    settle();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->flowType, 1);
    picker->action(groceries);
    settle();
    EXPECT_FALSE(addFlow);
    EXPECT_EQ(navigation->topViewController(), screen);
    EXPECT_EQ(picker->stops, 1);
}

// The bar's buttons by device: add and search unless a tablet shows the register without the
// split screen (its accounts tab holds them); Close on the left in the split screen; the themed
// back button on a phone.
struct BarCase {
    const char* name;
    bool pad;
    bool split;
    bool addAndSearch;
    bool close;
};

class RegisterBarTest : public testing::RegisterTest, public ::testing::WithParamInterface<BarCase> {
protected:
    RegisterBarTest()
        : RegisterTest(Measurer::FixedWidth,
                       GetParam().pad ? ui::Environment::pad() : ui::Environment::phone()) {}
};

TEST_P(RegisterBarTest, TheBarsButtonsFollowTheDevice) {
    const BarCase& c = GetParam();
    shell().setShowOnSplitScreen(c.split);
    showRegister(wallet);
    auto item = screen->navigationItem();
    const auto right = item->rightBarButtonItems();
    if (c.addAndSearch) {
        ASSERT_EQ(right.size(), 2u);
        EXPECT_EQ(right[0], logic().addBarButtonItem);
        EXPECT_EQ(right[1], logic().searchBarButtonItem);
    } else {
        EXPECT_TRUE(right.empty());
    }
    auto left = item->leftBarButtonItem();
    if (c.close) {
        auto close = std::dynamic_pointer_cast<ui::BarButtonItem>(left);
        ASSERT_TRUE(close);
        EXPECT_EQ(close->title().value_or(""), localizedText("CloseButtonTitle"));
    } else if (c.pad) {
        EXPECT_FALSE(left);
    } else {
        EXPECT_TRUE(left);  // the themed back button
    }
}

INSTANTIATE_TEST_SUITE_P(
    Devices, RegisterBarTest,
    ::testing::Values(BarCase{"Phone", false, false, true, false},
                      BarCase{"Pad", true, false, false, false},
                      BarCase{"PadSplit", true, true, true, true}),
    [](const ::testing::TestParamInfo<BarCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orv
