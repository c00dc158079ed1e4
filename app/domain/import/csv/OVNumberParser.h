#pragma once

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/domain/import/csv/OVNumberComponents.h"
#include "app/domain/import/csv/OVNumberParserConfiguration.h"
#include "app/domain/import/csv/OVSeparatorsConfiguration.h"

namespace orv {

// Reads a batch of amount texts from one file whose decimal and grouping separators are not
// known: every text is split into runs of digits and of separators, the batch as a whole
// settles which separator is decimal and which groups, and only then is each text converted.
// Without any evidence the preferred locale's separators apply. One parser per batch.
class OVNumberParser {
public:
    explicit OVNumberParser(std::shared_ptr<const OVNumberParserConfiguration> configuration);

    // One number per text, in order; a text that cannot be read is 0 (logged at WARN).
    std::vector<double> parseAmountFromStrings(const std::vector<std::string>& texts) const;

    std::vector<OVNumberComponents> numberComponentsFromStrings(
        const std::vector<std::string>& texts) const;
    OVSeparatorsConfiguration separatorsConfigurationFromNumberComponents(
        const std::vector<OVNumberComponents>& components) const;
    std::vector<double> numbersFromNumberComponents(
        const std::vector<OVNumberComponents>& components,
        const OVSeparatorsConfiguration& separators) const;

    const OVNumberParserConfiguration& configuration() const { return *configuration_; }

private:
    OVNumberComponents componentsOfText(const std::string& text) const;

    std::shared_ptr<const OVNumberParserConfiguration> configuration_;
    std::unordered_set<int32_t> decimalSet_;
    std::unordered_set<int32_t> groupingSet_;
    // Grouping characters no locale uses as a decimal separator.
    std::unordered_set<int32_t> explicitGroupingSet_;
};

}  // namespace orv
