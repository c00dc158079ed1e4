#pragma once

// How a Salt Edge list body reads its "data": every element through the record's maker. A
// "data" that is missing or no list gives an empty list; an element that makes no record makes
// the whole body unreadable (its list stays empty), so that no page is taken with a record
// left out of it.

#include <functional>
#include <memory>
#include <vector>

#include "app/core/foundation/mapping/OVJSON.h"

namespace orv::saltedge_lists {

template <typename T>
bool readDataList(const OVJSON& body,
                  const std::function<std::shared_ptr<T>(const fnd::Value::Dictionary&)>& make,
                  std::vector<std::shared_ptr<T>>& into) {
    into.clear();
    const auto whole = body.internalStorage();
    const auto found = whole->find("data");
    if (found == whole->end() || !found->second.isArray()) {
        return true;
    }
    std::vector<std::shared_ptr<T>> records;
    records.reserve(found->second.count());
    for (const auto& element : *found->second.array()) {
        const auto* object = element.dictionary();
        auto record = object ? make(*object) : nullptr;
        if (!record) {
            return false;
        }
        records.push_back(std::move(record));
    }
    into = std::move(records);
    return true;
}

// The body under the reply's "Response", read from the reply's own wrapper of it (no copy of
// the page); none when "Response" is missing or no object.
// `read` fills the body (its own initWithJSON when not given).
template <typename Body>
std::shared_ptr<Body> responseBody(
    const std::shared_ptr<OVJSON>& whole, const std::shared_ptr<OVJSON>& response,
    const std::function<void(Body&, const OVJSON&)>& read = {}) {
    if (!whole || !response) {
        return nullptr;
    }
    const auto found = whole->internalStorage()->find("Response");
    if (found == whole->internalStorage()->end() || !found->second.isDictionary()) {
        return nullptr;
    }
    auto body = std::make_shared<Body>();
    if (read) {
        read(*body, *response);
    } else {
        body->initWithJSON(*response);
    }
    return body;
}

}  // namespace orv::saltedge_lists
