/*
 * Builds the links in steps: a view's number becomes a link type, the converter gives that type's
 * URL, and a query item is added by parsing the URL and writing it out again. Each step may give
 * none, which is passed on to the caller, so a partly built link is never returned. No state is
 * kept between calls.
 */
#include "extensions/widgets/data/WidgetLinks.h"

#include "app/shared/goals/WKGoalsUrlTypeConverter.h"
#include "platform/foundation/URLComponents.h"

namespace orv::widgets {

namespace widget_links_detail {

// The widget views' numbering of the link types; the application reads only the hosts.
std::optional<WKGoalsUrlType> linkTypeOfViewNumber(int64_t type) {
    // 1 lies between the known numbers but has no link, so it ends in the default case like 4 or
    // -1.
    switch (type) {
        case 0:
            return WKGoalsUrlType::addGoal;
        case 2:
            return WKGoalsUrlType::grantAccessToData;
        case 3:
            return WKGoalsUrlType::showReport;
        default:
            return std::nullopt;
    }
}

constexpr int64_t kAddGoalLink = 0;
constexpr int64_t kGrantAccessLink = 2;
constexpr int64_t kShowReportLink = 3;

std::optional<std::string> withOnlyQueryItem(const std::string& url, const char* name,
                                             const std::optional<std::string>& value) {
    // Tested before parsing, so without a value even a text that is no URL comes back unchanged.
    if (!value) {
        return url;
    }
    auto components = fnd::URLComponents::componentsWithString(url);
    if (!components) {
        return std::nullopt;
    }
    // Sets the whole list instead of appending to it: "?profileId=old&x=1" given "P=2#" as the
    // profile becomes "?profileId=P%3D2%23".
    components->setQueryItems(std::vector<fnd::URLQueryItem>{{name, *value}});
    return components->string();
}

}  // namespace widget_links_detail

using namespace widget_links_detail;

std::optional<std::string> WidgetLinks::urlForType(int64_t type) {
    auto linkType = linkTypeOfViewNumber(type);
    if (!linkType) {
        return std::nullopt;
    }
    return WKGoalsUrlTypeConverter::urlForType(*linkType);
}

std::optional<std::string> WidgetLinks::withProfileId(const std::string& url,
                                                      const std::optional<std::string>& value) {
    return withOnlyQueryItem(url, WKGoalsUrlTypeConverter::kProfileIdQueryItem, value);
}

std::optional<std::string> WidgetLinks::withGoalId(const std::string& url,
                                                   const std::optional<std::string>& value) {
    return withOnlyQueryItem(url, WKGoalsUrlTypeConverter::kGoalIdQueryItem, value);
}

std::optional<std::string> WidgetLinks::linkForGoal(const std::string& goalIdentifier) {
    auto url = urlForType(kShowReportLink);
    // The URL is absent when the converter gives none, and must not be dereferenced then. With a
    // URL, the goal "G 1" ends the link as "?goalId=G%201".
    return url ? withGoalId(*url, goalIdentifier) : std::nullopt;
}

std::optional<std::string> WidgetLinks::linkForInfoType(
    InfoType type, const std::optional<std::string>& currentProfileId) {
    std::optional<std::string> url;
    // There is no default case, so a compiler that warns about unhandled enum values can point
    // here when a type is added.
    switch (type) {
        case InfoType::noGoals:
            url = urlForType(kAddGoalLink);
            break;
        case InfoType::grantAccess:
            url = urlForType(kGrantAccessLink);
            break;
        case InfoType::selectGoal:
            return std::nullopt;
    }
    // Without a stored profile the link is still returned, just without a query.
    return url ? withProfileId(*url, currentProfileId) : std::nullopt;
}

}  // namespace orv::widgets
