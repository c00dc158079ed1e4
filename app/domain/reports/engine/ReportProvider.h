#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Date.h"

namespace orv {

class Balance;
class Categories;
class ClassType;
class Payee;
class TransactionType;

// A record of one report's parameters: one class, account, payee, kind and category, the
// period and the period on display, and the key of the component shown. Made with no
// selection and both periods set to the current month.
class ReportProvider {
public:
    ReportProvider();

    std::shared_ptr<ClassType> classType;
    std::shared_ptr<Balance> cashFlow;
    std::shared_ptr<Payee> payee;
    std::shared_ptr<TransactionType> transactionType;
    std::shared_ptr<Categories> category;
    fnd::Date beginDate;
    fnd::Date endDate;
    fnd::Date beginViewDate;
    fnd::Date endViewDate;
    std::string componentPrimaryKey;
};

}  // namespace orv
