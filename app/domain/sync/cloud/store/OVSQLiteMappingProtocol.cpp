/*
 * Builds a column definition in one call; a null default leaves the column without a default
 * value, while an empty string is still handed on as one.
 */
#include "app/domain/sync/cloud/store/OVSQLiteMappingProtocol.h"

namespace orv {

std::shared_ptr<OVSQLiteColumnDefinition> syncStoreColumn(const char* name, uint64_t type,
                                                          OVSQLiteColumnAttributes attributes,
                                                          const char* defaultValue) {
    auto column = std::make_shared<OVSQLiteColumnDefinition>(name, type);
    column->withAttributes(attributes);
    if (defaultValue != nullptr) {
        column->withDefaultValue(defaultValue);
    }
    return column;
}

}  // namespace orv
