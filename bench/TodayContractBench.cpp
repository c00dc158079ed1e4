// today_contract_bench: the Today contract's files. Writing and reading 10,000 reminder
// entries through the codecs, against the property-list writer and reader on the same value
// arrays; and 1,000 append-and-claim cycles of a request file under the profile folder's lock,
// against the same atomic writes and reads without it. Each reports "ratio" (the goals: 1.5
// and 2 or less), both sides timed in the same run.

#include <filesystem>
#include <string>
#include <vector>

#include "app/shared/today/TodayContract.h"
#include "app/shared/today/TodayEntries.h"
#include "app/shared/today/TodayFiles.h"
#include "bench/BenchMain.h"
#include "bench/BenchRatio.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace {

namespace fs = std::filesystem;

constexpr int kTodayReminders = 10000;
constexpr int kTodayCycles = 1000;

// Reminders differ in a fixed pattern, so each run encodes the same data. Entry 3, for example,
// has the date 1766170812.25 + 259200.375 = 1766430012.625, the long key-like string, "$3.99", the
// flags false and true, "PLAN-3" and a last flag of false. The dates carry fractions of a second,
// and the plan keys repeat after 97 entries.
std::vector<orv::TodayReminderEntry> benchReminders() {
    std::vector<orv::TodayReminderEntry> reminders;
    reminders.reserve(kTodayReminders);
    for (int i = 0; i < kTodayReminders; ++i) {
        reminders.push_back({"Payment " + std::to_string(i), 1766170812.25 + i * 86400.125,
                             i % 3 == 0 ? "7A0C2D3E-1B2C-4D5E-8F90-A1B2C3D4E5F6" : "home",
                             "$" + std::to_string(i) + ".99", i % 2 == 0, i % 2 == 1,
                             "PLAN-" + std::to_string(i % 97), i % 5 == 0});
    }
    return reminders;
}

void BM_TodayReminderFiles(benchmark::State& state) {
    fnd::testing::TemporaryFolder folder;
    const auto reminders = benchReminders();
    const auto codecFile = folder.path() / orv::TodayContract::kNotificationsFile;
    const auto plainFile = folder.path() / "plain.xml";
    // Encoded once, outside the timing, so the plain side pays only for the property list itself.
    // The codec side encodes and decodes in its timed part, and that extra work is what the ratio
    // shows.
    const fnd::Value plainArray(orv::encodeTodayEntries(reminders));
    orv::bench::measureRatio(
        state,
        [&] {
            if (!orv::TodayFiles::writeArray(orv::encodeTodayEntries(reminders), codecFile).ok()) {
                state.SkipWithError("write failed");
            }
            return orv::decodeTodayEntries<orv::TodayReminderEntry>(
                       orv::TodayFiles::readArray(codecFile), "notifications.xml")
                .size();
        },
        [&] {
            if (!fnd::PropertyList::writeFile(plainArray, plainFile).ok()) {
                state.SkipWithError("write failed");
            }
            // A failed read counts as 0 entries, so the count is used only once the result is
            // known to hold a value.
            auto read = fnd::PropertyList::readFile(plainFile);
            return read.ok() ? double(read->count()) : 0.0;
        });
}
BENCHMARK(BM_TodayReminderFiles)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_TodayRequestClaims(benchmark::State& state) {
    fnd::testing::TemporaryFolder folder;
    const auto profile = folder.path() / "PROFILE";
    // Both sides write into this folder, so it is made before the timing starts.
    fs::create_directories(profile);
    const auto plainFile = profile / "plain.xml";
    const orv::TodayActionEntry action{orv::TodayActionEntry::kPaid, "PLAN-1", 1766170812.25, 0};
    // Converted once here, so neither side's time includes turning the action into a value.
    const fnd::Value entry = action.toValue();
    orv::bench::measureRatio(
        state,
        [&] {
            // With one entry appended per cycle, the sum comes to 1,000 when each claim hands back
            // just that entry.
            size_t claimed = 0;
            for (int i = 0; i < kTodayCycles; ++i) {
                (void)orv::TodayFiles::appendRequest(profile, orv::TodayContract::kActionsFile, entry);
                // The claim sits between the append and finishClaim, so each cycle takes one
                // request through all three steps.
                auto taken = orv::TodayFiles::claimRequests(profile, orv::TodayContract::kActionsFile);
                // A failed claim adds 0 and the loop goes on, which leaves a lower total.
                claimed += taken.ok() ? taken->size() : 0;
                (void)orv::TodayFiles::finishClaim(profile, orv::TodayContract::kActionsFile);
            }
            return claimed;
        },
        [&] {
            double read = 0;
            for (int i = 0; i < kTodayCycles; ++i) {
                (void)fnd::PropertyList::writeFile(fnd::Value(fnd::Value::Array{entry}), plainFile);
                auto value = fnd::PropertyList::readFile(plainFile);
                read += value.ok() ? double(value->count()) : 0;
                // Removing the file makes the next cycle create it again instead of replacing one
                // left from the cycle before.
                fs::remove(plainFile);
            }
            return read;
        });
}
BENCHMARK(BM_TodayRequestClaims)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

ORVANE_BENCH_MAIN(today_contract_bench) {
    return orv::bench::runBenchmarks(argc, argv);
}
