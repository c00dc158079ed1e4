#pragma once

#include <string>

namespace orv {

// The figures a bank reports for one account during a load, carried from the account list to
// the import.
struct OBAccountActual {
    double balanceSum = 0;
    double limitSum = 0;
    std::string institutionId;
};

}  // namespace orv
