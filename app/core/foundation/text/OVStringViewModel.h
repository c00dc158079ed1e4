#pragma once

#include <functional>
#include <string>

#include "platform/foundation/Object.h"

namespace orv {

// A plain text standing in for a section-header or text view model: its
// title and its text are the text itself, and it never changes.
class OVStringViewModel : public fnd::Object {
public:
    using DidChangedHandler = std::function<void()>;

    explicit OVStringViewModel(std::string text) : text_(std::move(text)) {}

    const std::string& title() const { return text_; }
    const std::string& text() const { return text_; }
    // No handler: a plain text has nothing to report.
    DidChangedHandler didChangedHandler() const { return {}; }
    void setDidChangedHandler(DidChangedHandler) {}
    void didChanged() {}

    std::string className() const override { return "OVStringViewModel"; }
    std::string description() const override { return text_; }

private:
    std::string text_;
};

}  // namespace orv
