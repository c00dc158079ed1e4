#include <gtest/gtest.h>

#include <tuple>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/domain/ledger/budgets/BudgetPeriod.h"
#include "app/features/budget/BaseMainBudgetViewController.h"
#include "app/features/budget/BudgetEditViewController.h"
#include "app/features/budget/testing/BudgetScreenFixture.h"
#include "app/features/lists/guides/CurrencyScreensHooks.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/views/RoundCornerClipView.h"
#include "app/kit/themes/testing/ShippedThemes.h"
#include "platform/graphics/Contrast.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/InputDriver.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/testing/Presentations.h"

namespace orv {
namespace {

using fnd::testing::utc;
using Editor = BudgetEditViewController;

// A stored plan line: amount, first and last second (0: open).
struct StoredPlan {
    double sum;
    double begin;
    double end;
    bool operator==(const StoredPlan& other) const {
        return sum == other.sum && begin == other.begin && end == other.end;
    }
};

std::ostream& operator<<(std::ostream& out, const StoredPlan& plan) {
    return out << "{" << plan.sum << ", " << plan.begin << ", " << plan.end << "}";
}

// The plan editor opened from the March plan table of "Garden" on the phone.
class BudgetEditTest : public testing::BudgetScreenTest {
protected:
    void monthly(const std::shared_ptr<Categories>& category, double sum, fnd::Date begin,
                 std::optional<fnd::Date> end = std::nullopt) {
        PlanItemLogic::Values values;
        values.sum = sum;
        values.currency = provider->getLogic<CurrencyLogic>()->getCurrency("EUR");
        values.beginDate = begin;
        values.endDate = end;
        values.periodicity = Periodicity::create();
        ASSERT_TRUE(provider->getLogic<PlanItemLogic>()->savePlanItem(PlanItem::create(),
                                                                        category, values));
    }

    BudgetInfoPtr recordOf(const std::shared_ptr<Categories>& category) {
        for (const auto& listed : screen->collectionView()->budgetArray()) {
            if (listed->category() == category) {
                return listed;
            }
        }
        return std::make_shared<BudgetInfo>(category);
    }

    void openCategory(const std::shared_ptr<Categories>& category) {
        screen->selectBudgetAction(recordOf(category));
        settleScreen();
    }

    // Taps the plan row and answers the editor it pushed.
    std::shared_ptr<Editor> tapPlanRow(int64_t row) {
        auto table = screen->categoryTableView();
        screen->tableViewDidSelectRowAtIndexPath(*table, ui::IndexPath{0, row});
        settleScreen();
        return std::dynamic_pointer_cast<Editor>(navigation->topViewController());
    }

    // The stored plans of the category, by first day (a plain query over the rows).
    std::vector<StoredPlan> storedPlans(const std::shared_ptr<Categories>& category) {
        std::vector<StoredPlan> plans;
        StatementPtr statement = provider->prepareStatement(
            "SELECT sum, beginDate, IFNULL(endDate, 0) FROM planItem WHERE "
            "parentPrimaryKey = '" +
            category->primaryKey() + "' ORDER BY beginDate");
        const StatementPtr keep = statement;
        while (statement && provider->sqlite3_step(statement) == SQLITE_ROW) {
            plans.push_back({statementColumnDouble(keep, 0), statementColumnDouble(keep, 1),
                             statementColumnDouble(keep, 2)});
        }
        provider->sqlite_finalize(keep);
        return plans;
    }

    static double endOf(int year, int month, int day) {
        return utc(year, month, day).timeIntervalSince1970() + 86399;
    }
    static double startOf(int year, int month, int day) {
        return utc(year, month, day).timeIntervalSince1970();
    }

    std::vector<std::string> rows(Editor& editor) {
        auto form = UITableViewOVReusableCell::cellArray(*editor.tableView());
        return form.empty() ? std::vector<std::string>{} : form.front();
    }

    void typeAmount(const std::string& text) {
        ASSERT_TRUE(ui::input::type("budget.edit.amount", text));
    }

    // Three expense categories without plans, one for each case of a table.
    std::vector<std::shared_ptr<Categories>> caseCategories() {
        auto investments = named(categories->arrayOutcomeCategory(), "Investments");
        EXPECT_TRUE(investments);
        return {garden, sports, investments};
    }

