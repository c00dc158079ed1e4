/*
 * Keeps one process-wide set of report callbacks behind a mutex. A setter replaces its own
 * callback under the lock, while current() hands out a copy, so a report calls its hooks without
 * holding the lock.
 */
#include "app/domain/ledger/budgets/CategoryReportHooks.h"

#include <mutex>

namespace orv {
namespace {

std::mutex& hooksMutex() {
    static std::mutex mutex;
    return mutex;
}

CategoryReportHooks& hooks() {
    // Allocated on first use and not freed, so no callback is destroyed at program exit.
    static CategoryReportHooks* registered = new CategoryReportHooks();
    return *registered;
}

}  // namespace

CategoryReportHooks CategoryReportHooks::current() {
    std::lock_guard lock(hooksMutex());
    return hooks();
}

void CategoryReportHooks::setReportTransactions(
    std::function<Transactions(BaseProvider&, const TransactionFilter&)> hook) {
    std::lock_guard lock(hooksMutex());
    hooks().reportTransactions = std::move(hook);
}

void CategoryReportHooks::setReportAccounts(std::function<Accounts(BaseProvider&, ReportType)> hook) {
    std::lock_guard lock(hooksMutex());
    hooks().reportAccounts = std::move(hook);
}

void CategoryReportHooks::setReportRedColor(std::function<fnd::Color()> hook) {
    std::lock_guard lock(hooksMutex());
    hooks().reportRedColor = std::move(hook);
}

}  // namespace orv
