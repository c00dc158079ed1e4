// A 50,000-line CSV statement (five columns, about 5 MB, 1,000 of its lines repeated) parsed,
// built and imported into a new template profile, against the sqlite3 shell's
// `.import --csv FILE t` of the same file into a plain table of a new database, both in the
// same run. The profile and the database are made afresh, untimed, for every iteration.

#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>

#include "app/import/csv/CsvFileParser.h"
#include "app/import/csv/CsvImportRegistration.h"
#include "app/import/ofx/OfxImportRegistration.h"
#include "app/ledger/transactions/CsvTransaction.h"
#include "app/storage/DatabaseProvider.h"
#include "bench/BenchMain.h"
#include "bench/BenchRatio.h"
#include "bench/LedgerBenchProfile.h"

namespace {

// CPU seconds of the calling thread: the import's own work, whatever the machine's load.
double threadSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

constexpr int kLines = 50000;
constexpr int kRepeated = 1000;
constexpr int kIterations = 3;

// Date, account, description, amount, payee; the last kRepeated lines repeat earlier ones.
std::string statementText() {
    std::ostringstream out;
    out << "Date,Account,Description,Amount,Payee\n";
    std::vector<std::string> lines;
    lines.reserve(kLines);
    for (int i = 0; i < kLines - kRepeated; ++i) {
        std::ostringstream line;
        const int day = i % 365;
        const int month = day / 31 + 1;
        const int dom = day % 28 + 1;
        line << "2024-" << std::setw(2) << std::setfill('0') << (month > 12 ? 12 : month) << "-"
             << std::setw(2) << std::setfill('0') << dom << ",Account " << (i % 8) * 4
             << ",Card payment " << i << " at the corner market of the old town ref "
             << 100000 + i * 7 << "," << (i % 5 == 0 ? "" : "-") << (i % 900) + 1 << "."
             << std::setw(2) << std::setfill('0') << (i * 13) % 100 << ",Payee " << i % 40;
        lines.push_back(line.str());
    }
    for (int i = 0; i < kRepeated; ++i) {
        lines.push_back(lines[static_cast<size_t>(i) * 7]);
    }
    for (const auto& line : lines) {
        out << line << "\n";
    }
    return out.str();
}

void BM_CsvImport(benchmark::State& state) {
    const std::string text = statementText();
    const auto scratch = std::filesystem::temp_directory_path() /
                         ("csv-import-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(scratch);
    const auto plainFile = scratch / "statement.csv";
    std::ofstream(plainFile, std::ios::binary) << text;
    if (std::system("sqlite3 -version > /dev/null 2>&1") != 0) {
        state.SkipWithError("the sqlite3 shell is missing");
        return;
    }

    double workSeconds = 0;
    double plainSeconds = 0;
    // The import's parts, for the breakdown: reading and typing, building, storing.
    double parseSeconds = 0;
    double buildSeconds = 0;
    double storeSeconds = 0;
    double cpuSeconds = 0;
    size_t stored = 0;
    bool failed = false;
    int round = 0;
    for (auto _ : state) {
        double elapsed = 0;
        {
            orv::bench::LedgerBenchProfile profile(
                orv::bench::LedgerBenchProfile::ReferenceListsOnly{});
            if (!profile.ok()) {
                state.SkipWithError("no profile");
                break;
            }
            std::filesystem::create_directories(orv::DatabaseProvider::documentsPath());
            const auto file = orv::DatabaseProvider::documentsPath() / "statement.csv";
            std::ofstream(file, std::ios::binary) << text;
            orv::CsvFileParser::forgetPreferenceDictionary();

            const auto start = orv::bench::BenchClock::now();
            const double cpuStart = threadSeconds();
            orv::CsvFileParser parser(file, profile.provider());
            failed = failed || !parser.parse();
            parser.setDateFormat("yyyy-MM-dd");
            for (int32_t type : {4, 7}) {
                if (parser.columnForType(type) != orv::CsvFileParser::kNotFound) {
                    parser.setValuesDictionary(parser.valuesDictionaryForColumnType(type), type);
                }
            }
            const auto building = orv::bench::BenchClock::now();
            const auto records = parser.prepareToImport();
            const auto importing = orv::bench::BenchClock::now();
            const auto result = parser.import(records);
            elapsed = orv::bench::secondsFrom(start);
            cpuSeconds += threadSeconds() - cpuStart;
            parseSeconds += std::chrono::duration<double>(building - start).count();
            buildSeconds += std::chrono::duration<double>(importing - building).count();
            storeSeconds += orv::bench::secondsFrom(importing);
            failed = failed || !result.ok();
            stored = static_cast<size_t>(result.stored);
        }
        const auto database = scratch / ("plain-" + std::to_string(round++) + ".sqlite");
        const std::string command = "sqlite3 '" + database.string() + "' \".import --csv '" +
                                    plainFile.string() + "' t\"";
        const auto start = orv::bench::BenchClock::now();
        failed = failed || std::system(command.c_str()) != 0;
        plainSeconds += orv::bench::secondsFrom(start);
        workSeconds += elapsed;
        state.SetIterationTime(elapsed);
    }
    state.counters["rows"] = static_cast<double>(stored);
    state.counters["ratio"] = plainSeconds > 0 ? workSeconds / plainSeconds : 0;
    if (round > 0) {
        state.counters["plain_s"] = plainSeconds / round;
        state.counters["parse_s"] = parseSeconds / round;
        state.counters["build_s"] = buildSeconds / round;
        state.counters["import_s"] = storeSeconds / round;
        state.counters["cpu_s"] = cpuSeconds / round;
    }
    if (failed) {
        state.SkipWithError("an import failed");
    }
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
}
BENCHMARK(BM_CsvImport)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kIterations);

}  // namespace

int main(int argc, char** argv) {
    orv::bench::LedgerBenchProfile::registerLogics();
    orv::registerOfxImport();
    orv::registerCsvImport();
    return orv::bench::runBenchmarks(argc, argv);
}
