#pragma once

#include <memory>
#include <string>

#include "app/features/account/signin/kit/OVPasswordField.h"
#include "app/kit/uikit/cells/OVReusableCell.h"

namespace orv {

// A form row holding one password field ("OVPasswordCell" layout), clear and not selectable,
// in the theme's tint; the caption passes through to the field.
class OVPasswordCell : public OVReusableCell {
public:
    static constexpr const char* kClassName = "OVPasswordCell";
    // The field's side margins inside the row.
    static constexpr double kFieldInset = 15;

    using OVReusableCell::OVReusableCell;

    std::string className() const override { return kClassName; }

    std::shared_ptr<OVPasswordField> passwordField() const { return passwordField_.lock(); }
    void setPasswordField(const std::shared_ptr<OVPasswordField>& field) { passwordField_ = field; }
    std::string captionText() const;
    void setCaptionText(const std::string& text);
    cg::Color captionTextColor() const;
    void setCaptionTextColor(const cg::Color& color);

    void awakeFromNib() override;

    static void registerLayout();

private:
    std::weak_ptr<OVPasswordField> passwordField_;
};

}  // namespace orv
