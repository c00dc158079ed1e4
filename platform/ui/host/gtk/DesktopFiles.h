#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/Result.h"

namespace ui::gtk {

// What the window's file dialogs and its drop target decide about files, with no GTK.
class DesktopFiles {
public:
    // A kind of file the application opens: its name in the chooser's filter and the
    // extensions (without the dot) its files end in.
    struct FileType {
        std::string name;
        std::vector<std::string> extensions;
    };

    // Whether `fileName` ends in one of the types' extensions, letter case aside.
    static bool isOpenable(const std::string& fileName, const std::vector<FileType>& types);

    // Writes an exported file where the user chose: the whole bytes or nothing (through a file
    // beside it renamed into place), readable by its owner only (0600) also when it replaces a
    // file that others could read. The error names the path.
    static fnd::Status saveExport(const std::filesystem::path& path, const fnd::Data& bytes);
    // `name` in `folder` when free, else "<stem> (N)<extension>" with the first free N.
    static std::filesystem::path freePathIn(const std::filesystem::path& folder,
                                            const std::string& name);
};

}  // namespace ui::gtk
