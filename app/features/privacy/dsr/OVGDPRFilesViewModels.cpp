/*
 * Backs the list of files in a group and the text preview of one file. A tapped row that is
 * already downloaded goes straight to the coordinator for preview, and another is downloaded first
 * and then takes the same way. The preview reads the local file and turns its bytes into UTF-8,
 * falling back to Windows-1251. Both models hold the coordinator weakly and leave navigation and
 * export to it, so these requests lapse once it is gone.
 */
#include "app/features/privacy/dsr/OVGDPRFilesViewModels.h"

#include <iconv.h>

#include <fstream>
#include <sstream>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/domain/privacy/dsr/OVSDataSubjectRightsItem.h"
#include "app/domain/privacy/dsr/OVSDataSubjectRightsItemGroup.h"
#include "app/domain/sync/cloud/api/OVCFileRemoteStore.h"
#include "app/domain/sync/cloud/api/OVNetworkService.h"

namespace orv {

namespace gdpr_files_detail {

// Strict check that decides whether the fallback decoding is needed. An empty string passes.
bool isValidUTF8(const std::string& bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        // The top bits of the lead byte give the sequence length; 0 marks a byte that cannot start
        // one. The Windows-1251 bytes CF F0 fail in the loop below: CF announces two bytes, but F0
        // is no continuation byte.
        size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        // The length test against the end comes before the bytes after the lead are read. Leads C0
        // and C1 could only encode ASCII in overlong form, and those above F4 lie beyond U+10FFFF.
        if (length == 0 || i + length > bytes.size() || (length == 2 && lead < 0xC2) ||
            (length == 4 && lead > 0xF4)) {
            return false;
        }
        for (size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
        }
        if (length == 3) {
            const auto second = static_cast<unsigned char>(bytes[i + 1]);
            // After E0 a low second byte would be an overlong form, and after ED a high one would
            // encode a surrogate.
            if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F)) return false;
        } else if (length == 4) {
            const auto second = static_cast<unsigned char>(bytes[i + 1]);
            if ((lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F)) return false;
        }
        i += length;
    }
    return true;
}

// Windows-1251 to UTF-8; none when a byte has no character there.
std::optional<std::string> fromWindows1251(const std::string& bytes) {
    iconv_t converter = iconv_open("UTF-8", "CP1251");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        return std::nullopt;
    }
    // No Windows-1251 character needs more than three bytes in UTF-8, so the output cannot run out
    // of room. The extra 4 keep the buffer non-empty for empty input.
    std::string out(bytes.size() * 3 + 4, '\0');
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char* outAt = out.data();
    size_t outLeft = out.size();
    const size_t done = iconv(converter, &in, &inLeft, &outAt, &outLeft);
    // Closed before the result is examined, so the failing path releases the converter too.
    iconv_close(converter);
    if (done == static_cast<size_t>(-1) || inLeft != 0) {
        return std::nullopt;
    }
    // Cuts off the unused tail: the two bytes CF F0 get a buffer of 10, fill 4 and leave 6, so the
    // result has 4 bytes.
    out.resize(out.size() - outLeft);
    return out;
}

}  // namespace gdpr_files_detail

namespace gfd = gdpr_files_detail;

OVGDPRFilesListViewModel::OVGDPRFilesListViewModel(std::shared_ptr<OVSDataSubjectRightsItemGroup> group)
    : group_(std::move(group)),
      networkService_(std::make_shared<OVNetworkService>(OVCFileRemoteStore::sharedURLSession())) {}

std::string OVGDPRFilesListViewModel::title() const { return group_ ? group_->name() : std::string(); }

size_t OVGDPRFilesListViewModel::numberOfRows() const { return group_ ? group_->items().size() : 0; }

std::string OVGDPRFilesListViewModel::titleForRow(size_t row) const {
    return row < numberOfRows() ? group_->items()[row]->name() : std::string();
}

