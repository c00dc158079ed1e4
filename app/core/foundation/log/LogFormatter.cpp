/*
 * Anchors the abstract formatter's virtual destructor in one translation unit.
 */
#include "app/core/foundation/log/LogFormatter.h"

namespace orv {

LogFormatter::~LogFormatter() = default;

}  // namespace orv
