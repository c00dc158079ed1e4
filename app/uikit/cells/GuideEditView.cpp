/*
 * Builds and runs an editing header with an icon button, a name field and a separator line.
 * registerLayout() puts buildLayout() under the class name; the builder creates the parts,
 * constrains them and hands them to the setters, which wire their events. User input flows
 * outwards: a tap calls imageClick_ and an edit passes the current text to returnString_, when
 * these are set. setImage() and applyTheme() control the look, and the image is remembered so that
 * a theme change can draw it again.
 */
#include "app/uikit/cells/GuideEditView.h"

#include "app/uikit/cells/CellLayouts.h"
#include "app/uikit/views/UIColorOrvane.h"
#include "app/uikit/views/UIFontOrvane.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistration.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Layouts.h"

namespace orv {

namespace {

constexpr double kIconLeading = 15;
constexpr double kNameLeading = 12;
constexpr double kTrailing = 15;
constexpr double kSeparatorHeight = 0.5;

// The icon button centred on the left, the name field filling the rest, a hairline at the
// bottom from the name's leading edge.
ui::Layouts::TopLevelObjects buildLayout(ui::LayoutContext& context) {
    auto header = context.make<GuideEditView>();
    header->setFrame({0, 0, 320, 92});
    auto icon = context.make<ui::Button>();
    icon->setAccessibilityIdentifier("guideEdit.image");
    CellLayouts::addConstrained(*header, icon);
    CellLayouts::activate(icon->widthAnchor().constraintEqualToConstant(GuideEditView::kIconSide));
    CellLayouts::activate(icon->heightAnchor().constraintEqualToConstant(GuideEditView::kIconSide));
    CellLayouts::activate(
        icon->leadingAnchor().constraintEqualToAnchor(header->leadingAnchor(), kIconLeading));
    CellLayouts::activate(icon->centerYAnchor().constraintEqualToAnchor(header->centerYAnchor()));
    header->setImageButton(icon);

    auto field = context.make<ui::TextField>();
    field->setAccessibilityIdentifier("guideEdit.name");
    CellLayouts::addConstrained(*header, field);
    CellLayouts::activate(
        field->leadingAnchor().constraintEqualToAnchor(icon->trailingAnchor(), kNameLeading));
    // Written from the header to the field so that the constant is positive: header trailing =
    // field trailing + 15. At a width of 320 the field ends at 305.
    CellLayouts::activate(
        header->trailingAnchor().constraintEqualToAnchor(field->trailingAnchor(), kTrailing));
    CellLayouts::activate(field->centerYAnchor().constraintEqualToAnchor(header->centerYAnchor()));
    CellLayouts::activate(
        field->heightAnchor().constraintEqualToConstant(GuideEditView::kIconSide));
    header->setNameField(field);

    auto separator = context.make<ui::View>();
    CellLayouts::addConstrained(*header, separator);
    // Both ends are tied to the header, so the hairline spans its full width.
    CellLayouts::activate(
        separator->leadingAnchor().constraintEqualToAnchor(header->leadingAnchor()));
    CellLayouts::activate(
        separator->trailingAnchor().constraintEqualToAnchor(header->trailingAnchor()));
    CellLayouts::activate(
        separator->bottomAnchor().constraintEqualToAnchor(header->bottomAnchor()));
    CellLayouts::activate(separator->heightAnchor().constraintEqualToConstant(kSeparatorHeight));
    header->setSeparatorView(separator);
    // Comes after the three setters because applyTheme() skips parts that are not set yet.
    header->applyTheme();
    return {header};
}

}  // namespace

void GuideEditView::registerLayout() {
    // Lets registerLayout() be called repeatedly without registering the class a second time.
    if (!fnd::ClassRegistry::shared().classNamed(kClassName)) {
        ui::registerClass<GuideEditView, ui::View>(kClassName);
    }
    ui::Layouts::add(kClassName, buildLayout);
}

void GuideEditView::setNameField(const std::shared_ptr<ui::TextField>& field) {
    nameField_ = field;
    // Null is accepted: it clears the stored field and there is nothing to wire.
    if (!field) {
        return;
    }
    field->setDelegate(std::dynamic_pointer_cast<ui::TextFieldDelegate>(self<GuideEditView>()));
    field->setClearButtonMode(ui::TextFieldViewMode::WhileEditing);
    // The action holds the header weakly, so the field does not keep the header alive, and an
    // event after it has gone does nothing.
    std::weak_ptr<GuideEditView> weakSelf = self<GuideEditView>();
    field->addAction(ui::ControlEvent::EditingChanged, [weakSelf] {
        if (auto header = weakSelf.lock()) {
            header->textChanged();
        }
    });
}

void GuideEditView::setImageButton(const std::shared_ptr<ui::Button>& button) {
    imageButton_ = button;
    if (!button) {
        return;
    }
    std::weak_ptr<GuideEditView> weakSelf = self<GuideEditView>();
    button->addAction(ui::ControlEvent::TouchUpInside, [weakSelf] {
        if (auto header = weakSelf.lock()) {
            header->imageClick();
        }
    });
}

void GuideEditView::setImage(const std::shared_ptr<const cg::Image>& image, bool isStandard) {
    // Both values are stored before the button is looked up, so an image set while there is no
    // button is not lost.
    image_ = image;
    isStandard_ = isStandard;
    auto button = imageButton();
    if (!button) {
        return;
    }
    std::shared_ptr<const cg::Image> shown = image;
    if (image) {
        // A standard icon is drawn as a template and takes the tint colour; any other picture
        // keeps its own colours. A null image skips this step and is passed on as null.
        shown = image->imageWithRenderingMode(isStandard ? cg::ImageRenderingMode::AlwaysTemplate
                                                         : cg::ImageRenderingMode::AlwaysOriginal);
    }
    button->setImage(shown, ui::ControlStates::Normal);
    // The button is constrained to a square of kIconSide, so half of that as radius cuts a picture
    // to a circle. Standard icons get radius 0 and no clipping, which also undoes the rounding
    // left by an earlier picture.
    button->layer()->setCornerRadius(isStandard ? 0 : kIconSide / 2);
    button->layer()->setMasksToBounds(!isStandard);
}

void GuideEditView::imageClick() {
    if (imageClick_) {
        imageClick_();
    }
}

void GuideEditView::textChanged() {
    if (!returnString_) {
        return;
    }
    auto field = nameField();
    // Reports the whole current text, not the change, and an empty string if the field is gone.
    returnString_(field ? field->text() : std::string());
}

bool GuideEditView::textFieldShouldClear(ui::TextField&) {
    return true;
}

bool GuideEditView::textFieldShouldReturn(ui::TextField& field) {
    // Giving up first responder ends editing, so Return dismisses the keyboard.
    field.resignFirstResponder();
    return true;
}

void GuideEditView::applyTheme() {
    auto tint = UIColorOrvane::tintColor();
    setTintColor(tint);
    if (auto field = nameField()) {
        field->setFont(UIFontOrvane::titleCellFont());
        // The text colour is set from a dereferenced value, so without a tint the field keeps the
        // colours it has.
        if (tint) {
            field->setTextColor(*tint);
            field->setTintColor(tint);
        }
    }
    if (auto separator = separatorView()) {
        separator->setBackgroundColor(UIColorOrvane::tableViewCellSeparatorColor());
    }
    if (image_) {
        // Runs the stored image through setImage() again so that the button is redrawn under the
        // new theme with the same standard or picture styling.
        setImage(image_, isStandard_);
    }
}

}  // namespace orv
