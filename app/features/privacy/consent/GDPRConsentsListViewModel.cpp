/*
 * Keeps a snapshot of the active purposes and turns row indexes into texts and purpose types from
 * it. updateActivePurposes() fetches the current types, decides whether the snapshot is outdated
 * and, if so, replaces it and asks the screen to reload. Row lookups and taps read the snapshot
 * and not the source, so a row keeps its meaning between reloads.
 */
#include "app/features/privacy/consent/GDPRConsentsListViewModel.h"

#include <algorithm>

#include "app/core/settings/InterfaceLanguage.h"
#include "app/features/privacy/consent/GDPRManager.h"

namespace orv {

GDPRConsentsListViewModel::GDPRConsentsListViewModel(
    std::function<std::vector<int64_t>()> activeTypes)
    : activeTypes_(std::move(activeTypes)) {}

void GDPRConsentsListViewModel::updateActivePurposes() {
    std::vector<int64_t> current =
        activeTypes_ ? activeTypes_() : GDPRManager::sharedManager().activePurposeTypes();
    // No value means not filled yet, which differs from an empty list: the first call stores and
    // reports even {}.
    bool refresh = !activePurposes_.has_value();
    if (!refresh) {
        // Looks for a stored type missing from the current ones. Stored {0, 2} against {0, 1, 2}
        // finds none and keeps the list; stored {0, 1, 2} against {0, 2} misses 1 and refreshes.
        for (const int64_t type : *activePurposes_) {
            if (std::find(current.begin(), current.end(), type) == current.end()) {
                refresh = true;
                break;
            }
        }
    }
    if (!refresh) return;
    // Stored before the screen is told, since its reload reads the count and the rows from here.
    activePurposes_ = std::move(current);
    if (auto screen = uiDelegate_.lock()) screen->gdprConsentsListViewModelUIDelegateUpdateTableView();
}

GDPRPurposeTableCellModel GDPRConsentsListViewModel::purposeTexts(int64_t type) {
    static constexpr std::pair<const char*, const char*> kTexts[] = {
        {"DataProtectionAppAnalitycsCellTitle", "DataProtectionAppAnalitycsCellDetails"},
        {"DataProtectionCloudSyncCellTitle", "DataProtectionCloudSyncCellDetails"},
        {"DataProtectionOnlineBankingCellTitle", "DataProtectionOnlineBankingCellDetails"},
    };
    // The type is the index into the table above, so a fourth entry needs this bound raised too.
    if (type < 0 || type > 2) return {};
    return {InterfaceLanguage::localizedString(kTexts[type].first),
            InterfaceLanguage::localizedString(kTexts[type].second)};
}

GDPRPurposeTableCellModel GDPRConsentsListViewModel::purposeViewModelAtRowIndex(int64_t row) const {
    const auto types = activePurposeTypes();
    if (row < 0 || row >= static_cast<int64_t>(types.size())) return {};
    return purposeTexts(types[row]);
}

void GDPRConsentsListViewModel::didSelectRowAtIndex(int64_t row) {
    const auto types = activePurposeTypes();
    if (row < 0 || row >= static_cast<int64_t>(types.size())) return;
    if (auto owner = delegate_.lock()) owner->gdprConsentsListViewModelDidSelectPurposeWithType(types[row]);
}

std::string GDPRConsentsListViewModel::title() {
    return InterfaceLanguage::localizedString("DataAndPrivacyTitle");
}

std::string GDPRConsentsListViewModel::detailText() {
    return InterfaceLanguage::localizedString("DataProtectionHeaderTitle");
}

std::string GDPRConsentsListViewModel::tableHeaderText() {
    return InterfaceLanguage::localizedString("PurposesDataCollectionSectionTitle");
}

}  // namespace orv
