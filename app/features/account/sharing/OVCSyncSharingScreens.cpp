#include "app/features/account/sharing/OVCSyncSharingScreens.h"

#include "app/features/account/sharing/OVCGenerateCodeViewController.h"

namespace orv {

void registerSyncSharingScreens() {
    static const bool registered = [] {
        OVCGenerateCodeViewController::registerLayout();
        return true;
    }();
    (void)registered;
}

}  // namespace orv
