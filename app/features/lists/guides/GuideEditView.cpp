/*
 * Builds and runs the header of a guide editor: a round icon that can be tapped and a name field
 * with a clear button. buildLayout creates the views and hands them to the header through its
 * setters, which attach the delegate and button actions; awakeFromNib then joins and styles them,
 * so it needs the outlets in place. Text edits flow from the field's delegate methods to the
 * returnString_ handler, and icon taps to imageClick_. The picture and its standard flag are
 * stored together, and showImage draws from them.
 */
#include "app/features/lists/guides/GuideEditView.h"

#include <algorithm>

#include "app/core/foundation/images/UIImageExtensions.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/kit/uikit/cells/CellLayouts.h"
#include "app/kit/uikit/views/RoundCornerClipView.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "app/kit/uikit/views/UIViewLayer.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/UnicodeString.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistration.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Layouts.h"

namespace orv {

namespace {

constexpr double kIconLeading = 15;
constexpr double kNameLeading = 12;
constexpr double kTrailing = 15;
constexpr double kSeparatorHeight = 0.5;
constexpr double kClearButtonSide = 30;

// The round icon area centred on the left (the picture inside it, the tap area over it), the
// rounded name field filling the rest, a hairline at the bottom.
ui::Layouts::TopLevelObjects buildLayout(ui::LayoutContext& context) {
    auto header = context.make<GuideEditView>();
    header->setFrame({0, 0, 320, 92});
    const double side = GuideEditView::kIconSide;

    auto iconBackground = context.make<RoundCornerClipView>();
    CellLayouts::addConstrained(*header, iconBackground);
    // Equal fixed sides make the area square, which the half-side corner radius set in
    // awakeFromNib turns into a circle.
    CellLayouts::activate(iconBackground->widthAnchor().constraintEqualToConstant(side));
    CellLayouts::activate(iconBackground->heightAnchor().constraintEqualToConstant(side));
    CellLayouts::activate(iconBackground->leadingAnchor().constraintEqualToAnchor(
        header->leadingAnchor(), kIconLeading));
    CellLayouts::activate(
        iconBackground->centerYAnchor().constraintEqualToAnchor(header->centerYAnchor()));
    header->setImageBackgroundView(iconBackground);

    // The picture follows the background's margins (laid out by the header).
    auto image = context.make<ui::ImageView>();
    image->setContentMode(ui::ContentMode::ScaleAspectFit);
    // Added without constraints, unlike the other views here, because layoutSubviews sets its
    // frame by hand.
    iconBackground->addSubview(image);
    header->setImageView(image);

    auto button = context.make<ui::Button>();
    button->setAccessibilityIdentifier("guideEdit.image");
    CellLayouts::addConstrained(*header, button);
    // Pinned to the background and not to the picture, so the whole circle takes taps even where
    // margins shrink the picture.
    for (auto constraint :
         {button->leadingAnchor().constraintEqualToAnchor(iconBackground->leadingAnchor()),
          button->trailingAnchor().constraintEqualToAnchor(iconBackground->trailingAnchor()),
          button->topAnchor().constraintEqualToAnchor(iconBackground->topAnchor()),
          button->bottomAnchor().constraintEqualToAnchor(iconBackground->bottomAnchor())}) {
        CellLayouts::activate(constraint);
    }
    header->setImageButton(button);

    auto fieldBackground = context.make<RoundCornerClipView>();
    CellLayouts::addConstrained(*header, fieldBackground);
    CellLayouts::activate(fieldBackground->leadingAnchor().constraintEqualToAnchor(
        iconBackground->trailingAnchor(), kNameLeading));
    // Written from the header to the band so that the constant is positive: the band ends 15
    // points before the header's right edge.
    CellLayouts::activate(header->trailingAnchor().constraintEqualToAnchor(
        fieldBackground->trailingAnchor(), kTrailing));
    CellLayouts::activate(
        fieldBackground->centerYAnchor().constraintEqualToAnchor(header->centerYAnchor()));
    CellLayouts::activate(
        fieldBackground->heightAnchor().constraintEqualToConstant(GuideEditView::kFieldHeight));
    header->setNameFieldBackgroundView(fieldBackground);

    auto field = context.make<ui::TextField>();
    field->setAccessibilityIdentifier("guideEdit.name");
    // The field is a sibling of its band, not a child, and is added later so that it lies on top
    // of it.
    CellLayouts::addConstrained(*header, field);
    CellLayouts::activate(field->leadingAnchor().constraintEqualToAnchor(
        fieldBackground->leadingAnchor(), kNameLeading));
    // No gap on this side, because the clear button sits at the field's end as its right view.
    CellLayouts::activate(
        fieldBackground->trailingAnchor().constraintEqualToAnchor(field->trailingAnchor()));
    CellLayouts::activate(
        field->centerYAnchor().constraintEqualToAnchor(fieldBackground->centerYAnchor()));
    CellLayouts::activate(
        field->heightAnchor().constraintEqualToConstant(GuideEditView::kFieldHeight));
    header->setNameField(field);

    auto clear = context.make<ui::Button>();
    // The button joins no parent here and has no constraints. The header's strong reference keeps
    // it alive until awakeFromNib makes it the field's right view, and this frame gives its size.
    clear->setFrame({0, 0, kClearButtonSide, kClearButtonSide});
    clear->setAccessibilityIdentifier("guideEdit.clear");
    clear->setImage(cg::Image::imageNamed("CloseIcon"), ui::ControlStates::Normal);
    header->setDeleteButton(clear);

    auto separator = context.make<ui::View>();
    CellLayouts::addConstrained(*header, separator);
    CellLayouts::activate(
        separator->leadingAnchor().constraintEqualToAnchor(header->leadingAnchor()));
    CellLayouts::activate(
        separator->trailingAnchor().constraintEqualToAnchor(header->trailingAnchor()));
    CellLayouts::activate(
        separator->bottomAnchor().constraintEqualToAnchor(header->bottomAnchor()));
    CellLayouts::activate(separator->heightAnchor().constraintEqualToConstant(kSeparatorHeight));
    header->setSeparatorView(separator);
    return {header};
}

}  // namespace

void GuideEditView::registerLayout() {
    // The class is registered only if its name is still free, so calling this again doesn't
    // register it twice.
    if (!fnd::ClassRegistry::shared().classNamed(kClassName)) {
        ui::registerClass<GuideEditView, ui::View>(kClassName);
    }
    ui::Layouts::add(kClassName, buildLayout);
}

void GuideEditView::awakeFromNib() {
    ui::View::awakeFromNib();
    if (auto background = nameFieldBackgroundView()) {
        background->setCornerRadius(kFieldCornerRadius);
    }
    if (auto background = imageBackgroundView()) {
        background->setCornerRadius(kIconSide / 2);
        background->setClipsToBounds(true);
    }
    if (auto field = nameField()) {
        // Joined here and not in the setters, since the layout sets the field before the button
        // exists.
        field->setRightView(deleteButton_);
        if (UIViewLayer::isRightToLeftLayoutDirection(*this)) {
            field->setTextAlignment(fnd::TextAlignment::Right);
        }
    }
    // Puts the field's mode and the button's hidden flag in step from the start.
    showClearButton(false);
    applyTheme();
}

void GuideEditView::setNameField(const std::shared_ptr<ui::TextField>& field) {
    nameField_ = field;
    if (field) {
        // As the delegate, the header sees each edit before it is applied, and this drives both
        // the clear button and the text reports.
        field->setDelegate(std::dynamic_pointer_cast<ui::TextFieldDelegate>(self<GuideEditView>()));
    }
}

void GuideEditView::setImageButton(const std::shared_ptr<ui::Button>& button) {
    imageButton_ = button;
    if (!button) {
        return;
    }
    // The header keeps the button alive, so a strong capture in the button's action would make a
    // cycle and neither would be freed.
    std::weak_ptr<GuideEditView> weakSelf = self<GuideEditView>();
    button->addAction(ui::ControlEvent::TouchUpInside, [weakSelf] {
        if (auto header = weakSelf.lock()) {
            header->imageButtonClick();
        }
    });
}

void GuideEditView::setDeleteButton(const std::shared_ptr<ui::Button>& button) {
    deleteButton_ = button;
    if (!button) {
        return;
    }
    // Weak for the same reason as the icon button's action: deleteButton_ owns the button.
    std::weak_ptr<GuideEditView> weakSelf = self<GuideEditView>();
    button->addAction(ui::ControlEvent::TouchUpInside, [weakSelf] {
        if (auto header = weakSelf.lock()) {
            header->clearTextField();
        }
    });
}

void GuideEditView::setImage(const std::shared_ptr<const cg::Image>& image, bool isStandard) {
    // Picture and flag are stored before drawing, since showImage reads both; a null image empties
    // the view.
    image_ = image;
    isStandard_ = isStandard;
    showImage();
}

void GuideEditView::setImageNamed(const std::string& name, DatabaseProvider& provider) {
    // The provider reports through this flag whether the picture is a built-in one. Only those
    // become templates and take the tint, while a custom picture keeps its own colours. Missing or
    // undecodable data leads to a null image.
    bool isStandard = true;
    const auto data = provider.getImageByName(name, &isStandard);
    std::shared_ptr<const cg::Image> image = data ? cg::Image::imageWithData(*data) : nullptr;
    if (image && isStandard) {
        image = image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate);
    }
    setImage(image, isStandard);
}

