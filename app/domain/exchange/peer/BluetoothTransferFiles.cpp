/*
 * Stores sync data as numbered files in a send folder and takes a peer's files from a receive
 * folder, both under one profile folder. Outgoing data goes through writeData or splitBackup,
 * which cut anything long into pieces. On the other side receiveFile checks each name against the
 * same naming scheme before writing. The pieces are then either joined on disk by
 * concatenationUnarchiveFile and listed by receivedDataFiles, or listed unjoined by
 * receivedDataSet and read through contentsOf; joinBackupPieces rebuilds a backup. The file names
 * alone carry table, order and piece number, so writing and reading code must change together.
 */
#include "app/domain/exchange/peer/BluetoothTransferFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fstream>

#include "platform/foundation/FileManager.h"

namespace orv {

namespace transfer_files_detail {

constexpr const char* kPlistSuffix = ".plist";

// Writes every byte to `fd` and closes it; false when a write or the close failed.
bool writeAll(int fd, const fnd::Data& bytes) {
    const uint8_t* next = bytes.bytes();
    size_t left = bytes.length();
    bool written = true;
    while (left > 0) {
        const ssize_t wrote = ::write(fd, next, left);
        // A signal that interrupts the call before anything was written is no failure; the same
        // bytes are tried again.
        if (wrote < 0 && errno == EINTR) continue;
        // Zero counts as failure as well, since retrying a write that makes no progress could loop
        // forever.
        if (wrote <= 0) {
            written = false;
            break;
        }
        next += wrote;
        left -= static_cast<size_t>(wrote);
    }
    // The close comes first in the expression so that it runs even after a failed write; some file
    // systems report a write error only at this point.
    return ::close(fd) == 0 && written;
}

// Writes `bytes` as `path` through a hidden file beside it, renamed over it: whoever lists the
// folder sees the whole file or none. Not flushed to the disk: the transfer folders are scratch,
// emptied whenever an exchange is set up or ends, and what must outlive a crash is the merge in
// the profile's database, committed after the files were read (a file a power cut emptied makes
// the next exchange send everything again).
bool writeTransferFile(const std::filesystem::path& path, const fnd::Data& bytes) {
    // Staying in the same folder keeps the rename within one file system, where it replaces the
    // target in one step. For T_0.plist the name is .T_0.plist.partial, which isAcceptedName
    // refuses, so a leftover is not taken for a received file.
    const std::filesystem::path temporary =
        path.parent_path() / ("." + path.filename().string() + ".partial");
    // O_TRUNC drops what an interrupted earlier write left under this name, and O_NOFOLLOW makes
    // the open fail if the last path component is a symbolic link.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    if (!writeAll(fd, bytes) || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

// Writes `bytes` as `path` in place, for the send folder: it is emptied before its files are
// written and nobody lists it until every file of the set is there (a set that fails halfway
// is removed whole), so the file needs no hidden name and no rename.
bool writeSendFile(const std::filesystem::path& path, const fnd::Data& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    if (!writeAll(fd, bytes)) {
        ::unlink(path.c_str());
        return false;
    }
    return true;
}

// A run of decimal digits below kMaxFileIndex, without a sign or leading zeros.
std::optional<int64_t> fileIndex(std::string_view digits) {
    if (digits.empty() || digits.size() > 4 || (digits.size() > 1 && digits[0] == '0') ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    int64_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

// A name that stays one entry of the folder it is written to.
bool isPlainName(std::string_view name) {
    if (name.empty() || name.size() > 200 || name.front() == '.') return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        return c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
    });
}

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace transfer_files_detail

using namespace transfer_files_detail;

// Only builds the paths and creates no folder. The order of `tables` is kept and decides the order
// in which received files are listed.
BluetoothTransferFiles::BluetoothTransferFiles(const std::filesystem::path& profileFolder,
                                               std::vector<std::string> tables)
    : sendPath_(profileFolder / "SyncFilesSend"),
      receivePath_(profileFolder / "SyncFilesReceive"),
      tables_(std::move(tables)) {}

bool BluetoothTransferFiles::createPath(const std::filesystem::path& folder) {
    std::error_code error;
    return std::filesystem::create_directories(folder, error) && !error;
}

// Empties the folder but keeps the folder itself. A folder that can't be opened gives an empty
// loop, and an entry that can't be removed is skipped, so the caller learns of neither.
void BluetoothTransferFiles::clearPath(const std::filesystem::path& folder) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::error_code ignored;
        std::filesystem::remove_all(entry.path(), ignored);
    }
}

// Pads the number to ten digits so that sorting the names as text also sorts them by number: 3
// gives name.0000000003. A number that needs more digits gives an empty string, which splitBackup
// treats as failure.
std::string BluetoothTransferFiles::rightName(const std::string& name, int64_t number) {
    if (number < 0 || number > 9999999999) return "";
    char digits[16];
    std::snprintf(digits, sizeof digits, "%010lld", static_cast<long long>(number));
    return name + "." + digits;
}

std::string BluetoothTransferFiles::wholeFileName(const std::string& table, int64_t index) {
    return table + "_" + std::to_string(index) + kPlistSuffix;
}

// The second number marks a piece: part 1 of index 2 of table T is T_2_1.plist, while the
// undivided file is T_2.plist.
std::string BluetoothTransferFiles::partFileName(const std::string& table, int64_t index, int64_t part) {
    return table + "_" + std::to_string(index) + "_" + std::to_string(part) + kPlistSuffix;
}

// Data shorter than kPartBytes, empty data included, becomes one whole file. Data of exactly
// kPartBytes already takes the piece form, with part 0 alone; two and a half times that length
// gives parts 0, 1 and 2, the last one half full. Unlike splitBackup, no empty piece ends the run.
bool BluetoothTransferFiles::writeData(const fnd::Data& bytes, const std::string& table, int64_t index) const {
    const size_t length = bytes.length();
    if (length < kPartBytes) {
        return writeSendFile(sendPath_ / wholeFileName(table, index), bytes);
    }
    for (size_t part = 0; part * kPartBytes < length; ++part) {
        const size_t offset = part * kPartBytes;
        const fnd::Data piece(bytes.bytes() + offset, std::min(kPartBytes, length - offset));
        if (!writeSendFile(sendPath_ / partFileName(table, index, static_cast<int64_t>(part)), piece)) {
            return false;
        }
    }
    return true;
}

// Reads one piece at a time, so memory use stays at one buffer whatever the size of the backup.
// Pieces written before a failure stay in the send folder.
bool BluetoothTransferFiles::splitBackup(const std::filesystem::path& backupFile) const {
    std::ifstream in(backupFile, std::ios::binary);
    if (!in) return false;
    const std::string name = backupFile.filename().string();
    std::vector<uint8_t> buffer(kPartBytes);
    for (int64_t piece = 0;; ++piece) {
        in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(kPartBytes));
        const auto got = static_cast<size_t>(in.gcount());
        const std::string pieceName = rightName(name, piece);
        if (pieceName.empty() || !writeSendFile(sendPath_ / pieceName, fnd::Data(buffer.data(), got))) {
            return false;
        }
        // The end is seen only by a read that comes short: a size that is a multiple of the
        // piece size ends with an empty piece.
        if (got < kPartBytes) return !in.bad();
    }
}

