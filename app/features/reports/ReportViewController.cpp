/*
 * Gives report screens their common controls: a left button leading to AR or help, the two
 * popovers, and a subscription to the currency logic that starts in viewDidLoad and ends in the
 * destructor. The filter path runs from the button to showFilterViewController, which gets a
 * navigation controller from the registry, has its top screen configured and presents it. Help and
 * filter share this screen as popover delegate, so the delegate methods tell them apart where it
 * matters. The report type has to be set before either popover opens, because both read it at that
 * moment.
 */
#include "app/features/reports/ReportViewController.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/domain/reports/filters/FilterDataSource.h"
#include "app/features/lists/guides/InfoViewController.h"
#include "app/features/reports/ReportCatalogue.h"
#include "app/features/reports/ReportFilterViewController.h"
#include "app/features/reports/ReportScreensHooks.h"
#include "app/core/storage/BaseProvider.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/AppearanceView.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Object.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Environment.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Permissions.h"
#include "platform/ui/View.h"

namespace orv {
namespace report_screen {

// The system settings page of the application.
constexpr const char* kApplicationSettingsURL = "app-settings:";

// Adapts an action without parameters to the button's handler, which receives the button itself.
// The action moves into the item, so a caller that captures a screen has to guard the closure
// before passing it in.
std::shared_ptr<ui::BarButtonItem> imageButton(const char* picture, const char* identifier,
                                               std::function<void()> action) {
    auto item = ui::BarButtonItem::itemWithImage(cg::Image::imageNamed(picture),
                                                 ui::BarButtonItemStyle::Plain);
    item->setAccessibilityIdentifier(identifier);
    item->setAction([action = std::move(action)](ui::BarButtonItem&) { action(); });
    return item;
}

}  // namespace report_screen

using namespace report_screen;

// The logic is held weakly and may be gone before the screen, hence the lock. If viewDidLoad never
// ran or found no logic, the pointer is empty and nothing is removed.
ReportViewController::~ReportViewController() {
    if (auto logic = currencyLogic_.lock()) {
        logic->removeTarget(currencyTarget_);
    }
}

void ReportViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    auto navigation = navigationController();
    // A count of 1 means this screen is the root of its stack. A pushed report makes the count at
    // least 2 and leaves the left slot alone, as does a screen without a navigation controller.
    // The check runs once, at load, so later changes of the stack do not alter the button.
    if (navigation && navigation->viewControllers().size() == 1) {
        std::shared_ptr<ui::BarButtonItem> left;
        if (ReportScreensHooks::isARSupported()) {
            left = imageButton("arIcon", "report.ar",
                               connections_.guarded([this] { viewInARButtonAction(); }));
        } else {
            left = imageButton("ofxHelp", "report.info",
                               connections_.guarded([this] { infoButtonClick(); }));
        }
        navigationItem()->setLeftBarButtonItem(left);
    }
    // Without a provider or a currency logic the screen still loads; it just gets no currency
    // callbacks.
    auto provider = ModelEnvironment::shared()->openProfileProvider();
    if (auto logic = provider ? provider->getLogic<CurrencyLogic>() : nullptr) {
        // A bare object that serves only as the key of this registration. The destructor has to
        // pass the same object to removeTarget, so it is kept in a member.
        currencyTarget_ = std::make_shared<fnd::Object>();
        logic->addTarget(currencyTarget_, connections_.guarded([this] { currencyDidChanged(); }));
        currencyLogic_ = logic;
    }
}

void ReportViewController::setFilterBarButtonItem(std::shared_ptr<ui::BarButtonItem> item) {
    // From here on the member has to be read, because item is empty after the move. Passing null
    // drops the stored button and skips the wiring.
    filterButton_ = std::move(item);
    if (filterButton_ && ui::Environment::current().isPad()) {
        // On the tablet the filter opens in a popover; on the phone the screen wires it.
        filterButton_->setAction(
            connections_.guarded([this](ui::BarButtonItem&) { showFilterViewController(); }));
    }
}

// MARK: AR

void ReportViewController::viewInARButtonAction() { ReportAREntry::start(*this); }

void ReportViewController::showUnityWindow() { ReportAREntry::showUnityWindow(*this); }

void ReportViewController::showCameraAccessError() { ReportAREntry::showCameraAccessError(*this); }

