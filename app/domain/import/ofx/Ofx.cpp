/*
 * Derives a statement line's short id from its primary key.
 */
#include "app/domain/import/ofx/Ofx.h"

namespace orv {

std::optional<std::string> Ofx::shortId() const {
    return OfxLine::shortIdOfKey(primaryKey());
}

}  // namespace orv
