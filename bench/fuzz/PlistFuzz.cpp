// A seeded mutation loop over property lists: each mutated text is read by the plain-form reader
// and by the XML parser. The program stops at the first crash (the sanitizers report it), at a
// text the plain reader accepts that the parser refuses or reads to another value, at a read
// whose answer differs from the parser's, and at a leak (LeakSanitizer at exit). Not a CTest
// test: run it by hand, best in an address,undefined build:
//
//     plist_fuzz [inputs=100000] [seed=1]

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/PropertyListReaders.h"

namespace {

// Besides markup pieces, some tokens are invalid where they land: &#xD800; names a surrogate,
// \xE2\x82 is a cut-off UTF-8 sequence, and 1e309 overflows a double.
const char* const kTokens[] = {
    "<",          ">",         "/",         "&",          ";",         "&amp;",      "&lt;",
    "&#",         "&#x",       "&#13;",     "&#xD800;",   "<!--",      "-->",        "--",
    "<![CDATA[",  "]]>",       "<?",        "?>",         "<?xml version=\"1.0\"?>",  "\"",
    "'",          "=",         " a=\"1\"",  " a='2'",     "<key>",     "</key>",     "<string>",
    "</string>",  "<dict>",    "</dict>",   "<array>",    "</array>",  "<true/>",    "<false/>",
    "<integer>",  "</integer>", "<real>",   "</real>",    "<date>",    "</date>",    "<data>",
    "</data>",    "<plist>",   "</plist>",  "\r",         "\r\n",      "\t",         "\n",
    " ",          "\xC3",      "\xC3\xA9",  "\xE2\x82",   "\xEF\xBF\xBE", "\xF0\x9F\x98\x80",
    "\xEF\xBB\xBF", ":",       "xmlns",     "<!DOCTYPE plist>", "[",   "0x",         "-",
    "1e309",      "nan",       "2024-02-29T00:00:00Z",    "AAEC",      "=="};

// Builds a random value tree. Containers are drawn only at depths 0 to 3; from depth 4 the choice
// is among the six leaf kinds, which ends the recursion.
fnd::Value sample(std::mt19937_64& random, int depth) {
    switch (depth > 3 ? random() % 6 : random() % 8) {
        case 0:
            // The right shift of 0 to 63 bits spreads the magnitudes and keeps the sign: a shift
            // of 63 leaves 0 or -1.
            return fnd::Value(static_cast<int64_t>(random()) >> (random() % 64));
        case 1:
            // Dividing by a power of two up to 2^19 keeps the fraction exact in binary: 5 with an
            // exponent of -1 gives 2.5.
            return fnd::Value(std::ldexp(static_cast<double>(random() % 100000), -(int)(random() % 20)));
        case 2:
            return fnd::Value(random() % 2 == 0);
        case 3:
            // Whole numbers from -1000000000 to 2999999999, so dates fall on both sides of the
            // zero point.
            return fnd::Value(fnd::Date(static_cast<double>(random() % 4000000000ull) - 1e9));
        case 4: {
            std::vector<uint8_t> bytes(random() % 40);
            for (auto& b : bytes) {
                b = static_cast<uint8_t>(random());
            }
            return fnd::Value(fnd::Data(std::move(bytes)));
        }
        case 5: {
            // These texts need care in XML: markup characters must be escaped, and a parser turns
            // a raw carriage return into a line feed.
            static const char* const kTexts[] = {"", "a & b", "<tag>", "caf\u00e9", "\U0001F600",
                                                 "tab\there", "line\nfeed", "cr\rhere", "'\"'"};
            return fnd::Value(std::string(kTexts[random() % std::size(kTexts)]));
        }
        case 6: {
            fnd::Value::Array items;
            for (int i = static_cast<int>(random() % 4); i > 0; --i) {
                items.push_back(sample(random, depth + 1));
            }
            return fnd::Value(std::move(items));
        }
        default: {
            fnd::Value::Dictionary entries;
            for (int i = static_cast<int>(random() % 5); i > 0; --i) {
                // Only ten keys exist, so a repeated one replaces its earlier value and the
                // dictionary may end up smaller than the count drawn.
                entries.insert_or_assign("k" + std::to_string(random() % 10),
                                         sample(random, depth + 1));
            }
            return fnd::Value(std::move(entries));
        }
    }
}

// Makes zero to three edits. Zero leaves the text as the writer made it, so well-formed input
// keeps reaching both readers.
std::string mutate(std::string bytes, std::mt19937_64& random) {
    const int count = static_cast<int>(random() % 4);
    for (int i = 0; i < count; ++i) {
        const size_t at = random() % (bytes.size() + 1);
        switch (random() % 6) {
            case 0:
                // A position equal to the size has no byte to overwrite, so that edit does
                // nothing.
                if (at < bytes.size()) bytes[at] = static_cast<char>(random() & 0xFF);
                break;
            case 1:
                // 0x20 plus 0 to 0x5E gives printable ASCII, from the space to "~".
                bytes.insert(at, 1, static_cast<char>(0x20 + random() % 0x5F));
                break;
            case 2:
                bytes.erase(at, 1 + random() % 16);
                break;
            case 3:
                // substr returns its own copy, so the piece stays intact while the text grows
                // around it.
                bytes.insert(at, bytes.substr(random() % (bytes.size() + 1), random() % 64));
                break;
            default:
                bytes.insert(at, kTokens[random() % std::size(kTokens)]);
                break;
        }
    }
    return bytes;
}

// The printed form is the fallback for values that == calls different although they read alike; a
// NaN, for one, is unequal to itself under ordinary double comparison.
bool same(const fnd::Value& a, const fnd::Value& b) {
    return a == b || a.description() == b.description();
}

// The temporary stream is closed at the end of its statement, so the input is on disk before the
// exit. A later fault overwrites the same file.
[[noreturn]] void fault(const std::string& what, const std::string& input) {
    std::ofstream("plist_fuzz_fault.plist", std::ios::binary) << input;
    std::fprintf(stderr, "plist_fuzz: %s (input kept in plist_fuzz_fault.plist)\n", what.c_str());
    std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    const long inputs = argc > 1 ? std::atol(argv[1]) : 100000;
    const unsigned long seed = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1;
    std::mt19937_64 random(seed);
    long plain = 0, parsed = 0;
    for (long i = 0; i < inputs; ++i) {
        const auto written = fnd::PropertyList::write(sample(random, 0));
        // A sample that cannot be written is skipped but still uses up one of the inputs.
        if (!written) {
            continue;
        }
        const std::string input = mutate(written->toString(), random);
        // The length is passed explicitly because a mutated text may contain zero bytes.
        const fnd::Data data(reinterpret_cast<const uint8_t*>(input.data()), input.size());
        const auto quick = fnd::plist::readPlainForm(input);
        // The XML parser's answer is the reference for the other two reads; the sample itself is
        // never compared, since the edits may have changed its meaning.
        const auto full = fnd::plist::readWithXmlParser(data);
        const auto read = fnd::PropertyList::read(data);
        plain += quick.has_value();
        parsed += full.ok();
        // The check runs one way: the plain reader may decline a text the parser reads, but what
        // it accepts must match.
        if (quick && (!full.ok() || !same(*quick, full.value()))) {
            fault("the plain reader accepts what the parser refuses or reads otherwise", input);
        }
        // Here success and failure must both agree. The error comparison is reached only when both
        // reads failed, because the first clause already catches a split result.
        if (read.ok() != full.ok() || (read.ok() && !same(read.value(), full.value())) ||
            (!read.ok() && read.error().userInfo != full.error().userInfo)) {
            fault("the read differs from the parser's", input);
        }
    }
    // The plain count is a subset of the parsed one, since a text only the plain reader took would
    // have ended the run.
    std::printf("plist_fuzz: %ld inputs: %ld read by the parser, %ld of them by the plain reader\n",
                inputs, parsed, plain);
    return 0;
}
