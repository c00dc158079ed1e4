#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/DateComponents.h"
#include "platform/graphics/Path.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/View.h"

namespace ui {
class LongPressGestureRecognizer;
class PanGestureRecognizer;
class TapGestureRecognizer;
}  // namespace ui

namespace orv {

// The id of a calendar's page for the month that holds `day`: "calendar.month.YYYY-MM", the same
// for the phone's month view and the tablet's month grid, whichever page shows it.
std::string calendarMonthIdentifier(fnd::Date day);

class CalendarCollectionViewCell;
class MonthView;

// What a month grid tells its host; every message is optional.
class MonthViewDelegate {
public:
    virtual ~MonthViewDelegate() = default;
    // Each configured cell, with the day (year, month and day only) for the host's markers.
    virtual void monthViewConfigureCell(MonthView& /*monthView*/, CalendarCollectionViewCell& /*cell*/,
                                        const fnd::DateComponents& /*day*/) {}
    // A selection was committed, or cleared with notification.
    virtual void monthViewSelectionDidChanged(MonthView& /*monthView*/) {}
    // The grid's height changed with the number of weeks.
    virtual void monthViewSizeDidChanged(MonthView& /*monthView*/) {}
};

// One month as a grid of whole weeks under the weekday row; today framed, days marked by the
// host. A tap selects one day (a tap on the whole selection clears it), a long press of 0.2 s
// followed by a drag selects a run of days, shown in a bubble over the day under the finger
// while dragging. Main thread only.
class MonthView : public ui::View,
                  public ui::CollectionViewDataSource,
                  public ui::CollectionViewDelegate,
                  public ui::GestureRecognizerDelegate {
public:
    static constexpr const char* kClassName = "MonthView";
    static constexpr const char* kCellIdentifier = "Cell";
    static constexpr const char* kHeaderIdentifier = "Header";
    static constexpr double kHeaderHeight = 20;
    static constexpr double kTopInset = 6;
    static constexpr double kSelectionRadius = 5;
    static constexpr double kLongPressDuration = 0.2;
    static constexpr double kBubbleGap = 6;

    // Made in code (grid rebuilt only once the host allows it) or from an interface file
    // (`archived`: allowed at once).
    explicit MonthView(const fnd::Rect& frame = {}, bool archived = false);

    // The day cell's height by device (44 on a phone, 54 on a tablet).
    static double cellHeight();
    // The full height of a six-week month.
    static double height();
    // The height of the month shown.
    double heightOfMonth() const;

    std::shared_ptr<MonthViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<MonthViewDelegate> delegate) { delegate_ = std::move(delegate); }
    const fnd::DateComponents& monthDateComponents() const { return monthDateComponents_; }
    void setMonthDateComponents(const fnd::DateComponents& components);
    std::optional<fnd::Date> firstVisibleDate() const { return firstVisibleDate_; }
    std::optional<fnd::Date> lastVisibleDate() const { return lastVisibleDate_; }
    std::optional<fnd::Date> startMonthDay() const { return startMonthDay_; }
    std::optional<fnd::Date> endMonthDay() const { return endMonthDay_; }
    std::optional<fnd::Date> selectionStartDate() const { return selectionStartDate_; }
    std::optional<fnd::Date> selectionEndDate() const { return selectionEndDate_; }
    int64_t selectionLength() const { return selectionLength_; }
    bool allowLoadData() const { return allowLoadData_; }
    void setAllowLoadData(bool allow) { allowLoadData_ = allow; }
    std::shared_ptr<ui::CollectionView> collectionView() const { return collectionView_.lock(); }
    const std::vector<fnd::DateComponents>& items() const { return items_; }
    bool allowPanGesture() const { return allowPanGesture_; }
    std::optional<int64_t> selectionStartIndex() const { return selectionStart_; }
    std::optional<int64_t> selectionEndIndex() const { return selectionEnd_; }
    std::shared_ptr<ui::View> currentSelectedView() const { return currentSelectedView_; }
    double cellWidth() const { return cellWidth_; }
    double leftInset() const { return leftInset_; }

