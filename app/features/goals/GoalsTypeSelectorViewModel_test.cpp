/*
 * Checks the goal type selector against a view that logs each call as a string, so content and
 * order are compared in one vector. The tests cover the listed rows, a choice by the user and a
 * type set from code. The constructor already logs a title, so later checks clear the log first or
 * read it from its end.
 */
#include "app/features/goals/GoalsTypeSelectorViewModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/kit/ledger/editing/TypeSelectorViewModelFactory.h"
#include "app/kit/ledger/editing/TypeSelectorViewModelUIDelegate.h"

namespace orv {
namespace {

// What the selector told its view, in order.
class RecordingTitleView : public TypeSelectorViewModelUIDelegate {
public:
    void viewModelUIDelegateNeedsReloadTableView() override { calls.push_back("reload"); }
    void viewModelUIDelegateNeedsHideTableView(bool hide) override {
        calls.push_back(hide ? "hide" : "show");
    }
    void viewModelUIDelegateDidSelectItemWithTitle(const std::string& title) override {
        calls.push_back("title " + title);
    }
    std::vector<std::string> calls;
};

ui::IndexPath row(int64_t r) {
    return ui::IndexPath::forRow(r, 0);
}

TEST(GoalsTypeSelectorTest, ListsTheFourTypesWithAMarkOnTheCurrent) {
    auto view = std::make_shared<RecordingTitleView>();
    // The cast shows that the factory makes the goal selector. A null goal logic is enough, since
    // none of the calls made here uses it.
    auto made = TypeSelectorViewModelFactory::createGoalTypeSelectorViewModelWithViewDelegate(
        view, nullptr);
    auto selector = std::dynamic_pointer_cast<GoalsTypeSelectorViewModel>(made);
    ASSERT_TRUE(selector);
    // Made with savings shown at once.
    EXPECT_EQ(view->calls, (std::vector<std::string>{"title Save money"}));
    // A new selector is locked to its type until setIsTypeSelectable(true).
    EXPECT_FALSE(selector->canSelectOtherItem());

    // Row 4 is the first past the end, -1 the one before the start and 99 far outside. They still
    // count as enabled, because that answer, like the new mark, arrow and image, ignores the path.
    struct Row {
        int64_t row;
        const char* title;
        bool mark;
    } rows[] = {
        {0, "Save money", true},
        {1, "Pay off debt", false},
        {2, "Reduce expenses", false},
        {3, "Increase income", false},
        {4, "", false},
        {-1, "", false},
        {99, "", false},
    };
    EXPECT_EQ(selector->numberOfRowsInSection(0), 4);
    EXPECT_EQ(selector->numberOfRowsInSection(3), 4);
    for (const auto& r : rows) {
        EXPECT_EQ(selector->itemAtIndexPath(row(r.row)), r.title) << r.row;
        EXPECT_EQ(selector->hasAccessoryMarkForRowAtIndexPath(row(r.row)), r.mark) << r.row;
        EXPECT_FALSE(selector->hasNewMarkForRowAtIndexPath(row(r.row)));
        EXPECT_FALSE(selector->hasArrowDownForRowAtIndexPath(row(r.row)));
        EXPECT_TRUE(selector->isItemEnabledRowAtIndexPath(row(r.row)));
        EXPECT_FALSE(selector->customAccessoryImageNameForRowAtIndexPath(row(r.row)));
    }
    // Row and type number agree only because items_ follows the order of the type values, so
    // reordering the list would fail here.
    for (int64_t r = 0; r < 4; ++r) {
        EXPECT_EQ(selector->itemTypeAtIndexPath(row(r)), static_cast<TypeSelectorItem>(r));
    }
}

TEST(GoalsTypeSelectorTest, AChoiceRetitlesReloadsClosesThenTellsTheEditor) {
    auto view = std::make_shared<RecordingTitleView>();
    auto selector = std::make_shared<GoalsTypeSelectorViewModel>(view, nullptr);
    selector->setIsTypeSelectable(true);
    // The action writes to the view's own log, which puts its place after the view's calls under
    // the same comparison. It holds the view strongly, so this selector could not be used to test
    // the view's lifetime.
    selector->setPickerAction([view](GoalType type) {
        view->calls.push_back("picked " + std::to_string(static_cast<int>(type)));
    });
    // Drops the savings title sent by the constructor.
    view->calls.clear();

    selector->didSelectRowAtIndexPath(row(2));
    EXPECT_EQ(view->calls,
              (std::vector<std::string>{"title Reduce expenses", "reload", "hide", "picked 2"}));
    EXPECT_EQ(selector->currentSelectedItem(), GoalTypeReduceExpenses);
    EXPECT_TRUE(selector->hasAccessoryMarkForRowAtIndexPath(row(2)));
    EXPECT_FALSE(selector->hasAccessoryMarkForRowAtIndexPath(row(0)));

    // Rows outside the list change nothing and tell nobody.
    view->calls.clear();
    // The nearest rows on either side of 0 to 3, where a bound off by one would show.
    selector->didSelectRowAtIndexPath(row(4));
    selector->didSelectRowAtIndexPath(row(-1));
    EXPECT_TRUE(view->calls.empty());
    EXPECT_EQ(selector->currentSelectedItem(), GoalTypeReduceExpenses);
}

TEST(GoalsTypeSelectorTest, TheCurrentItemRetitlesAndTheViewIsNotKeptAlive) {
    auto view = std::make_shared<RecordingTitleView>();
    auto selector = std::make_shared<GoalsTypeSelectorViewModel>(view, nullptr);
    selector->setCurrentSelectedItem(GoalTypeIncreaseIncome);
    // Read from the end: the log holds three entries, the constructor's savings title and then the
    // two from the setter.
    EXPECT_EQ(view->calls.back(), "reload");
    EXPECT_EQ(view->calls[view->calls.size() - 2], "title Increase income");
    view->calls.clear();
    // Sends the stored type again, not the savings the selector was made with.
    selector->viewInitialized();
    EXPECT_EQ(view->calls, (std::vector<std::string>{"title Increase income", "reload"}));

    // The title view owns the selector: the selector must not own it back.
    std::weak_ptr<RecordingTitleView> weakView = view;
    // This is the last strong reference, as no picker action captures the view here, so it expires
    // only if the selector's pointer is weak.
    view.reset();
    EXPECT_TRUE(weakView.expired());
    EXPECT_FALSE(selector->uiDelegate());
    // With neither a view nor an action to tell, the choice is still stored: row 1 is liabilities.
    selector->didSelectRowAtIndexPath(row(1));
    EXPECT_EQ(selector->currentSelectedItem(), GoalTypeLiabilities);
}

}  // namespace
}  // namespace orv
