#pragma once

namespace orv::bench {

// Runs the benchmarks the program registered, with Google Benchmark's own command line
// (--benchmark_filter=..., --benchmark_format=...). Answers the program's exit status: 1 for an
// argument the library does not know. Each program's main makes its registrations first.
int runBenchmarks(int argc, char** argv);

}  // namespace orv::bench
