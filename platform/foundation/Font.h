#pragma once

#include <string>
#include <vector>

namespace fnd {

// A font descriptor: family, point size, weight and OpenType feature
// settings. Drawing and measuring code resolves it to a real face; the
// descriptor itself needs no fonts.
class Font {
public:
    // Weights on the usual 100-900 scale.
    static constexpr int kWeightRegular = 400;
    static constexpr int kWeightMedium = 500;
    static constexpr int kWeightSemibold = 600;
    static constexpr int kWeightBold = 700;
    // The family name that stands for the platform's interface font.
    static constexpr const char* kSystemFamilyName = "Sans";
    // The point size of the platform's standard interface text.
    static constexpr double kSystemFontSize = 17;
    // The feature that gives every digit the same advance.
    static constexpr const char* kTabularDigitsFeature = "tnum";

    Font() = default;
    Font(std::string familyName, double pointSize, int weight = kWeightRegular)
        : familyName_(std::move(familyName)), pointSize_(pointSize), weight_(weight) {}

    static double systemFontSize() { return kSystemFontSize; }
    // The interface font at the standard size.
    static Font systemFont() { return systemFontOfSize(kSystemFontSize); }
    static Font systemFontOfSize(double pointSize) {
        return Font(kSystemFamilyName, pointSize, kWeightRegular);
    }
    static Font boldSystemFontOfSize(double pointSize) {
        return Font(kSystemFamilyName, pointSize, kWeightBold);
    }
    // The interface font whose digits all have one width, for columns of amounts.
    static Font monospacedDigitSystemFontOfSize(double pointSize, int weight = kWeightRegular) {
        return Font(kSystemFamilyName, pointSize, weight)
            .fontWithFeatureSettings({kTabularDigitsFeature});
    }

    const std::string& familyName() const { return familyName_; }
    double pointSize() const { return pointSize_; }
    int weight() const { return weight_; }
    bool isBold() const { return weight_ >= kWeightSemibold; }
    bool isSystemFont() const { return familyName_ == kSystemFamilyName; }
    // OpenType feature tags switched on for this font, such as "tnum".
    const std::vector<std::string>& featureSettings() const { return featureSettings_; }
    bool hasFeature(const std::string& tag) const {
        for (const std::string& f : featureSettings_) {
            if (f == tag) {
                return true;
            }
        }
        return false;
    }

    // The same descriptor at another size (weight and features kept).
    Font fontWithSize(double pointSize) const {
        Font out = *this;
        out.pointSize_ = pointSize;
        return out;
    }
    // The same descriptor with another weight (size and features kept).
    Font fontWithWeight(int weight) const {
        Font out = *this;
        out.weight_ = weight;
        return out;
    }
    // The same descriptor with these features instead of its own.
    Font fontWithFeatureSettings(std::vector<std::string> features) const {
        Font out = *this;
        out.featureSettings_ = std::move(features);
        return out;
    }

    friend bool operator==(const Font&, const Font&) = default;

private:
    std::string familyName_ = kSystemFamilyName;
    double pointSize_ = kSystemFontSize;
    int weight_ = kWeightRegular;
    std::vector<std::string> featureSettings_;
};

}  // namespace fnd
