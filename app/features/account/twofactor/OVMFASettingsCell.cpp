/*
 * Draws a row with a title on the left and either a lock image or a state text on the right. The
 * subviews are created in didInit, and the other methods rely on them being there. setViewModel
 * fills in the title and follows the model's observable state, so a later change goes through the
 * handler to showState and redraws the row without a table reload. The handler is taken off the
 * old model before the cell gets another one or is reused.
 */
#include "app/features/account/twofactor/OVMFASettingsCell.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace orv {

void OVMFASettingsCell::didInit() {
    OVReusableCell::didInit();
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    titleLabel_ = ui::create<ui::Label>();
    titleLabel_->setFont(UIFontOrvane::titleCellFont());
    stateLabel_ = ui::create<ui::Label>();
    stateLabel_->setFont(UIFontOrvane::titleCellFont());
    stateLabel_->setTextAlignment(fnd::TextAlignment::Right);
    lockImageView_ = ui::create<ui::ImageView>();
    if (auto lock = cg::Image::imageNamed("lock")) {
        lockImageView_->setImage(lock->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate));
    }
    for (const auto& view : std::initializer_list<std::shared_ptr<ui::View>>{titleLabel_, stateLabel_, lockImageView_}) {
        contentView()->addSubview(view);
    }
    showState(OVMFASettingsCellViewModel::kStateLocked);
}

void OVMFASettingsCell::setViewModel(std::shared_ptr<OVMFASettingsCellViewModel> viewModel) {
    // A model can outlive its use by this cell, and a handler left on it would repaint the row for
    // a model it no longer shows.
    if (viewModel_) viewModel_->state()->setValueDidChangeHandler(nullptr);
    viewModel_ = std::move(viewModel);
    if (!viewModel_) return;
    titleLabel_->setText(viewModel_->title());
    // The cell owns the model and the model's state holds the handler, so a strong capture would
    // keep both alive in a cycle.
    std::weak_ptr<OVMFASettingsCell> weak = self<OVMFASettingsCell>();
    viewModel_->state()->setValueDidChangeHandler([weak](const uint64_t& state) {
        if (auto cell = weak.lock()) cell->showState(state);
    });
    showState(viewModel_->state()->value());
}

void OVMFASettingsCell::showState(uint64_t state) {
    // Unknown values count as locked too: 1 and 2 show a text, while 0 or 7 shows the lock.
    const bool locked = state != OVMFASettingsCellViewModel::kStateEnabled &&
                        state != OVMFASettingsCellViewModel::kStateDisabled;
    lockImageView_->setHidden(!locked);
    stateLabel_->setHidden(locked);
    stateLabel_->setText(locked ? std::string()
                                : localizedText(state == OVMFASettingsCellViewModel::kStateEnabled ? "EnabledTitle"
                                                                                                   : "DisabledTitle"));
    setAccessoryType(locked ? ui::TableViewCellAccessoryType::None : ui::TableViewCellAccessoryType::DisclosureIndicator);
    setNeedsLayout();
}

void OVMFASettingsCell::prepareForReuse() {
    OVReusableCell::prepareForReuse();
    if (viewModel_) viewModel_->state()->setValueDidChangeHandler(nullptr);
    viewModel_.reset();
}

void OVMFASettingsCell::layoutSubviews() {
    OVReusableCell::layoutSubviews();
    const fnd::Rect bounds = contentView()->bounds();
    // The state takes a third of the width, up to 140: a width of 375 gives 125 and leaves 375 -
    // 30 - 125 = 220 for the title, while 600 gives 140.
    const double stateWidth = std::min(140.0, bounds.width() / 3);
    titleLabel_->setFrame(fnd::Rect(15, 0, std::max(0.0, bounds.width() - 30 - stateWidth), bounds.height()));
    stateLabel_->setFrame(fnd::Rect(bounds.width() - 15 - stateWidth, 0, stateWidth, bounds.height()));
    lockImageView_->setFrame(fnd::Rect(bounds.width() - 15 - 22, (bounds.height() - 22) / 2, 22, 22));
}

}  // namespace orv
