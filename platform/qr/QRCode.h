#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace cg {
class Image;
}

namespace qr {

// How much of a symbol may be lost and still read: about 7, 15, 25 and 30 % of its code words.
enum class ErrorCorrection : int32_t { Low = 0, Medium = 1, Quartile = 2, High = 3 };

// One QR symbol: a square of dark and light modules, without its quiet zone.
class Code {
public:
    Code(int version, int width, std::vector<bool> modules);

    // The symbol's version (1 to 40); the width is 17 + 4 × version modules.
    int version() const { return version_; }
    int width() const { return width_; }
    // Whether the module in column `x`, row `y` (from the top-left) is dark; light outside.
    bool isDark(int x, int y) const;

private:
    int version_;
    int width_;
    std::vector<bool> modules_;
};

// The symbol of `bytes` taken as 8-bit data (no reading as digits, letters or kanji), in the
// smallest version that holds them at `level`. None when there is nothing to encode or the
// bytes do not fit a version-40 symbol. Safe from any thread.
std::optional<Code> encode(std::string_view bytes, ErrorCorrection level);

// The symbol drawn black on white with a quiet zone of 4 modules on each side, each module a
// square of `scale` × `scale` pixels, as a picture of scale 1. None for a scale below 1 or a
// picture over 16384 pixels wide.
std::shared_ptr<cg::Image> image(const Code& code, int scale);

// The quiet zone's width in modules.
constexpr int kQuietZoneModules = 4;

}  // namespace qr