    // Back to the grid: the editor (when it still shows) and the category container close.
    void backToGrid() {
        if (auto editor = std::dynamic_pointer_cast<Editor>(navigation->topViewController())) {
            editor->cancelButtonTap();
            settleScreen();
        }
        screen->categoryContainerCloseHandler();
        settleScreen();
    }
};

// The editor of the March row of a monthly plan of 100 open since January stores what it
// shows; an end before the first day cannot be saved and leaves the plan as it was.
TEST_F(BudgetEditTest, SavingTheMarchRowCutsTheSeriesAroundIt) {
    enum class EndEdit { Kept, Cleared, BeforeBegin };
    struct Case {
        const char* name;
        EndEdit end;
        bool saved;
        std::vector<StoredPlan> expected;
    };
    const std::vector<Case> cases = {
        {"the March row at 150", EndEdit::Kept, true,
         {{100, startOf(2025, 1, 1), endOf(2025, 2, 28)},
          {150, startOf(2025, 3, 1), endOf(2025, 3, 31)},
          {100, startOf(2025, 4, 1), 0}}},
        {"the end cleared", EndEdit::Cleared, true,
         {{100, startOf(2025, 1, 1), endOf(2025, 2, 28)}, {150, startOf(2025, 3, 1), 0}}},
        {"an end before the begin", EndEdit::BeforeBegin, false,
         {{100, startOf(2025, 1, 1), 0}}},
    };
    const auto owners = caseCategories();
    for (const auto& owner : owners) {
        monthly(owner, 100, utc(2025, 1, 1));
    }
    showScreen();
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& each = cases[i];
        const auto& owner = owners[i];
        SCOPED_TRACE(each.name);
        openCategory(owner);
        auto editor = tapPlanRow(0);
        ASSERT_TRUE(editor);
        ASSERT_TRUE(editor->planItem());
        EXPECT_EQ(*editor->planItem()->beginDate(), utc(2025, 3, 1));
        EXPECT_EQ(editor->planItem()->endDate()->timeIntervalSince1970(), endOf(2025, 3, 31));
        EXPECT_TRUE(screen->editedPlanItem() == nullptr);
        bool closed = false;
        editor->setCloseHandler([&closed] { closed = true; });
        typeAmount("150");
        if (each.end == EndEdit::Cleared) {
            editor->clearEndDate();
        } else if (each.end == EndEdit::BeforeBegin) {
            editor->showDatePicker(false);
            editor->pickDate(utc(2025, 2, 27));
        }
        EXPECT_EQ(editor->saveButton()->isEnabled(), each.saved);
        EXPECT_EQ(editor->saveBudget(), each.saved);
        EXPECT_EQ(storedPlans(owner), each.expected);
        EXPECT_FALSE(closed);
        backToGrid();
    }
}

// Saving through the bar closes the editor, runs its close handler and shows the new amount.
TEST_F(BudgetEditTest, SaveClosesAndTheRowShowsTheNewAmount) {
    monthly(garden, 100, utc(2025, 1, 1));
    showScreen();
    openCategory(garden);
    auto editor = tapPlanRow(0);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->budgetInfo(), screen->collectionView()->containerBudget);
    EXPECT_EQ(editor->period(), screen->period());
    typeAmount("350");
    ASSERT_TRUE(ui::input::tap("budget.edit.save"));
    settleScreen();
    EXPECT_NE(navigation->topViewController(), editor);
    ASSERT_EQ(screen->planItemArray().size(), 1U);
    EXPECT_DOUBLE_EQ(screen->planItemArray().front()->sum(), 350);
}

// In a dark theme with a light tint the category's name stands out from the band it lies on by
// 4.5:1: the band is opaque and the name black or white. The tint on a see-through tint band
// read at about 2.4:1 there.
TEST_F(BudgetEditTest, TheNameReadsOnItsBand) {
    auto& current = theme().current();
    current.namedColors["tintColor"] = cg::Color(64 / 255.0, 214 / 255.0, 224 / 255.0);
    current.colors["popoverColor"] = cg::Color(30 / 255.0, 74 / 255.0, 94 / 255.0);
    current.placeholderAlpha = 0.5;
    monthly(garden, 100, utc(2025, 1, 1));
    showScreen();
    openCategory(garden);
    auto editor = tapPlanRow(0);
    ASSERT_TRUE(editor);
    editor->applyTheme();
    const auto band = editor->nameRoundPlaceholderView()->fillColor();
    ASSERT_TRUE(band);
    EXPECT_EQ(band->alpha(), 1);
    EXPECT_GE(cg::contrastRatio(editor->nameTextField()->textColor(), *band), 4.5);
}

// The same under each of the ten shipped themes: the editor's name field reads on its band in
// every theme a person can choose.
TEST_F(BudgetEditTest, TheNameReadsOnItsBandInEveryShippedTheme) {
    monthly(garden, 100, utc(2025, 1, 1));
    showScreen();
    openCategory(garden);
    auto editor = tapPlanRow(0);
    ASSERT_TRUE(editor);
    const auto checked = forEachShippedTheme(theme(), [&](const std::string&) {
        editor->applyTheme();
        const auto band = editor->nameRoundPlaceholderView()->fillColor();
        ASSERT_TRUE(band);
        EXPECT_EQ(band->alpha(), 1);
        EXPECT_GE(cg::contrastRatio(editor->nameTextField()->textColor(), *band), 4.5);
    });
    EXPECT_EQ(checked, 10u);
}

