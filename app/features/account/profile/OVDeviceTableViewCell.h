/*
 * Keeps the data of a row apart from the cell that draws it. The view model is a plain holder
 * whose setters notify nobody, so a later change shows only after the cell is configured with it
 * again. A tap on the button leaves the cell through the handler, without naming the device.
 */
#pragma once

// A device row of the account screen ("OVDeviceTableViewCell" layout): the name, the detail
// (the current device's) and the remove button (every other device's).

#include <functional>
#include <memory>
#include <string>

#include "app/kit/uikit/cells/BaseTableCell.h"
#include "app/kit/uikit/cells/OVCellViewModelProtocols.h"
#include "app/kit/uikit/controllers/OVViewModel.h"

namespace orv {

class OVDeviceCellViewModel : public OVViewModel, public virtual OVCellViewModelProtocol {
public:
    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    const std::string& detailString() const { return detailString_; }
    void setDetailString(std::string detail) { detailString_ = std::move(detail); }
    bool canDelete() const { return canDelete_; }
    void setCanDelete(bool can) { canDelete_ = can; }

private:
    std::string name_;
    std::string detailString_;
    // Off until set, so a row offers no removal unless it was asked for.
    bool canDelete_ = false;
};

class OVDeviceTableViewCell : public BaseTableCell {
public:
    static constexpr const char* kClassName = "OVDeviceTableViewCell";
    static constexpr double kButtonSide = 30;

    using BaseTableCell::BaseTableCell;
    std::string className() const override { return kClassName; }

    std::weak_ptr<ui::Label> nameLabel;
    std::weak_ptr<ui::Label> detailLabel;
    std::weak_ptr<ui::Button> deleteButton;
    // Replaces the earlier handler; an empty one makes the tap do nothing.
    void setButtonClickHandler(Handler handler) { buttonClickHandler_ = std::move(handler); }

    void configureForDeviceViewModel(const OVDeviceCellViewModel& viewModel);
    void awakeFromNib() override;
    void layoutSubviews() override;

    static void registerLayout();

private:
    Handler buttonClickHandler_;
};

}  // namespace orv
