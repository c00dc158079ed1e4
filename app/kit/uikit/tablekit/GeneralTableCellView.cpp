/*
 * Shows a general row by copying its view model's texts into the labels and building the accessory
 * its type asks for. configureWith drives this, and the model stays stored because a tap on the
 * close button comes back to the cell, which looks up the handler there.
 */
#include "app/kit/uikit/tablekit/GeneralTableCellView.h"

#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"

namespace orv {

namespace {

// Gives null when no image has that name, so the rendering mode is not asked of a missing image.
cg::ImagePtr generalCellTemplateImage(const char* name) {
    auto image = cg::Image::imageNamed(name);
    return image ? image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate) : nullptr;
}

}  // namespace

void GeneralTableCellView::configureWith(std::shared_ptr<GeneralTableCellViewModel> viewModel) {
    // The model is stored before the check, so passing null drops the old one and a later tap on
    // the close button does nothing.
    viewModel_ = std::move(viewModel);
    if (!viewModel_) {
        return;
    }
    if (auto title = titleLabel()) {
        title->setText(viewModel_->title());
    }
    if (auto subtitle = subtitleLabel()) {
        subtitle->setText(viewModel_->subtitle().value_or(""));
        // Hiding depends on whether a subtitle exists, not on its length: an absent one hides the
        // label, an empty string leaves it shown without text.
        subtitle->setHidden(!viewModel_->subtitle());
    }
    applyAccessory(viewModel_->accessoryViewType());
}

void GeneralTableCellView::applyAccessory(GeneralTableCellViewModel::AccessoryViewType type) {
    using Type = GeneralTableCellViewModel::AccessoryViewType;
    switch (type) {
        case Type::none:
            setAccessoryType(ui::TableViewCellAccessoryType::None);
            setAccessoryView(nullptr);
            return;
        case Type::close: {
            auto image = generalCellTemplateImage("ParseClose");
            if (!image) {
                return;
            }
            auto button = ui::create<ui::Button>(fnd::Rect(0, 0, 16, 16), ui::ButtonType::Custom);
            button->imageView()->setContentMode(ui::ContentMode::ScaleAspectFit);
            button->setImage(image, ui::ControlStates::Normal);
            // The target is the cell, not the handler, so a handler set on the model after this
            // point still runs on tap.
            button->addTarget(self<GeneralTableCellView>(),
                              &GeneralTableCellView::accessoryButtonDidTouchUpInside,
                              ui::ControlEvent::TouchUpInside);
            setAccessoryView(button);
            return;
        }
        case Type::arrow: {
            auto image = generalCellTemplateImage("arrow_right_small");
            if (!image) {
                return;
            }
            auto arrow = ui::create<ui::ImageView>(image);
            arrow->setFrame({0, 0, 20, 20});
            arrow->setContentMode(ui::ContentMode::ScaleAspectFit);
            setAccessoryView(arrow);
            return;
        }
    }
}

void GeneralTableCellView::accessoryButtonDidTouchUpInside(ui::Control& /*sender*/) {
    // Calling an empty std::function throws, hence the test before the call.
    if (viewModel_ && viewModel_->accessoryViewActionHandler()) {
        viewModel_->accessoryViewActionHandler()();
    }
}

}  // namespace orv
