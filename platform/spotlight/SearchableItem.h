#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/Date.h"

namespace cs {

// The generic item type, the content type of an attribute set that names nothing finer.
inline constexpr const char* kUTTypeItem = "public.item";

// What the search shows and matches of an item.
struct SearchableItemAttributeSet {
    std::string contentType = kUTTypeItem;
    std::string title;
    std::string contentDescription;
    // PNG data of the thumbnail; none without one.
    std::optional<fnd::Data> thumbnailData;
    std::vector<std::string> keywords;

    SearchableItemAttributeSet() = default;
    explicit SearchableItemAttributeSet(std::string itemContentType)
        : contentType(std::move(itemContentType)) {}
};

// One entry of the index: unique by its identifier, grouped by its domain, never found once its
// expiration date has passed.
struct SearchableItem {
    std::string uniqueIdentifier;
    std::string domainIdentifier;
    fnd::Date expirationDate = fnd::Date::distantFuture();
    SearchableItemAttributeSet attributeSet;

    SearchableItem() = default;
    SearchableItem(std::string identifier, std::string domain, SearchableItemAttributeSet set)
        : uniqueIdentifier(std::move(identifier)),
          domainIdentifier(std::move(domain)),
          attributeSet(std::move(set)) {}
};

// One match of a search.
struct SearchableItemMatch {
    std::string uniqueIdentifier;
    std::string domainIdentifier;
    std::string title;
};

}  // namespace cs
