#pragma once

#include <memory>

#include "app/kit/uikit/cells/BaseTableCell.h"

namespace orv {

// A row whose accessory is a picture (aligned to the left in right-to-left
// layouts).
class ImageAccessoryCell : public BaseTableCell {
public:
    static constexpr const char* kClassName = "ImageAccessoryCell";
    using BaseTableCell::BaseTableCell;

    std::weak_ptr<ui::ImageView> imageAccessoryView;

    void awakeFromNib() override;
};

}  // namespace orv
