#pragma once

#include <memory>
#include <string>

#include "platform/ui/CollectionView.h"
#include "platform/ui/Label.h"

namespace orv {

// The header of a section of the accounts collection: its title and its total, between two
// 1-point grey lines.
class BalanceCollectionViewHeader : public ui::CollectionReusableView {
public:
    static constexpr const char* kClassName = "BalanceCollectionViewHeader";
    static constexpr double kLineWhite = 0.8;
    using ui::CollectionReusableView::CollectionReusableView;

    std::shared_ptr<ui::Label> titleLabel() const { return titleLabel_.lock(); }
    void setTitleLabel(const std::shared_ptr<ui::Label>& l) { titleLabel_ = l; }
    std::shared_ptr<ui::Label> sumLabel() const { return sumLabel_.lock(); }
    void setSumLabel(const std::shared_ptr<ui::Label>& l) { sumLabel_ = l; }

    void awakeFromNib() override;
    void prepareForReuse() override;
    std::string className() const override { return kClassName; }

private:
    void clear();

    std::weak_ptr<ui::Label> titleLabel_;
    std::weak_ptr<ui::Label> sumLabel_;
};

}  // namespace orv