// Accepts the two forms the sending side produces: a backup piece with its ten-digit number, or a
// plist named after a known table with one or two indexes. A name containing the backup marker is
// judged by the first form alone.
bool BluetoothTransferFiles::isAcceptedName(std::string_view name) const {
    const std::string marker = std::string(".") + kBackupExtension + ".";
    if (const size_t at = name.rfind(marker); at != std::string_view::npos) {
        const std::string_view digits = name.substr(at + marker.size());
        return digits.size() == 10 && std::all_of(digits.begin(), digits.end(), [](char c) {
                   return c >= '0' && c <= '9';
               }) && isPlainName(name.substr(0, at));
    }
    const std::string_view suffix = kPlistSuffix;
    if (name.size() <= suffix.size() || name.substr(name.size() - suffix.size()) != suffix) return false;
    const std::string_view stem = name.substr(0, name.size() - suffix.size());
    for (const std::string& table : tables_) {
        // The length test comes first: it guarantees a character after the underscore and keeps
        // stem[table.size()] in range.
        if (stem.size() <= table.size() + 1 || stem.substr(0, table.size()) != table || stem[table.size()] != '_') {
            continue;
        }
        const std::string_view numbers = stem.substr(table.size() + 1);
        const size_t split = numbers.find('_');
        if (split == std::string_view::npos) {
            if (fileIndex(numbers)) return true;
            // A mismatch moves on to the next table instead of refusing, because one table name
            // may begin another. With tables A and A_B, the stem A_B_1 fails for A, as "B" is no
            // number, and passes for A_B.
            continue;
        }
        if (fileIndex(numbers.substr(0, split)) && fileIndex(numbers.substr(split + 1))) return true;
    }
    return false;
}

