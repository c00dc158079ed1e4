#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Date.h"
#include "platform/foundation/Geometry.h"
#include "platform/graphics/Image.h"

namespace orv {

// The extension's items, filled from the shared files the application writes (it never sees
// the ledger's records): accounts ("balance.xml") and categories ("category.xml"), both with a
// picture, and planned payments ("notifications.xml"). Made by the loaders of
// TodayWidgetAddLogic and TodayWidgetLogic and never written back.

// A picture name shorter than this is one of the extension's own pictures.
inline constexpr size_t kTodayStandardImageNameLimit = 22;

// `image` cut to the oval of `size`: aspect fill, centred, at the screen's scale, clear around;
// none for no image or an empty size.
cg::ImagePtr todayCircularImage(const cg::ImagePtr& image, fnd::Size size);

class TodayObject {
public:
    virtual ~TodayObject() = default;

    std::string primaryKey;
    std::string name;
    std::string imageName;
    // The loaded picture (set by the loader).
    cg::ImagePtr image;
    // Position slot; 0 from the factories.
    int64_t index = 0;
    // The picture a ring-framed icon last asked for.
    cg::ImagePtr arcImage;

    // A built-in picture: a name that is not empty and shorter than 22 characters.
    bool isStandartImage() const;
    // The cached `arcImage` when its size is `size`; otherwise `image` becomes it (custom
    // pictures arrive cut to a circle already).
    cg::ImagePtr arcImageForSize(fnd::Size size);
    // `image` cut to the oval of the rectangle's size.
    cg::ImagePtr circularImageWithRect(fnd::Rect rect) const;
};

// An account the widget offers for quick add; `balanceType` 0 a cash-flow account, 1 a card.
class TodayBalance : public TodayObject {
public:
    std::string currencySymbol;
    int32_t currencyDecimalPlaces = 0;
    int64_t balanceType = 0;

    static std::shared_ptr<TodayBalance> balanceWithPrimaryKey(std::string primaryKey,
                                                               std::string name,
                                                               std::string imageName,
                                                               std::string currencySymbol,
                                                               int32_t currencyDecimalPlaces);
};

// A category the widget offers for quick add, with its current budget.
class TodayCategory : public TodayObject {
public:
    double planSum = 0;
    double factSum = 0;
    // The category's default account; may be absent.
    std::optional<std::string> defaultBalancePK;

    static std::shared_ptr<TodayCategory> categoryWithPrimaryKey(
        std::string primaryKey, std::string name, std::string imageName,
        std::optional<std::string> balancePK, double planSum, double factSum);

    // The spent share of the budget, each sum first bank-rounded to 2 places: fact / plan;
    // with no plan above 0, 2.0 when something was spent, else 0.0. The rings take 1.0 as a
    // full budget.
    double currentBudgetProgressValue() const;
};

// A planned payment of the reminder list.
class TodayTransaction {
public:
    std::string name;
    fnd::Date date;
    std::string imageName;
    // Already formatted by the application.
    std::string amount;
    bool isIncome = false;
    bool isExpense = false;
    // "" when the entry names none.
    std::string planPrimaryKey;
    bool isSinglePlan = false;
    // 0 when loaded; the list numbers its rows in it.
    int64_t index = 0;
};

}  // namespace orv
