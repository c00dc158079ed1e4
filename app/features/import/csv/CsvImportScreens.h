#pragma once

namespace orv {

// The CSV import's screens at start-up (after the statement import's): their classes and
// layouts, and the controller ids the step chain and the statement list make them by:
// "CsvSelectParameterSegue" (a column, also the statement list's first CSV step),
// "CsvSelectValueSegue", "CsvSelectDateFormatSegue", "CsvSelectRequiedValueSegue" and
// "CsvFileListViewController".
class CsvImportScreens {
public:
    CsvImportScreens() = delete;
    static void registerServices();
};

}  // namespace orv
