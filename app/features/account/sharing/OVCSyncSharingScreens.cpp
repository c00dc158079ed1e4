/*
 * Registers the layouts of the sharing screens, once per process.
 */
#include "app/features/account/sharing/OVCSyncSharingScreens.h"

#include "app/features/account/sharing/EnterInviteCodeViewController.h"
#include "app/features/account/sharing/OVCGenerateCodeViewController.h"
#include "app/features/account/sharing/OVCSharedProfileViewController.h"
#include "app/features/account/sharing/ScanQRCodeViewController.h"

namespace orv {

void registerSyncSharingScreens() {
    // A function-local static is initialised on the first call; C++ makes concurrent first callers
    // wait until it is done, so no lock is needed.
    static const bool registered = [] {
        OVCGenerateCodeViewController::registerLayout();
        EnterInviteCodeViewController::registerLayout();
        ScanQRCodeViewController::registerLayout();
        OVCSharedProfileViewController::registerLayout();
        return true;
    }();
    (void)registered;
}

}  // namespace orv
