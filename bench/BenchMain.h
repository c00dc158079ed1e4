#pragma once

// The benchmark programs are one program with many names (build/bench/ledger_bench,
// build/bench/report_bench, ...: links to orvane_bench). The name it is started under, or its
// first argument when started as orvane_bench, picks the program; only that program's main runs
// and only its benchmarks are registered.
//
// A benchmark file includes this header (it takes the place of the library's BENCHMARK macro,
// which would register every program's benchmarks in every run) and ends with either its
// program's main or the name of the program it belongs to:
//
//     ORVANE_BENCH_MAIN(ledger_bench) { registerLogics(); return orv::bench::runBenchmarks(argc,
//     argv); } ORVANE_BENCH_PART_OF(ledger_bench);
//
// Both must come after the file's BENCHMARK lines: a program takes the benchmarks its files
// declared before it, in the order the files' statics are made (one file after another).

#include <benchmark/benchmark.h>

namespace orv::bench {

using ProgramMain = int (*)(int argc, char** argv);

// Runs the benchmarks the program registered, with Google Benchmark's own command line
// (--benchmark_filter=..., --benchmark_format=...). Answers the program's exit status: 1 for an
// argument the library does not know. Each program's main makes its registrations first.
int runBenchmarks(int argc, char** argv);

// Keeps a benchmark made by BENCHMARK until its program runs (answers it, for its settings).
benchmark::internal::Benchmark* deferBenchmark(benchmark::internal::Benchmark* benchmark);

// Gives the benchmarks deferred so far, and not yet given, to `program`; with `main`, also
// names the program's main.
struct ProgramRegistration {
    ProgramRegistration(const char* program, ProgramMain main);
};

}  // namespace orv::bench

#undef BENCHMARK
#define BENCHMARK(...)                                                     \
    BENCHMARK_PRIVATE_DECLARE(_benchmark_) = ::orv::bench::deferBenchmark( \
        new ::benchmark::internal::FunctionBenchmark(#__VA_ARGS__, &__VA_ARGS__))

#define ORVANE_BENCH_MAIN(program)                                               \
    static int orvaneBenchMain_##program(int argc, char** argv);                 \
    static const ::orv::bench::ProgramRegistration orvaneBenchProgram_##program( \
        #program, orvaneBenchMain_##program);                                    \
    static int orvaneBenchMain_##program([[maybe_unused]] int argc, [[maybe_unused]] char** argv)

#define ORVANE_BENCH_PART_OF(program) \
    static const ::orv::bench::ProgramRegistration orvaneBenchPart_##program(#program, nullptr)
