/*
 * Fills two lookup tables, controllers by identifier and segues by name, with factories that build
 * a screen when it is asked for. Other code, such as the coordinator that pushes the bank list,
 * finds the screens only through these tables, so this has to run before any of them is opened.
 */
#include "app/features/banking/saltedge/SaltedgeScreens.h"

#include "app/features/banking/base/OBAccountListViewController.h"
#include "app/features/banking/base/OBBankListViewController.h"
#include "app/features/banking/base/OBBankTableCell.h"
#include "app/features/banking/saltedge/OBSaltedgeBankListViewController.h"
#include "app/features/banking/saltedge/OBSaltedgeBankTableCell.h"
#include "app/features/banking/saltedge/OBSaltedgeLoginViewController.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "platform/ui/StoryboardSegue.h"

namespace orv {

void SaltedgeScreens::registerServices() {
    OBBankListViewController::registerScene();
    OBSaltedgeBankTableCell::registerNib();
    // The factory makes a new controller for each request, so no state carries over from an
    // earlier visit.
    ControllerRegistry::add(OBSaltedgeBankListViewController::kStoryboardIdentifier,
                            [] { return ui::create<OBSaltedgeBankListViewController>(); });
    OBSaltedgeLoginViewController::registerScene();
    // Both are pushed onto their source's stack.
    ui::Segues::add(OBBankListViewController::kLoginSegue,
                    [](const std::shared_ptr<ui::ViewController>& source) {
                        // The registry is asked when the segue is made, not when it is registered.
                        return std::make_shared<ui::StoryboardSegue>(
                            OBBankListViewController::kLoginSegue, source,
                            ControllerRegistry::instantiate(
                                OBSaltedgeLoginViewController::kStoryboardIdentifier),
                            ui::StoryboardSegue::Kind::Show);
                    });
    ui::Segues::add(OBSaltedgeLoginViewController::kAccountListSegue,
                    [](const std::shared_ptr<ui::ViewController>& source) {
                        // The account list is created directly, so this segue needs no registry
                        // entry for its destination.
                        return std::make_shared<ui::StoryboardSegue>(
                            OBSaltedgeLoginViewController::kAccountListSegue, source,
                            ui::create<OBAccountListViewController>(),
                            ui::StoryboardSegue::Kind::Show);
                    });
}

}  // namespace orv
