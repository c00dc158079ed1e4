/*
 * Defines the log formatter's destructor, defaulted out of line.
 */
#include "app/Common/Logger/LogFormatter.h"

namespace orv {

LogFormatter::~LogFormatter() = default;

}  // namespace orv
