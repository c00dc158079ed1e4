#pragma once

namespace orv {

// The chart views' start-up: registers their classes by name (once however
// often called).
class ReportsCharts {
public:
    static void registerServices();
};

}  // namespace orv