bool BluetoothTransferFiles::receiveFile(std::string_view name, const fnd::Data& bytes) const {
    // The check must come before the path is built: appending an absolute name with `/` would
    // replace the receive folder altogether.
    if (!isAcceptedName(name)) return false;
    return writeTransferFile(receivePath_ / std::string(name), bytes);
}

// Turns the pieces of each table into whole files: T_1_0.plist and T_1_1.plist become T_1.plist.
// Indexes are walked from 0, and the first one with neither a whole file nor a part 0 ends the
// table. False means a piece could not be read, the joined size passed the limit or the write
// failed; files joined before that remain.
bool BluetoothTransferFiles::concatenationUnarchiveFile() const {
    auto& files = fnd::FileManager::defaultManager();
    for (const std::string& table : tables_) {
        for (int64_t index = 0; index < kMaxFileIndex; ++index) {
            if (std::filesystem::exists(receivePath_ / wholeFileName(table, index))) continue;
            if (!std::filesystem::exists(receivePath_ / partFileName(table, index, 0))) break;
            fnd::Data joined;
            std::vector<std::filesystem::path> parts;
            for (int64_t part = 0; part < kMaxFileIndex; ++part) {
                const auto path = receivePath_ / partFileName(table, index, part);
                if (!std::filesystem::exists(path)) break;
                auto bytes = files.contentsOfFile(path);
                if (!bytes || joined.length() + bytes->length() > kMaxJoinedFileBytes) return false;
                joined.append(bytes.value());
                parts.push_back(path);
            }
            if (!writeTransferFile(receivePath_ / wholeFileName(table, index), joined)) return false;
            // Pieces go only after the whole file is in place. If a removal fails or the run stops
            // here, the next run finds the whole file and skips the index.
            for (const auto& part : parts) {
                std::error_code ignored;
                std::filesystem::remove(part, ignored);
            }
        }
    }
    return true;
}

// Sees whole files only, so pieces must have been joined by concatenationUnarchiveFile first; an
// index still in pieces ends its table's list.
std::vector<std::filesystem::path> BluetoothTransferFiles::receivedDataFiles() const {
    std::vector<std::filesystem::path> ordered;
    for (const std::string& table : tables_) {
        for (int64_t index = 0; index < kMaxFileIndex; ++index) {
            const auto path = receivePath_ / wholeFileName(table, index);
            if (!std::filesystem::exists(path)) break;
            ordered.push_back(path);
        }
    }
    return ordered;
}

