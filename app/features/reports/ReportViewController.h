#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/kit/services/ReportHooks.h"
#include "app/kit/uikit/controllers/ScreenConnections.h"
#include "app/kit/uikit/controllers/ViewController.h"
#include "platform/ui/PopoverPresentationController.h"

namespace ui {
class BarButtonItem;
class NavigationController;
}  // namespace ui

namespace orv {

class BaseLogic;
class FilterDataSource;

// A report filter screen: takes the filter fields of a report, in order.
class ReportFilterFieldsReceiving {
public:
    virtual ~ReportFilterFieldsReceiving() = default;
    virtual void setSettingsDataSource(std::vector<std::shared_ptr<FilterDataSource>> fields) = 0;
};

// The AR entry of the report screens and the report list, by the camera's authorisation: not
// yet asked, the user is asked (the answer is handled on the main thread); authorised, the AR
// host prepares its data behind the wait view and shows its window; restricted or denied, the
// "CameraAccessErrorTitle" alert with a way to the system settings.
class ReportAREntry {
public:
    ReportAREntry() = delete;
    static void start(ViewController& screen);
    static void showUnityWindow(ViewController& screen);
    static void showCameraAccessError(ViewController& screen);
};

// The base of every report screen: its report type, the left button of a stack's only screen
// (the AR entry where AR is offered, else the help popover), the help popover, the tablet's
// filter popover with its presentation rules, and the currency logic's change hook. Loading
// belongs to each report screen.
//
// Controls: "report.info" (help), "report.ar" (AR entry), "report.filter" (filter button, made
// by the subclass and handed over with setFilterBarButtonItem).
class ReportViewController : public ViewController,
                             public ui::PopoverPresentationControllerDelegate,
                             public ReportTypeCarrying {
public:
    static constexpr const char* kFilterNavigationControllerId =
        "ReportFilterNavigationController";
    static constexpr fnd::Size kFilterPopoverSize{375, 562};
    // How far the filter popover's arrow sits from the button's centre, towards the middle.
    static constexpr double kFilterAnchorShift = 5;

    using ViewController::ViewController;
    ~ReportViewController() override;

    ReportType reportType() const override { return reportType_; }
    void setReportType(ReportType reportType) { reportType_ = reportType; }

    std::shared_ptr<ui::BarButtonItem> filterBarButtonItem() const { return filterButton_; }
    void setFilterBarButtonItem(std::shared_ptr<ui::BarButtonItem> item);
    std::shared_ptr<ui::PopoverPresentationController> filterPopoverPresentationController() const {
        return filterPopover_.lock();
    }
    std::shared_ptr<ui::PopoverPresentationController> infoPopover() const {
        return infoPopover_.lock();
    }

    // MARK: Hooks of the report screens
    // The currency logic's data changed.
    virtual void currencyDidChanged() {}
    // The registry identifier of the tablet's filter navigation controller.
    virtual std::string filterNavControllerId() const { return kFilterNavigationControllerId; }
    // Gives the filter screen the filter fields of the report type.
    virtual void configureFilterViewController(ui::ViewController& filter);
    // The user closed the filter popover by tapping outside it.
    virtual void filterDidClosed() {}

    // MARK: Actions
    // The AR entry: asks for the camera when nobody has answered yet, then shows the AR window,
    // or the camera alert when access is refused.
    void viewInARButtonAction();
    // Shows the wait view, has the AR host prepare its data, then shows its window.
    void showUnityWindow();
    void showCameraAccessError();
    // The help text of the report type in a popover at the left button.
    void infoButtonClick();
    // The tablet's filter in a popover at the filter button (nothing while no filter navigation
    // controller is registered).
    void showFilterViewController();

    // MARK: Popover delegate
    bool popoverPresentationControllerShouldDismissPopover(
        ui::PopoverPresentationController& controller) override;
    void popoverPresentationControllerDidDismissPopover(
        ui::PopoverPresentationController& controller) override;
    std::optional<ui::ModalPresentationStyle> adaptivePresentationStyleForPresentationController(
        ui::PresentationController& controller) override;
    void presentationControllerWillPresentWithAdaptiveStyle(
        ui::PresentationController& controller, ui::ModalPresentationStyle style,
        const std::shared_ptr<ui::TransitionCoordinator>& coordinator) override;

    void viewDidLoad() override;
    std::string className() const override { return "ReportViewController"; }

protected:
    ScreenConnections& connections() { return connections_; }

private:
    ReportType reportType_ = ReportType::None;
    std::shared_ptr<ui::BarButtonItem> filterButton_;
    std::weak_ptr<ui::PopoverPresentationController> filterPopover_;
    std::weak_ptr<ui::PopoverPresentationController> infoPopover_;
    std::weak_ptr<BaseLogic> currencyLogic_;
    std::shared_ptr<fnd::Object> currencyTarget_;
    ScreenConnections connections_;
};

}  // namespace orv
