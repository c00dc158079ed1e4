/*
 * Describes a row of segmented choices: the items, the index of the selected one and a handler for
 * selections. The view model just stores these; setting one does not touch the others and calls
 * nothing.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/kit/uikit/cells/OVCellViewModelProtocols.h"

namespace orv {

// One choice of a segmented row: a title, a picture name, or both.
class OVSegmentedControlItem {
public:
    OVSegmentedControlItem(std::string title, std::string imageName)
        : title_(std::move(title)), imageName_(std::move(imageName)) {}
    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    const std::string& imageName() const { return imageName_; }
    void setImageName(std::string name) { imageName_ = std::move(name); }

private:
    std::string title_;
    std::string imageName_;
};

// A row of segmented choices.
class OVSegmentedTableCellViewModel : public virtual OVCellViewModelProtocol {
public:
    using SelectHandler = std::function<void(int64_t index)>;

    // The index is stored as given, so the caller must keep it within the items.
    OVSegmentedTableCellViewModel(std::vector<std::shared_ptr<OVSegmentedControlItem>> items,
                                  int64_t selectedSegment)
        : items_(std::move(items)), selectedSegment_(selectedSegment) {}

    const std::vector<std::shared_ptr<OVSegmentedControlItem>>& items() const { return items_; }
    // Keeps the selected index: after going from three items to two, an index of 2 points past the
    // end until setSelectedSegment is called.
    void setItems(std::vector<std::shared_ptr<OVSegmentedControlItem>> items) {
        items_ = std::move(items);
    }
    // Empty until set; calling an empty std::function throws, so test it first.
    const SelectHandler& didSelectItemHandler() const { return didSelectItemHandler_; }
    void setDidSelectItemHandler(SelectHandler handler) {
        didSelectItemHandler_ = std::move(handler);
    }
    int64_t selectedSegment() const { return selectedSegment_; }
    void setSelectedSegment(int64_t segment) { selectedSegment_ = segment; }

private:
    // Items are shared, so a title changed through one holder is seen by the others.
    std::vector<std::shared_ptr<OVSegmentedControlItem>> items_;
    SelectHandler didSelectItemHandler_;
    int64_t selectedSegment_;
};

}  // namespace orv
