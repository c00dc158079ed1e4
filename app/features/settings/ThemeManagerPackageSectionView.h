#pragma once

#include <memory>
#include <string>

#include "platform/ui/HeaderFooterView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace orv {

class BadgeView;

// The header of one theme package on the theme screen: the package title in upper case over a
// band in the theme's placeholder colour, and a "new" badge right after the title's text (left
// of it in a right-to-left layout) while the package has not been seen.
//
// Made from the layout named after the class (ThemeManagerPackageSectionView::registerLayout),
// which sets the outlets; the theme colours are taken again whenever it is made or reused.
class ThemeManagerPackageSectionView : public ui::HeaderFooterView {
public:
    static constexpr const char* kClassName = "ThemeManagerPackageSectionView";
    // The room between the title's text and the badge.
    static constexpr double kBadgeSpacing = 14;

    using ui::HeaderFooterView::HeaderFooterView;

    // Registers the class and its layout: a 25-point header whose band and title fill the
    // content view, the title 15 points in from either side.
    static void registerLayout();

    // MARK: outlets
    std::shared_ptr<ui::View> backgroundColorView() const { return backgroundColorView_; }
    void setBackgroundColorView(std::shared_ptr<ui::View> view) {
        backgroundColorView_ = std::move(view);
    }
    std::shared_ptr<ui::Label> titleLabel() const { return titleLabel_; }
    void setTitleLabel(std::shared_ptr<ui::Label> label) { titleLabel_ = std::move(label); }
    // The badge while shown, else null.
    const std::shared_ptr<BadgeView>& badgeView() const { return badgeView_; }

    // Shows the "NewTitle" badge (made when missing) or removes it.
    void showBadge(bool show);
    // Shows a package: its title in upper case in the bold header font, and the badge or none.
    void showPackage(const std::string& title, bool badged);
    // Takes the theme's colours and fonts, and the alignment of the layout direction.
    void initialize();

    void awakeFromNib() override;
    void prepareForReuse() override;
    void layoutSubviews() override;

private:
    void placeBadge();

    std::shared_ptr<ui::View> backgroundColorView_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<BadgeView> badgeView_;
};

}  // namespace orv
