#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "app/domain/banking/plaid/loading/OVPlaidProvider.h"
#include "platform/foundation/Result.h"

namespace orv {

// The institutions file's root: {"Items": [institution...]}, other keys ignored.
struct BankItemsList {
    static constexpr const char* kDecodingErrorDomain = "Orvane.BankItemsListDecoding";
    static constexpr int64_t kDecodingErrorDataCorrupted = 1;
    static constexpr int64_t kDecodingErrorKeyNotFound = 2;
    static constexpr int64_t kDecodingErrorTypeMismatch = 3;

    std::vector<std::shared_ptr<OVPlaidProvider>> items;

    // Strict: bad JSON, no "Items", an institution that is not an object, lacks a Boolean
    // "oauth" or holds an optional key of another type (null is missing) fails the whole file
    // with an error naming the institution and key.
    static fnd::Result<BankItemsList> decode(std::string_view json);
};

}  // namespace orv