void GuideEditView::showImage() {
    auto background = imageBackgroundView();
    if (background) {
        // A standard icon gets a margin inside the circle; a custom picture fills it to the edge.
        const double margin = isStandard_ ? kStandardImageMargin : 0;
        background->setLayoutMargins({margin, margin, margin, margin});
    }
    // Called directly because the new margins change the view's frame, and the height of that
    // frame is needed a few lines below. A deferred layout would leave the old size there.
    layoutSubviews();
    auto view = imageView();
    if (!view) {
        return;
    }
    // Standard icons are shown as they are and scaled by the view; only custom pictures are cut to
    // a circle.
    if (!image_ || isStandard_) {
        view->setImage(image_ ? std::const_pointer_cast<cg::Image>(image_) : nullptr);
        return;
    }
    // A custom picture: a circle as high as the image view.
    const double side = view->frame().height() > 0 ? view->frame().height() : kIconSide;
    // Before the first real layout the view's height can be 0, and the side then falls back to
    // kIconSide so that the circle isn't drawn empty.
    view->setImage(UIImageExtensions::circularImageWithRect(
        std::const_pointer_cast<cg::Image>(image_), {0, 0, side, side}, false));
}

void GuideEditView::layoutSubviews() {
    ui::View::layoutSubviews();
    auto background = imageBackgroundView();
    auto view = imageView();
    if (!background || !view) {
        return;
    }
    const auto margins = background->layoutMargins();
    const fnd::Rect bounds = background->bounds();
    // A background 60 points wide with margins of 10 gives a picture 40 wide at 10, 10. The lower
    // bound of 0 prevents negative sizes while the background has not been laid out yet.
    view->setFrame({margins.left, margins.top,
                    std::max(0.0, bounds.width() - margins.left - margins.right),
                    std::max(0.0, bounds.height() - margins.top - margins.bottom)});
}

