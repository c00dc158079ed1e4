#pragma once

#include "platform/foundation/TextMeasurer.h"

namespace fnd {

// A measurer in which every UTF-16 unit is `advance` times the point size
// wide, with metrics in fixed proportions of the size. Results are exact and
// the same on every machine.
class FixedWidthTextMeasurer : public TextMeasurer {
public:
    explicit FixedWidthTextMeasurer(double advance = 0.5, double capHeight = 0.7)
        : advance_(advance), capHeight_(capHeight) {}

    Size sizeOfString(std::string_view text, const Font& font) const override;
    FontMetrics metricsForFont(const Font& font) const override;

private:
    double advance_;
    double capHeight_;
};

}  // namespace fnd
