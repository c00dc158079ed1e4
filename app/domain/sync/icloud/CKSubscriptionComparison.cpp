/*
 * Decides whether two subscriptions match by comparing record type, options and predicate text.
 * The predicates are compared first as written and then in a normalised form that ignores the
 * order of conditions. That form is made by stripping characters, cutting the text at "and",
 * sorting the pieces and joining them again.
 */
#include "app/domain/sync/icloud/CKSubscriptionComparison.h"

#include <algorithm>
#include <vector>

#include "platform/foundation/UnicodeString.h"

namespace orv {
namespace subscription_comparison_detail {

std::string withoutCharacters(std::string text, std::string_view removed) {
    text.erase(std::remove_if(text.begin(), text.end(),
                              [&](char c) { return removed.find(c) != std::string_view::npos; }),
               text.end());
    return text;
}

}  // namespace subscription_comparison_detail

std::string normalizedPredicateFormat(const ck::QuerySubscription& subscription) {
    namespace detail = subscription_comparison_detail;
    // Spaces go before the split, so a join is found as "and" stuck to its neighbours. For
    // example, zeta=="b"andalpha=="a" is cut into zeta=="b" and alpha=="a", and sorting puts alpha
    // first.
    const std::string text = detail::withoutCharacters(
        fnd::UnicodeString::lowercase(subscription.predicate().predicateFormat()), "() \\");
    std::vector<std::string> pieces;
    size_t from = 0;
    for (size_t at = text.find("and"); at != std::string::npos; at = text.find("and", from)) {
        pieces.push_back(text.substr(from, at - from));
        from = at + 3;
    }
    // The text after the last "and" is a piece too; without an "and" it is the whole text.
    pieces.push_back(text.substr(from));
    // The text is lower-cased already, so the order of its code units serves as the
    // case-insensitive one: both sides of a comparison are sorted alike.
    std::sort(pieces.begin(), pieces.end());
    std::string joined;
    for (const auto& piece : pieces) {
        joined += piece;
    }
    return detail::withoutCharacters(std::move(joined), " ");
}

bool isEqualToSubscription(const ck::Subscription& subscription, const ck::Subscription& other) {
    // The cast gives null for other kinds of subscription, so such a subscription does not even
    // equal itself.
    const auto* mine = dynamic_cast<const ck::QuerySubscription*>(&subscription);
    const auto* theirs = dynamic_cast<const ck::QuerySubscription*>(&other);
    if (mine == nullptr || theirs == nullptr) {
        return false;
    }
    if (mine->recordType() != theirs->recordType() ||
        mine->querySubscriptionOptions() != theirs->querySubscriptionOptions()) {
        return false;
    }
    // Identical texts settle the matter without the cost of normalising both.
    return mine->predicate().predicateFormat() == theirs->predicate().predicateFormat() ||
           normalizedPredicateFormat(*mine) == normalizedPredicateFormat(*theirs);
}

}  // namespace orv
