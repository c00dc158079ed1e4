#pragma once

// What the bank-list search benchmarks share: the 15,000 bank names they search and the timing
// of a search per keystroke against a linear scan of the same names, lower-cased, in a plain
// vector.

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

#include "app/domain/banking/providers/OBBankSearchIndex.h"
#include "bench/BenchRatio.h"

namespace orv::bench {

constexpr int kBankSearchNames = 15000;

// "<word> <word> <word> <number>" from twelve words that banks' names are made of.
inline std::vector<std::string> benchBankNames() {
    static const char* kWords[] = {"First", "Bank",  "of",       "Tests",  "Savings", "Credit",
                                   "Union", "Group", "National", "Banque", "Caisse",  "Trust"};
    std::vector<std::string> names;
    for (int i = 0; i < kBankSearchNames; ++i) {
        names.push_back(std::string(kWords[i % 12]) + " " + kWords[(i / 12) % 12] + " " +
                        kWords[(i / 144) % 12] + " " + std::to_string(i));
    }
    return names;
}

// The queries typed one keystroke at a time ("b" to "bank o") through `search` (which answers
// how many banks it found), against finding each in the plain names.
inline void measureKeystrokeSearch(benchmark::State& state, const std::vector<std::string>& names,
                                   const std::function<size_t(const std::string& query)>& search) {
    std::vector<std::string> plainNames;
    plainNames.reserve(names.size());
    for (const auto& name : names)
        plainNames.push_back(OBBankSearchIndex::normalizedSearchText(name));
    (void)search("warm");
    const std::vector<std::string> keystrokes = {"b", "ba", "ban", "bank", "bank ", "bank o"};
    measureRatio(
        state,
        [&] {
            size_t found = 0;
            for (const auto& query : keystrokes)
                found += search(query);
            return found;
        },
        [&] {
            double found = 0;
            for (const auto& query : keystrokes) {
                std::vector<const std::string*> matches;
                for (const auto& name : plainNames) {
                    if (name.find(query) != std::string::npos)
                        matches.push_back(&name);
                }
                found += static_cast<double>(matches.size());
            }
            return found;
        });
}

}  // namespace orv::bench
