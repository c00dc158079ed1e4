#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/kit/uikit/controllers/OVViewModel.h"

namespace orv {

// The row of an inline picker of texts: its items, the index shown first,
// and the handler told the index the user chose. Made by the screen's view
// model with its items and default index; the handler is set afterwards.
class OVCustomPickerCellViewModel : public virtual OVViewModelProtocol {
public:
    using DidSelectItem = std::function<void(int64_t index)>;

    OVCustomPickerCellViewModel(std::vector<std::string> items, int64_t defaultItemIndex)
        : items_(std::move(items)), defaultItemIndex_(defaultItemIndex) {}

    const std::vector<std::string>& items() const { return items_; }
    const DidSelectItem& didSelectItemHandler() const { return didSelectItemHandler_; }
    void setDidSelectItemHandler(DidSelectItem handler) {
        didSelectItemHandler_ = std::move(handler);
    }
    int64_t defaultItemIndex() const { return defaultItemIndex_; }
    void setDefaultItemIndex(int64_t index) { defaultItemIndex_ = index; }

private:
    std::vector<std::string> items_;
    DidSelectItem didSelectItemHandler_;
    int64_t defaultItemIndex_ = 0;
};

}  // namespace orv
