#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/Result.h"

namespace orv {

// The file side of device-to-device sync: the send and receive folders of the open profile
// ("SyncFilesSend", "SyncFilesReceive"), data files cut into parts and joined again, backup
// pieces, and the names a peer may give a received file. Received and joined files are written
// atomically (a temporary file in the folder, then renamed); the send folder's files are
// written in place, as the folder is emptied first and listed only once the whole set is there.
class BluetoothTransferFiles {
public:
    static constexpr size_t kPartBytes = 8192;
    // A joined data file is refused above this size.
    static constexpr size_t kMaxJoinedFileBytes = 1024 * 1024;
    // File and part indexes a peer may use are below this.
    static constexpr int64_t kMaxFileIndex = 10000;
    static constexpr const char* kBackupExtension = "back";

    // `profileFolder` is the open profile's folder; `tables` the journaled tables in order.
    BluetoothTransferFiles(const std::filesystem::path& profileFolder, std::vector<std::string> tables);

    const std::filesystem::path& sendPath() const { return sendPath_; }
    const std::filesystem::path& receivePath() const { return receivePath_; }
    const std::vector<std::string>& tables() const { return tables_; }

    // Creates the folder with its parents; true only when it was created now.
    static bool createPath(const std::filesystem::path& folder);
    // Removes every entry of the folder; errors are ignored.
    static void clearPath(const std::filesystem::path& folder);
    // "<name>.<number in ten digits>"; "" for a number that does not fit.
    static std::string rightName(const std::string& name, int64_t number);

    // Writes one data file of `table` with index `index` into the send folder: whole below
    // kPartBytes, else as parts of kPartBytes (the last holding the rest). False when a write
    // failed.
    bool writeData(const fnd::Data& bytes, const std::string& table, int64_t index) const;
    // Cuts the backup file into pieces of kPartBytes named rightName(file name, piece) in the
    // send folder; a size that is a multiple of kPartBytes (none included) ends with an empty
    // piece. False when the file cannot be read or a piece not written.
    bool splitBackup(const std::filesystem::path& backupFile) const;

    // Whether a peer may send a file of this name: "<table>_<n>.plist" or
    // "<table>_<n>_<k>.plist" for a table of the list and n, k below kMaxFileIndex, or
    // "<plain name>.back.<ten digits>".
    bool isAcceptedName(std::string_view name) const;
    // Stores a received file in the receive folder; false for a name not accepted, and when the
    // write fails.
    bool receiveFile(std::string_view name, const fnd::Data& bytes) const;
    // Joins received parts into whole data files, table by table and index by index, deleting
    // each part once joined; an index with neither a whole file nor a part 0 ends its table.
    // False when a joined file would pass kMaxJoinedFileBytes (its parts are left alone).
    bool concatenationUnarchiveFile() const;
    // The received whole data files in the order they are applied: the list's table order,
    // then the index.
    std::vector<std::filesystem::path> receivedDataFiles() const;

    // One received data file as it is applied: its whole file's name and the received files
    // that hold its bytes (the whole file, or its parts in order).
    struct ReceivedDataFile {
        std::string name;
        std::vector<std::filesystem::path> pieces;
    };
    // The received data files in the order they are applied, as concatenationUnarchiveFile
    // and receivedDataFiles give them, but with parts left as they are: the list's table
    // order, then the index; an index with neither a whole file nor a part 0 ends its table.
    // None when the parts of one pass kMaxJoinedFileBytes. Reads no file.
    std::optional<std::vector<ReceivedDataFile>> receivedDataSet() const;
    // The bytes of one received data file, its parts joined in memory; an error when they
    // pass kMaxJoinedFileBytes or a piece cannot be read.
    static fnd::Result<fnd::Data> contentsOf(const ReceivedDataFile& file);
    // Joins received backup pieces, in case-insensitive name order, into "<base>.back" in the
    // receive folder; none when there are none or the first name has no ".back." in it.
    std::optional<std::filesystem::path> joinBackupPieces() const;

    static std::string wholeFileName(const std::string& table, int64_t index);
    static std::string partFileName(const std::string& table, int64_t index, int64_t part);

private:
    std::filesystem::path sendPath_;
    std::filesystem::path receivePath_;
    std::vector<std::string> tables_;
};

}  // namespace orv
