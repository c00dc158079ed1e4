// A seeded mutation loop over the CSV fixtures: every mutated file goes through the reader, the
// full parse (header and column detection) and the column typing questions. The program stops
// at the first crash (the sanitizers report it), at a refusal without a reason, at a table
// whose raw lines do not match its rows, and at a leak (LeakSanitizer at exit). Not a CTest
// test: run it by hand, best in an address,undefined build:
//
//     csv_fuzz [inputs=100000] [seed=1] [fixtures folder]
//
// A build without the address sanitizer caps the address space itself.

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/domain/import/csv/CsvFileParser.h"
#include "app/domain/import/csv/CsvReader.h"
#include "app/core/model/ModelClasses.h"
#include "platform/foundation/Data.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's runtime calls this by its unmangled name at startup, hence the C linkage. Past
// 2048 MB of resident memory the process is killed, so a runaway allocation counts as a failure
// too.
extern "C" const char* __asan_default_options() {
    return "hard_rss_limit_mb=2048:detect_leaks=1";
}
#endif

namespace {

// The literal before 234,5 is split because a hex escape takes every hex digit that follows it.
// The "\x00" entry reads as an empty C string, which mutate turns into a real zero byte.
const char* const kTokens[] = {"\"",      "\"\"",     ",",        ";",          "\t",
                               "\r",      "\n",       "\r\n",     "/n\"",       "\xEF\xBB\xBF",
                               "\xFF\xFE", "\xFE\xFF", "\xE9",    "\xC3",       "-1.234,56",
                               "(45.10)", "$ 12",     "12:30",    "2024-01-05", "5 Jan",
                               "Date",    "Amount",   "Payee",    "Category",   "0.00",
                               "\x00",    "\xE2\x88\x92", "1\xE2\x80\xAF""234,5", "None"};

std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Takes the bytes by value, so the seed stays intact, and applies 1 to 8 changes, each to the
// result of the one before.
std::string mutate(std::string bytes, std::mt19937_64& random) {
    const int count = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < count; ++i) {
        const size_t size = bytes.size();
        // Ranges from 0 to size inclusive, so an insert can append, and substr or erase at the
        // very end is valid and touches nothing.
        auto at = [&] { return size == 0 ? 0 : static_cast<size_t>(random() % (size + 1)); };
        switch (random() % 7) {
            case 0:
                // An empty file is skipped here: the remainder by zero would be undefined.
                if (size) bytes[random() % size] = static_cast<char>(random() & 0xFF);
                break;
            case 1:
                bytes.insert(at(), 1, static_cast<char>(random() & 0xFF));
                break;
            case 2:
                // The count is clipped at the end of the file: in 10 bytes, erasing 63 from
                // position 8 removes 2.
                bytes.erase(at(), random() % 64);
                break;
            case 3: {
                // Copied out before the insert, which moves the bytes it came from.
                const std::string piece = bytes.substr(at(), random() % 256);
                bytes.insert(at(), piece);
                break;
            }
            case 4: {
                const char* token = kTokens[random() % (sizeof kTokens / sizeof *kTokens)];
                bytes.insert(at(), token[0] ? std::string(token) : std::string(1, '\0'));
                break;
            }
            case 5:
                // The position never exceeds the size, so this only cuts; at 0 it empties the
                // file.
                bytes.resize(at());
                break;
            default:
                // Up to 5,999 copies of one character, such as thousands of empty columns or a
                // long run of quotes.
                bytes.insert(at(), std::string(random() % 6000, ",;\"\n x1"[random() % 7]));
                break;
        }
    }
    return bytes;
}

[[noreturn]] void fault(const std::string& what, const std::string& input) {
    std::ofstream("csv_fuzz_fault.csv", std::ios::binary) << input;
    std::fprintf(stderr, "csv_fuzz: %s (input kept in csv_fuzz_fault.csv)\n", what.c_str());
    std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    const long inputs = argc > 1 ? std::atol(argv[1]) : 100000;
    const unsigned long seed = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1;
    const std::filesystem::path fixtures = argc > 3 ? argv[3] : ORVANE_CSV_TESTDATA;
#if !defined(__SANITIZE_ADDRESS__)
    // 2048 << 20 bytes is 2 GiB. The sanitizer reserves far more address space than that for its
    // shadow memory, so this cap is kept out of its builds.
    const rlimit cap{2048ul << 20, 2048ul << 20};
    setrlimit(RLIMIT_AS, &cap);
#endif
    orv::registerModelClasses();

    std::vector<std::string> seeds;
    for (const auto& entry : std::filesystem::directory_iterator(fixtures)) {
        if (entry.is_regular_file()) {
            seeds.push_back(readAll(entry.path()));
        }
    }
    if (seeds.empty()) {
        std::fprintf(stderr, "csv_fuzz: no fixtures in %s\n", fixtures.c_str());
        return 2;
    }
    // The process id keeps runs side by side from overwriting each other's input.
    const auto work =
        std::filesystem::temp_directory_path() / ("csv_fuzz_" + std::to_string(::getpid()));
    std::filesystem::create_directories(work);
    const auto path = work / "input.csv";
    // One generator drives both the mutations and the questions below, so an added or removed draw
    // changes every later input.
    std::mt19937_64 random(seed);
    long refused = 0, parsed = 0, failed = 0;
    for (long i = 0; i < inputs; ++i) {
        const std::string input = mutate(seeds[random() % seeds.size()], random);
        // A refused input still goes on to the parser, so refused overlaps the other two counters,
        // while parsed and failed add up to the inputs.
        const auto read = orv::CsvReader::readData(fnd::Data(input.data(), input.size()));
        if (!read.ok()) {
            ++refused;
            if (read.failure->reason.empty()) {
                fault("a refusal without a reason", input);
            }
        }
        // The temporary stream closes at the end of this statement, so the parser finds the whole
        // file on disk.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << input;
        orv::CsvFileParser parser(path);
        if (!parser.parse()) {
            ++failed;
            if (!parser.lastError() || parser.lastError()->reason.empty()) {
                fault("a failed parse without a reason", input);
            }
            continue;
        }
        ++parsed;
        if (parser.dataArray().size() != parser.dataLineArray().size()) {
            fault("rows and raw lines differ in number", input);
        }
        const int64_t columns = parser.numberOfColumns();
        for (int step = 0; step < 6; ++step) {
            // Types run from -1 to 16 and columns from -1 to the column count: with 3 columns, -1
            // to 3, one outside the valid indexes at either end. The types set here pile up over
            // the six steps and shape the questions that follow.
            const auto type = static_cast<int32_t>(random() % 18) - 1;
            const auto column = static_cast<int64_t>(random() % (columns + 2)) - 1;
            parser.setType(type, column);
            parser.noDateTypeDataAtIndex(column);
            parser.checkDataOnColumnCanBeAmount(column);
        }
        for (int32_t type : orv::CsvFileParser::valuesTypes()) {
            parser.uniqueDataForType(type, random() % 2 == 0);
            parser.valuesDictionaryForColumnType(type);
        }
        // Starts one below the first index and ends one past the last, to try both bounds.
        for (int64_t k = -1; k <= parser.numberOfValueColumns(); ++k) {
            parser.valueDataForColumnAtIndex(k);
        }
        parser.missingRequiredTypes();
    }
    std::filesystem::remove_all(work);
    std::printf("csv_fuzz: %ld inputs: %ld parsed, %ld failed, %ld refused by the reader\n",
                inputs, parsed, failed, refused);
    return 0;
}
