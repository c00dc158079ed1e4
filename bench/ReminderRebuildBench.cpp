// The rebuild of the reminders on the shared ledger profile (100,000 transactions), to whose
// copy it adds 500 recurring plans: 400 monthly, 75 weekly and 25 once-only, one in ten
// automatic, started up to a year ago so that the planned ones have overdue dates. The figure
// "ratio" is the rebuild's time (recalculateNotificationsInOperation, permission granted, a
// day's notice with badge-only reminders) over the two queries it starts from, run through the
// transaction logic in the same run: the overdue list and the planned transactions of the next
// three months. Before timing, the rebuild must have built a reminder for each planned one.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/foundation/dates/OVDatePeriods.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/kit/services/LocalNotificationLogic.h"
#include "app/kit/services/NotificationPermissionHandler.h"
#include "app/core/services/OVReloadNotificationsGlobalOperation.h"
#include "app/core/storage/DatabaseProvider.h"
#include "bench/LedgerBenchProfile.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Permissions.h"

namespace {

using RebuildClock = std::chrono::steady_clock;

constexpr int kPlans = 500;

double secondsFrom(RebuildClock::time_point start) {
    return std::chrono::duration<double>(RebuildClock::now() - start).count();
}

bool addRecurringPlans(const std::filesystem::path& database) {
    const double now = std::floor(fnd::Date::now().timeIntervalSince1970());
    const char* names[] = {"Rent", "Gym", "Insurance", "Phone", "Streaming"};
    std::vector<orv::bench::BenchPlan> plans;
    for (int i = 0; i < kPlans; ++i) {
        orv::bench::BenchPlan plan;
        plan.key = "REMINDER-PLAN-" + std::to_string(i);
        plan.periodicityType = i < 400 ? 4 : (i < 475 ? 2 : 0);
        plan.amount = 10 + i % 90;
        plan.description = names[i % 5];
        // Once-only plans lie ahead; the series started up to a year ago.
        plan.date = plan.periodicityType == 0 ? now + 86400.0 * (1 + i % 80)
                                              : now - 86400.0 * (3 + (i * 7) % 360);
        plan.accountKey = "ACCOUNT-" + std::to_string((i % 10) * 4);
        plan.classType = i % 10 == 0 ? 2 : 1;
        plans.push_back(std::move(plan));
    }
    return orv::bench::LedgerBenchProfile::addPlans(database, plans);
}

void allowReminders() {
    ui::NotificationSettings settings;
    settings.authorizationStatus = ui::NotificationAuthorizationStatus::Authorized;
    settings.badgeSetting = ui::NotificationSetting::Enabled;
    ui::PermissionScript::setNotificationSettings(settings);
    orv::NotificationPermissionHandler::needShowPermissionAlert();
    ui::PermissionScript::waitForAnswers();
    orv::OVUserDefaults::standardUserDefaults().setInteger(
        3, orv::OVUserDefaults::kNotifiedSettingsKey);
}

// The two queries the rebuild starts from; answers how many transactions they gave.
size_t runQueries(orv::TransactionLogic& transactions) {
    const fnd::Date now = fnd::Date::now();
    const fnd::Date end = orv::OVDatePeriods::dateByAddingMonths(now, 3).value_or(now);
    const size_t overdue = transactions.arrayAllOverdue().size();
    return overdue + transactions.arrayPlannedTransaction(now, end).size();
}

void BM_ReminderRebuild(benchmark::State& state) {
    orv::bench::LedgerBenchProfile profile(ORVANE_BENCH_CACHE, addRecurringPlans);
    if (!profile.ok()) {
        state.SkipWithError("no profile");
        return;
    }
    allowReminders();
    auto transactions = profile.transactions();
    auto reminders = profile.provider()->getLogic<orv::LocalNotificationLogic>();
    if (!reminders) {
        state.SkipWithError("no reminder logic");
        return;
    }
    auto operation = std::make_shared<orv::OVReloadNotificationsGlobalOperation>();
    const size_t queried = runQueries(*transactions);
    reminders->recalculateNotificationsInOperation(*operation);
    fnd::RunLoop::main().runUntilIdle();
    const size_t built =
        reminders->scheduleArray().size() + reminders->widgetScheduleArray().size();
    if (queried == 0 || built < queried) {
        const std::string message = "the rebuild built " + std::to_string(built) +
                                    " reminders for " + std::to_string(queried) + " transactions";
        state.SkipWithError(message.c_str());
        return;
    }

    double querySeconds = 0;
    double rebuildSeconds = 0;
    for (auto _ : state) {
        RebuildClock::time_point start = RebuildClock::now();
        benchmark::DoNotOptimize(runQueries(*transactions));
        querySeconds += secondsFrom(start);

        start = RebuildClock::now();
        reminders->recalculateNotificationsInOperation(*operation);
        const double elapsed = secondsFrom(start);
        rebuildSeconds += elapsed;
        state.SetIterationTime(elapsed);
        fnd::RunLoop::main().runUntilIdle();
    }
    state.counters["transactions"] = static_cast<double>(queried);
    state.counters["reminders"] = static_cast<double>(built);
    state.counters["ratio"] = querySeconds > 0 ? rebuildSeconds / querySeconds : 0;
}
BENCHMARK(BM_ReminderRebuild)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

ORVANE_BENCH_MAIN(reminder_rebuild_bench) {
    orv::bench::LedgerBenchProfile::registerLogics();
    orv::LocalNotificationLogic::registerLogic();
    return orv::bench::runBenchmarks(argc, argv);
}
