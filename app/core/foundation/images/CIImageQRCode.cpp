/*
 * Turns text into a QR picture in three steps, Latin-1 bytes, symbol, image, and returns null as
 * soon as one of the first two fails.
 */
#include "app/core/foundation/images/CIImageQRCode.h"

#include <string_view>

#include "platform/foundation/StringEncoding.h"
#include "platform/graphics/Image.h"
#include "platform/qr/QRCode.h"

namespace orv {

std::shared_ptr<cg::Image> qrCodeImageWithString(const std::string& text, int64_t scale) {
    // The upper bound also keeps the later narrowing of scale to int lossless.
    if (text.empty() || scale < 1 || scale > 1024) {
        return nullptr;
    }
    const auto latin1 = fnd::encodeString(text, fnd::StringEncoding::ISOLatin1);
    if (!latin1) {
        return nullptr;
    }
    const auto code = qr::encode(
        std::string_view(reinterpret_cast<const char*>(latin1->bytes()), latin1->length()),
        qr::ErrorCorrection::Medium);
    if (!code) {
        return nullptr;
    }
    return qr::image(*code, static_cast<int>(scale));
}

}  // namespace orv