// The proposal for a category without a plan is open-ended, unless a later plan begins: then it
// ends the day before.
TEST_F(BudgetEditTest, TheProposalStopsBeforeALaterPlan) {
    monthly(sports, 70, utc(2025, 5, 1));
    showScreen();
    for (const bool later : {false, true}) {
        SCOPED_TRACE(later ? "a plan from May" : "no plan");
        screen->collectionView()->containerBudget = recordOf(later ? sports : garden);
        screen->openBudgetEditController();
        settleScreen();
        auto editor = std::dynamic_pointer_cast<Editor>(navigation->topViewController());
        ASSERT_TRUE(editor);
        ASSERT_TRUE(editor->planItem());
        EXPECT_EQ(*editor->planItem()->beginDate(), utc(2025, 3, 1));
        if (later) {
            ASSERT_TRUE(editor->planItem()->endDate());
            EXPECT_EQ(editor->planItem()->endDate()->timeIntervalSince1970(), endOf(2025, 4, 30));
            EXPECT_EQ(rows(*editor).back(), Editor::kDeleteCell);
        } else {
            EXPECT_FALSE(editor->planItem()->endDate());
            EXPECT_EQ(rows(*editor),
                      (std::vector<std::string>{Editor::kPlanSumCell, Editor::kDatePeriodCell,
                                                Editor::kCurrencyCell, Editor::kRolloverCell}));
        }
        editor->cancelButtonTap();
        settleScreen();
    }
}

// Only the amount changed: the category is not written and its observers hear nothing; the
// rollover switch writes the category before the plan.
TEST_F(BudgetEditTest, AnUnchangedCategoryIsNotWritten) {
    monthly(garden, 100, utc(2025, 1, 1));
    showScreen();
    for (const bool rollover : {false, true}) {
        SCOPED_TRACE(rollover ? "rollover switched on" : "amount only");
        openCategory(garden);
        auto editor = tapPlanRow(0);
        ASSERT_TRUE(editor);
        int categoryCalls = 0;
        int planCalls = 0;
        auto listener = std::make_shared<fnd::Object>();
        categories->addTarget(listener, [&categoryCalls] { ++categoryCalls; });
        provider->getLogic<PlanItemLogic>()->addTarget(listener, [&planCalls] { ++planCalls; });
        typeAmount(rollover ? "120" : "110");
        if (rollover) {
            editor->categoryEditing()->setRollover(true);
        }
        ASSERT_TRUE(editor->saveBudget());
        categories->removeTarget(listener);
        provider->getLogic<PlanItemLogic>()->removeTarget(listener);
        EXPECT_EQ(categoryCalls > 0, rollover);
        EXPECT_EQ(planCalls > 0, !rollover);
        EXPECT_EQ(countRows("SELECT rollover FROM category WHERE primaryKey = '" +
                            garden->primaryKey() + "'"),
                  rollover ? 1 : 0);
        editor->cancelButtonTap();
        settleScreen();
        screen->categoryContainerCloseHandler();
        settleScreen();
    }
}

// A category with subcategories takes no plan: the editor stays open and nothing is stored.
TEST_F(BudgetEditTest, AParentCategoryIsRefused) {
    auto child = Categories::create();
    child->setName("Seeds");
    child->setFlowType(Categories::kExpense);
    garden->addCategory(child);
    ASSERT_TRUE(categories->saveObject(child).ok());
    showScreen();
    screen->collectionView()->containerBudget = std::make_shared<BudgetInfo>(garden);
    screen->openBudgetEditController();
    settleScreen();
    auto editor = std::dynamic_pointer_cast<Editor>(navigation->topViewController());
    ASSERT_TRUE(editor);
    bool closed = false;
    editor->setCloseHandler([&closed] { closed = true; });
    typeAmount("80");
    editor->saveButtonTap();
    settleScreen();
    EXPECT_FALSE(closed);
    EXPECT_EQ(navigation->topViewController(), editor);
    EXPECT_TRUE(storedPlans(garden).empty());
    if (auto alert = ui::testing::presentedAlert()) {
        EXPECT_EQ(alert->message(), localizedText("ParentCategoryUseError"));
        ui::testing::tapAlertButton(localizedText("OkButtonTitle"));
    }
}

