#include "app/domain/banking/providers/OBBankSearchIndex.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/foundation/UnicodeString.h"

namespace orv {

namespace bank_search_detail {

// The Unicode white-space characters, line breaks included.
bool isWhiteSpaceOrNewline(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// The text split at every white-space character; two in a row give an empty word.
std::vector<std::string> wordsOf(const std::string& text) {
    std::vector<std::string> words(1);
    for (char32_t c : fnd::UnicodeString::codePoints(text)) {
        if (isWhiteSpaceOrNewline(c)) {
            words.emplace_back();
        } else {
            fnd::UnicodeString::appendUtf8(words.back(), c);
        }
    }
    return words;
}

// What one search found of one bank; the low bits count the words that begin with the query.
constexpr uint32_t kExact = 1u << 31;
constexpr uint32_t kNameBegins = 1u << 30;
constexpr uint32_t kRunBegins = 1u << 29;
constexpr uint32_t kWordCount = kRunBegins - 1;

}  // namespace bank_search_detail

std::string OBBankSearchIndex::normalizedSearchText(const std::string& text) {
    using bank_search_detail::isWhiteSpaceOrNewline;
    const auto points = fnd::UnicodeString::codePoints(text);
    size_t begin = 0;
    size_t end = points.size();
    while (begin < end && isWhiteSpaceOrNewline(points[begin])) {
        ++begin;
    }
    while (end > begin && isWhiteSpaceOrNewline(points[end - 1])) {
        --end;
    }
    std::string trimmed;
    for (size_t i = begin; i < end; ++i) {
        fnd::UnicodeString::appendUtf8(trimmed, points[i]);
    }
    return fnd::UnicodeString::lowercase(trimmed);
}

OBBankSearchIndex::SearchableName OBBankSearchIndex::SearchableName::of(
    const std::string& displayName) {
    SearchableName searchable;
    searchable.name = normalizedSearchText(displayName);
    for (const auto& word : bank_search_detail::wordsOf(searchable.name)) {
        if (!searchable.words.empty()) {
            searchable.joined += ' ';
        }
        searchable.words.emplace_back(static_cast<uint32_t>(searchable.joined.size()),
                                      static_cast<uint32_t>(word.size()));
        searchable.joined += word;
    }
    return searchable;
}

OBBankSearchIndex::OBBankSearchIndex(const BankList& banks) {
    banks_.reserve(banks.size());
    entries_.reserve(banks.size());
    for (const auto& bank : banks) {
        if (!bank) {
            continue;
        }
        banks_.push_back(bank);
        entries_.push_back(SearchableName::of(bank->name()));
    }
    // The views point into the entries, which no longer move.
    for (uint32_t e = 0; e < entries_.size(); ++e) {
        const SearchableName& entry = entries_[e];
        starts_.push_back(Start{entry.name, e, 0, entry.words[0].second});
        for (uint32_t w = 1; w < entry.words.size(); ++w) {
            starts_.push_back(Start{std::string_view(entry.joined).substr(entry.words[w].first), e,
                                    w, entry.words[w].second});
        }
    }
    std::stable_sort(starts_.begin(), starts_.end(),
                     [](const Start& a, const Start& b) { return a.text < b.text; });
}

OBBankSearchIndex::BankList OBBankSearchIndex::search(const std::optional<std::string>& query,
                                                      PrefixMatches prefixMatches) const {
    BankList banks;
    const Places places = find(query, prefixMatches);
    banks.reserve(places.size());
    for (const BankPtr* place : places) {
        banks.push_back(*place);
    }
    return banks;
}

OBBankSearchIndex::Places OBBankSearchIndex::find(const std::optional<std::string>& query,
                                                  PrefixMatches prefixMatches) const {
    using namespace bank_search_detail;
    Places found;
    if (!query) {
        return found;
    }
    const std::string text = normalizedSearchText(*query);
    const std::string_view q(text);
    // The starts that begin with the query lie together from the first not less than it.
    const auto first =
        std::lower_bound(starts_.begin(), starts_.end(), q,
                         [](const Start& s, std::string_view value) { return s.text < value; });
    // ... and end before the first not less than the least text above every text that begins
    // with it (the query with its last byte below 0xFF raised by one, bytes compared unsigned
    // as the sort compares them): a second binary search instead of a comparison per start.
    std::string above(q);
    while (!above.empty() && static_cast<unsigned char>(above.back()) == 0xFF) {
        above.pop_back();
    }
    auto last = starts_.end();
    if (!above.empty()) {
        above.back() = static_cast<char>(static_cast<unsigned char>(above.back()) + 1);
        last = std::lower_bound(first, starts_.end(), std::string_view(above),
                                [](const Start& s, std::string_view value) { return s.text < value; });
    }
    if (first == last) {
        return found;
    }
    std::vector<uint32_t> marks(entries_.size(), 0);
    // The entries the starts belong to lie between these.
    uint32_t lowest = UINT32_MAX;
    uint32_t highest = 0;
    for (auto it = first; it != last; ++it) {
        lowest = std::min(lowest, it->entry);
        highest = std::max(highest, it->entry);
        uint32_t& mark = marks[it->entry];
        const uint32_t length = it->wordLength;
        if (it->word == 0) {
            // The first word is where the name begins; the start's text is the whole name.
            mark |= kNameBegins;
            if (it->text.size() == q.size() || length == q.size()) {
                mark |= kExact;
            }
            continue;
        }
        mark |= kRunBegins;
        if (length == q.size()) {
            mark |= kExact;
        }
        if (length >= q.size() && (mark & kWordCount) < kWordCount) {
            ++mark;
        }
    }
    // A prefix match is listed once, or once for every word that begins with the query when
    // the name itself does not. Every listing comes from a start of its own, so no more
    // banks are listed than starts were found: both groups are written into places made
    // beforehand, one pass over the entries, each entry's place written and kept or not
    // without a branch on the mark (the marks follow no pattern a branch could guess).
    const bool perWord = prefixMatches == PrefixMatches::oncePerWord;
    const size_t room = static_cast<size_t>(last - first) + 1;
    found.resize(room);
    Places prefixes(room);
    size_t exactCount = 0;
    size_t prefixCount = 0;
    for (uint32_t e = lowest; e <= highest; ++e) {
        const uint32_t mark = marks[e];
        const BankPtr* place = &banks_[e];
        const uint32_t exact = (mark & kExact) != 0;
        const uint32_t listed = mark != 0 && !exact;
        uint32_t times = listed;
        if (perWord && listed && !(mark & kNameBegins)) {
            times = std::max<uint32_t>(mark & kWordCount, 1);
        }
        found[exactCount] = place;
        exactCount += exact;
        prefixes[prefixCount] = place;
        for (uint32_t again = 1; again < times; ++again) {
            prefixes[prefixCount + again] = place;
        }
        prefixCount += times;
    }
    found.resize(exactCount);
    found.insert(found.end(), prefixes.begin(), prefixes.begin() + static_cast<ptrdiff_t>(prefixCount));
    return found;
}

OBBankSearchIndex::BankPtr OBBankSearchIndex::bankWithCode(const std::string& bankCode) const {
    for (const auto& bank : banks_) {
        if (bank->optionalBankCode() == bankCode) {
            return bank;
        }
    }
    return nullptr;
}

}  // namespace orv
