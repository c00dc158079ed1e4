#include "app/domain/banking/providers/OBBankSearchIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

namespace orv {
namespace {

std::vector<std::string> searchIndexCodes(const OBBankSearchIndex::BankList& banks) {
    std::vector<std::string> result;
    for (const auto& bank : banks)
        result.push_back(bank->bankCode());
    return result;
}

OBBankSearchIndex::BankList searchIndexBanks() {
    const std::vector<std::pair<const char*, const char*>> named = {
        {"union", "Banking Union"},
        {"of", "Bank of Nowhere"},
        {"fnbn", "First National Bank Nevada"},
        {"tabs", "Tab\tSeparated\nBank"},
        {"twin", "Twin  Rivers"},
        {"accent", "Société Générale"},
        {"blank", "   "},
    };
    OBBankSearchIndex::BankList banks;
    for (const auto& [code, name] : named) {
        banks.push_back(banking::OBBank::bankWithBankCode(std::string(code), std::string(name), 1));
    }
    banks.push_back(nullptr);
    return banks;
}

// Both ways of listing prefix matches over one list: they differ only for a bank whose name does
// not begin with the query but several of whose words do.
TEST(OBBankSearchIndexTest, ExactMatchesComeFirstThenPrefixesInListOrder) {
    const OBBankSearchIndex index(searchIndexBanks());
    EXPECT_EQ(index.size(), 7u);
    using Mode = OBBankSearchIndex::PrefixMatches;
    struct Case {
        std::optional<std::string> query;
        std::vector<std::string> once;
        std::vector<std::string> perWord;
    };
    const std::vector<Case> cases = {
        {"bank", {"of", "fnbn", "tabs", "union"}, {"of", "fnbn", "tabs", "union"}},
        {"n", {"of", "fnbn"}, {"of", "fnbn", "fnbn"}},
        {"NATIONAL bank n", {"fnbn"}, {"fnbn"}},
        {"of nowh", {"of"}, {"of"}},
        {"bank of nowhere", {"of"}, {"of"}},
        // Runs read the words joined by single blanks; the name keeps its own separators.
        {"separated bank", {"tabs"}, {"tabs"}},
        {"tab\tsep", {"tabs"}, {"tabs"}},
        {"tab sep", {}, {}},
        {"twin  r", {"twin"}, {"twin"}},
        {" rivers", {"twin"}, {"twin"}},
        {"rivers", {"twin"}, {"twin"}},
        {"générale", {"accent"}, {"accent"}},
        {"generale", {}, {}},
        {"zzz", {}, {}},
        // A blank query equals the blank name and the empty word of a double blank, and begins
        // every other name.
        {"",
         {"twin", "blank", "union", "of", "fnbn", "tabs", "accent"},
         {"twin", "blank", "union", "of", "fnbn", "tabs", "accent"}},
        {std::nullopt, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query.value_or("(none)"));
        EXPECT_EQ(searchIndexCodes(index.search(c.query, Mode::once)), c.once);
        EXPECT_EQ(searchIndexCodes(index.search(c.query, Mode::oncePerWord)), c.perWord);
    }
}

TEST(OBBankSearchIndexTest, ABankByCodeIsTheFirstWithThatCode) {
    auto banks = searchIndexBanks();
    banks.push_back(banking::OBBank::bankWithBankCode("of", "Second Bank of Nowhere", 1));
    const OBBankSearchIndex index(banks);
    ASSERT_TRUE(index.bankWithCode("of"));
    EXPECT_EQ(index.bankWithCode("of")->name(), "Bank of Nowhere");
    EXPECT_FALSE(index.bankWithCode("gone"));
    EXPECT_FALSE(index.bankWithCode(""));
}

TEST(OBBankSearchIndexTest, NormalisedTextIsTrimmedAndLowerCased) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"  BaNk \n", "bank"},
        {"\u00A0Éco\u3000", "éco"},
        {"a  B", "a  b"},
        {"\t\n ", ""},
        {"", ""},
    };
    for (const auto& [text, normalised] : cases) {
        EXPECT_EQ(OBBankSearchIndex::normalizedSearchText(text), normalised) << text;
    }
}

