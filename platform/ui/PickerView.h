#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/AttributedString.h"
#include "platform/ui/View.h"

namespace ui {

class PickerView;

// Where a picker's rows come from (required).
class PickerViewDataSource {
public:
    virtual ~PickerViewDataSource() = default;
    virtual int64_t numberOfComponentsInPickerView(PickerView& picker) = 0;
    virtual int64_t pickerViewNumberOfRowsInComponent(PickerView& picker, int64_t component) = 0;
};

// How a picker's rows look and what it tells of a choice (every method
// optional). A row shows the view the delegate gives, else its attributed
// title, else its title.
class PickerViewDelegate {
public:
    virtual ~PickerViewDelegate() = default;
    // Below 0: the components share the width equally.
    virtual double pickerViewWidthForComponent(PickerView& /*picker*/, int64_t /*component*/) {
        return -1;
    }
    virtual double pickerViewRowHeightForComponent(PickerView& /*picker*/, int64_t /*component*/);
    virtual std::optional<std::string> pickerViewTitleForRow(PickerView& /*picker*/,
                                                             int64_t /*row*/,
                                                             int64_t /*component*/) {
        return std::nullopt;
    }
    virtual std::optional<fnd::AttributedString> pickerViewAttributedTitleForRow(
        PickerView& /*picker*/, int64_t /*row*/, int64_t /*component*/) {
        return std::nullopt;
    }
    // The view of a row; `reusing` is the view this row showed before, if any.
    virtual std::shared_ptr<View> pickerViewViewForRow(PickerView& /*picker*/, int64_t /*row*/,
                                                       int64_t /*component*/,
                                                       std::shared_ptr<View> /*reusing*/) {
        return nullptr;
    }
    // The user chose a row (never for selectRow from code).
    virtual void pickerViewDidSelectRow(PickerView& /*picker*/, int64_t /*row*/,
                                        int64_t /*component*/) {}
};

// Spinning wheels of rows, one a component, each with one selected row
// shown in the band across the middle and its neighbours above and below.
// The wheels stand side by side, as a group in the middle of the picker when
// narrower than it; rows past the picker's edges are cut off there.
// The data source is asked when the picker is laid out after a reload; a
// tap on a row (or spinToRow, for tests and the window host) selects it as
// the user does and tells the delegate; selectRow from code does not.
class PickerView : public View {
public:
    static constexpr double kDefaultRowHeight = 32;
    static constexpr double kHeight = 216;

    explicit PickerView(const fnd::Rect& frame = {});

    std::shared_ptr<PickerViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(std::weak_ptr<PickerViewDataSource> dataSource);
    std::shared_ptr<PickerViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<PickerViewDelegate> delegate);

    int64_t numberOfComponents();
    int64_t numberOfRowsInComponent(int64_t component);
    fnd::Size rowSizeForComponent(int64_t component);
    // Asks the data source and delegate again; selections stay where they
    // can (a row beyond the new count moves to the last one).
    void reloadAllComponents();
    void reloadComponent(int64_t component);
    void selectRow(int64_t row, int64_t component, bool animated);
    // -1 when the component has no rows.
    int64_t selectedRowInComponent(int64_t component);
    // The delegate's view showing that row now, or null.
    std::shared_ptr<View> viewForRow(int64_t row, int64_t component);
    // The user turned the wheel to `row`: selects it and tells the delegate.
    void spinToRow(int64_t row, int64_t component);
    // The row under `point` (the picker's coordinates), as (row, component).
    std::optional<std::pair<int64_t, int64_t>> rowAtPoint(const fnd::Point& point);

    fnd::Size intrinsicContentSize() const override;
    fnd::Size sizeThatFits(const fnd::Size& size) const override;
    void layoutSubviews() override;
    void touchesBegan(const TouchSet& touches) override;
    void touchesEnded(const TouchSet& touches) override;
    void draw(cg::Context& context, const fnd::Rect& rect) override;
    void describeForDump(DumpAttributes& attributes) const override;

protected:
    void buildParts() override;

private:
    struct Component {
        int64_t rows = 0;
        int64_t selected = 0;
        double width = 0;
        double rowHeight = kDefaultRowHeight;
        // Views of the rows shown, by row.
        std::map<int64_t, std::shared_ptr<View>> views;
    };

    void loadIfNeeded();
    void loadComponent(int64_t component, Component& into);
    fnd::Rect columnRect(size_t component) const;
    fnd::Rect rowRect(size_t component, int64_t row) const;
    std::string titleOf(int64_t row, int64_t component);

    std::weak_ptr<PickerViewDataSource> dataSource_;
    std::weak_ptr<PickerViewDelegate> delegate_;
    std::vector<Component> components_;
    bool loaded_ = false;
    std::shared_ptr<View> well_;
    std::shared_ptr<View> topLine_;
    std::shared_ptr<View> bottomLine_;
};

}  // namespace ui
