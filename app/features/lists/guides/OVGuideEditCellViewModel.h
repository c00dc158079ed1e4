#pragma once

#include <functional>
#include <string>

#include "app/kit/uikit/cells/OVCellViewModelProtocols.h"

namespace orv {

class GuideEditView;

// What a table row hosting the item header shows and whom it tells: the name's placeholder and
// text, the icon name (resolved through the open profile), whether the row draws a bottom
// separator, and the handlers of the name, the field's selection and the icon tap.
class OVGuideEditCellViewModel : public virtual OVCellViewModelProtocol {
public:
    using NameHandler = std::function<void(const std::string& name)>;
    using TextFieldDidSelect = std::function<void(GuideEditView& view)>;
    using ImageClickHandler = std::function<void()>;

    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(std::string placeholder) { placeholder_ = std::move(placeholder); }
    const std::string& imageName() const { return imageName_; }
    void setImageName(std::string name) { imageName_ = std::move(name); }
    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    bool needShowBottomSeparator() const { return needShowBottomSeparator_; }
    void setNeedShowBottomSeparator(bool show) { needShowBottomSeparator_ = show; }
    const NameHandler& nameHandler() const { return nameHandler_; }
    void setNameHandler(NameHandler handler) { nameHandler_ = std::move(handler); }
    const TextFieldDidSelect& onTextFieldDidSelect() const { return onTextFieldDidSelect_; }
    void setOnTextFieldDidSelect(TextFieldDidSelect handler) {
        onTextFieldDidSelect_ = std::move(handler);
    }
    const ImageClickHandler& imageClickHandler() const { return imageClickHandler_; }
    void setImageClickHandler(ImageClickHandler handler) {
        imageClickHandler_ = std::move(handler);
    }

private:
    std::string placeholder_;
    std::string imageName_;
    std::string name_;
    bool needShowBottomSeparator_ = false;
    NameHandler nameHandler_;
    TextFieldDidSelect onTextFieldDidSelect_;
    ImageClickHandler imageClickHandler_;
};

}  // namespace orv
