#pragma once

#include <memory>

namespace orv {

class Transaction;

// One line of an account register's last-import list: a ledger transaction, or a line of an
// OFX or CSV statement paired with the transaction made from it. Only an OFX line tells whether
// the bank booked it as an income.
struct LastImportedLine {
    enum class Kind { Transaction, OfxLine, CsvLine };

    std::shared_ptr<Transaction> transaction;
    Kind kind = Kind::Transaction;
    bool income = false;
};

}  // namespace orv
