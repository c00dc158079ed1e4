#pragma once

#include <memory>
#include <vector>

#include "platform/foundation/Date.h"

namespace orv {

class DateReportItem;
class DiagramReportItemLogic;
class Goal;

// A goal's series for the goal widgets: the report engine's points of the goal between two
// days, every value brought into the goal's currency. Runs on the widget updates' queue; the
// engine's reads rely on the profile database's own lock.
class GoalWidgetReportLogic {
public:
    explicit GoalWidgetReportLogic(std::shared_ptr<DiagramReportItemLogic> diagramReportItemLogic)
        : diagramReportItemLogic_(std::move(diagramReportItemLogic)) {}
    virtual ~GoalWidgetReportLogic() = default;

    const std::shared_ptr<DiagramReportItemLogic>& diagramReportItemLogic() const {
        return diagramReportItemLogic_;
    }
    void setDiagramReportItemLogic(std::shared_ptr<DiagramReportItemLogic> logic) {
        diagramReportItemLogic_ = std::move(logic);
    }

    // The points from the start of `from`'s day to the end of `to`'s, in date order. Each
    // point's value is converted in place from its currency (none: the profile's default) into
    // the goal's, and the point then carries the goal's currency. None without an engine.
    virtual std::vector<std::shared_ptr<DateReportItem>> reportDataForGoal(const Goal& goal,
                                                                           fnd::Date from,
                                                                           fnd::Date to);

private:
    std::shared_ptr<DiagramReportItemLogic> diagramReportItemLogic_;
};

}  // namespace orv
