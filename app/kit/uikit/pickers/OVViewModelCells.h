#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/kit/uikit/cells/BaseTableCell.h"
#include "app/kit/uikit/cells/OVAccessoryCellViewModel.h"
#include "app/kit/uikit/cells/OVHintCellViewModel.h"
#include "app/kit/uikit/cells/OVHintLinkCellViewModel.h"
#include "app/kit/uikit/cells/OVReusableCell.h"
#include "app/kit/uikit/cells/OVSegmentedTableCellViewModel.h"
#include "app/kit/uikit/pickers/CustomPickerView.h"
#include "app/kit/uikit/pickers/OVCustomPickerCellViewModel.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TextView.h"

// The rows that render the newer screens' cell view models. Each is laid
// out by a layout of its own name; a screen registers the class with its
// table, dequeues it per row and hands it the row's view model. Blocks a
// cell installs hold the cell weakly.

namespace orv {

// A row of segmented choices. Items with a picture show it 22 × 22 points,
// joined with their title when they have one; once any item has a picture,
// titles alone are drawn as pictures too so that all segments look alike.
// An item with neither gets no segment; a choice reports the index of the
// chosen segment's item.
class OVSegmentedTableViewCell : public BaseTableCell {
public:
    static constexpr const char* kClassName = "OVSegmentedTableViewCell";
    static constexpr double kSegmentImageSide = 22;

    using BaseTableCell::BaseTableCell;

    std::shared_ptr<ui::SegmentedControl> segmentedControl() const {
        return segmentedControl_.lock();
    }
    void setSegmentedControl(const std::shared_ptr<ui::SegmentedControl>& control) {
        segmentedControl_ = control;
    }
    const std::shared_ptr<OVSegmentedTableCellViewModel>& viewModel() const { return viewModel_; }
    const fnd::Font& titleFont() const { return titleFont_; }
    // For each segment, the index of the item it shows.
    const std::vector<int64_t>& segmentItems() const { return segmentItems_; }

    void configureForViewModel(std::shared_ptr<OVSegmentedTableCellViewModel> viewModel);
    // The control's value-changed action.
    void didSelectItem();
    void awakeFromNib() override;

private:
    std::weak_ptr<ui::SegmentedControl> segmentedControl_;
    std::shared_ptr<OVSegmentedTableCellViewModel> viewModel_;
    fnd::Font titleFont_ = fnd::Font::systemFontOfSize(17);
    std::vector<int64_t> segmentItems_;
};

// A row with a title, an optional subtitle and an accessory button shown
// while the model has a button handler. A tap on the button runs the plain
// handler first, then the one told where the button is.
class OVAccessoryButtonCell : public OVReusableCell {
public:
    static constexpr const char* kClassName = "OVAccessoryButtonCell";
    static constexpr double kMinimumContentHeight = 44;

    using OVReusableCell::OVReusableCell;

    // The model has a title, a subtitle and a button.
    void configureWithModel(std::shared_ptr<OVButtonPresentable> model);
    void configureWithLocationModel(std::shared_ptr<OVButtonLocationPresentable> model);
    bool needShowButton() const;
    void handleButtonAction();
    void applyPrimaryColor(const cg::Color& color);
    double contentMinHeight() const;
    void setContentMinHeight(double height);

    // Outlets.
    std::shared_ptr<ui::Label> titleLabel() const { return titleLabel_.lock(); }
    std::shared_ptr<ui::Label> subtitleLabel() const { return subtitleLabel_.lock(); }
    std::shared_ptr<ui::Button> button() const { return button_.lock(); }
    void setTitleLabel(const std::shared_ptr<ui::Label>& label) { titleLabel_ = label; }
    void setSubtitleLabel(const std::shared_ptr<ui::Label>& label) { subtitleLabel_ = label; }
    void setButton(const std::shared_ptr<ui::Button>& button) { button_ = button; }
    ui::LayoutConstraintPtr subtitleTopLayoutConstraint;
    ui::LayoutConstraintPtr buttonLeadingLayoutConstraint;
    ui::LayoutConstraintPtr buttonTrailingLayoutConstraint;
    // The button's width: its picture's while shown.
    ui::LayoutConstraintPtr buttonWidthLayoutConstraint;
    ui::LayoutConstraintPtr titleBottomLayoutConstraint;
    ui::LayoutConstraintPtr contentMinHeightLayoutConstraint;

    const std::shared_ptr<OVButtonPresentable>& model() const { return model_; }
    const std::shared_ptr<OVButtonLocationPresentable>& locationModel() const {
        return locationModel_;
    }

    void awakeFromNib() override;

private:
    std::weak_ptr<ui::Label> titleLabel_;
    std::weak_ptr<ui::Label> subtitleLabel_;
    std::weak_ptr<ui::Button> button_;
    std::shared_ptr<OVButtonPresentable> model_;
    std::shared_ptr<OVButtonLocationPresentable> locationModel_;
    std::optional<ui::ActionToken> buttonAction_;
};

// A row holding an inline picker of texts; a choice goes to the row's
// return handler, then to the view model's handler.
class OVCustomPickerTableViewCell : public BaseTableCell {
public:
    static constexpr const char* kClassName = "OVCustomPickerTableViewCell";
    using ReturnHandler = std::function<void(int64_t index)>;