void GuideEditView::showClearButton(bool show) {
    // The field lays its right view out by the mode, so the mode carries the state.
    if (auto field = nameField()) {
        field->setRightViewMode(show ? ui::TextFieldViewMode::Always
                                     : ui::TextFieldViewMode::Never);
    }
    // The button is hidden as well as the mode changed, and isClearButtonShown wants both to agree
    // before it says yes.
    if (deleteButton_) {
        deleteButton_->setHidden(!show);
    }
}

bool GuideEditView::isClearButtonShown() const {
    auto field = nameField();
    return deleteButton_ && !deleteButton_->isHidden() && field &&
           field->rightViewMode() == ui::TextFieldViewMode::Always;
}

void GuideEditView::imageButtonClick() {
    if (imageClick_) {
        imageClick_();
    }
}

void GuideEditView::tellText(const std::string& text) {
    if (returnString_) {
        returnString_(text);
    }
}

void GuideEditView::clearTextField() {
    if (auto field = nameField()) {
        field->setText("");
    }
    showClearButton(false);
    // Reported here directly, so the listener learns of the cleared name without waiting for
    // editing to end.
    tellText("");
}

void GuideEditView::textFieldDidBeginEditing(ui::TextField& field) {
    if (onTextFieldDidSelect_) {
        // The listener hears of the selection first and gets the header itself, so a change it
        // makes to the text still counts for the clear button below.
        onTextFieldDidSelect_(*this);
    }
    showClearButton(!field.text().empty());
}

