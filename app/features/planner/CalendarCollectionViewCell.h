#pragma once

#include <string>

#include "platform/foundation/DateComponents.h"
#include "platform/foundation/Geometry.h"
#include "platform/ui/CollectionView.h"

namespace orv {

// One day of the month grid: the day number, a frame when it is today, and one marker dot
// under the number by priority overdue, planned, registered. Its selected background is the
// theme's tint at 0.25 until the grid sets another.
class CalendarCollectionViewCell : public ui::CollectionViewCell {
public:
    static constexpr const char* kClassName = "CalendarCollectionViewCell";
    static constexpr double kMarkerDiameter = 6;

    using ui::CollectionViewCell::CollectionViewCell;

    const fnd::DateComponents& dateComponents() const { return dateComponents_; }
    // Stores the day, its number as the "d" formatter writes it and its measured size, and
    // names the cell after the date in the short style.
    void setDateComponents(const fnd::DateComponents& components);
    const std::string& dayString() const { return dayString_; }
    const fnd::Size& dayStringSize() const { return dayStringSize_; }

    bool isToday() const { return isToday_; }
    void setIsToday(bool today) { isToday_ = today; }
    bool isActive() const { return isActive_; }
    void setIsActive(bool active) { isActive_ = active; }
    bool containsOverdue() const { return containsOverdue_; }
    void setContainsOverdue(bool on) { containsOverdue_ = on; }
    bool containsPlanned() const { return containsPlanned_; }
    void setContainsPlanned(bool on) { containsPlanned_ = on; }
    bool containsRegistered() const { return containsRegistered_; }
    void setContainsRegistered(bool on) { containsRegistered_ = on; }

    // The opacity of the day (half for the neighbouring months), kept over the layout's.
    void setDayAlpha(double alpha);
    void applyLayoutAttributes(const ui::CollectionViewLayoutAttributes& attributes) override;
    void prepareForReuse() override;
    void draw(cg::Context& context, const fnd::Rect& rect) override;
    void layoutSubviews() override;
    // Today's frame and the marker drawn ("overdue", "planned" or "registered"), for dumps.
    void describeForDump(ui::DumpAttributes& attributes) const override;

    // The box of the day number and of the marker under it, in the cell's bounds.
    fnd::Rect dayStringRect() const;
    fnd::Rect markerRect() const;

protected:
    void didInit() override;

private:
    fnd::DateComponents dateComponents_;
    std::string dayString_;
    fnd::Size dayStringSize_;
    bool isToday_ = false;
    bool isActive_ = true;
    bool containsOverdue_ = false;
    bool containsPlanned_ = false;
    bool containsRegistered_ = false;
    double dayAlpha_ = 1;
};

}  // namespace orv
