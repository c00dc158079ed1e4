#pragma once

// The row of a two-factor entry: its title and, by the model's state, the lock image (locked:
// no state text, no accessory) or "EnabledTitle" / "DisabledTitle" with the disclosure
// indicator. Follows the state while it shows the model; reuse drops the follow.

#include <memory>

#include "app/features/account/twofactor/OVMFASettingsCellViewModel.h"
#include "app/kit/uikit/cells/OVReusableCell.h"

namespace ui {
class ImageView;
class Label;
}  // namespace ui

namespace orv {

class OVMFASettingsCell : public OVReusableCell {
public:
    static constexpr const char* kClassName = "OVMFASettingsCell";

    using OVReusableCell::OVReusableCell;

    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Label>& stateLabel() const { return stateLabel_; }
    const std::shared_ptr<ui::ImageView>& lockImageView() const { return lockImageView_; }
    const std::shared_ptr<OVMFASettingsCellViewModel>& viewModel() const { return viewModel_; }
    void setViewModel(std::shared_ptr<OVMFASettingsCellViewModel> viewModel);

    void prepareForReuse() override;
    void layoutSubviews() override;

protected:
    void didInit() override;

private:
    void showState(uint64_t state);

    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Label> stateLabel_;
    std::shared_ptr<ui::ImageView> lockImageView_;
    std::shared_ptr<OVMFASettingsCellViewModel> viewModel_;
};

}  // namespace orv
