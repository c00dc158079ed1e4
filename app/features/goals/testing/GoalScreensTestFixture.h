/*
 * Lets tests follow the goal editor's view model as plain text: the recorders turn callbacks into
 * short strings, kept in order of arrival. GoalScreensTest fetches the logics from its base's
 * provider, and editor() wires a view model to the fixture's one view recorder and one analytics
 * recorder. GoalScreensUIScope stands apart and replaces process-wide UI state, so it has to
 * outlive the views under test and end before another is made. Tests act, call settle() where work
 * passes through the main queue, then read the recorders.
 */
#pragma once

// Test support for the goal screens (header only): the report engine's fixture ledger (EUR
// default, USD at 1.25; accounts "cash", "bank", "savings" of kind 0, "card" 1, "car" 2,
// "loan" 3; "now" 15 February 2024, noon, UTC) as the open profile, with the UI kit's test
// environment (a phone, drawn text, the light look theme), a recording view delegate for the
// editor's view model and a recording goal analytics source.

#include <memory>
#include <string>
#include <vector>

#include "app/domain/goals/Goal.h"
#include "app/domain/goals/GoalLogic.h"
#include "app/domain/goals/OVGoalAnalyticsDataSource.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/kit/charts/testing/ChartColors.h"
#include "app/domain/reports/engine/testing/ReportEngineTestSupport.h"
#include "app/features/goals/GoalViewModel.h"
#include "app/kit/uikit/views/UIKitEnvironment.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "app/kit/uikit/views/UIKitViews.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/graphics/Image.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace orv::testing {

// What the editor's view model told its screen, in order.
class RecordingGoalView : public GoalViewModelViewDelegate {
public:
    void goalViewModelViewDelegateUpdateData() override { calls.push_back("update"); }
    void goalViewModelViewDelegateNeedsOpenCurrencyList() override { calls.push_back("currency"); }
    void goalViewModelViewDelegateNeedsOpenBalancesList(
        const std::vector<std::shared_ptr<Balance>>& all,
        const std::vector<std::shared_ptr<Balance>>& selected) override {
        // The full list is counted first, then the chosen part: six accounts with two selected
        // give "accounts 6/2". Which accounts they were is not kept.
        calls.push_back("accounts " + std::to_string(all.size()) + "/" +
                        std::to_string(selected.size()));
    }
    void goalViewModelViewDelegateNeedsOpenCategoriesList(
        const std::vector<std::shared_ptr<Categories>>& selected) override {
        calls.push_back("categories " + std::to_string(selected.size()));
    }
    void goalViewModelViewDelegateChangeSaveButtonStateWithEnabled(bool enabled) override {
        // Holds just the latest state, while the log keeps the whole sequence, repeats included.
        saveEnabled = enabled;
        calls.push_back(enabled ? "save on" : "save off");
    }
    void goalViewModelViewDelegateNeedsShowPeriodCellAtIndexPath(const ui::IndexPath& p) override {
        calls.push_back("show " + path(p));
    }
    void goalViewModelViewDelegateNeedsHidePeriodCellAtIndexPath(const ui::IndexPath& p) override {
        calls.push_back("hide " + path(p));
    }
    void goalViewModelViewDelegateNeedsReloadCellAtIndexPath(const ui::IndexPath& p) override {
        calls.push_back("reload " + path(p));
    }
    void goalViewModelViewDelegateNeedsOpenImageList() override { calls.push_back("icons"); }

    // Section first, then row: a period cell shown at section 1, row 2 is logged as "show 1,2".
    static std::string path(const ui::IndexPath& p) {
        return std::to_string(p.section) + "," + std::to_string(p.row);
    }

    std::vector<std::string> calls;
    bool saveEnabled = false;
};

class RecordingGoalAnalytics : public OVGoalAnalyticsDataSource {
public:
    void didSelectNewGoal() override { events.push_back("btNewGoal"); }
    void didSelectBalanceForNewGoal() override { events.push_back("selectAccounts"); }
    void didSaveNewGoalWithType(GoalType type) override {
        // The type is logged as its enum number, so the value 1 gives "btSave 1" and renumbering
        // GoalType changes the expected texts.
        events.push_back("btSave " + std::to_string(static_cast<int>(type)));
    }
    std::vector<std::string> events;
};

