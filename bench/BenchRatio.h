#pragma once

// What the ratio benchmarks share: the clock the bench profile's rows are dated by, a plain
// SQLite statement to measure against, and the loop that times both in the same run and
// reports their ratio.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"

namespace orv::bench {

using BenchClock = std::chrono::steady_clock;

// The bench profile's transactions run from 2016 to the end of 2025: its today is in its last
// month.
constexpr double kBenchProfileNow = 1765800000;  // 2025-12-15 12:00 GMT

inline double secondsFrom(BenchClock::time_point start) {
    return std::chrono::duration<double>(BenchClock::now() - start).count();
}

// The bench profile's today for Date::now(); delays and sleeps keep the system clock's time.
class BenchProfileClock final : public fnd::Clock {
public:
    fnd::Date now() const override { return fnd::Date(kBenchProfileNow); }
    double monotonicSeconds() const override { return system_.monotonicSeconds(); }
    void sleepFor(double seconds) override { system_.sleepFor(seconds); }

private:
    fnd::SystemClock system_;
};

// A plain connection to the profile file with one prepared statement, stepped to its end.
class PlainQuery {
public:
    PlainQuery(const std::filesystem::path& path, const char* sql) {
        sqlite3_open(path.c_str(), &db_);
        // The page cache the program's connections keep (32 MiB), so that both sides read the
        // same pages from memory.
        sqlite3_exec(db_, "PRAGMA cache_size = -32768", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db_, sql, -1, &statement_, nullptr);
    }
    ~PlainQuery() {
        sqlite3_finalize(statement_);
        sqlite3_close(db_);
    }
    PlainQuery(const PlainQuery&) = delete;
    PlainQuery& operator=(const PlainQuery&) = delete;

    bool ok() const { return statement_ != nullptr; }
    // Binds the values in order (whole seconds as doubles, then the texts), steps every row and
    // adds up each row's last column.
    double run(const std::vector<double>& values, const std::vector<std::string>& texts = {}) {
        sqlite3_reset(statement_);
        int index = 1;
        for (double value : values) {
            sqlite3_bind_double(statement_, index++, std::floor(value));
        }
        for (const auto& text : texts) {
            sqlite3_bind_text(statement_, index++, text.c_str(), -1, SQLITE_TRANSIENT);
        }
        const int last = sqlite3_column_count(statement_) - 1;
        double total = 0;
        while (sqlite3_step(statement_) == SQLITE_ROW) {
            total += sqlite3_column_double(statement_, last);
        }
        return total;
    }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* statement_ = nullptr;
};

// Of two plans of one plain query (say, through an index and kept from the indexes), the one
// that runs faster here with these values, each timed twice after a warming run: a floor is the
// cheapest plain way to do the work.
inline PlainQuery& fasterPlan(PlainQuery& first, PlainQuery& second,
                              const std::vector<double>& values) {
    auto best = [&](PlainQuery& query) {
        benchmark::DoNotOptimize(query.run(values));
        double fastest = 0;
        for (int run = 0; run < 2; ++run) {
            const auto start = BenchClock::now();
            benchmark::DoNotOptimize(query.run(values));
            const double seconds = secondsFrom(start);
            fastest = run == 0 ? seconds : std::min(fastest, seconds);
        }
        return fastest;
    };
    return best(second) < best(first) ? second : first;
}

// Times `work` and `plain` once per iteration, reports `work`'s time as the iteration's and
// sets the counters "rows" (what `work` answered last) and "ratio" (of the two totals).
// `between`, when given, runs untimed after `work` (work `work` left running in the background
// ends there instead of beside `plain`).
inline void measureRatio(benchmark::State& state, const std::function<size_t()>& work,
                         const std::function<double()>& plain,
                         const std::function<void()>& between = {}) {
    double workSeconds = 0;
    double plainSeconds = 0;
    size_t rows = 0;
    for (auto _ : state) {
        auto start = BenchClock::now();
        rows = work();
        const double elapsed = secondsFrom(start);
        if (between) {
            between();
        }
        start = BenchClock::now();
        benchmark::DoNotOptimize(plain());
        plainSeconds += secondsFrom(start);
        workSeconds += elapsed;
        state.SetIterationTime(elapsed);
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["ratio"] = plainSeconds > 0 ? workSeconds / plainSeconds : 0;
}

// Runs `body` on a freshly opened `Bench` (a profile copy with what the benchmark needs, which
// answers ok()) under the profile's clock, or marks the benchmark skipped when it cannot open.
template <typename Bench>
void onBenchProfile(benchmark::State& state, const std::function<void(Bench&)>& body) {
    fnd::Clock::install(std::make_shared<BenchProfileClock>());
    {
        Bench bench;
        if (!bench.ok()) {
            state.SkipWithError("no profile");
        } else {
            body(bench);
        }
    }
    fnd::Clock::install(nullptr);
}

}  // namespace orv::bench
