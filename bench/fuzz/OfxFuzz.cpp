// A seeded mutation loop over the statement fixtures: every mutated file goes through the
// tokenizer, the statement walk and the quick scan. The program stops at the first crash (the
// sanitizers report it), at a refusal or failure without a reason, and at a leak (LeakSanitizer
// at exit). One date text of each input, with a digit changed, is also read by arithmetic and
// by the formatter: the two must agree wherever the arithmetic reads it. Not a CTest test: run it
// by hand, best in an address,undefined build:
//
//     ofx_fuzz [inputs=100000] [seed=1] [fixtures folder]
//
// A build without the address sanitizer caps the address space itself.

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/core/foundation/dates/OVDateFormatters.h"
#include "app/core/foundation/dates/OVDateTexts.h"
#include "app/domain/import/ofx/OfxFile.h"
#include "app/domain/import/ofx/OfxFileParser.h"
#include "app/domain/import/ofx/OfxImportRegistration.h"
#include "app/domain/import/ofx/OfxTokenizer.h"
#include "app/core/model/ModelClasses.h"

#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() {
    return "hard_rss_limit_mb=2048:detect_leaks=1";
}
#endif

namespace {

const char* const kTokens[] = {"<STMTTRN>", "</STMTTRN>", "<FITID>",   "<TRNAMT>", "<DTPOSTED>",
                               "<CODE>0",   "<ACCTID>",   "<BANKTRANLIST>", "</BANKTRANLIST>",
                               "<LEDGERBAL>", "<BALAMT>", "&amp;",     "&#",       "<![CDATA[",
                               "]]>",       "</",         "<?xml version=\"1.0\"?>", "\xE9",
                               "\xC3",      "&nbsp;",     "<!--",      "-->",      "<STMTTRNRS>",
                               "<CREDITCARDMSGSRSV1>", "CHARSET:1252\n", "ENCODING:UTF-8\n"};

std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string mutate(std::string bytes, std::mt19937_64& random) {
    std::uniform_int_distribution<int> steps(1, 8);
    const int count = steps(random);
    for (int i = 0; i < count; ++i) {
        const size_t size = bytes.size();
        auto at = [&] { return size == 0 ? 0 : static_cast<size_t>(random() % (size + 1)); };
        switch (random() % 7) {
            case 0:
                if (size) bytes[random() % size] = static_cast<char>(random() & 0xFF);
                break;
            case 1:
                bytes.insert(at(), 1, static_cast<char>(random() & 0xFF));
                break;
            case 2: {
                const size_t from = at();
                bytes.erase(from, random() % 64);
                break;
            }
            case 3: {
                const size_t from = at();
                const std::string piece = bytes.substr(from, random() % 256);
                bytes.insert(at(), piece);
                break;
            }
            case 4:
                bytes.insert(at(), kTokens[random() % (sizeof kTokens / sizeof *kTokens)]);
                break;
            case 5:
                bytes.resize(at());
                break;
            default:
                bytes.insert(at(), std::string(random() % 12000, "a <>&"[random() % 5]));
                break;
        }
    }
    return bytes;
}

[[noreturn]] void fault(const std::string& what, const std::string& input) {
    std::ofstream("ofx_fuzz_fault.ofx", std::ios::binary) << input;
    std::fprintf(stderr, "ofx_fuzz: %s (input kept in ofx_fuzz_fault.ofx)\n", what.c_str());
    std::exit(1);
}

// One date text of the input (after a "<DT" tag), a digit of it changed at random; "" when the
// input holds none.
std::string dateTextOf(const std::string& input, std::mt19937_64& random) {
    std::vector<size_t> starts;
    for (size_t at = input.find("<DT"); at != std::string::npos; at = input.find("<DT", at + 1)) {
        const size_t close = input.find('>', at);
        if (close != std::string::npos && close - at < 16) {
            starts.push_back(close + 1);
        }
    }
    if (starts.empty()) {
        return {};
    }
    const size_t start = starts[random() % starts.size()];
    std::string text;
    for (size_t i = start; i < input.size() && text.size() < 32; ++i) {
        const char ch = input[i];
        if (ch == '<' || ch == '[' || ch == '\r' || ch == '\n') {
            break;
        }
        text.push_back(ch);
    }
    if (!text.empty() && random() % 2 == 0) {
        const size_t at = random() % text.size();
        if (text[at] >= '0' && text[at] <= '9') {
            text[at] = static_cast<char>('0' + random() % 10);
        }
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    const long inputs = argc > 1 ? std::atol(argv[1]) : 100000;
    const unsigned long seed = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1;
    const std::filesystem::path fixtures = argc > 3 ? argv[3] : ORVANE_OFX_TESTDATA;
#if !defined(__SANITIZE_ADDRESS__)
    const rlimit cap{2048ul << 20, 2048ul << 20};
    setrlimit(RLIMIT_AS, &cap);
#endif
    orv::registerModelClasses();
    orv::registerOfxImport();

    std::vector<std::string> seeds;
    for (const auto& entry : std::filesystem::directory_iterator(fixtures)) {
        if (entry.is_regular_file()) {
            seeds.push_back(readAll(entry.path()));
        }
    }
    if (seeds.empty()) {
        std::fprintf(stderr, "ofx_fuzz: no fixtures in %s\n", fixtures.c_str());
        return 2;
    }
    const auto work = std::filesystem::temp_directory_path() /
                      ("ofx_fuzz_" + std::to_string(::getpid()));
    std::filesystem::create_directories(work);
    const auto path = work / "input.ofx";
    std::mt19937_64 random(seed);
    // Its own sequence: the inputs stay those of the seed without the date check.
    std::mt19937_64 dateRandom(seed + 0x9E3779B97F4A7C15ull);
    long refused = 0, parsed = 0, failed = 0, datesCompared = 0;
    for (long i = 0; i < inputs; ++i) {
        const std::string input = mutate(seeds[random() % seeds.size()], random);
        const std::string dateText = dateTextOf(input, dateRandom);
        if (const auto plain = orv::OVDateTexts::plainOfxDate(dateText)) {
            const char* pattern = dateText.size() == 8    ? "yyyyMMdd"
                                  : dateText.size() == 14 ? "yyyyMMddHHmmss"
                                                          : "yyyyMMddHHmmss.SSS";
            if (orv::OVDateFormatters::ofxDateFormatterWithFormat(pattern)->dateFromString(
                    dateText) != plain) {
                fault("the date " + dateText + " read otherwise by arithmetic", input);
            }
            ++datesCompared;
        }
        orv::OfxTokenizer tokenizer;
        if (!tokenizer.readBytes(input)) {
            ++refused;
            if (!tokenizer.failure() || tokenizer.failure()->cause.empty()) {
                fault("a refusal without a reason", input);
            }
        }
        std::ofstream(path, std::ios::binary | std::ios::trunc) << input;
        orv::OfxFileParser parser(path);
        if (parser.parse()) {
            ++parsed;
        } else {
            ++failed;
            if (!parser.lastError() || parser.lastError()->cause.empty()) {
                fault("a failed parse without a reason", input);
            }
        }
        auto file = orv::OfxFile::create();
        parser.fillOfxFilePreferenceAndCreate(*file);
    }
    std::filesystem::remove_all(work);
    std::printf(
        "ofx_fuzz: %ld inputs (seed %lu): %ld refused by the tokenizer, %ld parsed, %ld "
        "failed with a reason\n",
        inputs, seed, refused, parsed, failed);
    std::printf("ofx_fuzz: %ld date texts read alike by arithmetic and by the formatter\n",
                datesCompared);
    return 0;
}