// Lists the same set without joining or changing anything on disk. Each entry carries the whole
// file's name even when its data lies in several pieces, given in part order. Nothing received
// gives an empty list, whereas nullopt means that the pieces of one file exceed the limit
// together.
std::optional<std::vector<BluetoothTransferFiles::ReceivedDataFile>>
BluetoothTransferFiles::receivedDataSet() const {
    std::vector<ReceivedDataFile> set;
    for (const std::string& table : tables_) {
        for (int64_t index = 0; index < kMaxFileIndex; ++index) {
            ReceivedDataFile file{wholeFileName(table, index), {}};
            if (const auto whole = receivePath_ / file.name; std::filesystem::exists(whole)) {
                file.pieces.push_back(whole);
                set.push_back(std::move(file));
                continue;
            }
            uintmax_t joinedBytes = 0;
            for (int64_t part = 0; part < kMaxFileIndex; ++part) {
                const auto path = receivePath_ / partFileName(table, index, part);
                std::error_code error;
                const uintmax_t bytes = std::filesystem::file_size(path, error);
                // A failed size query doubles as the test for the end of the run, so a missing
                // part stops it here.
                if (error) break;
                joinedBytes += bytes;
                if (joinedBytes > kMaxJoinedFileBytes) return std::nullopt;
                file.pieces.push_back(path);
            }
            if (file.pieces.empty()) break;
            set.push_back(std::move(file));
        }
    }
    return set;
}

// Adds up the sizes on disk before reading, so an oversized file is refused without being loaded.
// A piece whose size can't be read gives the same error.
fnd::Result<fnd::Data> BluetoothTransferFiles::contentsOf(const ReceivedDataFile& file) {
    const auto tooLarge = [] {
        return fnd::Error("BluetoothTransferFiles", 1, {{"message", fnd::Value("file size")}});
    };
    auto& files = fnd::FileManager::defaultManager();
    uintmax_t size = 0;
    for (const auto& piece : file.pieces) {
        std::error_code error;
        size += std::filesystem::file_size(piece, error);
        if (error || size > kMaxJoinedFileBytes) return tooLarge();
    }
    if (file.pieces.size() == 1) return files.contentsOfFile(file.pieces.front());
    fnd::Data joined;
    for (const auto& piece : file.pieces) {
        fnd::Result<fnd::Data> bytes = files.contentsOfFile(piece);
        if (!bytes.ok()) return bytes.error();
        // Checked again on the bytes really read, since a file may have grown after its size was
        // taken.
        if (joined.length() + bytes->length() > kMaxJoinedFileBytes) return tooLarge();
        joined.append(bytes.value());
    }
    return joined;
}

// Gives nullopt when there are no pieces or one can't be read or the result can't be written. The
// pieces themselves stay in the folder.
std::optional<std::filesystem::path> BluetoothTransferFiles::joinBackupPieces() const {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(receivePath_, error)) {
        const std::string name = entry.path().filename().string();
        if (isAcceptedName(name) && name.find(std::string(".") + kBackupExtension + ".") != std::string::npos) {
            names.push_back(name);
        }
    }
    if (names.empty()) return std::nullopt;
    // A directory listing has no set order. The zero-padded numbers make text order the joining
    // order: 0000000002 sorts before 0000000010.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return lowered(a) < lowered(b); });
    const std::string marker = std::string(".") + kBackupExtension + ".";
    const size_t at = names.front().find(marker);
    const std::string base = names.front().substr(0, at);
    fnd::Data joined;
    auto& files = fnd::FileManager::defaultManager();
    // The first name after sorting decides which backup is rebuilt, and its text up to and
    // including the marker is what the others must share.
    for (const std::string& name : names) {
        // Pieces of another backup are not mixed in.
        if (name.compare(0, at + marker.size(), names.front(), 0, at + marker.size()) != 0) continue;
        auto bytes = files.contentsOfFile(receivePath_ / name);
        if (!bytes) return std::nullopt;
        joined.append(bytes.value());
    }
    // The target has no piece number, so a later call does not collect it as a piece.
    const auto target = receivePath_ / (base + "." + kBackupExtension);
    if (!files.writeAtomically(target, joined)) return std::nullopt;
    return target;
}

}  // namespace orv
