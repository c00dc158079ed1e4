#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>

#include "app/kit/uikit/cells/OVReusableCell.h"
#include "app/kit/uikit/views/UIViewThemeTarget.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"

namespace orv {

class BadgeViewing;
class OVCellViewModel;

// Names the parts a person touches inside `owner` after it ("<owner's id><suffix>", such as
// "accountEditor.amount.field"), so that a row's field, switch or button is reachable by an id;
// a part keeps an id of its own. Nothing when `owner` has no id.
void namePartsAfter(const ui::View& owner,
                    std::initializer_list<std::pair<ui::View*, const char*>> parts);

// The themed row every older screen builds on: a title, accessories (the
// themed disclosure arrow, help and info buttons, a check mark), a clear
// button, a count badge beside the title, a detail picture after the title,
// a shrinking highlight, and a fixed or row-fitted picture size.
//
// Outlets come from the cell's layout and may be absent. Handlers are
// called only when set.
class BaseTableCell : public OVReusableCell, public ThemeApplying {
public:
    static constexpr const char* kClassName = "BaseTableCell";
    using Handler = std::function<void()>;

    explicit BaseTableCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                           std::string reuseIdentifier = {});
    ~BaseTableCell() override;

    // Flags
    bool showClearButton() const { return showClearButton_; }
    virtual void setShowClearButton(bool show);
    bool useCustomSelection() const { return useCustomSelection_; }
    void setUseCustomSelection(bool use) { useCustomSelection_ = use; }
    bool hideDelayTouchInContent() const { return hideDelayTouchInContent_; }
    void setHideDelayTouchInContent(bool hide);
    bool showHelpAccessory() const { return showHelpAccessory_; }
    void setShowHelpAccessory(bool show);
    bool showInfoAccessory() const { return showInfoAccessory_; }
    // Also switches the accessory kind: 2 when on, 0 when off.
    void setShowInfoAccessory(bool show);

    // Accessories. Kind 1 shows the themed arrow; another kind shows the help
    // button while showHelpAccessory is set, else the info button while
    // showInfoAccessory is set, else the platform's accessory of that kind.
    virtual void setAccessoryType(ui::TableViewCellAccessoryType type);
    std::shared_ptr<ui::ImageView> accessoryDisclosureIndicatorView();
    std::shared_ptr<ui::Button> accessoryHelpButton();
    std::shared_ptr<ui::Button> accessoryInfoButton();
    void setHelpClick(Handler handler) { helpClick_ = std::move(handler); }
    void setInfoClick(Handler handler) { infoClick_ = std::move(handler); }
    void helpButtonClick();
    void infoButtonClick();
    // The stored arrow colour, else the palette's disclosure colour.
    cg::Color accessoryViewColor() const;
    void setAccessoryViewColor(std::optional<cg::Color> color) { accessoryViewColor_ = color; }

    // The clear button, made (hidden) on first use.
    std::shared_ptr<ui::Button> clearButton();
    const std::shared_ptr<ui::Button>& clearButtonIfMade() const { return clearButton_; }
    void setClearButtonHandler(Handler handler);
    void clearButtonTap();

    // Shows the badge with `value` (making it when needed) or removes it.
    virtual void showBadge(bool show, const std::string& value);
    const std::shared_ptr<BadgeViewing>& badgeView() const { return badgeView_; }
    // Whether the cell positions its badge itself (the account row does); the
    // base layout pass then leaves the badge alone.
    virtual bool placesOwnBadge() const { return false; }

    void addCustomImage(std::shared_ptr<const cg::Image> image);
    void removeCustomImage();

    void setHighlighted(bool highlighted, bool animated) override;
    using ui::TableViewCell::setHighlighted;
    // Shrinks the content to 0.97 (true) or restores it.
    void setHighlightedState(bool highlighted);

    // Sets the content-touch delay of every scroll view under `view` to `delay`.
    static void setDelayOnSubviews(ui::View& view, bool delay);
    // The nearest table among the superviews.
    std::shared_ptr<ui::TableView> currentTableView() const;

    virtual void configureForCellViewModel(const OVCellViewModel& viewModel);

    // The fixed size of the platform picture; zero fits it to the row.
    const fnd::Size& imageSize() const { return imageSize_; }
    void setImageSize(const fnd::Size& size) { imageSize_ = size; }

    // Outlets.
    std::shared_ptr<ui::Label> titleLabel() const { return titleLabel_; }
    void setTitleLabel(std::shared_ptr<ui::Label> label) { titleLabel_ = std::move(label); }
    ui::LayoutConstraintPtr titleLeftConstraint() const { return titleLeftConstraint_.lock(); }
    void setTitleLeftConstraint(const ui::LayoutConstraintPtr& c) { titleLeftConstraint_ = c; }
    std::shared_ptr<ui::ImageView> detailImageView() const { return detailImageView_; }
    void setDetailImageView(std::shared_ptr<ui::ImageView> view) {
        detailImageView_ = std::move(view);
    }
    ui::LayoutConstraintPtr detailImageViewRightConstraint() const {
        return detailImageViewRightConstraint_;
    }
    void setDetailImageViewRightConstraint(ui::LayoutConstraintPtr c) {
        detailImageViewRightConstraint_ = std::move(c);
    }

    void awakeFromNib() override;
    void layoutSubviews() override;
    void applyTheme() override;

    // The width of `text` in `font`, as rows measure their titles.
    static double measuredTextWidth(const std::string& text, const fnd::Font& font);

protected:
    void didInit() override;
    // Shared by both ways a cell is made.
    virtual void commonInit();
    // The title text and font the badge and detail picture are placed after.
    std::string shownTitleText() const;
    // What every row takes from a view model: the accessory (kind 2 the
    // check mark as the accessory view, kind 1 the themed arrow, any other
    // none), the custom selection and the centred top separator.
    void configureRowForCellViewModel(const OVCellViewModel& viewModel);

private:
    void layoutClearButton();
    void layoutPlatformImage();
    void layoutBadge();
    void layoutDetailImage();

    bool showClearButton_ = false;
    bool useCustomSelection_ = false;
    bool hideDelayTouchInContent_ = false;
    bool showHelpAccessory_ = false;
    bool showInfoAccessory_ = false;
    Handler clearButtonHandler_;
    Handler helpClick_;
    Handler infoClick_;
    bool clearActionInstalled_ = false;
    std::optional<cg::Color> accessoryViewColor_;
    std::shared_ptr<ui::Button> clearButton_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<BadgeViewing> badgeView_;
    std::weak_ptr<ui::LayoutConstraint> titleLeftConstraint_;
    std::shared_ptr<ui::ImageView> accessoryDisclosureIndicatorView_;
    std::shared_ptr<ui::Button> accessoryHelpButton_;
    std::shared_ptr<ui::Button> accessoryInfoButton_;
    std::shared_ptr<ui::ImageView> detailImageView_;
    ui::LayoutConstraintPtr detailImageViewRightConstraint_;
    fnd::Size imageSize_{0, 0};
};

}  // namespace orv