// The texts that begin with a query end where the next byte value begins: a name one byte above
// the query's end, in ASCII and inside a two-byte letter, is never listed, and every name that
// begins with the query is (exact names and words first).
TEST(OBBankSearchIndexTest, PrefixMatchesEndAtTheFirstTextAboveTheQueryByteForByte) {
    const std::vector<std::pair<const char*, const char*>> named = {
        {"banl", "Banl"},    {"bank", "Bank"},           {"banka", "Banka"},   {"bam", "Bam"},
        {"e-a", "\u00C9a"},  {"e-b", "\u00C9b"},         {"e-hat", "\u00CAa"}, {"y-dots", "\u00FF"},
        {"a-bar", "\u0100"}, {"words", "Old Bank Banl"},
    };
    OBBankSearchIndex::BankList banks;
    for (const auto& [code, name] : named) {
        banks.push_back(banking::OBBank::bankWithBankCode(std::string(code), std::string(name), 1));
    }
    const OBBankSearchIndex index(banks);
    using Mode = OBBankSearchIndex::PrefixMatches;
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"bank", {"bank", "words", "banka"}},
        {"banl", {"banl", "words"}},
        {"ban", {"banl", "bank", "banka", "words"}},
        {"bam", {"bam"}},
        {"b", {"banl", "bank", "banka", "bam", "words"}},
        {"\u00E9", {"e-a", "e-b"}},
        {"\u00E9b", {"e-b"}},
        {"\u00EA", {"e-hat"}},
        {"\u00FF", {"y-dots"}},
        {"\u0101", {"a-bar"}},
        {"bank banl", {"words"}},
        {"banm", {}},
    };
    for (const auto& [query, codes] : cases) {
        EXPECT_EQ(searchIndexCodes(index.search(query, Mode::once)), codes) << query;
    }
}

// The rule the index keeps, read off each name: over a list of names made of a few words, with
// many exact, prefix and repeated-word matches, and banks far apart in the list, what the index
// finds is what the rule lists, and each found place is the index's own bank.
TEST(OBBankSearchIndexTest, WhatItFindsIsWhatTheRuleListsOverAManyWordedList) {
    static const char* kWords[] = {"bank", "banque", "of", "b", "bank", "old", "ba"};
    OBBankSearchIndex::BankList banks;
    for (int i = 0; i < 700; ++i) {
        // Words repeat within a name ("bank old bank"), and a one-letter word equals a query.
        std::string name = std::string(kWords[i % 7]) + " " + kWords[(i / 7) % 7];
        if (i % 3 == 0)
            name += std::string(" ") + kWords[(i / 49) % 7];
        banks.push_back(banking::OBBank::bankWithBankCode("c" + std::to_string(i), name, 1));
    }
    const OBBankSearchIndex index(banks);
    using Mode = OBBankSearchIndex::PrefixMatches;
    const auto byRule = [&](const std::string& typed, Mode mode) {
        // The query is trimmed and lower-cased as the names are.
        const std::string q = OBBankSearchIndex::normalizedSearchText(typed);
        std::vector<std::string> exact, prefix;
        for (const auto& bank : banks) {
            std::vector<std::string> words;
            std::string word;
            for (char c : bank->name() + " ") {
                if (c == ' ') {
                    words.push_back(word);
                    word.clear();
                } else {
                    word += c;
                }
            }
            const std::string& name = bank->name();
            bool isExact = name == q;
            bool runBegins = false;
            uint32_t wordsBegin = 0;
            size_t at = 0;
            for (size_t w = 0; w < words.size(); ++w) {
                isExact = isExact || words[w] == q;
                if (w > 0) {
                    runBegins = runBegins || name.compare(at, q.size(), q) == 0;
                    wordsBegin += words[w].compare(0, q.size(), q) == 0 && words[w].size() >= q.size();
                }
                at += words[w].size() + 1;
            }
            const bool nameBegins = name.compare(0, q.size(), q) == 0;
            if (isExact) {
                exact.push_back(bank->bankCode());
            } else if (nameBegins || runBegins) {
                const uint32_t times =
                    mode == Mode::once || nameBegins ? 1 : std::max<uint32_t>(wordsBegin, 1);
                for (uint32_t t = 0; t < times; ++t)
                    prefix.push_back(bank->bankCode());
            }
        }
        exact.insert(exact.end(), prefix.begin(), prefix.end());
        return exact;
    };
    std::set<const banking::OBBank*> listed;
    for (const auto& bank : banks)
        listed.insert(bank.get());
    const auto own = [&](const OBBankSearchIndex::BankPtr* place) {
        return listed.count(place->get()) == 1;
    };
    for (const char* q : {"b", "ba", "ban", "bank", "bank ", "bank o", "banque", "o", "of b",
                          "old bank", "b b", "x", "bank old bank"}) {
        for (const Mode mode : {Mode::once, Mode::oncePerWord}) {
            SCOPED_TRACE(std::string(q) + (mode == Mode::once ? " (once)" : " (per word)"));
            const auto places = index.find(std::string(q), mode);
            std::vector<std::string> codes;
            for (const auto* place : places) {
                ASSERT_TRUE(own(place));
                codes.push_back((*place)->bankCode());
            }
            EXPECT_EQ(codes, byRule(q, mode));
            EXPECT_EQ(searchIndexCodes(index.search(std::string(q), mode)), codes);
        }
    }
}

}  // namespace
}  // namespace orv
