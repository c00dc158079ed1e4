// A seeded mutation loop over date and time columns: every mutated column goes through the
// detection of its date formats, their checks and the choice among them, and its time format;
// then each text is read with the chosen formats. The program stops at the first crash (the
// sanitizers report it), at a chosen format that is not among the candidates or a candidate
// list without a choice, and at a leak. Not a CTest test: run it by hand, best in an
// address,undefined build:
//
//     date_fuzz [columns=100000] [seed=1]
//
// A build without the address sanitizer caps the address space itself.

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "app/domain/import/csv/CsvFileParser.h"
#include "app/core/model/ModelClasses.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Locale.h"

#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() {
    return "hard_rss_limit_mb=2048:detect_leaks=1";
}
#endif

namespace {

const char* const kSeeds[] = {
    "31.12.2020",          "01/02/2021",          "2020-12-31",
    "12/31/20",            "31 Dec 2020",         "31.12.2020 10:30",
    "10:30 31.12.2020",    "31.12.2020 г., 10:30", "31 дек. 2020 г.",
    "31.12.2020 klo 10.30", "31/12/2020 à 10:30",  "12/31/2020 10:30 PM",
    "AD 2020-12-31",       "2020-12-31 K.o.",     "20201231",
    "31. Dezember 2020",   "1.2.21",              "2020. 12. 31.",
    "31\xE2\x80\x8F/12\xE2\x80\x8F/2020",        "Dec 31, 2020",
    "31-Dec-20",           "9:05 pm",             "21:05",
    "10:30:15",            "10.30.15",            "31.12.2020 10:30:15,",
    "2020/12/31 10-30",    "31 December 2020 at 10:30", ""};
const char* const kPieces[] = {":",  ".",  "-",  "/",  " ",  ",",  "\xE2\x80\x8F", "am",
                               "pm", "0",  "9",  "12", "31", "AD ", "K.o.",       " г.",
                               " klo", " à", " at", "\xC3", "\xFF", "Dec", "дек.", "\xD9\x8C"};

std::string mutate(std::string text, std::mt19937_64& random) {
    const int count = static_cast<int>(random() % 5);
    for (int i = 0; i < count; ++i) {
        const size_t at = text.empty() ? 0 : random() % (text.size() + 1);
        switch (random() % 4) {
            case 0:
                text.insert(at, kPieces[random() % (sizeof kPieces / sizeof *kPieces)]);
                break;
            case 1:
                if (!text.empty()) text.erase(random() % text.size(), 1 + random() % 3);
                break;
            case 2:
                if (!text.empty()) text[random() % text.size()] = static_cast<char>(random() & 0xFF);
                break;
            default:
                text.insert(at, std::string(random() % 40, ".:-/ 1"[random() % 6]));
                break;
        }
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    const long inputs = argc > 1 ? std::atol(argv[1]) : 100000;
    const unsigned long seed = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1;
#if !defined(__SANITIZE_ADDRESS__)
    const rlimit cap{2048ul << 20, 2048ul << 20};
    setrlimit(RLIMIT_AS, &cap);
#endif
    orv::registerModelClasses();
    std::mt19937_64 random(seed);
    const char* const locales[] = {"en_US", "de_DE", "ru_RU", "fi_FI", "fr_FR", "ar_EG"};
    long withCandidates = 0;
    long timeFormats = 0;
    long read = 0;
    for (long i = 0; i < inputs;) {
        // A handful of columns per locale: making a parser reads the month names once.
        fnd::Locale::setCurrentLocale(fnd::Locale(locales[random() % 6]));
        orv::CsvFileParser parser("/nonexistent/date-fuzz.csv");
        for (int k = 0; k < 50 && i < inputs; ++k, ++i) {
            const size_t seedIndex = random() % (sizeof kSeeds / sizeof *kSeeds);
            std::vector<std::string> column(1 + random() % 6);
            for (auto& text : column) {
                text = mutate(kSeeds[random() % 3 == 0 ? random() % (sizeof kSeeds / sizeof *kSeeds)
                                                       : seedIndex],
                              random);
            }
            parser.setDateFormat(std::nullopt);
            parser.parseDateFormat(column);
            parser.selectCurrentFormat();
            const auto& candidates = parser.dateFormatesArray();
            const auto& chosen = parser.dateFormat();
            if (candidates.empty() != !chosen.has_value() ||
                (chosen && std::find(candidates.begin(), candidates.end(), *chosen) ==
                               candidates.end())) {
                std::fprintf(stderr, "date_fuzz: chosen format outside the candidates for '%s'\n",
                             column.front().c_str());
                return 1;
            }
            if (!candidates.empty()) {
                ++withCandidates;
            }
            parser.parseTimeFormat(column);
            if (parser.timeFormat()) {
                ++timeFormats;
            }
            if (chosen) {
                fnd::DateFormatter reader;
                reader.setDateFormat(*chosen);
                for (const auto& text : column) {
                    read += reader.dateFromString(text).has_value() ? 1 : 0;
                }
            }
            if (parser.timeFormat()) {
                fnd::DateFormatter reader;
                reader.setDateFormat(*parser.timeFormat());
                for (const auto& text : column) {
                    read += reader.dateFromString(text).has_value() ? 1 : 0;
                }
            }
        }
    }
    fnd::Locale::resetCurrentLocale();
    std::printf(
        "date_fuzz: %ld columns, %ld with date formats, %ld with a time format, %ld texts read\n",
        inputs, withCandidates, timeFormats, read);
    return 0;
}
