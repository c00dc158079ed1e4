/*
 * Routes a goal widget's link to the delegate: the type found for the URL picks the callback, and
 * the id that callback needs is read from the query. Both public methods take the type from
 * WKGoalsUrlTypeConverter, while the separate scheme comparison is made in canHandleUrl alone.
 * handleUrl returns nothing, so a caller cannot tell whether a callback ran.
 */
#include "app/domain/goals/GoalsWidgetOpenUrlHandler.h"

#include "app/core/foundation/text/OVURLQuery.h"
#include "app/shared/goals/WKGoalsUrlTypeConverter.h"
#include "platform/foundation/URLComponents.h"

namespace orv {
namespace {

// Gives nullopt both when the URL yields no parameters and when the name is absent. An item
// present with an empty value still counts as found and is passed on.
std::optional<std::string> queryItem(const std::string& url, const char* name) {
    auto parameters = OVURLQuery::queryParameters(url);
    if (!parameters) {
        return std::nullopt;
    }
    auto item = parameters->find(name);
    if (item == parameters->end()) {
        return std::nullopt;
    }
    return item->second;
}

}  // namespace

bool GoalsWidgetOpenUrlHandler::canHandleUrl(const std::string& url) const {
    auto components = fnd::URLComponents::componentsWithString(url);
    auto scheme = WKGoalsUrlTypeConverter::urlScheme();
    // The empty check comes before the comparison because a URL without a scheme could otherwise
    // match an empty configured one.
    if (!components || !scheme || scheme->empty() || components->scheme() != *scheme) {
        return false;
    }
    return WKGoalsUrlTypeConverter::typeForUrl(url).has_value();
}

void GoalsWidgetOpenUrlHandler::handleUrl(const std::string& url) {
    auto type = WKGoalsUrlTypeConverter::typeForUrl(url);
    // The local copy keeps the delegate alive through the callback, even if that callback calls
    // setDelegate on the handler it receives.
    auto delegate = delegate_;
    if (!type || !delegate) {
        return;
    }
    switch (*type) {
        case WKGoalsUrlType::addGoal:
            delegate->goalsWidgetOpenUrlHandlerDelegateNeedsAddGoalWithHandler(*this);
            return;
        case WKGoalsUrlType::grantAccessToData:
            if (auto profileId = queryItem(url, WKGoalsUrlTypeConverter::kProfileIdQueryItem)) {
                delegate->goalsWidgetOpenUrlHandlerDelegateNeedsRequestAccessWithHandler(
                    *this, *profileId);
            }
            return;
        case WKGoalsUrlType::showReport:
            if (auto goalId = queryItem(url, WKGoalsUrlTypeConverter::kGoalIdQueryItem)) {
                delegate->goalsWidgetOpenUrlHandlerDelegateNeedsOpenReportWithHandler(*this,
                                                                                      *goalId);
            }
            return;
    }
}

}  // namespace orv
