#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/BasicAnimation.h"
#include "platform/ui/ShapeLayer.h"

namespace ui {
class TextLayer;
}

namespace orv {

// One slice of a pie chart: a shape layer between two angles (radians,
// growing clockwise on screen) with one sublayer, its centred label. The
// angles animate under the keys "startAngle" and "endAngle"; changing them
// asks for the slice to be drawn again.
class SliceLayer : public ui::ShapeLayer {
public:
    double value() const { return value_; }
    void setValue(double value) { value_ = value; }
    // The slice's share of the whole, 0 to 1.
    double percentage() const { return percentage_; }
    void setPercentage(double percentage) { percentage_ = percentage; }
    double startAngle() const { return startAngle_; }
    void setStartAngle(double angle);
    double endAngle() const { return endAngle_; }
    void setEndAngle(double angle);
    bool isSelected() const { return selected_; }
    void setIsSelected(bool selected) { selected_ = selected; }
    // The slice's own label text, when its data source gives one.
    const std::optional<std::string>& text() const { return text_; }
    void setText(std::optional<std::string> text) { text_ = std::move(text); }

    // The label: the slice's one sublayer (null before it is given one).
    std::shared_ptr<ui::TextLayer> label() const;

    std::optional<ui::AnimationValue> valueForKey(const std::string& key) const override;
    void setValueForKey(const std::string& key, const ui::AnimationValue& value) override;
    bool needsDisplayForKey(const std::string& key) const override;

    // "value:…, percentage:…, start:…, end:…" (angles in degrees).
    std::string description() const;

    // Animates `key` ("startAngle" or "endAngle") to `to` with the default
    // timing, from the angle shown now (or `from` while the slice has not
    // been shown yet), replacing a running animation of the key, and makes
    // `to` the slice's own value.
    void createArcAnimationForKey(const std::string& key, double from, double to,
                                  std::weak_ptr<ui::AnimationDelegate> delegate);

    // The slice has been shown: from now on its animations start from the
    // angles it presents.
    void setShown() { shown_ = true; }

private:
    double value_ = 0;
    double percentage_ = 0;
    double startAngle_ = 0;
    double endAngle_ = 0;
    bool selected_ = false;
    std::optional<std::string> text_;
    bool shown_ = false;
};

}  // namespace orv
