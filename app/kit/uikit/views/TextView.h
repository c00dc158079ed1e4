#pragma once

#include <memory>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextView.h"

namespace orv {

// A text view that shows a grey placeholder while its text is empty. The
// placeholder is a label (tag 999) over the text, 8 points in from every
// side; views made by layouts get it too.
class TextView : public ui::TextView {
public:
    static constexpr int64_t kPlaceholderLabelTag = 999;

    using ui::TextView::TextView;
    ~TextView() override;

    const std::string& placeholder() const { return placeholder_; }
    // Shows `placeholder` in the text view's font.
    void setPlaceholder(std::string placeholder);
    void setText(std::string text) override;
    // Shows the placeholder while the text is empty (when there is one).
    void textChanged(const fnd::Notification& notification);

    // The placeholder label, found by its tag.
    std::shared_ptr<ui::Label> placeholderLabel() const;

    void layoutSubviews() override;
    void draw(cg::Context& context, const fnd::Rect& rect) override;

protected:
    void didInit() override;

private:
    std::string placeholder_;
    fnd::NotificationObserverToken textObserver_;
};

}  // namespace orv
