// A seeded mutation loop over batches of amount texts: each batch goes through the number
// parser's three stages. The program stops at the first crash (the sanitizers report it), at a
// batch that does not give one number per text, and at a leak. Not a CTest test:
//
//     number_fuzz [inputs=100000] [seed=1]

#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "app/domain/import/csv/OVNumberParser.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's runtime calls this hook at startup and takes the string as its default options.
// The cap is on resident memory because the sanitizer reserves a huge address range, which an
// address-space limit would refuse.
extern "C" const char* __asan_default_options() {
    return "hard_rss_limit_mb=2048:detect_leaks=1";
}
#endif

namespace {

const char* const kSeeds[] = {"1,234.56", "1.234,56", "12,50",      "(45.10)", "USD -3.5",
                              "3.5-",     "1 234",    "1\xE2\x80\xAF""234,5", "1\xE2\x80\x99""234.5",
                              "\xE2\x88\x92""7",      "\xD9\xA1\xD9\xA2",     "12.50 EUR",
                              "$ 12",     "0.00",     "",           "abc",     "1.2.3.4,5"};
// The lone \xFF and \xC3 are not complete UTF-8, so malformed text is reached as well as unusual
// separators.
const char* const kPieces[] = {"0", "9", ",", ".", " ", "-", "(", ")", "'", "\xC2\xA0",
                               "\xE2\x80\xAF", "\xD9\xAB", "\xFF", "\xC3", "e", "99999999999"};

// Makes zero to four edits; with zero the seed goes to the parser unchanged.
std::string mutate(std::string text, std::mt19937_64& random) {
    const int count = static_cast<int>(random() % 5);
    for (int i = 0; i < count; ++i) {
        // The position may equal the size, which appends.
        const size_t at = text.empty() ? 0 : random() % (text.size() + 1);
        switch (random() % 4) {
            case 0:
                text.insert(at, kPieces[random() % (sizeof kPieces / sizeof *kPieces)]);
                break;
            case 1:
                // erase stops at the end of the text: on "abc", a start of 2 and a count of 3
                // remove only the "c".
                if (!text.empty()) text.erase(random() % text.size(), 1 + random() % 3);
                break;
            case 2:
                if (!text.empty()) text[random() % text.size()] = static_cast<char>(random() & 0xFF);
                break;
            default:
                // Inserts up to 399 copies of one character, so very long digit strings and runs
                // of separators occur.
                text.insert(at, std::string(random() % 400, "1,. "[random() % 4]));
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
    // 2048 << 20 is 2147483648 bytes (2 GiB); past it an allocation fails instead of draining the
    // machine.
    const rlimit cap{2048ul << 20, 2048ul << 20};
    setrlimit(RLIMIT_AS, &cap);
#endif
    std::mt19937_64 random(seed);
    const char* const locales[] = {"en_US", "de_DE", "fr_FR", "de_CH", "sv_SE", "ar_EG"};
    long texts = 0;
    for (long i = 0; i < inputs;) {
        // A batch holds one to twelve texts, never none, and they share one parser and so one
        // locale.
        std::vector<std::string> batch(1 + random() % 12);
        for (auto& text : batch) {
            text = mutate(kSeeds[random() % (sizeof kSeeds / sizeof *kSeeds)], random);
        }
        orv::OVNumberParser parser(
            orv::OVNumberParserConfiguration::initWithDefaultSeparatorsAndPreferredLocale(
                locales[random() % (sizeof locales / sizeof *locales)]));
        const auto numbers = parser.parseAmountFromStrings(batch);
        // Texts without a number, such as "abc" or "", must still yield an entry each.
        if (numbers.size() != batch.size()) {
            std::fprintf(stderr, "number_fuzz: %zu numbers for %zu texts\n", numbers.size(),
                         batch.size());
            return 1;
        }
        for (double number : numbers) {
            // Only NaN is refused. Infinity passes, so a run of 399 ones, beyond the largest
            // double, is no failure here.
            if (std::isnan(number)) {
                std::fprintf(stderr, "number_fuzz: a text read as NaN\n");
                return 1;
            }
        }
        texts += static_cast<long>(batch.size());
        ++i;
    }
    std::printf("number_fuzz: %ld batches, %ld amount texts read\n", inputs, texts);
    return 0;
}
