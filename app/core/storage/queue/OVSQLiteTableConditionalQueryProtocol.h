#pragma once

#include <string>
#include <vector>

#include "app/core/storage/queue/OVSQLiteTableQueryProtocol.h"

namespace orv {

// A table statement with a WHERE clause: every condition column must equal its
// placeholder.
class OVSQLiteTableConditionalQueryProtocol : public OVSQLiteTableQueryProtocol {
public:
    virtual const std::vector<std::string>& conditionColumns() const = 0;
    virtual void setConditionColumns(std::vector<std::string> conditionColumns) = 0;
};

}  // namespace orv
