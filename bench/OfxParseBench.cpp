// Reading one statement of 10,000 lines, in its SGML and its XML form, as whole processes: the
// application's reader (ofx_parse_tool: a template profile, the parse with line preparation, a
// printed line each) against ofxdump on the same file in the same run. "ratio" is the tool's
// time over ofxdump's.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/BenchMain.h"
#include "bench/BenchRatio.h"

namespace {

// Writes the same generated statement in either form to a temporary file, runs both readers on it
// through the shell and removes it afterwards. The two benchmarks differ only in the flag passed
// to parseStatement, which picks the file name, the header and whether leaf elements are closed.
// Since whole processes are timed, start-up and printing count on both sides.
constexpr int kLines = 10000;

std::filesystem::path statementFile(bool xml) {
    const auto path = std::filesystem::temp_directory_path() /
                      (xml ? "orvane-ofx-bench.xml.ofx" : "orvane-ofx-bench.ofx");
    std::ofstream out(path, std::ios::binary);
    auto leaf = [&](const char* tag, const std::string& value) {
        out << "<" << tag << ">" << value;
        // OFX in SGML form may leave the end tag off an element that holds a value; XML needs it.
        // Elements that contain others are closed in both forms.
        if (xml) {
            out << "</" << tag << ">";
        }
        out << "\n";
    };
    if (xml) {
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<?OFX OFXHEADER=\"200\" VERSION=\"211\" SECURITY=\"NONE\" OLDFILEUID=\"NONE\" "
               "NEWFILEUID=\"NONE\"?>\n";
    } else {
        out << "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nSECURITY:NONE\nENCODING:USASCII\n"
               "CHARSET:1252\nCOMPRESSION:NONE\nOLDFILEUID:NONE\nNEWFILEUID:NONE\n\n";
    }
    out << "<OFX>\n<SIGNONMSGSRSV1>\n<SONRS>\n<STATUS>\n";
    leaf("CODE", "0");
    leaf("SEVERITY", "INFO");
    out << "</STATUS>\n";
    leaf("DTSERVER", "20240131120000");
    leaf("LANGUAGE", "ENG");
    out << "</SONRS>\n</SIGNONMSGSRSV1>\n<BANKMSGSRSV1>\n<STMTTRNRS>\n";
    leaf("TRNUID", "1");
    out << "<STATUS>\n";
    leaf("CODE", "0");
    leaf("SEVERITY", "INFO");
    out << "</STATUS>\n<STMTRS>\n";
    leaf("CURDEF", "USD");
    out << "<BANKACCTFROM>\n";
    leaf("BANKID", "123456789");
    leaf("ACCTID", "BENCH-1");
    leaf("ACCTTYPE", "CHECKING");
    out << "</BANKACCTFROM>\n<BANKTRANLIST>\n";
    leaf("DTSTART", "20230101");
    leaf("DTEND", "20241231");
    for (int i = 0; i < kLines; ++i) {
        out << "<STMTTRN>\n";
        leaf("TRNTYPE", i % 3 ? "DEBIT" : "CREDIT");
        const int day = 1 + i % 28;
        const int month = 1 + (i / 28) % 12;
        char date[32];
        std::snprintf(date, sizeof date, "2024%02d%02d120000", month, day);
        leaf("DTPOSTED", date);
        leaf("TRNAMT",
             (i % 3 ? "-" : "") + std::to_string(10 + i % 500) + "." + std::to_string(10 + i % 90));
        leaf("FITID", "F" + std::to_string(100000 + i));
        leaf("NAME", "Shop number " + std::to_string(i % 400));
        leaf("MEMO", "Purchase " + std::to_string(i));
        out << "</STMTTRN>\n";
    }
    out << "</BANKTRANLIST>\n<LEDGERBAL>\n";
    leaf("BALAMT", "1234.56");
    leaf("DTASOF", "20241231");
    out << "</LEDGERBAL>\n</STMTRS>\n</STMTTRNRS>\n</BANKMSGSRSV1>\n</OFX>\n";
    // The stream closes as the function returns, so the file is complete before a reader is
    // started on it.
    return path;
}

// Returns 0 when the command succeeds. Both readers still produce their output; it is only thrown
// away.
int runQuietly(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str());
}

void parseStatement(benchmark::State& state, bool xml) {
    const auto path = statementFile(xml);
    // The quotes keep a temporary path with spaces together as one shell argument.
    const std::string file = "'" + path.string() + "'";
    if (runQuietly("command -v ofxdump") != 0) {
        state.SkipWithError("ofxdump is missing (scripts/setup)");
        return;
    }
    orv::bench::measureRatio(
        state,
        [&] {
            // Reports 10,000 lines only if the tool exits successfully; the lines themselves are
            // not counted.
            return static_cast<size_t>(
                runQuietly(std::string(ORVANE_OFX_PARSE_TOOL) + " " + file) == 0 ? kLines : 0);
        },
        [&] { return static_cast<double>(runQuietly("ofxdump " + file)); });
    // Removed only now, because every iteration of both readers opens the same file.
    std::filesystem::remove(path);
}

void BM_OfxParseSgml(benchmark::State& state) {
    parseStatement(state, false);
}
void BM_OfxParseXml(benchmark::State& state) {
    parseStatement(state, true);
}
BENCHMARK(BM_OfxParseSgml)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OfxParseXml)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

ORVANE_BENCH_MAIN(ofx_parse_bench) {
    return orv::bench::runBenchmarks(argc, argv);
}
