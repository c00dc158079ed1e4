#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Value.h"

namespace orv {

// A piece of SQL with plain "?" placeholders and the values they take, in the order the
// placeholders appear. Pieces are put together in text order so that the values stay in step.
struct SqlExpression {
    std::string text;
    std::vector<fnd::Value> values;

    bool empty() const { return text.empty(); }
    // Appends the other piece's text and values.
    SqlExpression& operator+=(const SqlExpression& other) {
        text += other.text;
        values.insert(values.end(), other.values.begin(), other.values.end());
        return *this;
    }
    SqlExpression& operator+=(const std::string& plain) {
        text += plain;
        return *this;
    }
};

}  // namespace orv
