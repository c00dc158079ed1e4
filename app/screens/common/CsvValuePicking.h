#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"

namespace orv {

// What the CSV import's value-mapping step sets on the lists it opens to tie a value of the file
// to a ledger object (the lists live in a library above this one and register under the segues
// below). The choice handed back: an object; a null object for "create new" (the import makes
// one named after the value); nothing for "not used". The list closes itself after answering.
class CsvValuePicking {
public:
    using ReturnValueHandler = std::function<void(std::optional<fnd::ObjectPtr> choice)>;

    virtual ~CsvValuePicking() = default;
    virtual void setListTitle(const std::string& title) = 0;
    // The first row reads "CreateNewTitle" and answers create new.
    virtual void setShowCreateNewCell(bool show) = 0;
    virtual void setReturnValueHandler(ReturnValueHandler handler) = 0;
};

// The list of accounts, classes, payees or transaction types.
class CsvGuidValuePicking : public CsvValuePicking {
public:
    static constexpr const char* kSegue = "CsvGuidFilterListViewController";

    virtual void setReportType(int32_t type) = 0;
    virtual void setShowAllCell(bool show) = 0;
    // A row "CsvPrameterNotUseRecord" that answers not used.
    virtual void setShowNotUsedCell(bool show) = 0;
    // The existing items only, each row answering its object.
    virtual void setShowForCsvImport(bool show) = 0;
    // The model class listed ("Balance", "ClassType", "Payee", "TransactionType").
    virtual void setItemClass(const std::string& className) = 0;
};

// The list of the categories of one flow (1 income, 2 expense); a category with subcategories
// answers nothing.
class CsvCategoryValuePicking : public CsvValuePicking {
public:
    static constexpr const char* kSegue = "CsvFilterCategoryViewController";

    virtual void setFlowType(int64_t flowType) = 0;
};

}  // namespace orv
