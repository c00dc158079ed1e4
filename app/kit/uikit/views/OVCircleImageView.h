#pragma once

#include "platform/ui/ImageView.h"

namespace orv {

// An image view that is always round: it clips to a corner radius of half
// the larger side of its frame (so a square view is a circle).
class OVCircleImageView : public ui::ImageView {
public:
    using ui::ImageView::ImageView;

    void awakeFromNib() override;
    void layoutSubviews() override;

private:
    void applyRounding();
};

}  // namespace orv
