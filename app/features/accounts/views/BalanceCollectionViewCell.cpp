/*
 * Fills a collection tile from an account and blanks it again. Loading from the nib, reuse and a
 * null account all go through clear(), so a recycled tile holds no picture or text of its former
 * account while it waits for setItem.
 */
#include "app/features/accounts/views/BalanceCollectionViewCell.h"

#include "app/core/model/Balance.h"

namespace orv {

void BalanceCollectionViewCell::awakeFromNib() {
    ui::CollectionViewCell::awakeFromNib();
    clear();
}

void BalanceCollectionViewCell::prepareForReuse() {
    ui::CollectionViewCell::prepareForReuse();
    clear();
}

void BalanceCollectionViewCell::clear() {
    if (auto icon = iconImageView()) {
        icon->setImage(nullptr);
    }
    // A label that was not connected comes back null and is skipped.
    for (const auto& label : {titleLabel(), subtitleLabel()}) {
        if (label) {
            label->setText("");
        }
    }
}

void BalanceCollectionViewCell::setItem(const std::shared_ptr<Balance>& account) {
    if (!account) {
        clear();
        return;
    }
    if (auto icon = iconImageView()) {
        icon->setImage(account->image());
    }
    if (auto label = titleLabel()) {
        label->setText(account->name());
    }
    if (auto label = subtitleLabel()) {
        label->setText(account->sumString());
    }
    setNeedsDisplay();
}

}  // namespace orv
