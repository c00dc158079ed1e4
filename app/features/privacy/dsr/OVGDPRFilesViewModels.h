#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/kit/uikit/controllers/OVViewModel.h"

namespace orv {

class OVNetworkServiceProtocol;
class OVSDataSubjectRightsItem;
class OVSDataSubjectRightsItemGroup;

class OVGDPRFilesListViewModelCoordinatorDelegate {
public:
    virtual ~OVGDPRFilesListViewModelCoordinatorDelegate() = default;
    virtual void gdprFilesListViewModelPreviewDidPressWithFileModel(
        const std::shared_ptr<OVSDataSubjectRightsItem>& file) = 0;
    virtual void gdprFilesListViewModelDidPressExportWithItemGroup(
        const std::shared_ptr<OVSDataSubjectRightsItemGroup>& group) = 0;
    virtual void gdprFilesListViewModelDidPressBack() = 0;
};

// The files of one profile of the copy. Selecting one that is here opens its preview; any
// other is fetched first, under the screen's activity, and a failure is shown as an alert.
class OVGDPRFilesListViewModel : public OVViewModel,
                                 public std::enable_shared_from_this<OVGDPRFilesListViewModel> {
public:
    explicit OVGDPRFilesListViewModel(std::shared_ptr<OVSDataSubjectRightsItemGroup> group);

    const std::shared_ptr<OVSDataSubjectRightsItemGroup>& group() const { return group_; }
    std::string title() const;
    size_t numberOfRows() const;
    std::string titleForRow(size_t row) const;
    void setCoordinatorDelegate(std::weak_ptr<OVGDPRFilesListViewModelCoordinatorDelegate> delegate) {
        coordinatorDelegate_ = std::move(delegate);
    }

    void didSelectRow(size_t row);
    void exportAllFiles();
    void back();

private:
    std::shared_ptr<OVSDataSubjectRightsItemGroup> group_;
    std::shared_ptr<OVNetworkServiceProtocol> networkService_;
    std::weak_ptr<OVGDPRFilesListViewModelCoordinatorDelegate> coordinatorDelegate_;
};

class OVGDPRFilePreviewViewModelCoordinatorDelegate {
public:
    virtual ~OVGDPRFilePreviewViewModelCoordinatorDelegate() = default;
    virtual void gdprFilesPreviewViewModelBackDidPress() = 0;
    virtual void gdprFilesPreviewViewModelDidPressExportWithFileModel(
        const std::shared_ptr<OVSDataSubjectRightsItem>& file) = 0;
};

// A text preview of one fetched file.
class OVGDPRFilePreviewViewModel {
public:
    static constexpr const char* kEmptyFileText = "Empty file!";

    explicit OVGDPRFilePreviewViewModel(std::shared_ptr<OVSDataSubjectRightsItem> fileModel)
        : fileModel_(std::move(fileModel)) {}

    const std::shared_ptr<OVSDataSubjectRightsItem>& fileModel() const { return fileModel_; }
    std::string title() const;
    void setCoordinatorDelegate(std::weak_ptr<OVGDPRFilePreviewViewModelCoordinatorDelegate> delegate) {
        coordinatorDelegate_ = std::move(delegate);
    }

    // The file as text when it reads as UTF-8, ASCII or Windows-1251 (a file holding a NUL byte
    // is not text); none for a file not fetched, empty or not text.
    std::optional<std::string> fileContent() const;
    // The same for any file.
    static std::optional<std::string> textOfFile(const std::filesystem::path& file);
    void shareFile();
    void back();

private:
    std::shared_ptr<OVSDataSubjectRightsItem> fileModel_;
    std::weak_ptr<OVGDPRFilePreviewViewModelCoordinatorDelegate> coordinatorDelegate_;
};

}  // namespace orv