    void updateDataSource();
    void reloadData();
    void showDay(std::optional<fnd::Date> date);
    void clearSelection(bool notify);
    void requireGestureRecognizerToFail(const std::shared_ptr<ui::GestureRecognizer>& recognizer);
    void removeGestureRecognizers();
    std::shared_ptr<ui::TapGestureRecognizer> tapGestureRecognizer() const { return tap_; }
    std::shared_ptr<ui::LongPressGestureRecognizer> longPressGestureRecognizer() const {
        return longPress_;
    }
    std::shared_ptr<ui::PanGestureRecognizer> panGestureRecognizer() const { return pan_; }

    // The grid position under a point of this view; none between or outside the days.
    std::optional<int64_t> indexAtPoint(const fnd::Point& point) const;
    // What the recognisers do, at a point of this view.
    void tapAt(const fnd::Point& point);
    void longPressAt(ui::GestureRecognizerState state, const fnd::Point& point);
    void panAt(ui::GestureRecognizerState state, const fnd::Point& point);

    // The rounded corners of a selected position p of the run from s (first) to e (last), in
    // a grid of seven columns; 0: no mask.
    static cg::RectCorners selectionCorners(int64_t p, int64_t s, int64_t e);
    // The corners a selected cell's background shows now (0 without a mask), for a shown cell.
    std::optional<cg::RectCorners> maskedCornersAtIndex(int64_t index);

    // Platform.
    void layoutSubviews() override;
    int64_t collectionViewNumberOfItemsInSection(ui::CollectionView& collection,
                                                 int64_t section) override;
    ui::CollectionViewCellPtr collectionViewCellForItemAtIndexPath(
        ui::CollectionView& collection, const ui::IndexPath& indexPath) override;
    std::shared_ptr<ui::CollectionReusableView> collectionViewViewForSupplementaryElementOfKind(
        ui::CollectionView& collection, const std::string& kind,
        const ui::IndexPath& indexPath) override;
    bool gestureRecognizerShouldBegin(ui::GestureRecognizer& recognizer) override;
    bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(
        ui::GestureRecognizer& recognizer, ui::GestureRecognizer& other) override;

protected:
    void didInit() override;

private:
    void buildGrid();
    void configureCell(CalendarCollectionViewCell& cell, int64_t index);
    void applySelectionShape(CalendarCollectionViewCell& cell, int64_t index, int64_t lo, int64_t hi);
    void markRange();
    void updateSelection();
    void showCurrentSelectionAtIndex(int64_t index);
    void hideCurrentSelection();
    std::optional<fnd::Date> dateOfItem(int64_t index) const;
    bool isInShownMonth(const fnd::DateComponents& day) const;

    std::weak_ptr<MonthViewDelegate> delegate_;
    fnd::DateComponents monthDateComponents_;
    std::optional<fnd::Date> firstVisibleDate_;
    std::optional<fnd::Date> lastVisibleDate_;
    std::optional<fnd::Date> startMonthDay_;
    std::optional<fnd::Date> endMonthDay_;
    std::optional<fnd::Date> selectionStartDate_;
    std::optional<fnd::Date> selectionEndDate_;
    int64_t selectionLength_ = 0;
    bool allowLoadData_ = false;
    std::weak_ptr<ui::CollectionView> collectionView_;
    std::vector<fnd::DateComponents> items_;
    std::shared_ptr<ui::TapGestureRecognizer> tap_;
    std::shared_ptr<ui::LongPressGestureRecognizer> longPress_;
    std::shared_ptr<ui::PanGestureRecognizer> pan_;
    bool allowPanGesture_ = false;
    std::optional<int64_t> selectionStart_;
    std::optional<int64_t> selectionEnd_;
    std::shared_ptr<ui::View> currentSelectedView_;
    double cellWidth_ = 0;
    double leftInset_ = 0;
    double builtWidth_ = -1;
};

}  // namespace orv