void OVGDPRFilesListViewModel::didSelectRow(size_t row) {
    // Without a group the row count is 0, so this test also protects the use of group_ below.
    if (row >= numberOfRows()) {
        return;
    }
    const auto file = group_->items()[row];
    if (file->isDownloaded()) {
        if (auto owner = coordinatorDelegate_.lock()) owner->gdprFilesListViewModelPreviewDidPressWithFileModel(file);
        return;
    }
    if (auto ui = uiDelegate()) ui->baseViewModelUIDelegateStartActivity();
    // A download may outlast the list. The callback keeps the file alive but not the model, and
    // does nothing once the model is gone. weak_from_this needs the model to be owned by a
    // shared_ptr, otherwise every result would be ignored.
    std::weak_ptr<OVGDPRFilesListViewModel> weak = weak_from_this();
    file->downloadWithNetworkService(networkService_, [weak, file](bool success, const auto& error) {
        const auto self = weak.lock();
        if (!self) return;
        const auto ui = self->uiDelegate();
        // Comes before the outcome is looked at, so the activity ends on success and failure
        // alike.
        if (ui) ui->baseViewModelUIDelegateStopActivity();
        if (success) {
            if (auto owner = self->coordinatorDelegate_.lock()) {
                owner->gdprFilesListViewModelPreviewDidPressWithFileModel(file);
            }
            return;
        }
        if (ui && error) {
            auto alert = OVAlertModel::alertWithTitle(std::nullopt, error->localizedDescription(),
                                                      OVAlertModel::Alert);
            alert->addAction(OVAlertAction::actionWithTitle(
                InterfaceLanguage::localizedString("OkButtonTitle"), OVAlertAction::Cancel, nullptr));
            ui->baseViewModelUIDelegateShowAlert(alert);
        }
    });
}

void OVGDPRFilesListViewModel::exportAllFiles() {
    if (auto owner = coordinatorDelegate_.lock()) owner->gdprFilesListViewModelDidPressExportWithItemGroup(group_);
}

void OVGDPRFilesListViewModel::back() {
    if (auto owner = coordinatorDelegate_.lock()) owner->gdprFilesListViewModelDidPressBack();
}

std::string OVGDPRFilePreviewViewModel::title() const { return fileModel_ ? fileModel_->name() : std::string(); }

// A file that cannot be opened yields no bytes and is treated like an empty one: logged, with no
// text returned.
std::optional<std::string> OVGDPRFilePreviewViewModel::textOfFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream read;
    read << in.rdbuf();
    const std::string bytes = read.str();
    if (bytes.empty()) {
        OV_LOG_INFO("Empty dsr file.");
        return std::nullopt;
    }
    std::optional<std::string> text;
    // A zero byte is valid UTF-8, so it has to be ruled out separately. This turns away binary
    // files, and also UTF-16 text with Latin letters.
    if (bytes.find('\0') == std::string::npos) {
        // UTF-8 is tried first because Windows-1251 assigns a character to almost every byte and
        // would turn valid UTF-8 Cyrillic into wrong letters.
        text = gfd::isValidUTF8(bytes) ? std::optional<std::string>(bytes) : gfd::fromWindows1251(bytes);
    }
    if (!text || text->empty()) {
        OV_LOG_INFO("Read file content error");
        return std::nullopt;
    }
    return text;
}

// A file without a local copy gives none; nothing is downloaded from here.
std::optional<std::string> OVGDPRFilePreviewViewModel::fileContent() const {
    const auto url = fileModel_ ? fileModel_->localURL() : std::nullopt;
    if (!url) {
        return std::nullopt;
    }
    return textOfFile(*url);
}

void OVGDPRFilePreviewViewModel::shareFile() {
    if (auto owner = coordinatorDelegate_.lock()) owner->gdprFilesPreviewViewModelDidPressExportWithFileModel(fileModel_);
}

void OVGDPRFilePreviewViewModel::back() {
    if (auto owner = coordinatorDelegate_.lock()) owner->gdprFilesPreviewViewModelBackDidPress();
}

}  // namespace orv
