#pragma once

#include <filesystem>
#include <memory>
#include <optional>

namespace orv {

// The CSV import's records of the CSV files of the documents folder, as the statement list
// asks them. The CSV import registers its implementation at start-up; without one every CSV
// file is new and deleting one removes only the file.
class CsvFileRecords {
public:
    virtual ~CsvFileRecords() = default;

    // Whether the file's record says it was imported; none when it has no record.
    virtual std::optional<bool> recordedImported(const std::filesystem::path& path) = 0;
    // Checks a file without a record against the ledger, records and answers the result.
    virtual bool checkFileImported(const std::filesystem::path& path) = 0;
    // Removes the file's record.
    virtual void deletePreferenceOfCsvFile(const std::filesystem::path& path) = 0;

    static std::shared_ptr<CsvFileRecords> shared();
    static void setShared(std::shared_ptr<CsvFileRecords> records);
};

}  // namespace orv
