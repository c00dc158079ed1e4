#pragma once

#include <string>

namespace fnd {

// A font descriptor: family, point size and weight. Drawing and measuring
// code resolves it to a real face; the descriptor itself needs no fonts.
class Font {
public:
    // Weights on the usual 100-900 scale.
    static constexpr int kWeightRegular = 400;
    static constexpr int kWeightMedium = 500;
    static constexpr int kWeightSemibold = 600;
    static constexpr int kWeightBold = 700;
    // The family name that stands for the platform's interface font.
    static constexpr const char* kSystemFamilyName = "Sans";

    Font() = default;
    Font(std::string familyName, double pointSize, int weight = kWeightRegular)
        : familyName_(std::move(familyName)), pointSize_(pointSize), weight_(weight) {}

    static Font systemFontOfSize(double pointSize) {
        return Font(kSystemFamilyName, pointSize, kWeightRegular);
    }
    static Font boldSystemFontOfSize(double pointSize) {
        return Font(kSystemFamilyName, pointSize, kWeightBold);
    }

    const std::string& familyName() const { return familyName_; }
    double pointSize() const { return pointSize_; }
    int weight() const { return weight_; }
    bool isBold() const { return weight_ >= kWeightSemibold; }
    bool isSystemFont() const { return familyName_ == kSystemFamilyName; }

    // The same descriptor at another size.
    Font fontWithSize(double pointSize) const { return Font(familyName_, pointSize, weight_); }

    friend bool operator==(const Font&, const Font&) = default;

private:
    std::string familyName_ = kSystemFamilyName;
    double pointSize_ = 17;
    int weight_ = kWeightRegular;
};

}  // namespace fnd
