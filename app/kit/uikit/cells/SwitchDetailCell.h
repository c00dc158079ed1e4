#pragma once

#include <memory>

#include "app/kit/uikit/cells/SwitchCell.h"

namespace orv {

// A switch row with a detail line under the title; the title moves up to
// make room while the detail has text.
class SwitchDetailCell : public SwitchCell {
public:
    static constexpr const char* kClassName = "SwitchDetailCell";

    using SwitchCell::SwitchCell;

    std::weak_ptr<ui::Label> detailLabel;
    std::weak_ptr<ui::LayoutConstraint> titleCenterConstraint;

    void awakeFromNib() override;
    void layoutSubviews() override;
};

}  // namespace orv
