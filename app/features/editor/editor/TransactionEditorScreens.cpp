/*
 * Makes the editor's screens available by name: it registers their classes, the factories that
 * create them and the segues that lead to them, and can put a screen into a navigation controller
 * of its own. registerServices runs the groups in a fixed order, the budget grid first. The
 * factories create their screens only when called, so the kind of device and the navigation
 * delegate maker are looked up at that moment and not at start-up. That maker is the one piece of
 * state kept here, and it has to be set before a screen is wrapped to have an effect on it.
 */
#include "app/features/editor/editor/TransactionEditorScreens.h"

#include "app/kit/common/AccountPicking.h"
#include "app/features/budget/grid/BudgetGrid.h"
#include "app/features/editor/editor/AddTransactionViewController.h"
#include "app/features/editor/editor/AttachmentMenuCell.h"
#include "app/features/editor/editor/CategoryPickerListCell.h"
#include "app/features/editor/editor/CategoryPickerListViewController.h"
#include "app/features/editor/editor/CategoryPickerViewController.h"
#include "app/features/editor/editor/CustomPeriodicityViewController.h"
#include "app/features/editor/editor/EndPeriodicityViewController.h"
#include "app/features/editor/editor/ImageAttachmentCell.h"
#include "app/features/editor/editor/ImageAttachmentViewController.h"
#include "app/features/editor/editor/MoreCategoryCollectionViewController.h"
#include "app/features/editor/editor/PeriodicityPickerCell.h"
#include "app/features/editor/editor/PeriodicityViewController.h"
#include "app/features/editor/editor/TransactionTypePickerViewController.h"
#include "app/features/editor/editor/TransactionViewController.h"
#include "app/features/editor/editor/TransactionViewController_v3.h"
#include "platform/ui/Environment.h"
#include "platform/ui/NavigationController.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/StoryboardSegue.h"
#include "platform/ui/ClassRegistration.h"

