// csv_parse_tool FILE: reads one CSV statement as the first CSV step does (a template profile in
// a scratch sandbox, the full parse with header and column detection) and prints each row. The
// CSV parsing benchmark runs it as a whole process beside another reader of the same file.

#include <cstdio>
#include <string>

#include "app/domain/import/csv/CsvFileParser.h"
#include "app/domain/import/ofx/OfxImportRegistration.h"
#include "app/core/storage/DatabaseProvider.h"
#include "bench/LedgerBenchProfile.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: csv_parse_tool FILE\n");
        return 2;
    }
    orv::bench::LedgerBenchProfile::registerLogics();
    orv::registerOfxImport();
    orv::bench::LedgerBenchProfile profile(orv::bench::LedgerBenchProfile::ReferenceListsOnly{});
    if (!profile.ok()) {
        std::fprintf(stderr, "csv_parse_tool: no profile\n");
        return 1;
    }
    orv::CsvFileParser parser(std::filesystem::path(argv[1]), profile.provider());
    if (!parser.parse()) {
        const auto& error = parser.lastError();
        std::fprintf(stderr, "csv_parse_tool: line %zu: %s\n", error ? error->line : 0,
                     error ? error->reason.c_str() : "?");
        return 1;
    }
    std::string out;
    for (const auto& row : parser.dataArray()) {
        for (size_t i = 0; i < row.size(); ++i) {
            out += row[i];
            out += i + 1 < row.size() ? '\t' : '\n';
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
