#pragma once

// The account row of the account screen ("AWSProfileTableViewCell" layout): the name over the
// address, with the "attention" warning before them while the address or a real phone number is
// unverified (21 points wide and 4 from the labels; nothing when hidden), and the arrow.

#include <memory>
#include <string>

#include "app/kit/uikit/cells/BaseTableCell.h"
#include "app/kit/uikit/cells/OVCellViewModel.h"

namespace orv {

class AWSProfileTableViewCellViewModel : public OVCellViewModel {
public:
    const std::string& username() const { return username_; }
    void setUsername(std::string name) { username_ = std::move(name); }
    const std::string& email() const { return email_; }
    void setEmail(std::string email) { email_ = std::move(email); }
    bool hideEmailNotConfirmedImage() const { return hideEmailNotConfirmedImage_; }
    void setHideEmailNotConfirmedImage(bool hide) { hideEmailNotConfirmedImage_ = hide; }

private:
    std::string username_;
    std::string email_;
    bool hideEmailNotConfirmedImage_ = true;
};

class AWSProfileTableViewCell : public BaseTableCell {
public:
    static constexpr const char* kClassName = "AWSProfileTableViewCell";
    static constexpr double kWarningWidth = 21;
    static constexpr double kWarningGap = 4;
    static constexpr double kLeading = 15;

    using BaseTableCell::BaseTableCell;
    std::string className() const override { return kClassName; }

    std::weak_ptr<ui::Label> userNameLabel;
    std::weak_ptr<ui::Label> userEmailLabel;
    std::weak_ptr<ui::ImageView> needConfirmEmailImageView;
    std::weak_ptr<ui::ImageView> userDisclosureAccessoryImageView;
    std::weak_ptr<ui::View> separatorView;
    std::weak_ptr<ui::LayoutConstraint> needConfirmImageViewWidthConstraint;
    std::weak_ptr<ui::LayoutConstraint> needConfirmEmailImageViewLeadingConstraing;

    void configureForCellViewModel(const OVCellViewModel& viewModel) override;
    void hideEmailNotConfirmedImage(bool hide);
    void awakeFromNib() override;
    void layoutSubviews() override;

    static void registerLayout();

private:
    std::vector<ui::LayoutConstraintPtr> constraints_;
};

}  // namespace orv
