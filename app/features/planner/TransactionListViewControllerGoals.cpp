// The tablet planner list's goals: the goal rows' buttons, new goals, the goal editor and report
// in popovers, and the hint row that can be hidden above the top and pulled back.
#include <cmath>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/foundation/objects/OVDispatch.h"
#include "app/core/model/BaseObject.h"
#include "app/features/planner/TransactionListViewController.h"
#include "app/core/settings/BaseSettingsHandler.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/kit/services/BadgeManager.h"
#include "app/core/storage/BaseLogic.h"
#include "app/core/storage/BaseProvider.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/NavigationController.h"

namespace orv {

namespace {

// The cast gives null when the default handler is missing or is not a SettingsHandler, so every
// caller here tests the result before using it.
std::shared_ptr<SettingsHandler> listProfileSettings() {
    return std::dynamic_pointer_cast<SettingsHandler>(
        BaseSettingsHandler::defaultBaseSettingHandler());
}

// An action sheet pointing at the pressed button (shown plainly without one).
void presentGoalSheet(ui::ViewController& presenter, const std::shared_ptr<ui::AlertController>& sheet,
                  const std::shared_ptr<ui::View>& sourceView) {
    if (sourceView) {
        sheet->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
        if (auto popover = sheet->popoverPresentationController()) {
            popover->setSourceView(sourceView);
            // The rectangle is measured in the source view's own coordinates, so it takes bounds()
            // rather than frame(). With frame() the arrow would be shifted by the button's
            // position in its row.
            popover->setSourceRect(sourceView->bounds());
            popover->setBackgroundColor(UIColorOrvane::popoverColor());
        }
    }
    sheet->view()->setTintColor(UIColorOrvane::standartButtonTintColor());
    presenter.presentViewController(sheet, true, nullptr);
}

}  // namespace

// MARK: New goals

void TransactionListViewController::addNewGoal() {
    // A null view means there is no button to point at, so the editor opens at the list's first
    // row instead.
    addNewGoalFromView(nullptr);
}

void TransactionListViewController::addNewGoalFromView(const std::shared_ptr<ui::View>& view) {
    // This runs before the goal is created, so asking for a new goal counts as an interaction even
    // when createGoal returns nothing.
    if (auto badges = BadgeManager::sharedManager()) {
        badges->userDidInteractWithGoals();
    }
    auto goals = PlannerGoals::shared();
    auto owner = provider();
    auto goal = goals && owner ? goals->createGoal(*owner) : nullptr;
    if (!goal) {
        return;
    }
    if (view) {
        showGoalViewControllerWithGoal(goal, kGoalActionAdd, view);
    } else if (tableView_) {
        // Without a view the anchor is row 0 of section 0, whatever that row shows. For an empty
        // goals section this is the hint row.
        showGoalViewControllerWithGoal(goal, kGoalActionAdd, ui::IndexPath{0, 0}, *tableView_);
    }
}

// MARK: The goal editor and report

std::shared_ptr<ui::NavigationController> TransactionListViewController::navigationControllerForGoal(
    const fnd::ObjectPtr& goal, int32_t action) {
    // Builds the editor inside a navigation controller and leaves the anchor to the caller. The
    // result is null when the goals library or the goal is missing, or when no editor is made, so
    // callers must expect null.
    auto goals = PlannerGoals::shared();
    auto editor = goals && goal ? goals->goalEditor(goal, action, *this) : nullptr;
    if (!editor) {
        return nullptr;
    }
    // The list can become the delegate only of a screen derived from the app's own ViewController.
    // An editor of another type is still shown, but without the list as its delegate.
    if (auto screen = std::dynamic_pointer_cast<ViewController>(editor)) {
        screen->setDelegate(std::static_pointer_cast<ViewControllerDelegate>(
            self<TransactionListViewController>()));
    }
    // The size goes on the editor, not on the navigation controller around it; the tests read it
    // back from the first controller of the stack.
    editor->setPreferredContentSize({kGoalEditorWidth, kGoalEditorHeight});
    auto navigation = ui::create<ui::NavigationController>(editor);
    // The style is set before popoverPresentationController() is asked for, because that object
    // belongs to the popover style.
    navigation->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
    if (auto popover = navigation->popoverPresentationController()) {
        popover->setDelegate(std::static_pointer_cast<ui::PopoverPresentationControllerDelegate>(
            self<TransactionListViewController>()));
    }
    return navigation;
}

// The variant for rows: it finds the cell at the index path and leaves anchoring and presenting to
// presentInPopover.
void TransactionListViewController::showGoalViewControllerWithGoal(const fnd::ObjectPtr& goal,
                                                                   int32_t action,
                                                                   const ui::IndexPath& indexPath,
                                                                   ui::TableView& table) {
    auto navigation = navigationControllerForGoal(goal, action);
    if (!navigation) {
        return;
    }
    presentInPopover(navigation, table.cellForRowAtIndexPath(indexPath));
}

// The variant for a pressed view. It does not go through presentInPopover, so the source view, the
// arrow directions, the colour and the fade are all set here and must be kept here.
void TransactionListViewController::showGoalViewControllerWithGoal(
    const fnd::ObjectPtr& goal, int32_t action, const std::shared_ptr<ui::View>& fromView) {
    auto navigation = navigationControllerForGoal(goal, action);
    if (!navigation || !fromView) {
        return;
    }
    if (auto popover = navigation->popoverPresentationController()) {
        popover->setSourceView(fromView);
        popover->setSourceRect(fromView->bounds());
        popover->setPermittedArrowDirections(ui::PopoverArrowDirections::Any);
        popover->setBackgroundColor(UIColorOrvane::popoverColor());
    }
    presentViewController(navigation, true, nullptr);
    // Switched on after presenting, and only on this path past the checks above, so the parent
    // stays unfaded when nothing is shown.
    setParentFade(true);
}

// Opens one of two screens: the editor for a goal whose items are still to be selected, or else
// the report. Without an index path either one is presented with no cell to point at.
void TransactionListViewController::showReportForGoal(const fnd::ObjectPtr& goal,
                                                      const std::optional<ui::IndexPath>& indexPath,
                                                      ui::TableView& table) {
    auto goals = PlannerGoals::shared();
    auto owner = provider();
    if (!goals || !owner || !goal) {
        return;
    }
    // This must be settled before goalReport is called, since a goal without its items goes to the
    // editor in edit mode and gets no report.
    if (goals->needsToSelectItems(goal)) {
        if (indexPath) {
            showGoalViewControllerWithGoal(goal, kGoalActionEdit, *indexPath, table);
        } else {
            auto navigation = navigationControllerForGoal(goal, kGoalActionEdit);
            presentInPopover(navigation, nullptr);
        }
        return;
    }
    auto report = goals->goalReport(goal, *owner);
    if (!report) {
        return;
    }
    if (auto screen = std::dynamic_pointer_cast<ViewController>(report)) {
        screen->setDelegate(std::static_pointer_cast<ViewControllerDelegate>(
            self<TransactionListViewController>()));
    }
    auto navigation = ui::create<ui::NavigationController>(report);
    presentInPopover(navigation, indexPath ? table.cellForRowAtIndexPath(*indexPath) : nullptr);
}

// Opens a report from a key alone. The goal itself comes from the goals' storage, and the rows on
// screen are searched just for a place to anchor the popover, so a goal the list does not show
// still gets its report.
void TransactionListViewController::showReportWithGoalId(const std::string& goalKey) {
    auto owner = provider();
    auto goals = PlannerGoals::shared();
    auto logic = owner && goals ? goals->goalLogic(*owner) : nullptr;
    auto goal = logic ? logic->getObject(goalKey) : nullptr;
    if (!goal) {
        return;
    }
    std::optional<ui::IndexPath> found;
    // Only the first section is searched, so goal rows are expected there. Both emptiness tests
    // come first because front() on an empty vector is undefined.
    if (!sectionsData_.empty() && !sectionTypes_.empty() && sectionTypes_.front() == kSectionGoals) {
        const auto& rows = sectionsData_.front();
        for (size_t row = 0; row < rows.size(); ++row) {
            // Rows that are not a BaseObject have no key to compare; the cast gives null for them
            // and they are passed over.
            auto shown = std::dynamic_pointer_cast<BaseObject>(rows[row]);
            if (shown && shown->primaryKey() == goalKey) {
                found = ui::IndexPath::forRow(int64_t(row), 0);
                break;
            }
        }
    }
    // The goal is captured as a shared pointer and so stays alive through the delay. The table is
    // tested when the block runs, not when it is scheduled.
    dispatchAfterOnMainQueue(kGoalReportDelay, connections_.guarded([this, goal, found] {
                                 if (tableView_) {
                                     showReportForGoal(goal, found, *tableView_);
                                 }
                             }));
}

// MARK: Goal row buttons

void TransactionListViewController::completeGoal(const fnd::ObjectPtr& goal, const ui::IndexPath&,
                                                 ui::TableView&,
                                                 const std::shared_ptr<ui::View>& sourceView) {
    // Nothing is completed when the sheet opens. The change is made in the first action's handler,
    // which asks for the provider at the moment of the tap, so a profile's provider is not held
    // while the sheet waits.
    auto sheet = ui::AlertController::alertControllerWithTitle(
        std::nullopt, std::nullopt, ui::AlertControllerStyle::ActionSheet);
    sheet->addAction(ui::AlertAction::actionWithTitle(
        localizedText("GoalComplete"), ui::AlertActionStyle::Default,
        connections_.guarded([this, goal](ui::AlertAction&) {
            PlannerGoals::completeGoalInProfile(provider(), goal);
        })));
    // Cancel has no handler, so tapping it closes the sheet and leaves the goal as it was.
    sheet->addAction(ui::AlertAction::actionWithTitle(localizedText("CancelButtonTitle"),
                                                      ui::AlertActionStyle::Default, nullptr));
    presentGoalSheet(*this, sheet, sourceView);
}

void TransactionListViewController::editGoal(const fnd::ObjectPtr& goal,
                                             const ui::IndexPath& indexPath, ui::TableView& table) {
    showGoalViewControllerWithGoal(goal, kGoalActionEdit, indexPath, table);
}

void TransactionListViewController::copyGoal(const fnd::ObjectPtr& goal,
                                             const ui::IndexPath& indexPath, ui::TableView& table) {
    auto goals = PlannerGoals::shared();
    auto owner = provider();
    // The copy, not the pressed goal, goes to the editor, together with the copy action. When no
    // copy can be made nothing opens.
    auto copy = goals && owner ? goals->makeCopyOfGoal(*owner, goal) : nullptr;
    if (copy) {
        showGoalViewControllerWithGoal(copy, kGoalActionCopy, indexPath, table);
    }
}

void TransactionListViewController::deleteGoal(const fnd::ObjectPtr& goal, const ui::IndexPath&,
                                               ui::TableView&,
                                               const std::shared_ptr<ui::View>& sourceView) {
    // The same pattern as completeGoal, with a message above the buttons and the destructive style
    // on the one that deletes. The goal is removed by the tap, not by this call.
    auto sheet = ui::AlertController::alertControllerWithTitle(
        std::nullopt, localizedText("DeleteGoalAlert"), ui::AlertControllerStyle::ActionSheet);
    sheet->addAction(ui::AlertAction::actionWithTitle(
        localizedText("DeleteShortButtonTitle"), ui::AlertActionStyle::Destructive,
        connections_.guarded([this, goal](ui::AlertAction&) {
            PlannerGoals::deleteGoalInProfile(provider(), goal);
        })));
    sheet->addAction(ui::AlertAction::actionWithTitle(localizedText("CancelButtonTitle"),
                                                      ui::AlertActionStyle::Default, nullptr));
    presentGoalSheet(*this, sheet, sourceView);
}

// MARK: The hint row

bool TransactionListViewController::hintHidden() const {
    // Without profile settings the hint counts as shown.
    auto settings = listProfileSettings();
    return settings && settings->isGoalsSectionHintHidden();
}

void TransactionListViewController::setHintHidden(bool hidden) {
    if (auto settings = listProfileSettings()) {
        settings->setGoalsSectionHintHidden(hidden);
    }
}

void TransactionListViewController::hideGoalsSectionHint() {
    if (auto badges = BadgeManager::sharedManager()) {
        badges->userDidInteractWithGoals();
    }
    // The flag must be stored before the insets are updated, because updateTableViewContentInsets
    // reads it back through hintHidden. In the other order the hint would stay in place.
    setHintHidden(true);
    updateTableViewContentInsets();
}

// Makes the table match the stored flag. Hiding does not remove the hint row: a negative top inset
// moves it above the visible top, where a pull can still reach it. It therefore has to run after
// each change of the flag.
void TransactionListViewController::updateTableViewContentInsets() {
    if (!listProfileSettings() || !tableView_) {
        return;
    }
    cg::EdgeInsets insets = tableView_->contentInset();
    int64_t hintSection = -1;
    // Types and rows are separate arrays handed over one after the other, so the loop stops at the
    // end of the shorter one.
    for (size_t index = 0; index < sectionTypes_.size() && index < sectionsData_.size(); ++index) {
        const auto& rows = sectionsData_[index];
        // The hint counts only when it is the sole row of the goals section. As soon as a goal
        // stands there, hintSection stays -1 and the flag hides nothing.
        if (sectionTypes_[index] == kSectionGoals && rows.size() == 1 &&
            std::dynamic_pointer_cast<GoalsSectionHintViewModel>(rows.front())) {
            hintSection = int64_t(index);
            break;
        }
    }
    if (hintHidden() && hintSection >= 0) {
        auto cell = tableView_->cellForRowAtIndexPath(ui::IndexPath::forRow(0, hintSection));
        const double bottom = cell ? cell->frame().origin.y + cell->frame().size.height : 0;
        // Without a cell, or with one not laid out yet, the distance is unknown, so the present
        // inset is kept rather than replaced by a wrong one.
        if (!cell || bottom == 0) {
            return;
        }
        // The whole area down to the hint's lower edge goes above the top, its section header
        // included. A hint row ending at y = 110 gives a top inset of -110.
        insets.top = -bottom;
        tableView_->setContentInset(insets);
        return;
    }
    // Reached when the flag is off or no hint row exists: the list returns to its origin and the
    // top inset to zero.
    if (tableView_->contentOffset() != fnd::Point(0, 0)) {
        tableView_->setContentOffset(fnd::Point(0, 0));
    }
    insets.top = 0;
    tableView_->setContentInset(insets);
}

// Decides whether a pull has uncovered enough of the hidden hint to bring it back. With an inset
// of -110 the list rests at offset 110. With a fraction of 0.4, which the tests expect, the limit
// is 44: an offset of 44 restores the hint and 45 leaves it hidden.
void TransactionListViewController::updateGoalsSectionHintHidden() {
    if (!tableView_ || !hintHidden()) {
        return;
    }
    const double top = tableView_->contentInset().top;
    // A top inset of zero means the hint has not been moved away, so there is nothing to pull
    // back.
    if (top == 0 || tableView_->contentOffset().y > std::ceil(std::fabs(top) * kHintPullFraction)) {
        return;
    }
    // Cleared first, so that the update below takes the branch that resets the inset.
    setHintHidden(false);
    updateTableViewContentInsets();
    tableView_->scrollRectToVisible(fnd::Rect(), true);
}

}  // namespace orv
