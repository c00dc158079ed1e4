#pragma once

#include <memory>
#include <string>

#include "app/kit/uikit/cells/BaseTableCell.h"

namespace ui {
class StackView;
}

namespace orv {

class GuideEditView;
class OVGuideEditCellViewModel;

// A table row hosting the item header (`GuideEditView`) in its stack view, configured by an
// `OVGuideEditCellViewModel`.
class OVGuideEditViewCell : public BaseTableCell {
public:
    static constexpr const char* kClassName = "OVGuideEditViewCell";
    // The row's height where the header shows in it.
    static constexpr double kRowHeight = 100;

    using BaseTableCell::BaseTableCell;

    std::shared_ptr<GuideEditView> guideEditView() const { return guideEditView_.lock(); }
    // Puts the header into the stack view, replacing the one shown before.
    void setGuideEditView(const std::shared_ptr<GuideEditView>& view);
    std::shared_ptr<ui::StackView> stackView() const { return stackView_.lock(); }
    void setStackView(const std::shared_ptr<ui::StackView>& view) { stackView_ = view; }

    void configureForViewModel(const OVGuideEditCellViewModel& model);
    // Resolves the icon name through the open profile and shows the picture.
    void setImageWithName(const std::string& name);

    std::string className() const override { return kClassName; }

private:
    std::weak_ptr<GuideEditView> guideEditView_;
    std::weak_ptr<ui::StackView> stackView_;
};

}  // namespace orv
