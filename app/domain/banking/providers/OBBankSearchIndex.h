#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/domain/banking/core/OBBank.h"

namespace orv {

// The searchable form of one bank list, made once per list and never changed, so that any
// number of threads may search one index at once.
//
// A bank matches exactly when its trimmed, lower-cased name or one of its words equals the
// trimmed, lower-cased query, and by prefix when its name, or the run of words from its second
// word (or a later one) to the last, begins with the query. Exact matches come first, then the
// prefix matches, each group in list order. Case does not count, accents do; an absent query
// finds nothing, a blank one every bank.
//
// Every place a match may begin (the name, and each word from the second on within the words
// joined by single blanks) is kept sorted, so a query finds its candidates by binary search
// instead of comparing every name.
class OBBankSearchIndex {
public:
    using BankPtr = std::shared_ptr<banking::OBBank>;
    using BankList = std::vector<BankPtr>;

    // How often a prefix match is listed: once, or (when the name itself does not begin with
    // the query) once for every word that begins with it.
    enum class PrefixMatches { once, oncePerWord };

    // A bank's normalised name and its words joined by single blanks (equal to the name when
    // every separator is a blank), with where each word starts and how long it is: a word, and
    // the run of words from it to the last, are read in place.
    struct SearchableName {
        std::string name;
        std::string joined;
        std::vector<std::pair<uint32_t, uint32_t>> words;
        static SearchableName of(const std::string& displayName);
    };

    // The banks in list order; null entries are left out.
    explicit OBBankSearchIndex(const BankList& banks);
    OBBankSearchIndex(const OBBankSearchIndex&) = delete;
    OBBankSearchIndex& operator=(const OBBankSearchIndex&) = delete;

    // Places in the index's own list of banks, which lives as long as the index.
    using Places = std::vector<const BankPtr*>;

    BankList search(const std::optional<std::string>& query, PrefixMatches prefixMatches) const;
    // What `search` finds, as places in the index's list: no share of a bank is taken.
    Places find(const std::optional<std::string>& query, PrefixMatches prefixMatches) const;
    // The first bank of the list with that code; null when there is none.
    BankPtr bankWithCode(const std::string& bankCode) const;
    size_t size() const { return entries_.size(); }

    // Trimmed of white space and line breaks at both ends, lower-cased.
    static std::string normalizedSearchText(const std::string& text);

private:
    // Where a match may begin: the name (word 0) or the joined text from word `word` on, with
    // the length of that word, so that a search reads only the starts it finds and never the
    // entries themselves.
    struct Start {
        std::string_view text;
        uint32_t entry;
        uint32_t word;
        uint32_t wordLength;
    };

    // The banks and their searchable names, in list order (apart, so that listing what a
    // search found reads the banks one after another).
    BankList banks_;
    std::vector<SearchableName> entries_;
    std::vector<Start> starts_;
};

}  // namespace orv
