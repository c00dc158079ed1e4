// Registers the report and export filter screen and its two pickers: their classes, scenes, the
// identifiers they are made by, and the segues named after the pickers. The statement import
// pushes the same pickers through these segues in their value-mapping modes.

#include "app/features/reports/CsvFilterCategoryViewController.h"
#include "app/features/reports/CsvGuidFilterListViewController.h"
#include "app/features/reports/CsvReportFilterViewController.h"
#include "app/features/reports/ScreensReports.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/ClassRegistration.h"
#include "platform/ui/StoryboardSegue.h"

namespace orv {
namespace {

template <typename Screen>
void registerFilterScreen() {
    if (!fnd::ClassRegistry::shared().classNamed(Screen::kClassName)) {
        ui::registerClass<Screen, ViewController>(Screen::kClassName);
    }
    Screen::registerLayouts();
    ControllerRegistry::add(Screen::kClassName, []() -> std::shared_ptr<ui::ViewController> {
        return Screen::instantiate();
    });
}

// A push of the screen registered under the segue's name; none while nobody registered it.
void registerPickerSegue(const std::string& name) {
    ui::Segues::add(name, [name](const std::shared_ptr<ui::ViewController>& source)
                              -> std::shared_ptr<ui::StoryboardSegue> {
        auto destination = ControllerRegistry::instantiate(name);
        if (!destination) {
            return nullptr;
        }
        return std::make_shared<ui::StoryboardSegue>(name, source, destination);
    });
}

}  // namespace

void ScreensReports::registerCsvFilterScreens() {
    registerFilterScreen<CsvReportFilterViewController>();
    registerFilterScreen<CsvGuidFilterListViewController>();
    registerFilterScreen<CsvFilterCategoryViewController>();
    registerPickerSegue(CsvGuidFilterListViewController::kSegue);
    registerPickerSegue(CsvFilterCategoryViewController::kSegue);
}

}  // namespace orv
