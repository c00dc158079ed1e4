#pragma once

namespace orv {

// Registers the CSV import's file records with the statement intake (CsvFileRecords). Called
// at start-up after the statement import's registration.
void registerCsvImport();

}  // namespace orv
