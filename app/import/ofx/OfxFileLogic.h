#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "app/storage/BaseLogic.h"

namespace orv {

class OfxFile;

// The statement files of the documents folder as the statement lists show them: the OFX and
// QFX files with their statement file records, the CSV files split into new and imported by the
// CSV import's records (CsvFileRecords), sorted newest first; and their deletion. Nothing is
// cached: every call lists the folder again. The entry ".Data" and files of other kinds (backups,
// "qif", ...) are never listed.
class OfxFileLogic : public BaseLogic {
public:
    static constexpr const char* kModelClass = "OfxFile";

    // An element of the statement list: a statement file or the name of a CSV file.
    using ListItem = std::variant<std::shared_ptr<OfxFile>, std::string>;
    using List = std::vector<ListItem>;

    OfxFileLogic(const std::shared_ptr<BaseProvider>& provider, const std::string& objectClass);

    static void registerLogic();
    // Registers firstLoadOfOfxFiles with the profile's after-load maintenance.
    static void registerProfileServices();

    // Builds the records file when there is none: one record per OFX or QFX file from its
    // quick scan (of two files with the same bytes, the later in the listing wins). An empty
    // folder gives an empty records file.
    void firstLoadOfOfxFiles();
    // The names of the OFX and QFX files in listing order; none when there are none.
    std::optional<std::vector<std::string>> getArrayOfOfxFiles() const;
    // One OfxFile per OFX or QFX file, filled from its record.
    std::vector<std::shared_ptr<OfxFile>> getArray() const;
    // The file of exactly that name (any kind), filled from its record; none without one.
    std::shared_ptr<OfxFile> getFileByName(const std::string& name) const;
    // The CSV file names: new ones, then imported ones.
    std::vector<std::vector<std::string>> loadCsvFilesArray() const;
    // Latest first by the statement's end date (an OfxFile) or the file's creation date (a CSV
    // name); a missing date counts as now. Equal dates keep their order.
    List sortArray(const List& items) const;
    // New files, then imported ones, each group sorted.
    std::vector<List> getSortedArray() const;
    // Removes the statement file (its record stays) and tells the observers.
    void deleteObject(const fnd::ObjectPtr& object) override;
    // Removes the CSV file's record and the file; nothing when the file is missing.
    void deleteCsvFile(const std::string& name);

    std::string className() const override { return "OfxFileLogic"; }

private:
    std::vector<std::string> listing() const;
    std::shared_ptr<OfxFile> fileOf(const std::string& name) const;
};

}  // namespace orv
