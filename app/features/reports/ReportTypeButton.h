#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/settings/ReportType.h"
#include "app/kit/uikit/pickers/DropDownButton.h"
#include "platform/foundation/NotificationCenter.h"

namespace ui {
class NavigationController;
}

namespace orv {

class ReportViewController;

// The report-type drop-down in the title of a tablet's root report screen. It offers the
// catalogue's report types in the list's order; choosing another one replaces the whole
// navigation stack with the chosen report's screen, made by identifier from the controller
// registry (a type nobody registered a screen for changes nothing). It is its own data source
// and delegate, and refreshes its title and list when the interface language changes.
// Main thread only.
class ReportTypeButton : public DropDownButton,
                         public DropDownButtonDataSource,
                         public DropDownButtonDelegate {
public:
    static constexpr const char* kClassName = "ReportTypeButton";
    static constexpr const char* kAccessibilityIdentifier = "report.type";
    static constexpr const char* kTransactionsPicture = "upload-outline";

    explicit ReportTypeButton(const fnd::Rect& frame = {});
    ~ReportTypeButton() override;

    // On a tablet, when `screen` is the only screen of its navigation stack (or has none yet),
    // makes the drop-down for it: its navigation controller, shown in a popover, the screen's
    // view as content view, separator insets 0/15/0/15, the screen's own type selected, the
    // screen as its presenter, sized to fit, and the title view of the screen's navigation item.
    // Null elsewhere (the screen shows its plain title). The screen's view tree holds the button.
    static std::shared_ptr<ReportTypeButton> embedIn(ReportViewController& screen);

    std::shared_ptr<ui::NavigationController> navigationController() const {
        return navigationController_.lock();
    }
    void setNavigationController(const std::shared_ptr<ui::NavigationController>& navigation) {
        navigationController_ = navigation;
    }
    const std::vector<ReportType>& reportList() const { return reportList_; }

    // The position of `type` in the list; ReportCatalogue::kNotFound for a type not offered.
    int64_t indexOfReportType(ReportType type) const;
    // The localised title; "" for a type not offered.
    std::string titleOfReportType(ReportType type) const;
    std::optional<std::string> viewControllerIDForReportType(ReportType type) const;

    int64_t numberOfItemsInDropDownButton(DropDownButton& button) override;
    std::string dropDownButtonTitleForItemAtIndex(DropDownButton& button, int64_t index) override;
    cg::ImagePtr dropDownButtonImageForItemAtIndex(DropDownButton& button, int64_t index) override;
    // The user chose another item: the fade goes, then (for an item of the list) the opened-report
    // event is sent and the stack becomes the chosen report's screen alone.
    void dropDownButtonSelectedIndexChanged(DropDownButton& button) override;
    // The list's rows, named "report.type.row.<type>" so that a driver can choose a report.
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& path) override;

protected:
    void didInit() override;

private:
    void initializeReportTypeButton();

    std::weak_ptr<ui::NavigationController> navigationController_;
    std::vector<ReportType> reportList_;
    fnd::NotificationObserverToken changeLanguageObserver_;
};

}  // namespace orv
