// Reading one CSV statement of 50,000 lines (about 5 MB, five columns), in UTF-8 and in UTF-16,
// as whole processes: the application's reader (csv_parse_tool: a template profile, the full
// parse with detection, a printed row each) against Python's csv module on the same file in the
// same run. "ratio" is the tool's time over Python's.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/BenchMain.h"
#include "bench/BenchRatio.h"
#include "platform/foundation/StringEncoding.h"

namespace {

// The number of data lines under the header. It is also what the tool's callback returns when the
// tool exits with success, so the file and the reported count change together.
constexpr int kLines = 50000;

// Builds the whole statement in UTF-8 first and converts it only at the end, so both encodings
// carry the same characters. Each call overwrites the file of its encoding.
std::filesystem::path statementFile(bool utf16) {
    std::string text = "Date,Payee,Memo,Amount,Category\r\n";
    for (int i = 0; i < kLines; ++i) {
        char line[256];
        // The payee holds a comma, so its quotes are needed to keep five columns. The day stays
        // within 1 to 28, which exists in every month. For i = 1 the line has the date 02.01.2024,
        // shop 1, reference 00000007, amount -11.01 and category 1; every third line, from i = 0
        // on, has no minus sign.
        std::snprintf(line, sizeof line,
                      "%02d.%02d.2024,\"Shop number %d, Main Street\",Card payment %d of the "
                      "month with reference %08d,%s%d.%02d,Category %d\r\n",
                      1 + i % 28, 1 + (i / 28) % 12, i % 400, i, i * 7, i % 3 ? "-" : "",
                      10 + i % 5000, i % 100, i % 40);
        text += line;
    }
    const auto path = std::filesystem::temp_directory_path() /
                      (utf16 ? "orvane-csv-bench-utf16.csv" : "orvane-csv-bench.csv");
    // Binary mode keeps the bytes as built. The stream is flushed and closed when the function
    // returns, so the file is complete before a reader starts.
    std::ofstream out(path, std::ios::binary);
    if (utf16) {
        auto bytes = fnd::encodeString(text, fnd::StringEncoding::UTF16LittleEndian, true);
        out.write(reinterpret_cast<const char*>(bytes->bytes()),
                  static_cast<std::streamsize>(bytes->length()));
    } else {
        out << text;
    }
    return path;
}

// Returns the status of std::system, which is 0 only when the shell ran the command and it
// succeeded. Sending the rows to /dev/null keeps terminal output out of the time.
int runQuietly(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str());
}

void parseStatement(benchmark::State& state, bool utf16) {
    const auto path = statementFile(utf16);
    const std::string file = "'" + path.string() + "'";
    // The shell takes the script as one word in single quotes, so the Python code may use double
    // quotes only. The file and the encoding follow as sys.argv[1] and sys.argv[2].
    const std::string python =
        std::string(
            "python3 -c 'import csv, sys\n"
            "w = sys.stdout.write\n"
            "with open(sys.argv[1], newline=\"\", encoding=sys.argv[2]) as f:\n"
            "    for row in csv.reader(f):\n"
            "        w(\"\\t\".join(row) + \"\\n\")' ") +
        file + (utf16 ? " utf-16" : " utf-8");
    // This run comes before the measurement and is the check on Python: the baseline callback
    // below just hands its status on as a number.
    if (runQuietly(python) != 0) {
        state.SkipWithError("python3 cannot read the file");
        return;
    }
    orv::bench::measureRatio(
        state,
        [&] {
            return static_cast<size_t>(
                runQuietly(std::string(ORVANE_CSV_PARSE_TOOL) + " " + file) == 0 ? kLines : 0);
        },
        [&] { return static_cast<double>(runQuietly(python)); });
    // Removed only after the measurement, since both readers open the same file in every run.
    std::filesystem::remove(path);
}

void BM_CsvParseUtf8(benchmark::State& state) {
    parseStatement(state, false);
}
void BM_CsvParseUtf16(benchmark::State& state) {
    parseStatement(state, true);
}
BENCHMARK(BM_CsvParseUtf8)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CsvParseUtf16)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

ORVANE_BENCH_MAIN(csv_parse_bench) {
    return orv::bench::runBenchmarks(argc, argv);
}
