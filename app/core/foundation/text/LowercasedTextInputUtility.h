#pragma once

#include <string>

#include "app/core/foundation/text/OVEditableText.h"
#include "platform/foundation/Range.h"

namespace orv {

// Keeps e-mail fields in lower case: typed or pasted capitals are inserted as
// small letters at the insertion point.
class LowercasedTextInputUtility {
public:
    // The text-field step for an edit of `range` with `replacement`: true
    // when the field should apply the edit itself (nothing to lower-case);
    // false when this step has applied it.
    static bool textField(OVEditableText& field, fnd::Range range, const std::string& replacement);
};

}  // namespace orv
