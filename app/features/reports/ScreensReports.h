#pragma once

namespace orv {

// The start-up of the Reports tab's library: registers the category, transaction-type and
// grouping filter sources with FilterItemsFactory (field types 4, 3 and 6), the report screens'
// classes and layouts, and the screens the tab makes by identifier. Called by the application
// entry (and by the tests) once; calling again changes nothing.
class ScreensReports {
public:
    ScreensReports() = delete;
    static void registerServices();
    // The report filter screen and the line and bar reports (part of registerServices).
    static void registerChartScreens();
    // The report and export filter screen, its value list and category picker, and the
    // pickers' segues "CsvGuidFilterListViewController" and "CsvFilterCategoryViewController"
    // (part of registerServices).
    static void registerCsvFilterScreens();
};

}  // namespace orv
