#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/EdgeInsets.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace ui {

class TableView;

enum class TableViewCellStyle : int64_t { Default = 0, Value1 = 1, Value2 = 2, Subtitle = 3 };
enum class TableViewCellAccessoryType : int64_t {
    None = 0,
    DisclosureIndicator = 1,
    DetailDisclosureButton = 2,
    Checkmark = 3,
    DetailButton = 4,
};
enum class TableViewCellSelectionStyle : int64_t { None = 0, Blue = 1, Gray = 2, Default = 3 };
enum class TableViewCellEditingStyle : int64_t { None = 0, Delete = 1, Insert = 2 };

// A row of a table view. Its content view holds the subviews a cell class
// adds, and the labels and image view of the standard styles: a title (all
// styles), a detail beside it (value styles) or under it (subtitle), and an
// image at the leading edge. An accessory (disclosure chevron, check mark,
// detail button or a view of its own) takes room at the trailing edge;
// editing indents the content.
//
// The table sets the selected, highlighted and editing states; cells show
// them with their background views, or plainly with a grey fill when
// highlighted or selected. prepareForReuse runs before a waiting cell is
// handed out again.
class TableViewCell : public View {
public:
    static constexpr double kAccessoryWidth = 38;
    static constexpr double kEditingIndent = 38;
    static constexpr double kSwipeButtonWidth = 74;

    explicit TableViewCell(TableViewCellStyle style = TableViewCellStyle::Default,
                           std::string reuseIdentifier = {});

    TableViewCellStyle style() const { return style_; }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    virtual void prepareForReuse() {}

    const std::shared_ptr<View>& contentView() const { return contentView_; }
    const std::shared_ptr<Label>& textLabel() const { return textLabel_; }
    // None for the default style.
    const std::shared_ptr<Label>& detailTextLabel() const { return detailTextLabel_; }
    const std::shared_ptr<ImageView>& imageView() const { return imageView_; }

    TableViewCellAccessoryType accessoryType() const { return accessoryType_; }
    void setAccessoryType(TableViewCellAccessoryType type);
    const std::shared_ptr<View>& accessoryView() const { return accessoryView_; }
    void setAccessoryView(std::shared_ptr<View> view);
    TableViewCellAccessoryType editingAccessoryType() const { return editingAccessoryType_; }
    void setEditingAccessoryType(TableViewCellAccessoryType type);
    TableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(TableViewCellSelectionStyle style);

    bool isSelected() const { return selected_; }
    void setSelected(bool selected) { setSelected(selected, false); }
    virtual void setSelected(bool selected, bool animated);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted) { setHighlighted(highlighted, false); }
    virtual void setHighlighted(bool highlighted, bool animated);
    bool isEditing() const { return editing_; }
    void setEditing(bool editing) { setEditing(editing, false); }
    virtual void setEditing(bool editing, bool animated);
    // The editing style the table gave this row.
    TableViewCellEditingStyle editingStyle() const { return editingStyle_; }
    bool showsReorderControl() const { return showsReorderControl_; }
    void setShowsReorderControl(bool shows) { showsReorderControl_ = shows; }
    // The look of the reorder control, drawn at the trailing edge while the table edits and its
    // data source lets the row move: the image (its shape filled with the tint) in place of the
    // three grip lines, and the tint (none: the platform's grey).
    const std::shared_ptr<cg::Image>& reorderControlImage() const { return reorderControlImage_; }
    void setReorderControlImage(std::shared_ptr<cg::Image> image);
    const std::optional<cg::Color>& reorderControlTintColor() const {
        return reorderControlTintColor_;
    }
    void setReorderControlTintColor(std::optional<cg::Color> color);
    // Whether the reorder control shows now.
    bool isShowingReorderControl() const { return editing_ && showsReorderControl_ && movable_; }
    // Whether the table's swipe actions are showing over this row.
    bool isShowingSwipeActions() const { return !swipeButtons_.empty(); }

    const cg::EdgeInsets& separatorInset() const { return separatorInset_; }
    void setSeparatorInset(const cg::EdgeInsets& insets);
    int64_t indentationLevel() const { return indentationLevel_; }
    void setIndentationLevel(int64_t level);
    double indentationWidth() const { return indentationWidth_; }
    void setIndentationWidth(double width);

    const std::shared_ptr<View>& backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<View> view);
    const std::shared_ptr<View>& selectedBackgroundView() const { return selectedBackgroundView_; }
    void setSelectedBackgroundView(std::shared_ptr<View> view);

    void layoutSubviews() override;
    fnd::Size sizeThatFits(const fnd::Size& size) const override;
    void draw(cg::Context& context, const fnd::Rect& rect) override;
    void describeForDump(DumpAttributes& attributes) const override;

protected:
    void buildParts() override;
    // Where the content view goes in the cell's bounds.
    fnd::Rect contentRect() const;

private:
    friend class TableView;

    bool showsHighlight() const;
    TableViewCellAccessoryType shownAccessoryType() const;
    void updateBackgrounds();

    TableViewCellStyle style_;
    std::string reuseIdentifier_;
    std::shared_ptr<View> contentView_;
    std::shared_ptr<Label> textLabel_;
    std::shared_ptr<Label> detailTextLabel_;
    std::shared_ptr<ImageView> imageView_;
    TableViewCellAccessoryType accessoryType_ = TableViewCellAccessoryType::None;
    TableViewCellAccessoryType editingAccessoryType_ = TableViewCellAccessoryType::None;
    std::shared_ptr<View> accessoryView_;
    TableViewCellSelectionStyle selectionStyle_ = TableViewCellSelectionStyle::Default;
    bool selected_ = false;
    bool highlighted_ = false;
    bool editing_ = false;
    TableViewCellEditingStyle editingStyle_ = TableViewCellEditingStyle::None;
    bool showsReorderControl_ = false;
    std::shared_ptr<cg::Image> reorderControlImage_;
    std::optional<cg::Color> reorderControlTintColor_;
    // Set by the table: its data source lets this row move.
    bool movable_ = false;
    // The swipe buttons the table uncovered on this row (title, colour and
    // the action's picture, shown instead of the title when it has one),
    // first nearest the edge; the content slides aside to show them.
    struct SwipeButton {
        std::string title;
        cg::Color color;
        std::shared_ptr<const cg::Image> image;
    };
    std::vector<SwipeButton> swipeButtons_;
    bool swipeFromTrailing_ = true;
    // Set by the table: whether and how to draw the line under the row.
    bool drawsSeparator_ = false;
    cg::Color separatorColor_ = cg::Color(0.78, 0.78, 0.8, 1);
    cg::EdgeInsets separatorInset_{0, 16, 0, 0};
    int64_t indentationLevel_ = 0;
    double indentationWidth_ = 10;
    std::shared_ptr<View> backgroundView_;
    std::shared_ptr<View> selectedBackgroundView_;
};

using TableViewCellPtr = std::shared_ptr<TableViewCell>;

}  // namespace ui
