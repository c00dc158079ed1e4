#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orv {

class Csv;
class CsvTransaction;

// The field types of CSV columns (what a column's values become in a transaction) and the
// making of a CSV line's record.
//
//  0 not used       4 account           8 currency      12 second sum
//  1 category       5 second account    9 check number  13 transaction type
//  2 sum            6 description      10 class         14 expense sum
//  3 date           7 payee            11 time of day   15 income sum
class CsvImportFields {
public:
    // The types in the order the column assignment offers them.
    static std::vector<int32_t> importParameterArray();
    // The type's title in the interface language; "" outside 0 to 15.
    static std::string nameForParameter(int32_t type);

    // A new line record: an empty transaction registered by an import (class type 3) of a CSV
    // file (import type 2), an empty `Csv` record, both flags off.
    static std::shared_ptr<CsvTransaction> makeCsvTransaction();
    // The line's `Csv` record.
    static std::shared_ptr<Csv> csvOf(const CsvTransaction& line);
};

}  // namespace orv