bool GuideEditView::textFieldShouldChangeCharactersInRange(ui::TextField& field,
                                                           const fnd::Range& range,
                                                           const std::string& replacement) {
    // The field still has its old text here, so the result is worked out in advance. Typing "s"
    // after "Rent" reports "Rents" while the field reads "Rent"; listeners should use the text
    // they are given and not read the field.
    const std::string text = fnd::UnicodeString::replacing(field.text(), range, replacement);
    showClearButton(!text.empty());
    tellText(text);
    return true;
}

void GuideEditView::textFieldDidEndEditing(ui::TextField& field) {
    showClearButton(false);
    // Sends the final text once more, so a listener must cope with receiving the same name twice.
    tellText(field.text());
}

bool GuideEditView::textFieldShouldReturn(ui::TextField& field) {
    // Giving up focus ends editing, which hides the clear button and reports the final text.
    field.resignFirstResponder();
    return true;
}

// Takes the colours from the current theme and can run again at any time, since each step only
// overwrites earlier values. Without a theme tint the tints are reset to none.
void GuideEditView::applyTheme() {
    auto tint = UIColorOrvane::tintColor();
    auto fill = UIColorOrvane::placeholderColor();
    setTintColor(tint);
    if (auto view = imageView()) {
        view->setTintColor(tint);
    }
    // The name and its clear button lie on the period bar's opaque band, black or white on it.
    const std::optional<cg::Color> nameText =
        tint ? std::optional(UIColorOrvane::dateRangeTextColor()) : std::nullopt;
    if (auto field = nameField()) {
        field->setFont(UIFontOrvane::titleCellFont());
        field->setTintColor(nameText);
        // A text colour can't be unset this way, so without a tint the field keeps the one it had.
        if (nameText) {
            field->setTextColor(*nameText);
        }
    }
    if (deleteButton_) {
        // The picture is turned into a template here so that the tint below colours it; repeating
        // this on a template changes nothing.
        if (auto picture = deleteButton_->imageForState(ui::ControlStates::Normal)) {
            deleteButton_->setImage(
                picture->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate),
                ui::ControlStates::Normal);
        }
        deleteButton_->setTintColor(nameText);
    }
    if (auto background = nameFieldBackgroundView()) {
        background->setFillColor(UIColorOrvane::textBandColor());
    }
    if (auto background = imageBackgroundView()) {
        // Shows around a standard icon's margin and behind the whole area when there is no
        // picture.
        background->setFillColor(fill);
    }
    if (auto separator = separatorView()) {
        separator->setBackgroundColor(UIColorOrvane::tableViewCellSeparatorColor());
    }
}

}  // namespace orv
