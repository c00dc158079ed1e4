#include "app/model/BaseModelObject.h"

#include <cmath>

#include "app/Common/AnyCoder/AnyCoder.h"
#include "app/Common/Logger/OVLog.h"
#include "app/foundation/text/OVStringFormat.h"
#include "app/model/CurrencyInfo.h"
#include "app/model/ModelEnvironment.h"

namespace orv {

ORV_CLASS(BaseModelObject, BaseGuideObject) {
    p.add("sum", &BaseModelObject::sum, &BaseModelObject::setSum);
    p.add("description", &BaseModelObject::description_);
    p.add("date", &BaseModelObject::date_);
    p.add("currency", &BaseModelObject::currency_);
}

namespace {

constexpr std::string_view kSumKey = "sum";
constexpr std::string_view kDescriptionKey = "description";
constexpr std::string_view kDateKey = "date";
constexpr std::string_view kCurrencyKey = "currency";
constexpr std::string_view kImageArrayKey = "imageArray";
constexpr std::string_view kZeroRateMessage = "BaseModelLogic: Currency has zero rate %@";

}  // namespace

void BaseModelObject::setImageArray(std::optional<std::vector<fnd::ObjectPtr>> images) {
    imageArray_ = std::move(images);
}

double BaseModelObject::defaultCurrencySum() const {
    return amountInDefaultCurrency(sum_, currency_.get(), kZeroRateMessage);
}

std::string BaseModelObject::currencySymbol() const {
    const auto* info = dynamic_cast<const CurrencyInfo*>(currency_.get());
    return info != nullptr ? info->symbol() : std::string();
}

double BaseModelObject::amountInDefaultCurrency(double amount, const BaseObject* currency,
                                                std::string_view message) {
    const auto* info = dynamic_cast<const CurrencyInfo*>(currency);
    double rate = info != nullptr ? info->rate() : 0;
    if (std::fabs(rate) < kZeroRateBound || std::isnan(rate)) {
        if (!message.empty()) {
            OV_LOG_ERROR(OVStringFormat::stringWithFormat(
                message, {info != nullptr ? info->key() : std::string("(null)")}));
        }
        return amount;
    }
    return amount / rate;
}

void BaseModelObject::applyCreationDefaults() {
    BaseGuideObject::applyCreationDefaults();
    sum_ = 0;
    description_.clear();
    date_ = fnd::Date::now();
    currency_ = ModelEnvironment::shared()->defaultCurrency();
    imageArray_.reset();
    tmpImageArray_.clear();
}

void BaseModelObject::encodeWithAnyCoder(AnyCoder& coder) const {
    try {
        BaseGuideObject::encodeWithAnyCoder(coder);
        coder.encodeDouble(sum_, kSumKey);
        coder.encodeObject(fnd::Value(description_), kDescriptionKey);
        if (date_) {
            coder.encodeObject(fnd::Value(*date_), kDateKey);
        }
        if (currency_) {
            coder.encodeObject(fnd::ArchiveValue(currency_), kCurrencyKey);
        }
        // Pictures travel only to nearby devices, and only once loaded.
        if (ModelEnvironment::shared()->archiveForBluetoothSync() && imageArray_) {
            coder.encodeArray(fnd::ArchiveValue(*imageArray_), kImageArrayKey);
        }
    } catch (...) {
        // The archive keeps what was written; the subclass writes its own keys.
    }
}

void BaseModelObject::initWithAnyCoder(AnyCoder& coder) {
    try {
        BaseGuideObject::initWithAnyCoder(coder);
        sum_ = coder.decodeDoubleForKey(kSumKey);
        description_ = coder.decodeStringForKey(kDescriptionKey);
        date_ = coder.decodeDateForKey(kDateKey);
        currency_ = coder.decodeObjectOfClass<BaseObject>(kCurrencyKey);
        fnd::ArchiveValue images = coder.decodeArrayForKey(kImageArrayKey);
        std::vector<fnd::ObjectPtr> decoded;
        for (const fnd::ArchiveValue& element : images.elements()) {
            if (element.isObject()) {
                decoded.push_back(element.object());
            }
        }
        imageArrayDecoded_ = !decoded.empty();
        imageArray_ = std::move(decoded);
    } catch (...) {
        // The fields read so far stay.
    }
}

}  // namespace orv
