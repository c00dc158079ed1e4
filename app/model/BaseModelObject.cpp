/*
 * Converts record amounts to the default currency, reads the currency's symbol and moves picture
 * attachments through archives. The currency is held as a plain BaseObject, so it is cast to
 * CurrencyInfo before use, with a fallback when the cast fails. Attachments are written only for
 * device-to-device sync, while decoding replaces whatever list the record held.
 */
#include "app/model/BaseModelObject.h"

#include <cmath>

#include "app/Common/AnyCoder/AnyCoder.h"
#include "app/Common/Logger/OVLog.h"
#include "app/foundation/text/OVStringFormat.h"
#include "app/model/CurrencyInfo.h"
#include "app/model/ModelEnvironment.h"

namespace orv {

namespace {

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
    // NaN needs its own test because every ordering comparison with it is false. A usable rate
    // divides: 100 at rate 4 gives 25.
    if (std::fabs(rate) < kZeroRateBound || std::isnan(rate)) {
        if (!message.empty()) {
            OV_LOG_ERROR(OVStringFormat::stringWithFormat(
                message, {info != nullptr ? info->key() : std::string("(null)")}));
        }
        return amount;
    }
    return amount / rate;
}

void BaseModelObject::encodeImageArray(AnyCoder& coder) const {
    // Pictures travel only to nearby devices, and only once loaded.
    if (ModelEnvironment::shared()->archiveForBluetoothSync() && imageArray_) {
        coder.encodeArray(fnd::ArchiveValue(*imageArray_), kImageArrayKey);
    }
}

void BaseModelObject::decodeImageArray(AnyCoder& coder) {
    fnd::ArchiveValue images = coder.decodeArrayForKey(kImageArrayKey);
    std::vector<fnd::ObjectPtr> decoded;
    for (const fnd::ArchiveValue& element : images.elements()) {
        if (element.isObject()) {
            decoded.push_back(element.object());
        }
    }
    // Read before the move empties the vector. With no pictures decoded, imageArray_ still becomes
    // an empty list rather than none, so this flag tells whether any arrived.
    imageArrayDecoded_ = !decoded.empty();
    imageArray_ = std::move(decoded);
}

}  // namespace orv
