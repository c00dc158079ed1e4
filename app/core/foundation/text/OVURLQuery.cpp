/*
 * Reads and rewrites link queries by splitting the text into URL components, so escaping is left
 * to that class. Both methods give none when the text cannot be split, but they treat a link
 * without a query differently.
 */
#include "app/core/foundation/text/OVURLQuery.h"

#include <algorithm>

#include "platform/foundation/URLComponents.h"

namespace orv {

std::optional<std::map<std::string, std::string>> OVURLQuery::queryParameters(
    const std::string& url) {
    auto components = fnd::URLComponents::componentsWithString(url);
    if (!components) {
        return std::nullopt;
    }
    auto items = components->queryItems();
    if (!items) {
        return std::nullopt;
    }
    std::map<std::string, std::string> parameters;
    for (const fnd::URLQueryItem& item : *items) {
        if (item.value) {
            parameters[item.name] = *item.value;
        } else {
            // Order matters: "a=1&a" ends without "a", while "a&a=2" ends with "2".
            parameters.erase(item.name);
        }
    }
    return parameters;
}

std::optional<std::string> OVURLQuery::settingQueryItem(const std::string& url,
                                                        const std::optional<std::string>& value,
                                                        const std::string& name) {
    auto components = fnd::URLComponents::componentsWithString(url);
    if (!components) {
        return std::nullopt;
    }
    auto items = components->queryItems();
    if (!items) {
        return url;
    }
    auto existing = std::find_if(items->begin(), items->end(),
                                 [&](const fnd::URLQueryItem& item) { return item.name == name; });
    // Later items of the same name stay. The new one still wins in queryParameters because it is
    // appended after them.
    if (existing != items->end()) {
        items->erase(existing);
    }
    items->push_back({name, value});
    components->setQueryItems(items);
    return components->string();
}

}  // namespace orv
