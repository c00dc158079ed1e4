#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

namespace cg {
class Image;
}

namespace ui {
class Button;
class ImageView;
}  // namespace ui

namespace orv {

class DatabaseProvider;
class RoundCornerClipView;

// The header of a reference item's editor: a round icon on the left (a tap asks for another
// one) beside a rounded name field with its own clear button, and a hairline under both.
// Built-in icons are templates drawn in the tint colour inside 12-point margins; custom
// pictures are cut to a circle filling the icon area.
//
// The return-string handler hears the text the field will hold after every change (each
// keystroke, the clear button, the end of editing); it is not called when the text is set by
// code. The clear button shows exactly while the text is not empty. Main thread.
class GuideEditView : public ui::View, public ui::TextFieldDelegate {
public:
    static constexpr const char* kClassName = "GuideEditView";
    // The round icon area and the height of the name field.
    static constexpr double kIconSide = 56;
    static constexpr double kFieldHeight = 44;
    static constexpr double kFieldCornerRadius = 8;
    // Margins around a built-in icon inside its round background.
    static constexpr double kStandardImageMargin = 12;

    using ImageClickHandler = std::function<void()>;
    using ReturnStringHandler = std::function<void(const std::string& text)>;
    using TextFieldDidSelectHandler = std::function<void(GuideEditView& view)>;

    using ui::View::View;

    // Registers the class and the layout "GuideEditView" (once).
    static void registerLayout();

    std::shared_ptr<ui::TextField> nameField() const { return nameField_.lock(); }
    std::shared_ptr<ui::Button> imageButton() const { return imageButton_.lock(); }
    std::shared_ptr<ui::ImageView> imageView() const { return imageView_.lock(); }
    const std::shared_ptr<ui::Button>& deleteButton() const { return deleteButton_; }
    std::shared_ptr<RoundCornerClipView> nameFieldBackgroundView() const {
        return nameFieldBackground_.lock();
    }
    std::shared_ptr<RoundCornerClipView> imageBackgroundView() const {
        return imageBackground_.lock();
    }
    std::shared_ptr<ui::View> separatorView() const { return separator_.lock(); }
    bool isStandardImage() const { return isStandard_; }

    // Shows an icon: a built-in one as given (tinted when a template), a custom one as a circle.
    void setImage(const std::shared_ptr<const cg::Image>& image, bool isStandard);
    // Shows the profile's icon of that name. A built-in icon is a template picture, so it takes
    // the header's tint like the rest of the header; nothing stored under the name shows none.
    void setImageNamed(const std::string& name, DatabaseProvider& provider);
    void setImageClickHandler(ImageClickHandler handler) { imageClick_ = std::move(handler); }
    void setReturnStringHandler(ReturnStringHandler handler) { returnString_ = std::move(handler); }
    const ReturnStringHandler& returnStringHandler() const { return returnString_; }
    void setOnTextFieldDidSelect(TextFieldDidSelectHandler handler) {
        onTextFieldDidSelect_ = std::move(handler);
    }
    // The icon's action: calls the image-click handler when set.
    void imageButtonClick();
    // The clear button's action: empties the name and tells the handler.
    void clearTextField();
    void applyTheme();
    bool isClearButtonShown() const;

    void textFieldDidBeginEditing(ui::TextField& field) override;
    bool textFieldShouldChangeCharactersInRange(ui::TextField& field, const fnd::Range& range,
                                                const std::string& replacement) override;
    void textFieldDidEndEditing(ui::TextField& field) override;
    bool textFieldShouldReturn(ui::TextField& field) override;

    void layoutSubviews() override;
    std::string className() const override { return kClassName; }

    // Outlets, set by the layout.
    void setNameField(const std::shared_ptr<ui::TextField>& field);
    void setImageButton(const std::shared_ptr<ui::Button>& button);
    void setImageView(const std::shared_ptr<ui::ImageView>& view) { imageView_ = view; }
    void setDeleteButton(const std::shared_ptr<ui::Button>& button);
    void setNameFieldBackgroundView(const std::shared_ptr<RoundCornerClipView>& view) {
        nameFieldBackground_ = view;
    }
    void setImageBackgroundView(const std::shared_ptr<RoundCornerClipView>& view) {
        imageBackground_ = view;
    }
    void setSeparatorView(const std::shared_ptr<ui::View>& view) { separator_ = view; }

    void awakeFromNib() override;

private:
    void tellText(const std::string& text);
    void showImage();
    void showClearButton(bool show);

    std::weak_ptr<ui::TextField> nameField_;
    std::weak_ptr<ui::Button> imageButton_;
    std::weak_ptr<ui::ImageView> imageView_;
    std::shared_ptr<ui::Button> deleteButton_;
    std::weak_ptr<RoundCornerClipView> nameFieldBackground_;
    std::weak_ptr<RoundCornerClipView> imageBackground_;
    std::weak_ptr<ui::View> separator_;
    std::shared_ptr<const cg::Image> image_;
    bool isStandard_ = true;
    ImageClickHandler imageClick_;
    ReturnStringHandler returnString_;
    TextFieldDidSelectHandler onTextFieldDidSelect_;
};

}  // namespace orv