// Delete offers "this and later" and "this period" while the plan goes on after the row, one
// delete when it ends with the row; each removes what it says and closes.
TEST_F(BudgetEditTest, DeleteRemovesThePeriodOrEverythingFromIt) {
    struct Case {
        const char* name;
        bool laterPlan;
        bool onlyThis;
        std::vector<StoredPlan> expected;
    };
    const std::vector<Case> cases = {
        {"only this period", true, true,
         {{100, startOf(2025, 1, 1), endOf(2025, 2, 28)}, {60, startOf(2025, 4, 1), 0}}},
        {"this and later", true, false, {{100, startOf(2025, 1, 1), endOf(2025, 2, 28)}}},
        {"no later plan (the plan ends with March)", false, false,
         {{100, startOf(2025, 1, 1), endOf(2025, 2, 28)}}},
    };
    const auto owners = caseCategories();
    for (size_t i = 0; i < cases.size(); ++i) {
        if (cases[i].laterPlan) {
            monthly(owners[i], 100, utc(2025, 1, 1));
        } else {
            monthly(owners[i], 100, utc(2025, 1, 1),
                    fnd::Date(endOf(2025, 3, 31)));
        }
        if (cases[i].laterPlan) {
            monthly(owners[i], 60, utc(2025, 4, 1));
        }
    }
    showScreen();
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& each = cases[i];
        const auto& owner = owners[i];
        SCOPED_TRACE(each.name);
        openCategory(owner);
        auto editor = tapPlanRow(0);
        ASSERT_TRUE(editor);
        ASSERT_TRUE(editor->existPlanItems());
        bool closed = false;
        editor->setCloseHandler([&closed] { closed = true; });
        const auto choices = editor->deleteChoices();
        if (each.laterPlan) {
            EXPECT_EQ(choices, (std::vector<std::string>{localizedText("DeleteAllNextBudget"),
                                                         localizedText("DeleteOnlyThisBudget"),
                                                         localizedText("CancelButtonTitle")}));
        } else {
            EXPECT_EQ(choices, (std::vector<std::string>{localizedText("DeleteShortButtonTitle"),
                                                         localizedText("CancelButtonTitle")}));
        }
        ASSERT_TRUE(ui::input::tap("budget.edit.delete"));
        settleScreen();
        const std::string pick = each.onlyThis ? localizedText("DeleteOnlyThisBudget")
                                               : choices.front();
        ASSERT_TRUE(ui::testing::tapAlertButton(pick));
        settleScreen();
        EXPECT_TRUE(closed);
        EXPECT_EQ(storedPlans(owner), each.expected);
        backToGrid();
    }
}

// Editing the end of an open plan first ends it with its first repetition; a rebuild of the
// form while the picker shows leaves one picker row, right under the date row.
TEST_F(BudgetEditTest, TheEndPickerOfAnOpenPlanAndAStalePickerPath) {
    showScreen();
    screen->collectionView()->containerBudget = recordOf(garden);
    screen->openBudgetEditController();
    settleScreen();
    auto editor = std::dynamic_pointer_cast<Editor>(navigation->topViewController());
    ASSERT_TRUE(editor);
    ASSERT_FALSE(editor->planItem()->endDate());
    editor->showDatePicker(false);
    ASSERT_TRUE(editor->planItem()->endDate());
    EXPECT_EQ(editor->planItem()->endDate()->timeIntervalSince1970(), endOf(2025, 3, 31));
    EXPECT_EQ(rows(*editor)[2], Editor::kDatePickerCell);
    ASSERT_TRUE(editor->pickerIndexPath());
    EXPECT_EQ(editor->pickerIndexPath()->row, 2);
    auto table = editor->tableView();
    EXPECT_EQ(editor->tableViewHeightForRowAtIndexPath(*table, {0, 2}), Editor::kPickerHeight);
    EXPECT_EQ(editor->tableViewHeightForRowAtIndexPath(*table, {0, 0}), Editor::kRowHeight);
    // A theme change rebuilds the form without the picker.
    editor->applyTheme();
    const auto rebuilt = rows(*editor);
    EXPECT_EQ(std::count(rebuilt.begin(), rebuilt.end(), Editor::kDatePickerCell), 0);
    editor->showDatePicker(true);
    const auto shown = rows(*editor);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), Editor::kDatePickerCell), 1);
    EXPECT_EQ(shown[2], Editor::kDatePickerCell);
    EXPECT_EQ(shown[3], Editor::kCurrencyCell);
    editor->hideDatePicker();
    const auto hidden = rows(*editor);
    EXPECT_EQ(std::count(hidden.begin(), hidden.end(), Editor::kDatePickerCell), 0);
    EXPECT_FALSE(editor->pickerIndexPath());
}

}  // namespace
}  // namespace orv
