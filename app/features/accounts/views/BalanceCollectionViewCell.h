/*
 * Holds weak references to the three subviews of an account tile and hands them out as shared
 * pointers, which the implementation tests before each use.
 */
#pragma once

#include <memory>
#include <string>

#include "platform/ui/CollectionView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace orv {

class Balance;

// A tile of the accounts collection: the account's picture, its name and its balance (the
// available credit of a credit card).
class BalanceCollectionViewCell : public ui::CollectionViewCell {
public:
    // The controller's cellClass() returns this constant too, so the collection and className()
    // agree on the type name.
    static constexpr const char* kClassName = "BalanceCollectionViewCell";
    using ui::CollectionViewCell::CollectionViewCell;

    // Null when no view was set or when it has since been destroyed.
    std::shared_ptr<ui::ImageView> iconImageView() const { return iconImageView_.lock(); }
    void setIconImageView(const std::shared_ptr<ui::ImageView>& v) { iconImageView_ = v; }
    std::shared_ptr<ui::Label> titleLabel() const { return titleLabel_.lock(); }
    void setTitleLabel(const std::shared_ptr<ui::Label>& l) { titleLabel_ = l; }
    std::shared_ptr<ui::Label> subtitleLabel() const { return subtitleLabel_.lock(); }
    void setSubtitleLabel(const std::shared_ptr<ui::Label>& l) { subtitleLabel_ = l; }

    void setItem(const std::shared_ptr<Balance>& account);
    void awakeFromNib() override;
    void prepareForReuse() override;
    std::string className() const override { return kClassName; }

private:
    void clear();

    // The setters do not keep the views alive: something else, such as the view tree, has to own
    // them.
    std::weak_ptr<ui::ImageView> iconImageView_;
    std::weak_ptr<ui::Label> titleLabel_;
    std::weak_ptr<ui::Label> subtitleLabel_;
};

}  // namespace orv
