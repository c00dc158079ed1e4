/*
 * Builds a widget link from the bundle's scheme and a host for the kind, and finds the kind again
 * from a link's host. Both directions go through hostForType(), so a renamed host changes writing
 * and reading together.
 */
#include "app/shared/goals/WKGoalsUrlTypeConverter.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/URLComponents.h"

namespace orv {

std::optional<std::string> WKGoalsUrlTypeConverter::urlScheme() {
    const fnd::Value& scheme = fnd::Bundle::mainBundle().objectForInfoDictionaryKey(kSchemeInfoKey);
    if (!scheme.isString()) {
        return std::nullopt;
    }
    return scheme.stringOr({});
}

std::optional<std::string> WKGoalsUrlTypeConverter::hostForType(WKGoalsUrlType type) {
    switch (type) {
        case WKGoalsUrlType::addGoal:
            return "addGoal";
        case WKGoalsUrlType::grantAccessToData:
            return "grantAccessToData";
        case WKGoalsUrlType::showReport:
            return "showReport";
    }
    // Reached by an integer cast to the enumeration that matches no enumerator.
    return std::nullopt;
}

std::optional<std::string> WKGoalsUrlTypeConverter::urlForType(WKGoalsUrlType type) {
    auto host = hostForType(type);
    auto scheme = urlScheme();
    // An empty scheme counts as missing; otherwise the link would read "://addGoal".
    if (!host || !scheme || scheme->empty()) {
        return std::nullopt;
    }
    return *scheme + "://" + *host;
}

std::optional<WKGoalsUrlType> WKGoalsUrlTypeConverter::typeForUrl(const std::string& url) {
    auto components = fnd::URLComponents::componentsWithString(url);
    auto host = components ? components->host() : std::nullopt;
    if (!host) {
        return std::nullopt;
    }
    // A kind missing from kAllWKGoalsUrlTypes would get a link but never be recognised here.
    for (WKGoalsUrlType type : kAllWKGoalsUrlTypes) {
        if (hostForType(type) == *host) {
            return type;
        }
    }
    return std::nullopt;
}

}  // namespace orv
