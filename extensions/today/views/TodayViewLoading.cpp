/*
 * Gives views two helpers for loading: one fills an owner with the content of its named layout,
 * the other lets a button's picture take the tint.
 */
#include "extensions/today/views/TodayViewLoading.h"

#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/View.h"

namespace orv::today {

std::shared_ptr<ui::View> loadOwnLayout(ui::View& owner, const std::string& name) {
    // The owner is passed in so that the layout can store its views on it; those are in place
    // before the root joins the owner.
    auto objects = ui::Layouts::instantiate(name, owner.self<ui::View>());
    if (!objects || objects->empty()) {
        return nullptr;
    }
    // Only the first top-level object is used, and it must be a view.
    auto root = std::dynamic_pointer_cast<ui::View>(objects->front());
    if (!root) {
        return nullptr;
    }
    // Setting the frame before adding gives autoresizing a full-size start to follow.
    root->setFrame(owner.bounds());
    root->setAutoresizingMask(
        ui::Autoresizing::FlexibleLeftMargin | ui::Autoresizing::FlexibleWidth |
        ui::Autoresizing::FlexibleRightMargin | ui::Autoresizing::FlexibleTopMargin |
        ui::Autoresizing::FlexibleHeight | ui::Autoresizing::FlexibleBottomMargin);
    owner.addSubview(root);
    return root;
}

void useNormalImageAsTemplate(ui::Button& button) {
    // A button without a normal picture stays as it is.
    if (auto image = button.imageForState(ui::ControlStates::Normal)) {
        button.setImage(image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate),
                        ui::ControlStates::Normal);
    }
}

}  // namespace orv::today
