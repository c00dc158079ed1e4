/*
 * Makes the connect screen and its onward navigation available by identifier. Registration only
 * stores factories; a controller is created when a segue is built or the registry is asked for
 * one, so this must run before either happens.
 */
#include "app/features/banking/connect/OBConnectScreens.h"

#include "app/features/banking/base/OBAccountListViewController.h"
#include "app/features/banking/connect/OBConnectView.h"
#include "app/features/banking/connect/OBConnectViewController.h"
#include "app/features/banking/flow/OBConnectionsCoordinator.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "platform/ui/StoryboardSegue.h"

namespace orv {
namespace {

// The closure calls make for each segue it builds, giving every navigation a fresh destination. It
// keeps the identifier as a bare pointer, so callers must pass a string that outlives the
// registration, such as a constant.
void addShowSegue(const char* identifier, std::function<std::shared_ptr<ui::ViewController>()> make) {
    ui::Segues::add(identifier, [identifier, make](const std::shared_ptr<ui::ViewController>& source) {
        return std::make_shared<ui::StoryboardSegue>(identifier, source, make(),
                                                     ui::StoryboardSegue::Kind::Show);
    });
}

}  // namespace

void OBConnectScreens::registerServices() {
    OBConnectView::registerLayout();
    ControllerRegistry::add(OBConnectViewController::kStoryboardIdentifier,
                            [] { return ui::create<OBConnectViewController>(); });
    addShowSegue(kConnectSegue, [] {
        return ControllerRegistry::instantiate(OBConnectViewController::kStoryboardIdentifier);
    });
    // The registry lookup waits until the segue is built, so the bank list's own registration may
    // come after this call.
    addShowSegue(kBankListSegue, [] {
        return ControllerRegistry::instantiate(OBConnectionsCoordinator::kBankListIdentifier);
    });
    addShowSegue(OBConnectViewController::kAccountListSegue,
                 [] { return ui::create<OBAccountListViewController>(); });
}

}  // namespace orv
