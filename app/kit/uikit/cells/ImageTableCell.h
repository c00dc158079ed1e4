#pragma once

#include <memory>

#include "app/kit/uikit/cells/BaseTableCell.h"

namespace orv {

// A row with one more picture.
class ImageTableCell : public BaseTableCell {
public:
    static constexpr const char* kClassName = "ImageTableCell";
    using BaseTableCell::BaseTableCell;

    std::weak_ptr<ui::ImageView> customImageView;
};

}  // namespace orv