void ReportAREntry::start(ViewController& screen) {
    using Status = ui::CaptureAuthorizationStatus;
    switch (ui::CaptureDevice::authorizationStatusForMediaType(ui::kMediaTypeVideo)) {
        case Status::NotDetermined: {
            // The user may take any time to answer and leave the screen meanwhile. The weak
            // pointer neither keeps the screen alive nor lets the answer reach a destroyed one.
            std::weak_ptr<ViewController> weak = screen.self<ViewController>();
            ui::CaptureDevice::requestAccessForMediaType(ui::kMediaTypeVideo, [weak](bool granted) {
                // The answer comes on a queue of the system.
                fnd::DispatchQueue::main().async([weak, granted] {
                    // Locked only once on the main queue, so that the check and the use of the
                    // screen happen in the same block.
                    if (auto shown = weak.lock()) {
                        granted ? showUnityWindow(*shown) : showCameraAccessError(*shown);
                    }
                });
            });
            break;
        }
        case Status::Authorized:
            showUnityWindow(screen);
            break;
        case Status::Restricted:
        case Status::Denied:
            showCameraAccessError(screen);
            break;
    }
}

void ReportAREntry::showUnityWindow(ViewController& screen) {
    // Checked before the wait view appears, so a missing host leaves nothing on screen that would
    // have to be taken down.
    auto host = ReportScreensHooks::arHost();
    if (!host) {
        return;
    }
    // Shown before preloadData is called: even if the callback came at once, hiding would still
    // follow showing.
    screen.showWaitViewOfType(0);
    std::weak_ptr<ViewController> weak = screen.self<ViewController>();
    std::weak_ptr<ReportARHost> weakHost = host;
    host->preloadData([weak, weakHost] {
        // Screen and host are locked separately, so a closed screen skips only the hiding of its
        // wait view. The host is captured weakly so that a callback it holds does not keep it
        // alive.
        if (auto waiting = weak.lock()) {
            waiting->hideWaitView();
        }
        if (auto shown = weakHost.lock()) {
            shown->showUnityWindow();
        }
    });
}

void ReportAREntry::showCameraAccessError(ViewController& screen) {
    auto alert = OVAlertModel::alertWithTitle(localizedText("CameraAccessErrorTitle"),
                                              localizedText("CameraAccessError"),
                                              OVAlertModel::Alert);
    alert->addAction(OVAlertAction::actionWithTitle(localizedText("CancelButtonTitle"),
                                                    OVAlertAction::Cancel, nullptr));
    // Once access is refused, start does not ask again, since only NotDetermined leads to a
    // request. This button is therefore the way to change the answer. Its handler captures nothing
    // and does not depend on the screen.
    alert->addAction(OVAlertAction::actionWithTitle(
        localizedText("SettingsButtonTitle"), OVAlertAction::Default, [](const OVAlertAction&) {
            if (auto application = ui::Application::sharedApplication()) {
                application->openURL(kApplicationSettingsURL, fnd::Value(), nullptr);
            }
        }));
    UIViewControllerOVAlertModel::presentAlert(screen, alert);
}

// MARK: Help

void ReportViewController::infoButtonClick() {
    // The text key is built from a number that the catalogue assigns to the report type: for
    // DebtBalance it is 8, which gives "ReportHelp8". A new report type needs both a number and a
    // text under the matching key.
    auto info = ui::create<InfoViewController>();
    info->setInfo(localizedText("ReportHelp" +
                                std::to_string(ReportCatalogue::helpNumberForReportType(reportType_))));
    auto anchor = navigationItem()->leftBarButtonItem();
    auto item = std::dynamic_pointer_cast<ui::BarButtonItem>(anchor);
    UIViewControllerOrvane::presentPopover(
        *this, info, item, ui::PopoverArrowDirections::Up,
        std::static_pointer_cast<ui::PopoverPresentationControllerDelegate>(
            self<ReportViewController>()),
        true, nullptr);
    // Read after presenting, since it fetches the popover of the help just shown. It is kept
    // weakly, so infoPopover() returns null once that popover is destroyed.
    infoPopover_ = UIViewControllerOrvane::ovPopoverController(*this);
}

// MARK: Filter

void ReportViewController::configureFilterViewController(ui::ViewController& filter) {
    // The two casts are independent: a filter screen may match both, one or neither. One that
    // matches both gets its type before its fields. A plain controller passes through unchanged.
    if (auto screen = dynamic_cast<ReportFilterViewController*>(&filter)) {
        // Its pickers are made for the report's type.
        screen->setReportType(reportType_);
    }
    if (auto settings = dynamic_cast<ReportFilterFieldsReceiving*>(&filter)) {
        settings->setSettingsDataSource(
            FilterItemsFactory::filterDataSourcesForReportType(reportType_));
    }
}

