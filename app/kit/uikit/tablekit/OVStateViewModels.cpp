/*
 * Creates the view models that state views are configured from. The type-based factories turn a
 * number into localised text, or into no title when the number is unknown, and then pass through
 * the same initWithTitle as callers with their own text. The numbering differs between the no-data
 * and the progress models, so a type value has no meaning without its class.
 */
#include "app/kit/uikit/tablekit/OVStateViewModels.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "platform/foundation/UnicodeString.h"

namespace orv {

// The constructor is private, so std::make_shared could not reach it; the object is created with
// new inside a member instead.
std::shared_ptr<OVNoDataViewModel> OVNoDataViewModel::initWithTitle(
    std::optional<std::string> title) {
    return std::shared_ptr<OVNoDataViewModel>(new OVNoDataViewModel(std::move(title)));
}

// An unknown type still yields a view model, just one whose title is unset, so the result can be
// dereferenced without a check.
std::shared_ptr<OVNoDataViewModel> OVNoDataViewModel::viewModelWithType(int64_t type) {
    std::optional<std::string> title;
    switch (type) {
        case 0:
            title = fnd::UnicodeString::uppercase(localizedText("EmptyTitle"));
            break;
        case 1:
            title = fnd::UnicodeString::capitalized(localizedText("NotFoundMessage"));
            break;
        case 2:
            title = fnd::UnicodeString::capitalized(localizedText("NoTransactionsTitle"));
            break;
        default:
            break;
    }
    return initWithTitle(std::move(title));
}

std::shared_ptr<OVProgressViewModel> OVProgressViewModel::initWithTitle(
    std::optional<std::string> title) {
    return std::shared_ptr<OVProgressViewModel>(new OVProgressViewModel(std::move(title)));
}

std::shared_ptr<OVProgressViewModel> OVProgressViewModel::viewModelWithType(int64_t type) {
    // A key left null marks a type without text, and localizedText is then not called at all.
    const char* key = nullptr;
    switch (type) {
        case 1:
            key = "WaitMessage";
            break;
        case 2:
            key = "WaitViewTypeImportString";
            break;
        case 3:
            key = "WaitViewTypeSearchString";
            break;
        default:
            break;
    }
    return initWithTitle(key ? std::optional(localizedText(key)) : std::nullopt);
}

std::shared_ptr<OVBarTitleViewModel> OVBarTitleViewModel::initWithTitle(
    std::optional<std::string> title, BarTitleViewAccessoryType accessoryType,
    std::function<void()> accessoryAction) {
    return std::shared_ptr<OVBarTitleViewModel>(
        new OVBarTitleViewModel(std::move(title), accessoryType, std::move(accessoryAction)));
}

std::shared_ptr<OVBarTitleViewModel> OVBarTitleViewModel::viewModelWithTitle(
    std::optional<std::string> title) {
    // The nullptr becomes an empty std::function. Calling one throws std::bad_function_call, so
    // users of accessoryAction() have to test it first.
    return initWithTitle(std::move(title), BarTitleViewAccessoryType::none, nullptr);
}

}  // namespace orv
