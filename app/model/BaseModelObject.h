#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/model/BaseGuideObject.h"
#include "platform/foundation/Date.h"

namespace orv {

class CurrencyInfo;

// An amount-bearing record: sum, note, date and currency, and its picture attachments.
//
// The note takes the place of the object's self-description: description() is the note, so a
// record formatted into a log text yields its note.
class BaseModelObject : public BaseGuideObject {
public:
    BaseModelObject() = default;

    static std::shared_ptr<BaseModelObject> create() { return createInstance<BaseModelObject>(); }

    // Rates whose absolute value is below this (2^-52) count as zero.
    static constexpr double kZeroRateBound = 2.220446049250313e-16;

    double sum() const { return sum_; }
    void setSum(double sum) { sum_ = sum; }
    std::string description() const override { return description_; }
    void setDescription(std::string description) { description_ = std::move(description); }
    const std::optional<fnd::Date>& date() const { return date_; }
    void setDate(std::optional<fnd::Date> date) { date_ = date; }
    // The currency record; it answers CurrencyInfo.
    const std::shared_ptr<BaseObject>& currency() const { return currency_; }
    void setCurrency(std::shared_ptr<BaseObject> currency) { currency_ = std::move(currency); }

    // Picture attachments: none until loaded (or decoded); the pictures added while editing.
    const std::optional<std::vector<fnd::ObjectPtr>>& imageArray() const { return imageArray_; }
    void setImageArray(std::optional<std::vector<fnd::ObjectPtr>> images);
    const std::vector<fnd::ObjectPtr>& tmpImageArray() const { return tmpImageArray_; }
    void setTmpImageArray(std::vector<fnd::ObjectPtr> images) {
        tmpImageArray_ = std::move(images);
    }
    bool loadImages() const { return loadImages_; }
    void setLoadImages(bool loadImages) { loadImages_ = loadImages; }
    // Whether the decoded archive carried pictures.
    bool imageArrayDecoded() const { return imageArrayDecoded_; }

    // The sum in the profile's default currency, under the zero-rate guard.
    double defaultCurrencySum() const;
    // The currency's symbol; empty without a currency.
    std::string currencySymbol() const;

    // The zero-rate guard of every conversion through the default currency: the amount divided
    // by the currency's rate, or the amount itself when the rate (0 without a currency) is
    // below kZeroRateBound; `message`, when given, is then logged with the currency's key in
    // place of its "%@".
    static double amountInDefaultCurrency(double amount, const BaseObject* currency,
                                          std::string_view message = {});

    void applyCreationDefaults() override;
    void encodeWithAnyCoder(AnyCoder& coder) const override;
    void initWithAnyCoder(AnyCoder& coder) override;

    ORV_DECLARE_PROPERTIES(BaseModelObject);

private:
    double sum_ = 0;
    std::string description_;
    std::optional<fnd::Date> date_;
    std::shared_ptr<BaseObject> currency_;
    std::optional<std::vector<fnd::ObjectPtr>> imageArray_;
    std::vector<fnd::ObjectPtr> tmpImageArray_;
    bool loadImages_ = false;
    bool imageArrayDecoded_ = false;
};

}  // namespace orv
