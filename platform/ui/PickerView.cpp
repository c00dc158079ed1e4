/*
 * Shows one or more wheels of rows side by side, with the selected row of each in the middle.
 * Setting a source or delegate only marks the content as stale; the next query or layout loads the
 * counts and row heights. Layout then gives the wheels their widths and asks the delegate for row
 * views near the selection, and drawing fills in titles for wheels that have no views. Row
 * positions are computed from the selection, so selecting a row means laying out and drawing
 * again. A tap goes through the same geometry back to a row and, unlike a selection made in code,
 * is reported to the delegate.
 */
#include "platform/ui/PickerView.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/Context.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Path.h"
#include "platform/ui/TextStyling.h"
#include "platform/ui/Touch.h"

namespace ui {
namespace {
// Rows shown on each side of the selected one.
constexpr int64_t kRowsAround = 3;
}  // namespace

double PickerViewDelegate::pickerViewRowHeightForComponent(PickerView& /*picker*/,
                                                           int64_t /*component*/) {
    return PickerView::kDefaultRowHeight;
}

PickerView::PickerView(const fnd::Rect& frame) : View(frame) {}

void PickerView::buildParts() {
    View::buildParts();
    // The wheels turn behind the picker's edges: rows half past them are cut off there.
    setClipsToBounds(true);
    well_ = create<View>(bounds());
    well_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    topLine_ = create<View>();
    bottomLine_ = create<View>();
    for (const auto& part : {well_, topLine_, bottomLine_}) {
        part->setBackgroundColor(cg::Color::clear());
        part->setUserInteractionEnabled(false);
        addSubview(part);
    }
}

void PickerView::setDataSource(std::weak_ptr<PickerViewDataSource> dataSource) {
    dataSource_ = std::move(dataSource);
    // Nothing is asked of the new source yet; loading waits for the next query or layout.
    reloadAllComponents();
}

void PickerView::setDelegate(std::weak_ptr<PickerViewDelegate> delegate) {
    delegate_ = std::move(delegate);
    reloadAllComponents();
}

// Refreshes one wheel and keeps its selection where it can: with row 9 selected and only 4 rows
// left, the selection becomes 3. With no rows it becomes 0, the inner max keeping the upper bound
// from falling below the lower one.
void PickerView::loadComponent(int64_t component, Component& into) {
    auto source = dataSource();
    into.rows =
        source ? std::max<int64_t>(0, source->pickerViewNumberOfRowsInComponent(*this, component))
               : 0;
    into.selected = std::clamp<int64_t>(into.selected, 0, std::max<int64_t>(0, into.rows - 1));
    auto d = delegate();
    into.rowHeight = d ? d->pickerViewRowHeightForComponent(*this, component) : kDefaultRowHeight;
    // The old views showed the old content, so they are dropped and not offered to the delegate
    // for reuse.
    for (auto& [row, view] : into.views) {
        view->removeFromSuperview();
    }
    into.views.clear();
}

void PickerView::loadIfNeeded() {
    if (loaded_) {
        return;
    }
    // Set before the source is asked, so a source that queries the picker from its callback does
    // not start loading again.
    loaded_ = true;
    auto source = dataSource();
    const int64_t count =
        source ? std::max<int64_t>(0, source->numberOfComponentsInPickerView(*this)) : 0;
    // Wheels about to disappear must give up their views first, or these would stay in the picker.
    // Going from 3 wheels to 1 clears wheels 1 and 2; when the count grows the loop does not run.
    for (size_t i = static_cast<size_t>(count); i < components_.size(); ++i) {
        for (auto& [row, view] : components_[i].views) {
            view->removeFromSuperview();
        }
    }
    // The wheels that remain keep their selection, which loadComponent() then clamps to the new
    // row count.
    components_.resize(static_cast<size_t>(count));
    for (int64_t c = 0; c < count; ++c) {
        loadComponent(c, components_[static_cast<size_t>(c)]);
    }
}

int64_t PickerView::numberOfComponents() {
    loadIfNeeded();
    return static_cast<int64_t>(components_.size());
}

int64_t PickerView::numberOfRowsInComponent(int64_t component) {
    loadIfNeeded();
    if (component < 0 || component >= static_cast<int64_t>(components_.size())) {
        return 0;
    }
    return components_[static_cast<size_t>(component)].rows;
}

fnd::Size PickerView::rowSizeForComponent(int64_t component) {
    // Widths are assigned during layout, so a pending one has to run first.
    layoutIfNeeded();
    if (component < 0 || component >= static_cast<int64_t>(components_.size())) {
        return {};
    }
    const auto& c = components_[static_cast<size_t>(component)];
    return {c.width, c.rowHeight};
}

void PickerView::reloadAllComponents() {
    loaded_ = false;
    setNeedsLayout();
    setNeedsDisplay();
}

void PickerView::reloadComponent(int64_t component) {
    loadIfNeeded();
    if (component < 0 || component >= static_cast<int64_t>(components_.size())) {
        return;
    }
    loadComponent(component, components_[static_cast<size_t>(component)]);
    setNeedsLayout();
    setNeedsDisplay();
}

// Ignores a wheel or row out of range, leaving the selection as it was. The delegate is not told;
// spinToRow() does that.
void PickerView::selectRow(int64_t row, int64_t component, bool /*animated*/) {
    loadIfNeeded();
    if (component < 0 || component >= static_cast<int64_t>(components_.size())) {
        return;
    }
    auto& c = components_[static_cast<size_t>(component)];
    if (row < 0 || row >= c.rows) {
        return;
    }
    c.selected = row;
    setNeedsLayout();
    setNeedsDisplay();
}

int64_t PickerView::selectedRowInComponent(int64_t component) {
    loadIfNeeded();
    if (component < 0 || component >= static_cast<int64_t>(components_.size())) {
        return -1;
    }
    const auto& c = components_[static_cast<size_t>(component)];
    // An empty wheel still stores 0 as its selection, so the row count decides whether there is
    // one.
    return c.rows == 0 ? -1 : c.selected;
}

// Null for rows outside the window around the selection too, since views are held for that window
// alone.
std::shared_ptr<View> PickerView::viewForRow(int64_t row, int64_t component) {
    layoutIfNeeded();
    if (component < 0 || component >= static_cast<int64_t>(components_.size())) {
        return nullptr;
    }
    const auto& views = components_[static_cast<size_t>(component)].views;
    auto found = views.find(row);
    return found == views.end() ? nullptr : found->second;
}

void PickerView::spinToRow(int64_t row, int64_t component) {
    // An unknown wheel counts zero rows, so this one test rejects bad wheels as well as bad rows.
    if (row < 0 || row >= numberOfRowsInComponent(component)) {
        return;
    }
    // Selected before the delegate hears of it, so that a delegate asking for the selection gets
    // the new row.
    selectRow(row, component, true);
    if (auto d = delegate()) {
        d->pickerViewDidSelectRow(*this, row, component);
    }
}

fnd::Rect PickerView::columnRect(size_t component) const {
    // The wheels stand side by side as one group, in the middle of the picker when they are
    // narrower than it, else from its leading edge.
    double total = 0;
    double x = 0;
    for (size_t i = 0; i < components_.size(); ++i) {
        if (i < component) {
            x += components_[i].width;
        }
        total += components_[i].width;
    }
    const fnd::Rect b = bounds();
    // In a picker 320 wide, two wheels of 100 leave 120 over, so the group starts at 60 and the
    // second wheel at 160. A group wider than the picker would give a negative lead, which becomes
    // 0.
    const double lead = std::max(0.0, (b.width() - total) / 2);
    return fnd::Rect(cg::minX(b) + lead + x, cg::minY(b), components_[component].width,
                     b.height());
}

// The selected row is centred and the others are stacked from it: with rows 32 high and row 3
// selected, row 5 lies 64 below the middle. Needs the widths from layout.
fnd::Rect PickerView::rowRect(size_t component, int64_t row) const {
    const fnd::Rect column = columnRect(component);
    const auto& c = components_[component];
    const double y =
        cg::midY(column) - c.rowHeight / 2 + static_cast<double>(row - c.selected) * c.rowHeight;
    return fnd::Rect(cg::minX(column), y, column.width(), c.rowHeight);
}

std::optional<std::pair<int64_t, int64_t>> PickerView::rowAtPoint(const fnd::Point& point) {
    layoutIfNeeded();
    for (size_t c = 0; c < components_.size(); ++c) {
        if (!cg::contains(columnRect(c), point)) {
            continue;
        }
        const auto& component = components_[c];
        // Searches the same window that is shown: with row 5 of 10 selected, rows 2 to 8.
        for (int64_t row = std::max<int64_t>(0, component.selected - kRowsAround);
             row < std::min(component.rows, component.selected + kRowsAround + 1); ++row) {
            if (cg::contains(rowRect(c, row), point)) {
                return std::make_pair(row, static_cast<int64_t>(c));
            }
        }
    }
    return std::nullopt;
}

fnd::Size PickerView::intrinsicContentSize() const {
    return {kNoIntrinsicMetric, kHeight};
}

fnd::Size PickerView::sizeThatFits(const fnd::Size& size) const {
    // A width that is zero or negative is replaced by a default; the height is fixed whatever is
    // offered.
    return {size.width > 0 ? size.width : 320, kHeight};
}

void PickerView::layoutSubviews() {
    View::layoutSubviews();
    loadIfNeeded();
    {
        const fnd::Rect b = bounds();
        // The band is as high as the tallest row, but not lower than the default height.
        double band = kDefaultRowHeight;
        for (const auto& c : components_) {
            band = std::max(band, c.rowHeight);
        }
        const double hairline = 0.5;
        well_->setFrame(b);
        topLine_->setFrame(fnd::Rect(cg::minX(b), cg::midY(b) - band / 2, b.width(), hairline));
        // Pulled up by its own thickness to stay inside the band: for a band of 40 around 100, the
        // lines start at 80 and 119.5.
        bottomLine_->setFrame(
            fnd::Rect(cg::minX(b), cg::midY(b) + band / 2 - hairline, b.width(), hairline));
    }
    auto d = delegate();
    // Widths: the delegate's, the rest shared equally.
    double fixed = 0;
    size_t shared = 0;
    // A negative width means the delegate leaves it open; 0 is a real answer and takes no share.
    std::vector<double> asked(components_.size(), -1);
    for (size_t c = 0; c < components_.size(); ++c) {
        asked[c] = d ? d->pickerViewWidthForComponent(*this, static_cast<int64_t>(c)) : -1;
        if (asked[c] >= 0) {
            fixed += asked[c];
        } else {
            ++shared;
        }
    }
    // In a width of 320 where one wheel asks for 120, two others get 100 each. If the fixed widths
    // already exceed the picker, the rest get 0.
    const double each =
        shared == 0 ? 0 : std::max(0.0, bounds().width() - fixed) / static_cast<double>(shared);
    for (size_t c = 0; c < components_.size(); ++c) {
        components_[c].width = asked[c] >= 0 ? asked[c] : each;
    }
    if (!d) {
        return;
    }
    // A second pass, because rowRect() adds up the widths of all wheels and would misplace the
    // rows while some were still unset.
    for (size_t c = 0; c < components_.size(); ++c) {
        auto& component = components_[c];
        std::map<int64_t, std::shared_ptr<View>> shown;
        const int64_t first = std::max<int64_t>(0, component.selected - kRowsAround);
        const int64_t last = std::min(component.rows, component.selected + kRowsAround + 1);
        for (int64_t row = first; row < last; ++row) {
            std::shared_ptr<View> reusing;
            if (auto found = component.views.find(row); found != component.views.end()) {
                reusing = found->second;
            }
            // The delegate may hand back the view this row had before or a different one; a null
            // result leaves the row without a view.
            auto view = d->pickerViewViewForRow(*this, row, static_cast<int64_t>(c), reusing);
            if (!view) {
                continue;
            }
            if (view->superview().get() != this) {
                addSubview(view);
            }
            view->setFrame(rowRect(c, row));
            shown[row] = view;
        }
        // Removes views whose row left the window or was given another view. Moving the selection
        // from 3 to 5 among 20 rows shifts the window from 0-6 to 2-8, so rows 0 and 1 go.
        for (auto& [row, view] : component.views) {
            auto kept = shown.find(row);
            if (kept == shown.end() || kept->second != view) {
                view->removeFromSuperview();
            }
        }
        component.views = std::move(shown);
    }
}

void PickerView::touchesBegan(const TouchSet& /*touches*/) {
    // The wheels keep their touches.
}

// Where the first touch ends decides the row. Ending on the row already selected changes nothing
// and is not reported.
void PickerView::touchesEnded(const TouchSet& touches) {
    if (touches.empty()) {
        return;
    }
    if (auto hit = rowAtPoint(touches.front()->locationInView(this))) {
        if (hit->first != selectedRowInComponent(hit->second)) {
            spinToRow(hit->first, hit->second);
        }
    }
}

std::string PickerView::titleOf(int64_t row, int64_t component) {
    auto d = delegate();
    if (!d) {
        return "";
    }
    // An attributed title wins over a plain one, but only its text is used; font and colour are
    // set in draw().
    if (auto attributed = d->pickerViewAttributedTitleForRow(*this, row, component)) {
        return attributed->string();
    }
    return d->pickerViewTitleForRow(*this, row, component).value_or("");
}

void PickerView::draw(cg::Context& context, const fnd::Rect& /*rect*/) {
    const fnd::Rect b = bounds();
    // Computed as in layoutSubviews(), so the filled band sits between the two lines.
    double band = kDefaultRowHeight;
    for (const auto& c : components_) {
        band = std::max(band, c.rowHeight);
    }
    context.setFillColor(cg::Color(0.463, 0.463, 0.502, 0.12));
    context.fill(cg::Path::roundedRect(
        fnd::Rect(cg::minX(b) + 8, cg::midY(b) - band / 2, std::max(0.0, b.width() - 16), band),
        8));
    for (size_t c = 0; c < components_.size(); ++c) {
        const auto& component = components_[c];
        if (!component.views.empty()) {
            continue;  // the delegate's views show the rows
        }
        const int64_t first = std::max<int64_t>(0, component.selected - kRowsAround);
        const int64_t last = std::min(component.rows, component.selected + kRowsAround + 1);
        for (int64_t row = first; row < last; ++row) {
            const auto distance = static_cast<double>(std::abs(row - component.selected));
            // Rows fade with distance: alpha 1 for the selected one, then 0.40 and 0.25; the third
            // would get 0.10 and is held at 0.15.
            const cg::Color color = cg::Color::black().colorWithAlphaComponent(
                distance == 0 ? 1.0 : std::max(0.15, 0.55 - 0.15 * distance));
            TextStyling::drawLine(context, titleOf(row, static_cast<int64_t>(c)),
                                  fnd::Font::systemFontOfSize(20), color,
                                  cg::insetBy(rowRect(c, row), 8, 0));
        }
    }
}

void PickerView::describeForDump(DumpAttributes& attributes) const {
    View::describeForDump(attributes);
    std::string selected;
    // Lists the selections in wheel order, with -1 for an empty wheel, as in "[2,-1,0]". It reads
    // what is loaded and does not trigger loading.
    for (const auto& c : components_) {
        selected += selected.empty() ? "" : ",";
        selected += std::to_string(c.rows == 0 ? -1 : c.selected);
    }
    attributes.emplace_back("selectedRows", "[" + selected + "]");
}

}  // namespace ui