// The UI kit's test environment, as UIKitTest sets it up, for fixtures with another base.
class GoalScreensUIScope {
public:
    // Members are set up in the order they are declared, so the time and the old image folders are
    // taken before the body changes shared state. Build the scope after the fixture has fixed its
    // "now", or the clock starts from another time.
    GoalScreensUIScope()
        : now_(fnd::Date::now()),
          scope_(ui::Environment::phone(), ui::testing::EnvironmentScope::Measurer::Drawing),
          shell_(std::make_shared<FakeShell>()),
          theme_(std::make_shared<TestThemeSource>()),
          previousImageFolders_(cg::Image::namedImageFolders()) {
        // The scope's clock goes on from the fixture's fixed "now".
        scope_.clock()->setNow(now_);
        UIKitEnvironment::setShared(shell_);
        ThemeSource::setShared(theme_);
        theme_->setTheme("look", lookTheme(LookTheme::Light));
        ChartColors::install(*theme_);
        // Assigned after the theme and the chart colours are in place, so this value stands
        // whatever they put under the key.
        theme_->current().colors["budgetLightTextColor"] = cg::Color(0.6, 0.6, 0.65);
        UIKitViews::registerAssetPictures();
        UIKitViews::registerPlaceholderColor();
        UIImageOrvane::clearCache();
    }
    // The body runs before the members are destroyed, so the test environment is still up while
    // the cache is emptied and the folders are put back. The theme source and the shell are reset
    // to null, not to earlier ones, which is why two scopes must not overlap.
    ~GoalScreensUIScope() {
        UIImageOrvane::clearCache();
        cg::Image::setNamedImageFolders(previousImageFolders_);
        ThemeSource::setShared(nullptr);
        UIKitEnvironment::setShared(nullptr);
    }
    ui::testing::EnvironmentScope& scope() { return scope_; }
    FakeShell& shell() { return *shell_; }
    TestThemeSource& theme() { return *theme_; }

private:
    fnd::Date now_;
    ui::testing::EnvironmentScope scope_;
    std::shared_ptr<FakeShell> shell_;
    std::shared_ptr<TestThemeSource> theme_;
    std::vector<std::filesystem::path> previousImageFolders_;
};

// The fixture ledger as the open profile, with its logics at hand.
class GoalScreensTest : public ReportEngineTest {
protected:
    void SetUp() override {
        ReportEngineTest::SetUp();
        // A failed ASSERT in the base leaves only the base's SetUp, so without this check the
        // lines below would go on with a provider that may not be there.
        if (HasFatalFailure()) {
            return;
        }
        goals = provider->getLogic<GoalLogic>();
        accounts = provider->getLogic<BalanceLogic>();
        categories = provider->getLogic<CategoryLogic>();
        euro = provider->getLogic<CurrencyLogic>()->getDefaultCurrency();
        ASSERT_TRUE(goals && accounts && categories && euro);
    }
    void TearDown() override {
        // Let go first, so that the fixture holds no logic or currency while the base takes its
        // part down.
        goals.reset();
        accounts.reset();
        categories.reset();
        euro.reset();
        ReportEngineTest::TearDown();
    }

    std::shared_ptr<Balance> account(const std::string& key) {
        // The cast gives null when the object found is of another type, so check the result before
        // using it.
        return std::dynamic_pointer_cast<Balance>(accounts->getObject(key));
    }
    std::shared_ptr<Categories> category(const std::string& key) {
        return std::dynamic_pointer_cast<Categories>(categories->getObject(key));
    }
    std::shared_ptr<Currency> currency(const std::string& key) {
        return std::dynamic_pointer_cast<Currency>(
            provider->getLogicForType("Currency")->getObject(key));
    }
    // An editor's view model for a goal, connected to a recording view.
    std::shared_ptr<GoalViewModel> editor(const std::shared_ptr<Goal>& goal,
                                          GoalViewModelAction action) {
        // The recorders are attached after construction, so they hold nothing from the constructor
        // itself. Two editors made in one test write to the same lists; clear these between them
        // if the calls must be told apart.
        auto model =
            std::make_shared<GoalViewModel>(goal, action, goals, accounts, categories, euro);
        model->setAnalyticsDataSource(analytics);
        model->setViewDelegate(view);
        return model;
    }
    std::vector<std::string> keysOf(const std::vector<std::shared_ptr<Balance>>& list) {
        std::vector<std::string> keys;
        for (const auto& item : list) {
            keys.push_back(item->primaryKey());
        }
        return keys;
    }
    // Runs the work waiting on the main queue, so that its effects can be checked.
    void settle() { fnd::testing::drainMainQueue(); }

    std::shared_ptr<GoalLogic> goals;
    std::shared_ptr<BalanceLogic> accounts;
    std::shared_ptr<CategoryLogic> categories;
    std::shared_ptr<Currency> euro;
    std::shared_ptr<RecordingGoalView> view = std::make_shared<RecordingGoalView>();
    std::shared_ptr<RecordingGoalAnalytics> analytics = std::make_shared<RecordingGoalAnalytics>();
};

}  // namespace orv::testing
