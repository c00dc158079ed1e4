/*
 * Stores the title and accessory kind of a plain row, both given at construction and replaceable
 * later.
 */
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "app/kit/uikit/cells/OVCellViewModelProtocols.h"

namespace orv {

// A plain row: a title and an accessory kind.
class OVTableCellViewModel : public OVTableCellViewModelProtocol {
public:
    OVTableCellViewModel(std::string title, uint64_t accessoryType)
        : title_(std::move(title)), accessoryType_(accessoryType) {}

    std::string title() const override { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    uint64_t accessoryType() const override { return accessoryType_; }
    // The number is kept without interpretation and nobody is told of the change, so a row already
    // shown must be configured again.
    void setAccessoryType(uint64_t type) { accessoryType_ = type; }

private:
    std::string title_;
    uint64_t accessoryType_;
};

}  // namespace orv
