/*
 * Holds the process-wide slots through which the planner's goals, the matching of planned
 * transactions and the report analytics are reached, and the helpers that work on them. Callers go
 * through the static methods, which do nothing or fall back to a plain result while a slot is
 * empty. The goals slot is read and replaced under a mutex, and readers get their own shared_ptr.
 * The section header form and the row anchor are computed from their arguments and the current
 * badge or layout state.
 */
#include "app/kit/services/PlannerHooks.h"
#include "app/kit/services/ReportHooks.h"

#include <algorithm>
#include <mutex>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/kit/services/BadgeManager.h"
#include "app/core/storage/BaseProvider.h"
#include "platform/foundation/UnicodeString.h"
#include "platform/ui/Environment.h"
#include "platform/ui/TableView.h"

namespace orv {

namespace {

// A function-local static is built at its first use, so a registration made during another file's
// static initialisation already finds it. The slots below rely on the same rule.
std::mutex& hooksMutex() {
    static std::mutex mutex;
    return mutex;
}
std::shared_ptr<PlannerGoals>& goalsSlot() {
    static std::shared_ptr<PlannerGoals> goals;
    return goals;
}
PlannedTransactionMatching::Start& matchingSlot() {
    static PlannedTransactionMatching::Start start;
    return start;
}

ReportAnalytics::OpenReport& openReportSlot() {
    static ReportAnalytics::OpenReport report;
    return report;
}

}  // namespace

GoalsSectionHeaderForm::Kind GoalsSectionHeaderForm::kindFor(bool pad, size_t rows, bool hasGoals,
                                                            bool badgeOn) {
    // The badge wins over the button while there are fewer than two rows. With two rows and the
    // badge on, a tablet gets Action, while a phone gets Action with goals and Title without. With
    // one row and the badge off, a tablet gets Title.
    if (badgeOn && rows < 2) {
        return Kind::Badge;
    }
    const bool action = pad ? rows >= 2 : hasGoals;
    return action ? Kind::Action : Kind::Title;
}

GoalsSectionHeaderForm GoalsSectionHeaderForm::forSection(std::string title, bool pad,
                                                          size_t rows, bool hasGoals,
                                                          Action action) {
    auto badges = BadgeManager::sharedManager();
    GoalsSectionHeaderForm form;
    form.kind = kindFor(pad, rows, hasGoals, badges && badges->showBadgeNewGoals());
    form.title = std::move(title);
    switch (form.kind) {
        case Kind::Badge:
            form.text = fnd::UnicodeString::uppercase(localizedText("NewTitle"));
            break;
        case Kind::Action:
            form.text = localizedText("AddButtonTitle");
            // The callback is kept for this kind alone; a Badge or Title form leaves with an empty
            // action.
            form.action = std::move(action);
            break;
        case Kind::Title:
            break;
    }
    return form;
}

std::shared_ptr<PlannerGoals> PlannerGoals::shared() {
    std::lock_guard lock(hooksMutex());
    return goalsSlot();
}

void PlannerGoals::setShared(std::shared_ptr<PlannerGoals> goals) {
    std::lock_guard lock(hooksMutex());
    goalsSlot() = std::move(goals);
}

std::shared_ptr<ui::TableViewCell> PlannerGoals::hintCell(
    ui::TableView& table, const ui::IndexPath& indexPath,
    const std::shared_ptr<GoalsSectionHintViewModel>& hint, const std::string& emptyIdentifier) {
    // The local shared_ptr keeps the goals object alive through both calls below, even if
    // setShared replaces it in between.
    auto goals = shared();
    auto cell = goals ? table.dequeueReusableCellWithIdentifier(goals->hintCellClassName(),
                                                                indexPath)
                      : nullptr;
    if (cell) {
        goals->configureHintCell(*cell, hint);
        return cell;
    }
    // Reached when no goals are registered or when the table returns no hint cell, so the row
    // still gets a cell of the caller's empty kind.
    return table.dequeueReusableCellWithIdentifier(emptyIdentifier, indexPath);
}

void PlannerGoals::completeGoalInProfile(const std::shared_ptr<BaseProvider>& provider,
                                         const fnd::ObjectPtr& goal) {
    auto goals = shared();
    // The tests run left to right, so the provider is dereferenced only once known to be set. A
    // missing service or provider passes silently; just a failed store is logged.
    if (goals && provider && !goals->markGoalAsCompleted(*provider, goal)) {
        OV_LOG_ERROR("The completed goal was not stored");
    }
}

void PlannerGoals::deleteGoalInProfile(const std::shared_ptr<BaseProvider>& provider,
                                       const fnd::ObjectPtr& goal) {
    auto goals = shared();
    if (goals && provider && !goals->deleteGoal(*provider, goal)) {
        OV_LOG_ERROR("The goal was not deleted");
    }
}

PlannedTransactionMatching::Anchor PlannedTransactionMatching::anchorForRow(
    const std::shared_ptr<ui::View>& row) {
    if (!row) {
        return {};
    }
    const fnd::Rect bounds = row->bounds();
    const double width = std::min(kAnchorSliceWidth, bounds.width());
    const bool rightToLeft = ui::Environment::current().isRightToLeft();
    // The slice sits at the row's leading edge. For a row 320 wide starting at 0, a slice of 40
    // would begin at 0 left to right and at 320 - 40 = 280 right to left. A row narrower than the
    // slice is covered whole.
    const double x = rightToLeft ? bounds.origin.x + bounds.width() - width : bounds.origin.x;
    return {row, fnd::Rect(x, bounds.origin.y, width, bounds.height())};
}

// Returns the slot itself, not a copy, so a reference kept by the caller shows what a later
// setStart puts there. It is empty until one is set; test it before calling.
const PlannedTransactionMatching::Start& PlannedTransactionMatching::start() {
    return matchingSlot();
}

void PlannedTransactionMatching::setStart(Start start) {
    matchingSlot() = std::move(start);
}

const ReportAnalytics::OpenReport& ReportAnalytics::openReport() {
    return openReportSlot();
}

void ReportAnalytics::setOpenReport(OpenReport report) {
    openReportSlot() = std::move(report);
}

void ReportAnalytics::reportOpened(ReportType reportType, const std::string& source) {
    // Calling an empty std::function throws, so an unregistered report is tested for and the event
    // dropped.
    if (const auto& report = openReportSlot()) {
        report(reportType, source);
    }
}

}  // namespace orv
