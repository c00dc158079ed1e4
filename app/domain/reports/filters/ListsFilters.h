#pragma once

namespace orv {

// The start-up of the filter sources' library: registers the account, payee, class, member,
// cleared-state and debt-report-step sources with FilterItemsFactory by field type. Called by
// the application entry (and by the tests) once; calling again changes nothing.
class ListsFilters {
public:
    ListsFilters() = delete;
    static void registerServices();
};

}  // namespace orv
