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

class Button;
class SearchBar;

// What a search bar asks and tells its delegate (every method optional).
class SearchBarDelegate {
public:
    virtual ~SearchBarDelegate() = default;
    virtual bool searchBarShouldBeginEditing(SearchBar& /*bar*/) { return true; }
    virtual void searchBarTextDidBeginEditing(SearchBar& /*bar*/) {}
    virtual bool searchBarShouldEndEditing(SearchBar& /*bar*/) { return true; }
    virtual void searchBarTextDidEndEditing(SearchBar& /*bar*/) {}
    // Typing would replace `range` (UTF-16 units) with `replacement`.
    virtual bool searchBarShouldChangeTextInRange(SearchBar& /*bar*/, const fnd::Range& /*range*/,
                                                  const std::string& /*replacement*/) {
        return true;
    }
    // After typing or the clear button changed the text.
    virtual void searchBarTextDidChange(SearchBar& /*bar*/, const std::string& /*text*/) {}
    // The keyboard's search (return) key.
    virtual void searchBarSearchButtonClicked(SearchBar& /*bar*/) {}
    virtual void searchBarCancelButtonClicked(SearchBar& /*bar*/) {}
};

// A bar holding a search text field over a background picture. Its
// pictures are kept per bar position and metrics (background), per control
// state (the field's background) and per icon and state; the field shows the
// search icon (a magnifying glass until one is set) as its left view.
//
// The bar answers for its field: it becomes first responder through it,
// and its delegate hears the field's editing, typing, clear and return key
// as the bar's; the cancel button (shown with showsCancelButton) tells the
// delegate it was tapped.
class SearchBar : public View {
public:
    // The bar's natural height.
    static constexpr double kBarHeight = 56;

    using View::View;
    ~SearchBar() override;

    std::shared_ptr<SearchBarDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<SearchBarDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::shared_ptr<Button>& cancelButton() const { return cancelButton_; }

    bool canBecomeFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool isFirstResponder() const override;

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
    class FieldDelegate;

    void updateField();

    std::weak_ptr<SearchBarDelegate> delegate_;
    std::shared_ptr<FieldDelegate> fieldDelegate_;
    std::shared_ptr<Button> cancelButton_;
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
