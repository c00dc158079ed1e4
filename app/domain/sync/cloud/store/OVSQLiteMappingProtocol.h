#pragma once

#include <memory>

#include "app/core/foundation/mapping/OVMapping.h"
#include "app/core/storage/queue/OVSQLiteTableDefinition.h"

namespace orv {

// What a record class of the sync local store offers: its table and the mapping of its
// properties to that table's columns (key paths are column names). Both belong to the class:
// every instance answers the same objects, made once, which nobody changes afterwards.
class OVSQLiteMappingProtocol {
public:
    virtual ~OVSQLiteMappingProtocol() = default;
    virtual std::shared_ptr<const OVSQLiteTableDefinition> sqliteTable() const = 0;
    virtual std::shared_ptr<const OVMapping> sqliteMapping() const = 0;
};

// The protocol answered from the class's own `classSQLiteTable()` and `classSQLiteMapping()`:
//     class OVCDevice : public fnd::Object, public OVSQLiteMappedRecord<OVCDevice> { ... };
template <typename Record>
class OVSQLiteMappedRecord : public OVSQLiteMappingProtocol {
public:
    std::shared_ptr<const OVSQLiteTableDefinition> sqliteTable() const override {
        return Record::classSQLiteTable();
    }
    std::shared_ptr<const OVMapping> sqliteMapping() const override {
        return Record::classSQLiteMapping();
    }
};

// A column of a table definition, made in one line.
std::shared_ptr<OVSQLiteColumnDefinition> syncStoreColumn(const char* name, uint64_t type,
                                                          OVSQLiteColumnAttributes attributes = 0,
                                                          const char* defaultValue = nullptr);

}  // namespace orv
