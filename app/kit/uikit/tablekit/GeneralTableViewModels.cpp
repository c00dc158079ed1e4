/*
 * Makes the view models of general rows and section headers. A bank connection is first turned
 * into two strings, with known consent codes replaced by a localised text, and then goes through
 * the same factory as a plain row.
 */
#include "app/kit/uikit/tablekit/GeneralTableViewModels.h"

#include <array>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/kit/uikit/tablekit/OBConnectionProtocol.h"

namespace orv {

namespace {

// Provider codes that mean the user must grant access again.
bool connectionConsentExpired(const std::string& status) {
    static const std::array<const char*, 3> kCodes = {
        "ACCESS_NOT_GRANTED", "INSUFFICIENT_CREDENTIALS", "ITEM_LOGIN_REQUIRED"};
    for (const char* code : kCodes) {
        // This compares characters, not pointers, and case counts: "item_login_required" does not
        // match.
        if (status == code) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::shared_ptr<GeneralTableSectionHeaderViewModel>
GeneralTableSectionHeaderViewModel::generalTableSectionHeaderViewModelWithTitle(std::string title) {
    return std::shared_ptr<GeneralTableSectionHeaderViewModel>(
        new GeneralTableSectionHeaderViewModel(std::move(title)));
}

std::shared_ptr<GeneralTableCellViewModel>
GeneralTableCellViewModel::generalTableCellViewModelWithTitle(std::string title,
                                                              std::optional<std::string> subtitle) {
    return std::shared_ptr<GeneralTableCellViewModel>(
        new GeneralTableCellViewModel(std::move(title), std::move(subtitle)));
}

std::shared_ptr<GeneralTableCellViewModel>
GeneralTableCellViewModel::generalTableCellViewModelWithConnection(
    const OBConnectionProtocol& connection) {
    const std::string status = connection.status();
    const std::string statusText =
        connectionConsentExpired(status) ? localizedText("OBConsentExpiredErrorText") : status;
    // A provider id "p1" with status "OK" reads "p1 (OK)"; an empty status still leaves the
    // brackets, as "p1 ()".
    return generalTableCellViewModelWithTitle(
        connection.bankName(), connection.serviceProviderId() + " (" + statusText + ")");
}

}  // namespace orv
