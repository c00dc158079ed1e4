#pragma once

#include <cstdint>

#include "platform/ui/View.h"

namespace ui {

// The platform's values of a progress bar's look.
enum class ProgressViewStyle : int64_t {
    Default = 0,
    Bar = 1,
};

// A thin horizontal bar: the done part (the progress, 0 to 1, from the leading edge) in the tint
// colour over a pale track; the bar style draws no track. Its state is what tests read.
class ProgressView : public View {
public:
    explicit ProgressView(ProgressViewStyle style = ProgressViewStyle::Default);

    ProgressViewStyle progressViewStyle() const { return style_; }
    void setProgressViewStyle(ProgressViewStyle style);
    double progress() const { return progress_; }
    // Clamped to 0 ... 1.
    void setProgress(double progress);

    fnd::Size intrinsicContentSize() const override;
    void draw(cg::Context& context, const fnd::Rect& rect) override;
    void describeForDump(DumpAttributes& attributes) const override;

private:
    ProgressViewStyle style_;
    double progress_ = 0;
};

}  // namespace ui
