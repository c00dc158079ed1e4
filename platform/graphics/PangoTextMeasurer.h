#pragma once

#include <memory>
#include <mutex>

#include "platform/foundation/TextHitTesting.h"
#include "platform/foundation/TextMeasurer.h"

namespace cg {

// Measures text with Pango over Cairo, as the drawing code lays it out: one
// point is one device unit, glyph positions are not rounded, and fonts are
// resolved by fontconfig from the descriptor's family, weight and features.
// Calls are serialised, so one measurer may serve every thread. Hit tests
// lay the text out as its drawing does.
class PangoTextMeasurer : public fnd::TextMeasurer, public fnd::TextHitTesting {
public:
    PangoTextMeasurer();
    ~PangoTextMeasurer() override;
    PangoTextMeasurer(const PangoTextMeasurer&) = delete;
    PangoTextMeasurer& operator=(const PangoTextMeasurer&) = delete;

    fnd::Size sizeOfString(std::string_view text, const fnd::Font& font) const override;
    fnd::FontMetrics metricsForFont(const fnd::Font& font) const override;
    fnd::Size sizeOfAttributedString(const fnd::AttributedString& text,
                                     double width) const override;
    fnd::Rect usedRectOfText(const fnd::AttributedString& text, double width,
                             int64_t maximumLines) const override;
    std::optional<uint64_t> characterIndexAtPoint(const fnd::AttributedString& text, double width,
                                                  int64_t maximumLines,
                                                  fnd::Point point) const override;

private:
    // Measures the metrics of `font`; the caller holds the lock.
    fnd::FontMetrics measureMetrics(const fnd::Font& font) const;

    struct Impl;
    std::unique_ptr<Impl> impl_;
    mutable std::mutex mutex_;
};

}  // namespace cg
