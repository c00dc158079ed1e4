/*
 * Passes the list's close and row choices to a weakly held delegate, doing nothing once it is
 * gone, and maps rows to purpose types.
 */
#include "app/features/privacy/consent/OVDataProtectionItemsViewModel.h"

#include <string>

#include "app/core/foundation/log/OVLog.h"

namespace orv {

void OVDataProtectionItemsViewModel::close() {
    if (auto owner = delegate_.lock()) owner->dataProtectionItemsViewModelFinish();
}

void OVDataProtectionItemsViewModel::didSelectItemAtIndex(int64_t row) {
    OV_LOG_DEBUG("Did select: " + std::to_string(row));
    if (auto owner = delegate_.lock()) owner->dataProtectionItemsViewModelDidSelectItem(row);
}

int64_t OVDataProtectionItemsViewModel::purposeTypeOfRow(int64_t row) {
    static constexpr int64_t kTypes[] = {0, 1, 1, 2};
    // Rows 1 and 2 both give type 1; row 4 or -1 gives -1.
    return row >= 0 && row < 4 ? kTypes[row] : -1;
}

}  // namespace orv
