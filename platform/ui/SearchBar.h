#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "platform/graphics/Image.h"
#include "platform/ui/Control.h"
#include "platform/ui/TextField.h"

namespace ui {

enum class SearchBarIcon : int64_t { Search = 0, Clear = 1, Bookmark = 2, ResultsList = 3 };
enum class SearchBarStyle : int64_t { Default = 0, Prominent = 1, Minimal = 2 };

// A bar holding a search text field over a background picture. Its
// pictures are kept per bar position and metrics (background), per control
// state (the field's background) and per icon and state; the field shows the
// search icon (a magnifying glass until one is set) as its left view.
class SearchBar : public View {
public:
    // The bar's natural height.
    static constexpr double kBarHeight = 56;

    using View::View;

    const std::shared_ptr<TextField>& searchTextField() const { return field_; }
    const std::string& text() const { return field_->text(); }
    void setText(std::string text);
    const std::string& placeholder() const { return field_->placeholder(); }
    void setPlaceholder(std::string placeholder);
    bool showsCancelButton() const { return showsCancelButton_; }
    void setShowsCancelButton(bool shows, bool animated = false);
    SearchBarStyle searchBarStyle() const { return style_; }
    void setSearchBarStyle(SearchBarStyle style);
    const std::optional<cg::Color>& barTintColor() const { return barTintColor_; }
    void setBarTintColor(std::optional<cg::Color> color);

    void setBackgroundImage(std::shared_ptr<const cg::Image> image, BarPosition position,
                            BarMetrics metrics);
    std::shared_ptr<const cg::Image> backgroundImageForBarPosition(BarPosition position,
                                                                   BarMetrics metrics) const;
    // The picture for the bar's own position (Any, else Top) and default metrics.
    std::shared_ptr<const cg::Image> backgroundImage() const;
    void setSearchFieldBackgroundImage(std::shared_ptr<const cg::Image> image, ControlState state);
    std::shared_ptr<const cg::Image> searchFieldBackgroundImageForState(ControlState state) const;
    void setImage(std::shared_ptr<const cg::Image> image, SearchBarIcon icon, ControlState state);
    std::shared_ptr<const cg::Image> imageForSearchBarIcon(SearchBarIcon icon,
                                                           ControlState state) const;
    const Offset& searchTextPositionAdjustment() const { return searchTextPositionAdjustment_; }
    void setSearchTextPositionAdjustment(const Offset& offset);
    const Offset& searchFieldBackgroundPositionAdjustment() const {
        return searchFieldBackgroundPositionAdjustment_;
    }
    void setSearchFieldBackgroundPositionAdjustment(const Offset& offset);

    fnd::Size intrinsicContentSize() const override;
    fnd::Size sizeThatFits(const fnd::Size& size) const override;
    void layoutSubviews() override;
    void draw(cg::Context& context, const fnd::Rect& rect) override;
    void describeForDump(DumpAttributes& attributes) const override;

protected:
    void buildParts() override;

private:
    void updateField();

    std::shared_ptr<TextField> field_;
    bool showsCancelButton_ = false;
    SearchBarStyle style_ = SearchBarStyle::Default;
    std::optional<cg::Color> barTintColor_;
    std::map<std::pair<BarPosition, BarMetrics>, std::shared_ptr<const cg::Image>> backgrounds_;
    std::map<ControlState, std::shared_ptr<const cg::Image>> fieldBackgrounds_;
    std::map<std::pair<SearchBarIcon, ControlState>, std::shared_ptr<const cg::Image>> icons_;
    Offset searchTextPositionAdjustment_;
    Offset searchFieldBackgroundPositionAdjustment_;
};

}  // namespace ui
