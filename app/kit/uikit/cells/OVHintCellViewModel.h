/*
 * Carries the text of a hint row from the code that builds a table to the view that shows it. A
 * constructor fills either the plain string or the attributed one, and no setter changes that
 * choice later. Views that know just OVHintPresentable read the plain string through hint(), while
 * others can look at attributedText() first. The info variant adds an image name, which is empty
 * until its setter is called.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/kit/uikit/cells/OVCellViewModelProtocols.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "platform/foundation/AttributedString.h"

namespace orv {

// A row of explanatory text, plain or attributed. Its hint is the plain
// text (empty for a row made from attributed text).
class OVHintCellViewModel : public OVViewModel,
                            public virtual OVCellViewModelProtocol,
                            public OVHintPresentable {
public:
    explicit OVHintCellViewModel(std::string text) : text_(std::move(text)) {}
    explicit OVHintCellViewModel(fnd::AttributedString attributedText)
        : attributedText_(std::move(attributedText)) {}
    static std::shared_ptr<OVHintCellViewModel> newWithText(std::string text) {
        return std::make_shared<OVHintCellViewModel>(std::move(text));
    }
    static std::shared_ptr<OVHintCellViewModel> newWithAttributedText(fnd::AttributedString text) {
        return std::make_shared<OVHintCellViewModel>(std::move(text));
    }

    const std::string& text() const { return text_; }
    const std::optional<fnd::AttributedString>& attributedText() const { return attributedText_; }
    std::string hint() const override { return text_; }

private:
    std::string text_;
    // Holds no value for a row made from plain text, so test it before reading.
    std::optional<fnd::AttributedString> attributedText_;
};

// A hint row with a picture beside the text.
class OVInfoCellViewModel : public OVHintCellViewModel {
public:
    using OVHintCellViewModel::OVHintCellViewModel;
    // Hides the inherited function of the same name, so that the call yields an info row.
    static std::shared_ptr<OVInfoCellViewModel> newWithText(std::string text) {
        return std::make_shared<OVInfoCellViewModel>(std::move(text));
    }
    const std::string& infoImageName() const { return infoImageName_; }
    void setInfoImageName(std::string name) { infoImageName_ = std::move(name); }

private:
    std::string infoImageName_;
};

}  // namespace orv