namespace orv {

namespace {

// Registers T under its class name unless that name is already taken, which lets registerServices
// run again without registering a class twice. Only the name is compared. Where Super is itself
// one of the editor's classes, the callers register it first.
template <typename T, typename Super>
void registerClassOnce() {
    if (!fnd::ClassRegistry::shared().classNamed(T::kClassName)) {
        ui::registerClass<T, Super>(T::kClassName);
    }
}

// Builds a segue factory that calls `make` each time the segue is performed, so every performance
// gets a newly made destination. The identifier and `make` are captured by value because the
// factory outlives this call.
template <typename T>
ui::Segues::Factory segueTo(const std::string& identifier,
                            std::function<std::shared_ptr<T>()> make) {
    return [identifier, make](const std::shared_ptr<ui::ViewController>& source) {
        return std::make_shared<ui::StoryboardSegue>(identifier, source, make());
    };
}

// The category picker as its scene stands: on a tablet inside its own navigation controller.
std::shared_ptr<ui::ViewController> makeCategoryPickerScene() {
    auto picker = ui::create<CategoryPickerViewController>();
    // Asked on each call, so the same registration serves phones and tablets.
    if (ui::Environment::current().isPad()) {
        return TransactionEditorScreens::wrapInNavigationController(picker);
    }
    return picker;
}

// The one place where the maker is kept, handed out by reference so that the setter can assign to
// it. As a local static it exists from the first call on, whatever the start-up order, and it is
// empty until a maker is set.
TransactionEditorScreens::NavigationDelegateMaker& navigationDelegateMaker() {
    static TransactionEditorScreens::NavigationDelegateMaker maker;
    return maker;
}

// Keeps the made delegate as long as its navigation controller (which holds it weakly).
struct HeldNavigationDelegate {
    std::shared_ptr<ui::NavigationControllerDelegate> delegate;
};

void registerAddFlow() {
    registerClassOnce<TransactionTypePickerViewController, ui::ViewController>();
    // Its parent class is the type picker registered just above, so these two lines keep their
    // order.
    registerClassOnce<TransactionViewController_v3, TransactionTypePickerViewController>();
    registerClassOnce<AddTransactionViewController, ui::ViewController>();
    // The cast to the base class gives the lambda the pointer type of a general controller
    // factory; the other factories here do the same.
    ControllerRegistry::add(TransactionViewController_v3::kClassName, [] {
        return std::static_pointer_cast<ui::ViewController>(
            ui::create<TransactionViewController_v3>());
    });
    ControllerRegistry::add(AddTransactionViewController::kControllerID, [] {
        return std::static_pointer_cast<ui::ViewController>(
            ui::create<AddTransactionViewController>());
    });
    ui::Segues::add(
        TransactionAddFlow::kAddSegue, [](const std::shared_ptr<ui::ViewController>& source) {
            // The add segue has two destinations: on a tablet the add screen inside its own
            // navigation controller, elsewhere TransactionViewController_v3 by itself.
            if (ui::Environment::current().isPad()) {
                auto wrapped = TransactionEditorScreens::wrapInNavigationController(
                    ui::create<AddTransactionViewController>());
                // This segue names its kind and is presented; the other segues built here leave
                // the kind to the constructor's default.
                return std::make_shared<ui::StoryboardSegue>(TransactionAddFlow::kAddSegue, source,
                                                             wrapped,
                                                             ui::StoryboardSegue::Kind::Present);
            }
            return std::make_shared<ui::StoryboardSegue>(
                TransactionAddFlow::kAddSegue, source, ui::create<TransactionViewController_v3>());
        });
}

// Has to run after the grid's registration, because one of the identifiers added here replaces the
// grid's own. The cell layouts of the attachment rows are registered along with those of the
// picker list.
void registerPickers() {
    registerClassOnce<MoreCategoryCollectionViewController, ui::ViewController>();
    ControllerRegistry::add(MoreCategoryCollectionViewController::kClassName, [] {
        return std::static_pointer_cast<ui::ViewController>(
            ui::create<MoreCategoryCollectionViewController>());
    });
    registerClassOnce<CategoryPickerViewController, ui::ViewController>();
    registerClassOnce<CategoryPickerListViewController, ui::ViewController>();
    CategoryPickerListCell::registerLayout();
    AttachmentMenuCell::registerLayout();
    ImageAttachmentCell::registerLayout();
    // The picker is registered under two identifiers: its class name gives the bare screen, while
    // the segue identifier gives the scene that is wrapped on a tablet.
    ControllerRegistry::add(CategoryPickerViewController::kClassName, [] {
        return std::static_pointer_cast<ui::ViewController>(
            ui::create<CategoryPickerViewController>());
    });
    // The grid registers this identifier for itself; the picker's scene takes it over.
    ControllerRegistry::add(CategoryPickerViewController::kSegueIdentifier,
                            makeCategoryPickerScene);
    ControllerRegistry::add(CategoryPickerListViewController::kClassName, [] {
        return std::static_pointer_cast<ui::ViewController>(
            ui::create<CategoryPickerListViewController>());
    });
    // Uses the same scene function as the controller entry of this name, so both ways of opening
    // the picker agree. The destination type is the base class because on a tablet the result is a
    // navigation controller and not the picker itself.
    ui::Segues::add(CategoryPickerViewController::kSegueIdentifier,
                    segueTo<ui::ViewController>(CategoryPickerViewController::kSegueIdentifier,
                                                makeCategoryPickerScene));
    // The planner's segue leads to the bare picker on every device, without the tablet's wrapping.
    ui::Segues::add(
        CategoryPickerViewController::kPlannerSegueIdentifier,
        segueTo<ui::ViewController>(CategoryPickerViewController::kPlannerSegueIdentifier, [] {
            return std::static_pointer_cast<ui::ViewController>(
                ui::create<CategoryPickerViewController>());
        }));
}

// The repetition list, its custom screen and the end screen.
void registerRepetitionScreens() {
    // Three screens are registered, but only the list and the end screen get a controller entry
    // below; the custom screen is reached through its segue.
    registerClassOnce<PeriodicityViewController, ui::ViewController>();
    registerClassOnce<CustomPeriodicityViewController, ui::ViewController>();
    registerClassOnce<EndPeriodicityViewController, ui::ViewController>();
    PeriodicityPickerCell::registerLayout();
    ControllerRegistry::add(PeriodicityViewController::kClassName, [] {
        return std::static_pointer_cast<ui::ViewController>(
            ui::create<PeriodicityViewController>());
    });
    ControllerRegistry::add(EndPeriodicityViewController::kClassName, [] {
        return std::static_pointer_cast<ui::ViewController>(
            ui::create<EndPeriodicityViewController>());
    });
    // The identifier belongs to TransactionViewController_v2, the parent class of the editor, so
    // the editor performs it under the inherited name.
    ui::Segues::add(TransactionViewController_v2::kPeriodicitySegue,
                    segueTo<ui::ViewController>(TransactionViewController_v2::kPeriodicitySegue, [] {
                        return std::static_pointer_cast<ui::ViewController>(
                            ui::create<PeriodicityViewController>());
                    }));
    ui::Segues::add(TransactionViewController_v2::kEndPeriodicitySegue,
                    segueTo<ui::ViewController>(TransactionViewController_v2::kEndPeriodicitySegue,
                                                [] {
                                                    return std::static_pointer_cast<ui::ViewController>(
                                                        ui::create<EndPeriodicityViewController>());
                                                }));
    ui::Segues::add(PeriodicityViewController::kCustomSegue,
                    segueTo<ui::ViewController>(PeriodicityViewController::kCustomSegue, [] {
                        return std::static_pointer_cast<ui::ViewController>(
                            ui::create<CustomPeriodicityViewController>());
                    }));
}

// The account picker the editor's account rows open: the accounts screens' picker once they
// have registered it, else nothing.
void registerAccountPickerSegue() {
    // The picker is looked up when the segue is performed, so the accounts screens may register it
    // before or after this call. The lambda spells out its return type because it returns both
    // nullptr and a made segue, from which no common type could be deduced.
    ui::Segues::add(TransactionViewController_v2::kBalanceSegue,
                    [](const std::shared_ptr<ui::ViewController>& source)
                        -> std::shared_ptr<ui::StoryboardSegue> {
                        auto picker =
                            ControllerRegistry::instantiate(AccountPicking::kControllerID);
                        if (!picker) {
                            return nullptr;
                        }
                        return std::make_shared<ui::StoryboardSegue>(
                            TransactionViewController_v2::kBalanceSegue, source, picker);
                    });
}

}  // namespace

// On a second call the class registrations are skipped by name, while the controller and segue
// factories are simply added again with the same content.
void TransactionEditorScreens::registerServices() {
    // The grid's classes come first: the pickers take over some of its identifiers.
    BudgetGrid::registerServices();
    registerPickers();
    registerAddFlow();
    registerRepetitionScreens();
    registerAccountPickerSegue();
    // The v2 class is the parent of TransactionViewController and therefore comes before it.
    registerClassOnce<TransactionViewController_v2, ui::ViewController>();
    registerClassOnce<TransactionViewController, TransactionViewController_v2>();
    registerClassOnce<ImageAttachmentViewController, ui::ViewController>();
    ControllerRegistry::add(TransactionViewController::kClassName, [] {
        return std::static_pointer_cast<ui::ViewController>(
            ui::create<TransactionViewController>());
    });
    ui::Segues::add(TransactionViewController::kEditSegue,
                    [](const std::shared_ptr<ui::ViewController>& source) {
                        return std::make_shared<ui::StoryboardSegue>(
                            TransactionViewController::kEditSegue, source,
                            ui::create<TransactionViewController>());
                    });
}

// Takes effect for screens wrapped from now on; navigation controllers made earlier keep the
// delegate they have. An empty maker brings back wrapping without a delegate.
void TransactionEditorScreens::setNavigationDelegateMaker(NavigationDelegateMaker maker) {
    navigationDelegateMaker() = std::move(maker);
}

std::shared_ptr<ui::NavigationController> TransactionEditorScreens::wrapInNavigationController(
    const std::shared_ptr<ui::ViewController>& screen) {
    auto navigation = ui::create<ui::NavigationController>(screen);
    // An empty std::function tests as false, and then the navigation controller is returned with
    // no delegate set on it.
    if (const auto& maker = navigationDelegateMaker()) {
        auto delegate = maker(navigation);
        navigation->setDelegate(delegate);
        // setDelegate does not keep the delegate alive. Without this attached reference, a
        // delegate that nobody else holds would be gone as soon as this function returns.
        navigation->attached<HeldNavigationDelegate>().delegate = delegate;
    }
    return navigation;
}

}  // namespace orv