void ReportViewController::showFilterViewController() {
    auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(
        ControllerRegistry::instantiate(filterNavControllerId()));
    if (!navigation) {
        return;
    }
    // Set before the popover controller is fetched, because the rest of the method configures that
    // controller and gives up without it.
    navigation->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
    if (auto top = navigation->topViewController()) {
        configureFilterViewController(*top);
    }
    auto popover = navigation->popoverPresentationController();
    if (!popover) {
        return;
    }
    auto anchor = filterButton_ ? filterButton_->view() : nullptr;
    // A button with a view gives an exact rectangle that can be shifted; otherwise the popover is
    // attached to the bar button item itself.
    if (anchor) {
        const fnd::Rect bounds = anchor->bounds();
        // With bounds starting at x = 0, the source rectangle starts at -5, or at 5 in a
        // right-to-left layout. Its size stays the same, so its centre moves by the same 5 points.
        const double shift = ui::Environment::current().isRightToLeft() ? kFilterAnchorShift
                                                                         : -kFilterAnchorShift;
        popover->setSourceView(anchor);
        popover->setSourceRect(fnd::Rect(bounds.origin.x + shift, bounds.origin.y,
                                         bounds.width(), bounds.height()));
    } else if (filterButton_) {
        popover->setBarButtonItem(filterButton_);
    }
    // Delegate and filterPopover_ are both set before presenting, so the delegate calls reach this
    // screen and a dismissal can be matched to the filter.
    popover->setDelegate(std::static_pointer_cast<ui::PopoverPresentationControllerDelegate>(
        self<ReportViewController>()));
    popover->setBackgroundColor(UIColorOrvane::popoverColor());
    popover->setPermittedArrowDirections(ui::PopoverArrowDirections::Up);
    navigation->setPreferredContentSize(kFilterPopoverSize);
    filterPopover_ = popover;
    if (filterButton_) {
        filterButton_->setEnabled(true);
    }
    presentViewController(navigation, true, nullptr);
}

// MARK: Popover delegate

bool ReportViewController::popoverPresentationControllerShouldDismissPopover(
    ui::PopoverPresentationController&) {
    // Lifts the fade laid over the screen when the popover was presented. It runs for the help
    // popover too, and returning true lets the dismissal go ahead.
    UIViewControllerOrvane::setFadeView(*this, false);
    return true;
}

void ReportViewController::popoverPresentationControllerDidDismissPopover(
    ui::PopoverPresentationController& controller) {
    // Only the filter's own popover counts as closing the filter. If the filter popover no longer
    // exists, lock() gives null, which cannot equal the address of a live controller.
    if (&controller == filterPopover_.lock().get()) {
        filterDidClosed();
    }
}

std::optional<ui::ModalPresentationStyle>
ReportViewController::adaptivePresentationStyleForPresentationController(
    ui::PresentationController&) {
    return ui::ModalPresentationStyle::FullScreen;
}

void ReportViewController::presentationControllerWillPresentWithAdaptiveStyle(
    ui::PresentationController& controller, ui::ModalPresentationStyle style,
    const std::shared_ptr<ui::TransitionCoordinator>&) {
    auto navigation =
        std::dynamic_pointer_cast<ui::NavigationController>(controller.presentedViewController());
    if (!navigation) {
        return;
    }
    if (auto top = navigation->topViewController()) {
        // Removes the top screen's own background colour, so that the colour behind it shows
        // through.
        top->view()->setBackgroundColor(std::nullopt);
    }
    // Fade and bar look concern popovers only; any other presentation ends here.
    if (!dynamic_cast<ui::PopoverPresentationController*>(&controller)) {
        return;
    }
    // This is the style about to be used. Anything but full screen leaves the report visible
    // around the popover, so the report is faded.
    if (style != ui::ModalPresentationStyle::FullScreen) {
        UIViewControllerOrvane::setFadeView(*this, true);
        return;
    }
    // Shown as a full-screen sheet: the application's bar look, nothing faded behind.
    const auto& bar = navigation->navigationBar();
    AppearanceView::applyNavigationBarLook(*bar, AppearanceView::navigationBarAppearance(), false);
    bar->setTintColor(UIColorOrvane::tintColor());
}

}  // namespace orv
