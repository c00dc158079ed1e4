// csv_reader_memory_bench [FOLDER]: the most memory the CSV reader holds while it reads a
// statement, as a ratio to the file's size (aim: within 4). Each file is read by a process of its
// own (this program again, started under its own name with --read FILE), which reports the rise of its peak resident size
// over what it held before reading, so that nothing of the making of the files or of another read
// counts. The statements: 500,000 short rows in UTF-8 (about 20 MB), 250,000 such rows in
// UTF-16 (about 20 MB), quoted payees with line breaks in Windows-1252, and one row holding a
// value of 50 MB, which the reader refuses early. The full parse behind the first CSV step
// (CsvFileParser, its table of rows included) is measured too, for comparison; it has no aim.
// Prints one line per file and exits 1 when a ratio of the reader passes 4.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/domain/import/csv/CsvFileParser.h"
#include "app/domain/import/csv/CsvReader.h"
#include "bench/BenchMain.h"
#include "platform/foundation/StringEncoding.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The most memory this process's own image has held (VmHWM). Not getrusage's ru_maxrss: that
// one starts a spawned process at its parent's peak, which holds all the files made.
long peakResidentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return -1;
}

// In the child: reads the file and prints the rise of the peak in bytes, then the outcome.
int readAndReport(const char* how, const char* file) {
    const long before = peakResidentKilobytes();
    bool ok = false;
    size_t records = 0;
    if (std::strcmp(how, "--read") == 0) {
        const auto result = orv::CsvReader::readFile(file);
        ok = result.ok();
        records = result.records.size();
    } else {
        orv::CsvFileParser parser{fs::path(file)};
        ok = parser.parse();
        records = parser.dataArray().size();
    }
    std::printf("%ld %d %zu\n", (peakResidentKilobytes() - before) * 1024, ok ? 1 : 0, records);
    return 0;
}

struct Measured {
    long long peak = -1;
    bool ok = false;
    size_t records = 0;
};

// The program's own name, which picks it when the benchmark program starts again.
constexpr const char* kCsvReaderMemoryProgram = "csv_reader_memory_bench";

Measured measure(const char* self, const char* how, const fs::path& file) {
    int out[2];
    if (pipe(out) != 0) {
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string path = file.string();
    char* argv[] = {const_cast<char*>(kCsvReaderMemoryProgram), const_cast<char*>(how),
                    const_cast<char*>(path.c_str()), nullptr};
    pid_t child = -1;
    const int spawned = posix_spawn(&child, self, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<size_t>(n));
    }
    close(out[0]);
    Measured measured;
    int status = 0;
    if (spawned != 0 || waitpid(child, &status, 0) != child || status != 0) {
        return measured;
    }
    int ok = 0;
    if (std::sscanf(text.c_str(), "%lld %d %zu", &measured.peak, &ok, &measured.records) == 3) {
        measured.ok = ok != 0;
    }
    return measured;
}

std::string shortRows(size_t rows) {
    std::string text = "Date,Payee,Amount,Category\n";
    for (size_t i = 0; i < rows; ++i) {
        text += "2024-" + std::to_string(1 + i % 12) + "-" + std::to_string(1 + i % 28) +
                ",Shop " + std::to_string(i % 997) + "," + std::to_string(i % 1000) + ".25,Food\n";
    }
    return text;
}

void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace

ORVANE_BENCH_MAIN(csv_reader_memory_bench) {
    if (argc == 3 && (std::strcmp(argv[1], "--read") == 0 || std::strcmp(argv[1], "--parse") == 0)) {
        return readAndReport(argv[1], argv[2]);
    }
    const fs::path folder = argc > 1 ? fs::path(argv[1])
                                     : fs::temp_directory_path() /
                                           ("csv_reader_memory_" + std::to_string(getpid()));
    fs::create_directories(folder);
    const char* self = "/proc/self/exe";
    std::vector<std::pair<std::string, fs::path>> files;
    {
        const std::string rows = shortRows(500000);
        files.emplace_back("500,000 rows, UTF-8", folder / "rows.csv");
        writeFile(files.back().second, rows);
        auto utf16 = fnd::encodeString(shortRows(250000), fnd::StringEncoding::UTF16LittleEndian,
                                       true);
        files.emplace_back("250,000 rows, UTF-16", folder / "rows16.csv");
        writeFile(files.back().second,
                  std::string(reinterpret_cast<const char*>(utf16->bytes()), utf16->length()));
        std::string quoted = "Date;Payee;Amount\n";
        for (size_t i = 0; quoted.size() < (20u << 20); ++i) {
            quoted += "03.01.2024;\"Caf\xE9 " + std::to_string(i % 500) +
                      "\r\nM\xFCnchen\";-" + std::to_string(i % 300) + ",50\r\n";
        }
        files.emplace_back("quoted payees, Windows-1252", folder / "quoted.csv");
        writeFile(files.back().second, quoted);
        std::string wide = "Date,Memo,Amount\n2024-01-01,";
        wide.append(50u << 20, 'x');
        wide += ",5\n";
        files.emplace_back("one value of 50 MB", folder / "wide.csv");
        writeFile(files.back().second, wide);
    }
    bool met = true;
    std::printf("%-30s %10s %12s %7s %9s %12s %7s\n", "file", "bytes", "reader peak", "ratio",
                "records", "parse peak", "ratio");
    for (const auto& [name, path] : files) {
        const double size = static_cast<double>(fs::file_size(path));
        const Measured read = measure(self, "--read", path);
        const Measured parse = measure(self, "--parse", path);
        const double ratio = static_cast<double>(read.peak) / size;
        met = met && read.peak >= 0 && ratio <= 4.0;
        std::printf("%-30s %10.0f %12lld %7.2f %9zu %12lld %7.2f%s\n", name.c_str(), size,
                    read.peak, ratio, read.ok ? read.records : 0, parse.peak,
                    static_cast<double>(parse.peak) / size, read.ok ? "" : "  (refused)");
    }
    if (argc <= 1) {
        fs::remove_all(folder);
    }
    std::printf("aim: the reader within 4 times the file's size: %s\n", met ? "met" : "NOT MET");
    return met ? 0 : 1;
}
