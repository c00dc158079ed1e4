/*
 * Builds the widget's items, cuts their pictures to circles and works out how much of a budget is
 * spent. The factories only fill in fields; the picture, the slot and the kind of account keep
 * their defaults until a loader sets them. The circle cut draws into an image context of its own
 * and leaves the source picture as it was.
 */
#include "extensions/today/logic/TodayItems.h"

#include "app/shared/today/TodayRounding.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/Path.h"

namespace orv {

cg::ImagePtr todayCircularImage(const cg::ImagePtr& image, fnd::Size size) {
    if (!image) {
        return nullptr;
    }
    const double w = size.width, h = size.height;
    const double pw = image->size().width, ph = image->size().height;
    // Written as !(x > 0) so that NaN is refused along with zero and negative sizes; the divisions
    // below rely on it.
    if (!(w > 0) || !(h > 0) || !(pw > 0) || !(ph > 0)) {
        return nullptr;
    }
    // Aspect fill: to the target's width, or to its height when that leaves a gap.
    fnd::Size scaled{w, w * ph / pw};
    // A 40×20 picture for a 10×10 target first becomes 10×5, which is too low, so it is scaled to
    // 20×10 instead.
    if (scaled.height < h) {
        scaled = {pw * h / ph, h};
    }
    cg::ImageContextScope scope(size, false, cg::ImageContext::mainScreenScale());
    if (!scope) {
        return nullptr;
    }
    // The clip has to be set before drawing, as it only affects what is drawn after it. In the
    // 20×10 example the picture then starts at x = -5 and loses 5 points on either side.
    scope.context().addClip(cg::Path::oval(fnd::Rect(0, 0, w, h)));
    image->drawInRect(fnd::Rect((w - scaled.width) / 2, (h - scaled.height) / 2, scaled.width,
                                scaled.height));
    return scope.image();
}

bool TodayObject::isStandartImage() const {
    return !imageName.empty() && imageName.size() < kTodayStandardImageNameLimit;
}

cg::ImagePtr TodayObject::arcImageForSize(fnd::Size size) {
    // Only the size is compared, so a picture replaced by another is still answered from the cache
    // while the cached size fits. On a miss `image` is taken as it is, without scaling, and may be
    // null.
    if (arcImage && arcImage->size() == size) {
        return arcImage;
    }
    arcImage = image;
    return arcImage;
}

cg::ImagePtr TodayObject::circularImageWithRect(fnd::Rect rect) const {
    return todayCircularImage(image, rect.size);
}

std::shared_ptr<TodayBalance> TodayBalance::balanceWithPrimaryKey(std::string primaryKey,
                                                                  std::string name,
                                                                  std::string imageName,
                                                                  std::string currencySymbol,
                                                                  int32_t currencyDecimalPlaces) {
    auto balance = std::make_shared<TodayBalance>();
    balance->primaryKey = std::move(primaryKey);
    balance->name = std::move(name);
    balance->imageName = std::move(imageName);
    balance->currencySymbol = std::move(currencySymbol);
    balance->currencyDecimalPlaces = currencyDecimalPlaces;
    return balance;
}

std::shared_ptr<TodayCategory> TodayCategory::categoryWithPrimaryKey(
    std::string primaryKey, std::string name, std::string imageName,
    std::optional<std::string> balancePK, double planSum, double factSum) {
    auto category = std::make_shared<TodayCategory>();
    category->primaryKey = std::move(primaryKey);
    category->name = std::move(name);
    category->imageName = std::move(imageName);
    category->defaultBalancePK = std::move(balancePK);
    category->planSum = planSum;
    category->factSum = factSum;
    return category;
}

double TodayCategory::currentBudgetProgressValue() const {
    const double plan = TodayRounding::bankingRounding(planSum, 2);
    // A plan that rounds to nothing counts as none (no division by zero).
    if (!(planSum > 0) || !(plan > 0)) {
        // With nothing planned, any spending reads as far over budget, while a zero or negative
        // fact reads as nothing spent.
        return factSum > 0 ? 2.0 : 0.0;
    }
    // Not capped: 50 of 200 gives 0.25, and 125 of 100 gives 1.25.
    return TodayRounding::bankingRounding(factSum, 2) / plan;
}

}  // namespace orv
