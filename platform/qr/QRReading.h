#pragma once

// Reading QR symbols out of pictures, over Debian's zbar (`libzbar-dev`; its header stays in
// the .cpp file).

#include <string>
#include <vector>

namespace cg {
class Image;
}

namespace qr {

// The data of every QR symbol found in `image`, as the bytes the symbol holds (no conversion
// to another character set), in the decoder's order; empty when none is found. The bitmap is
// read as stored (a symbol reads in any rotation), clear pixels as white. Safe from any thread.
std::vector<std::string> decode(const cg::Image& image);

}  // namespace qr
