#pragma once

namespace orv {

// The start-up of the export library: registers the export format source with the filter
// factory for its field type. Called by the application entry (and by the tests) once; calling
// again changes nothing.
class ReportsExport {
public:
    ReportsExport() = delete;
    static void registerServices();
};

}  // namespace orv
