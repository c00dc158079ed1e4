/*
 * Sorts benchmarks by program while statics are made, then runs one program's share. Each deferred
 * benchmark waits in a shared list until the next registration moves the whole list to its
 * program. Once main starts, it looks the chosen name up, records it and calls that program's
 * main, which reaches its benchmarks through runBenchmarks.
 */
#include "bench/BenchMain.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace orv::bench {
namespace {

struct Program {
    ProgramMain main = nullptr;
    std::vector<benchmark::internal::Benchmark*> benchmarks;
};

// Made at first use: the files' statics fill them before main runs, in no fixed order of files.
std::map<std::string, Program>& programs() {
    static std::map<std::string, Program> all;
    return all;
}

std::vector<benchmark::internal::Benchmark*>& unclaimed() {
    static std::vector<benchmark::internal::Benchmark*> waiting;
    return waiting;
}

std::string running;

std::string baseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

void listPrograms() {
    std::fprintf(stderr, "usage: orvane_bench PROGRAM [benchmark options]\nprograms:\n");
    for (const auto& [name, program] : programs()) {
        if (program.main) {
            std::fprintf(stderr, "  %s\n", name.c_str());
        }
    }
}

}  // namespace

benchmark::internal::Benchmark* deferBenchmark(benchmark::internal::Benchmark* benchmark) {
    unclaimed().push_back(benchmark);
    return benchmark;
}

ProgramRegistration::ProgramRegistration(const char* name, ProgramMain main) {
    Program& program = programs()[name];
    // A part passes null, which must not wipe out a main that another file registered earlier.
    if (main) {
        program.main = main;
    }
    auto& waiting = unclaimed();
    program.benchmarks.insert(program.benchmarks.end(), waiting.begin(), waiting.end());
    // Emptied so that the next file's registration doesn't claim these benchmarks too.
    waiting.clear();
}

int runBenchmarks(int argc, char** argv) {
    for (auto* benchmark : programs()[running].benchmarks) {
        benchmark::internal::RegisterBenchmarkInternal(benchmark);
    }
    // Takes the options it knows out of argv, so whatever is left counts as unrecognized.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace orv::bench

int main(int argc, char** argv) {
    using namespace orv::bench;
    std::string name = baseName(argv[0]);
    if (name == "orvane_bench") {
        if (argc < 2) {
            listPrograms();
            return 2;
        }
        name = argv[1];
        // The program's name becomes argv[0]: "orvane_bench ledger_bench --benchmark_filter=x"
        // goes on as "ledger_bench --benchmark_filter=x", with argc 2 instead of 3.
        ++argv;
        --argc;
    }
    auto found = programs().find(name);
    // A name that only parts registered has an entry but no main to call.
    if (found == programs().end() || !found->second.main) {
        std::fprintf(stderr, "orvane_bench: no program %s\n", name.c_str());
        listPrograms();
        return 2;
    }
    running = name;
    return found->second.main(argc, argv);
}
