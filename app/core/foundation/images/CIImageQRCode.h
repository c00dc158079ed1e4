#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace cg {
class Image;
}

namespace orv {

// The QR code of `text`'s ISO Latin-1 bytes at error-correction level M, each module `scale`
// pixels square (black on white, with the quiet zone), as a picture of scale 1. None for an
// empty text, a text with a character outside ISO Latin-1 or one too long for a symbol, and a
// scale below 1.
std::shared_ptr<cg::Image> qrCodeImageWithString(const std::string& text, int64_t scale);

}  // namespace orv
