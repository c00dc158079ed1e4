#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/foundation/Object.h"

namespace orv {

// A small record of a file: where it is, its name, an attached object and a
// preview of its content, loaded from the file on first use.
class FileItem {
public:
    FileItem() = default;
    FileItem(std::filesystem::path filePath, std::string fileName)
        : filePath_(std::move(filePath)), fileName_(std::move(fileName)) {}

    const std::filesystem::path& filePath() const { return filePath_; }
    void setFilePath(std::filesystem::path path) { filePath_ = std::move(path); }
    const std::string& fileName() const { return fileName_; }
    void setFileName(std::string name) { fileName_ = std::move(name); }

    const std::shared_ptr<fnd::Object>& item() const { return item_; }
    void setItem(std::shared_ptr<fnd::Object> item) { item_ = std::move(item); }

    // The stored preview; when there is none, the file's bytes are loaded,
    // stored and returned (none when the file cannot be read).
    const std::optional<fnd::Data>& preview();
    void setPreview(std::optional<fnd::Data> preview) { preview_ = std::move(preview); }

private:
    std::filesystem::path filePath_;
    std::string fileName_;
    std::shared_ptr<fnd::Object> item_;
    std::optional<fnd::Data> preview_;
};

}  // namespace orv
