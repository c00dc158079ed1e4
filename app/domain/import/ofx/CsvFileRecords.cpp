/*
 * Holds one process-wide records object behind a mutex; shared() returns its own pointer copy, so
 * an object in use survives a later setShared, and the answer is null until one is registered.
 */
#include "app/domain/import/ofx/CsvFileRecords.h"

#include <mutex>

namespace orv {
namespace {

struct SharedRecords {
    std::mutex mutex;
    std::shared_ptr<CsvFileRecords> records;
};

SharedRecords& sharedRecords() {
    static SharedRecords shared;
    return shared;
}

}  // namespace

std::shared_ptr<CsvFileRecords> CsvFileRecords::shared() {
    std::lock_guard<std::mutex> guard(sharedRecords().mutex);
    return sharedRecords().records;
}

void CsvFileRecords::setShared(std::shared_ptr<CsvFileRecords> records) {
    std::lock_guard<std::mutex> guard(sharedRecords().mutex);
    sharedRecords().records = std::move(records);
}

}  // namespace orv
