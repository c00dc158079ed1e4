/*
 * Keeps the planner's replaceable hooks in one place: the shared goals object, the function that
 * starts planned transaction matching and the function that reports an opening. Each sits in a
 * function-local static, which is built empty on first use, so setting a hook does not depend on
 * the order in which source files initialise. The goals pointer is read and replaced under a
 * mutex.
 */
#include "app/screens/planner/PlannerHooks.h"
#include "app/screens/planner/PlannerReportHooks.h"

#include <mutex>

#include "app/foundation/log/OVLog.h"
#include "app/storage/BaseProvider.h"

namespace orv {

namespace {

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

PlannerAnalytics::OpenReport& openReportSlot() {
    static PlannerAnalytics::OpenReport report;
    return report;
}

}  // namespace

std::shared_ptr<PlannerGoals> PlannerGoals::shared() {
    std::lock_guard lock(hooksMutex());
    return goalsSlot();
}

void PlannerGoals::setShared(std::shared_ptr<PlannerGoals> goals) {
    std::lock_guard lock(hooksMutex());
    goalsSlot() = std::move(goals);
}

void PlannerGoals::completeGoalInProfile(const std::shared_ptr<BaseProvider>& provider,
                                         const fnd::ObjectPtr& goal) {
    // shared() copies the pointer and releases the lock before the goal is touched, so the goals
    // object outlives a setShared made meanwhile. Without goals or a provider nothing happens and
    // nothing is logged; only a false result is.
    auto goals = shared();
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

const PlannedTransactionMatching::Start& PlannedTransactionMatching::start() {
    return matchingSlot();
}

void PlannedTransactionMatching::setStart(Start start) {
    matchingSlot() = std::move(start);
}

const PlannerAnalytics::OpenReport& PlannerAnalytics::openReport() {
    return openReportSlot();
}

void PlannerAnalytics::setOpenReport(OpenReport report) {
    openReportSlot() = std::move(report);
}

}  // namespace orv