    using BaseTableCell::BaseTableCell;

    const std::shared_ptr<CustomPickerView>& picker() const { return picker_; }
    void setPicker(std::shared_ptr<CustomPickerView> picker) { picker_ = std::move(picker); }
    const std::shared_ptr<OVCustomPickerCellViewModel>& viewModel() const { return viewModel_; }
    void setReturnHandler(ReturnHandler handler) { returnHandler_ = std::move(handler); }
    int64_t defaultItemIndex() const { return defaultItemIndex_; }

    void configureForViewModel(std::shared_ptr<OVCustomPickerCellViewModel> viewModel);
    // One row a title, its object the title's index; the default index is
    // selected again.
    void setItems(const std::vector<std::string>& items);
    void setDefaultItemIndex(int64_t index);
    void configurePeriodPicker();
    void awakeFromNib() override;

private:
    std::shared_ptr<CustomPickerView> picker_;
    std::shared_ptr<OVCustomPickerCellViewModel> viewModel_;
    ReturnHandler returnHandler_;
    int64_t defaultItemIndex_ = 0;
};

// A hint row ending in a link; the screen, as the text view's delegate,
// acts on the link.
class OVHintLinkCell : public BaseTableCell {
public:
    static constexpr const char* kClassName = "OVHintLinkCell";

    using BaseTableCell::BaseTableCell;

    std::shared_ptr<ui::TextView> textView() const { return textView_.lock(); }
    void setTextView(const std::shared_ptr<ui::TextView>& view) { textView_ = view; }

    void configureForCellViewModel(const OVHintLinkCellViewModel& viewModel);
    void awakeFromNib() override;

private:
    std::weak_ptr<ui::TextView> textView_;
};

// A row of explanatory text from any hint presentable.
class OVHintCell : public OVReusableCell {
public:
    static constexpr const char* kClassName = "OVHintCell";

    using OVReusableCell::OVReusableCell;

    std::shared_ptr<ui::Label> hintLabel() const { return hintLabel_.lock(); }
    void setHintLabel(const std::shared_ptr<ui::Label>& label) { hintLabel_ = label; }
    const std::shared_ptr<OVHintPresentable>& model() const { return model_; }

    void configureWithModel(std::shared_ptr<OVHintPresentable> model);
    // The hint in `color` at alpha 0.7.
    void applyPrimaryColor(const cg::Color& color);

private:
    std::weak_ptr<ui::Label> hintLabel_;
    std::shared_ptr<OVHintPresentable> model_;
};

// A hint row with a picture, on the tint at alpha 0.2.
class OVInfoCell : public OVReusableCell {
public:
    static constexpr const char* kClassName = "OVInfoCell";

    using OVReusableCell::OVReusableCell;

    std::shared_ptr<ui::Label> infoLabel() const { return infoLabel_.lock(); }
    void setInfoLabel(const std::shared_ptr<ui::Label>& label) { infoLabel_ = label; }
    std::shared_ptr<ui::ImageView> infoImageView() const { return infoImageView_.lock(); }
    void setInfoImageView(const std::shared_ptr<ui::ImageView>& view) { infoImageView_ = view; }
    const std::shared_ptr<OVInfoCellViewModel>& viewModel() const { return viewModel_; }

    void configureWithModel(std::shared_ptr<OVInfoCellViewModel> viewModel);

private:
    std::weak_ptr<ui::Label> infoLabel_;
    std::weak_ptr<ui::ImageView> infoImageView_;
    std::shared_ptr<OVInfoCellViewModel> viewModel_;
};

// A row with a switch that follows its view model's observable value. The
// cell never writes the value: the screen's toggle handler does, and the
// switch then moves with animation. A reused cell stops following the old
// row's value.
class OVSwitchCell : public OVReusableCell {
public:
    static constexpr const char* kClassName = "OVSwitchCell";

    using OVReusableCell::OVReusableCell;

    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    void setTitleLabel(std::shared_ptr<ui::Label> label) { titleLabel_ = std::move(label); }
    const std::shared_ptr<ui::Switch>& switchControl() const { return switchControl_; }
    void setSwitchControl(std::shared_ptr<ui::Switch> control);
    const std::shared_ptr<OVSwitchCellViewModelProtocol>& viewModel() const { return viewModel_; }

    void configureForViewModel(std::shared_ptr<OVSwitchCellViewModelProtocol> viewModel);
    void configureForSwitchOnValue(bool on, bool animated);
    // The switch's value-changed action.
    void switchToggle();
    void prepareForReuse() override;
    void awakeFromNib() override;

private:
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Switch> switchControl_;
    std::shared_ptr<OVSwitchCellViewModelProtocol> viewModel_;
};

}  // namespace orv
