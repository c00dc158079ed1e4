#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/TextAttributes.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Control.h"

namespace ui {

// A row of segments, each with a title or an image, at most one selected.
// A tap on an enabled segment selects it and sends ValueChanged (a
// momentary control selects nothing but still sends); setting the selected
// index from code sends nothing. Segments share the width equally unless a
// segment has a width of its own or the widths follow the content.
class SegmentedControl : public Control {
public:
    static constexpr int64_t kNoSegment = -1;
    static constexpr double kHeight = 32;

    explicit SegmentedControl(const fnd::Rect& frame = {});
    // Segments with these titles, none selected.
    static std::shared_ptr<SegmentedControl> controlWithItems(
        const std::vector<std::string>& titles);

    size_t numberOfSegments() const { return segments_.size(); }
    void insertSegmentWithTitle(std::string title, size_t index, bool animated);
    void insertSegmentWithImage(std::shared_ptr<const cg::Image> image, size_t index,
                                bool animated);
    void removeSegmentAtIndex(size_t index, bool animated);
    void removeAllSegments();

    void setTitle(std::optional<std::string> title, size_t segment);
    std::optional<std::string> titleForSegmentAtIndex(size_t segment) const;
    void setImage(std::shared_ptr<const cg::Image> image, size_t segment);
    std::shared_ptr<const cg::Image> imageForSegmentAtIndex(size_t segment) const;
    // 0: shares the width with the others.
    void setWidth(double width, size_t segment);
    double widthForSegmentAtIndex(size_t segment) const;
    using Control::setEnabled;
    void setEnabled(bool enabled, size_t segment);
    bool isEnabledForSegmentAtIndex(size_t segment) const;

    int64_t selectedSegmentIndex() const { return selected_; }
    void setSelectedSegmentIndex(int64_t index);
    bool isMomentary() const { return momentary_; }
    void setMomentary(bool momentary) { momentary_ = momentary; }
    bool apportionsSegmentWidthsByContent() const { return byContent_; }
    void setApportionsSegmentWidthsByContent(bool byContent);
    const std::optional<cg::Color>& selectedSegmentTintColor() const { return selectedTint_; }
    void setSelectedSegmentTintColor(std::optional<cg::Color> color);
    void setTitleTextAttributes(std::optional<fnd::TextAttributes> attributes, ControlState state);
    std::optional<fnd::TextAttributes> titleTextAttributesForState(ControlState state) const;

    // The segment under `point` (the control's coordinates), or kNoSegment.
    int64_t segmentIndexAtPoint(const fnd::Point& point) const;
    // The frame of each segment in the control's bounds.
    fnd::Rect rectForSegmentAtIndex(size_t segment) const;

    fnd::Size intrinsicContentSize() const override;
    fnd::Size sizeThatFits(const fnd::Size& size) const override;
    void endTrackingWithTouch(const Touch& touch) override;
    void draw(cg::Context& context, const fnd::Rect& rect) override;
    void describeForDump(DumpAttributes& attributes) const override;

private:
    struct Segment {
        std::optional<std::string> title;
        std::shared_ptr<const cg::Image> image;
        double width = 0;
        bool enabled = true;
    };

    void insertSegment(Segment segment, size_t index);
    double contentWidth(const Segment& segment) const;
    std::vector<double> segmentWidths() const;
    fnd::TextAttributes shownAttributes(ControlState state) const;
    void segmentsDidChange();

    std::vector<Segment> segments_;
    int64_t selected_ = kNoSegment;
    bool momentary_ = false;
    bool byContent_ = false;
    std::optional<cg::Color> selectedTint_;
    std::map<ControlState, fnd::TextAttributes> titleAttributes_;
};

}  // namespace ui
