#pragma once

#include <memory>
#include <string>
#include <vector>

namespace orv {

// Turns an amount text of an imported column into a plain number text in the
// formatter locale, deciding from the text and the column's other texts
// which of "," and "." separates decimals. The ledger model registers the open
// profile's formatters as the normaliser; nothing is registered while no
// profile is open.
class OVAmountTextNormalizer {
public:
    virtual ~OVAmountTextNormalizer() = default;
    virtual std::string formatDoubleString(const std::string& text,
                                           const std::vector<std::string>& otherStrings) const = 0;

    static std::shared_ptr<const OVAmountTextNormalizer> shared();
    static void setShared(std::shared_ptr<const OVAmountTextNormalizer> normalizer);
};

}  // namespace orv
