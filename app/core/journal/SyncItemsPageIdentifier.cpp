/*
 * Turns a page mark into its stored text and back. Parsing cuts the text at its colons, takes the
 * first part as the source id unchanged and reads the next two as numbers, so a damaged number
 * still gives a mark and only a text without a colon gives none. Writing leaves out the row id
 * when the mark has none, and parsing such a text gives a mark without one again.
 */
#include "app/core/journal/SyncItemsPageIdentifier.h"

#include <limits>
#include <utility>
#include <vector>

namespace orv {
namespace {

// The leading decimal digits of a part (an optional sign first), saturating at the 64-bit
// limits; 0 when the part does not start with a number.
int64_t pageMarkLeadingInteger(std::string_view part) {
    size_t index = 0;
    while (index < part.size() && (part[index] == ' ' || part[index] == '\t')) {
        ++index;
    }
    bool negative = false;
    if (index < part.size() && (part[index] == '-' || part[index] == '+')) {
        negative = part[index] == '-';
        ++index;
    }
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    int64_t value = 0;
    for (; index < part.size() && part[index] >= '0' && part[index] <= '9'; ++index) {
        const int digit = part[index] - '0';
        // Tested before multiplying, so that value cannot overflow. At 922337203685477580 a digit
        // 7 still fits and gives the 64-bit maximum, while a digit 8 lowers the bound to
        // 922337203685477579 and saturates.
        if (value > (kMax - digit) / 10) {
            return negative ? std::numeric_limits<int64_t>::min() : kMax;
        }
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

}  // namespace

SyncItemsPageIdentifier::SyncItemsPageIdentifier(std::string sourceID, int64_t systemDate)
    : sourceID_(std::move(sourceID)), systemDate_(systemDate) {}

SyncItemsPageIdentifier::SyncItemsPageIdentifier(std::string sourceID, int64_t systemDate,
                                                 int64_t rowid)
    : sourceID_(std::move(sourceID)), systemDate_(systemDate), rowid_(rowid) {}

std::optional<SyncItemsPageIdentifier> SyncItemsPageIdentifier::initWithStringRepresentation(
    std::string_view text) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        const size_t colon = text.find(':', start);
        // With no further colon the count is npos, which takes the rest of the text; an empty text
        // therefore gives one empty part.
        parts.push_back(
            text.substr(start, colon == std::string_view::npos ? colon : colon - start));
        if (colon == std::string_view::npos) {
            break;
        }
        start = colon + 1;
    }
    if (parts.size() < 2) {
        return std::nullopt;
    }
    const int64_t seconds = pageMarkLeadingInteger(parts[1]);
    if (parts.size() == 2) {
        return SyncItemsPageIdentifier(std::string(parts[0]), seconds);
    }
    return SyncItemsPageIdentifier(std::string(parts[0]), seconds,
                                   pageMarkLeadingInteger(parts[2]));
}

std::string SyncItemsPageIdentifier::stringRepresentation() const {
    std::string text = sourceID_ + ":" + std::to_string(systemDate_);
    if (rowid_) {
        text += ':';
        text += std::to_string(*rowid_);
    }
    return text;
}

}  // namespace orv
