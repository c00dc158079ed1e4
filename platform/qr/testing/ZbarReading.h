#pragma once

// Test support: what another program's decoder (zbarimg, Debian zbar-tools) reads from a
// picture. The test program is built with ORVANE_ZBARIMG, the decoder's path.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/graphics/Image.h"

namespace qr::testing {

// The text of the one symbol zbarimg finds in `image`, without the trailing newline; empty when
// it finds none. `zbarimgPath` is the decoder (ORVANE_ZBARIMG).
inline std::string zbarimgReading(const cg::Image& image, const std::string& zbarimgPath) {
    static int counter = 0;
    const auto path = std::filesystem::temp_directory_path() /
                      ("orvane-zbar-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".png");
    {
        const auto png = image.pngData();
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(png.bytes()), static_cast<std::streamsize>(png.length()));
    }
    std::string command = zbarimgPath;
    command += " --quiet --raw '";
    command += path.string();
    command += "' 2>/dev/null";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t read = 0;
        while ((read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            out.append(buffer, read);
        }
        ::pclose(pipe);
    }
    std::filesystem::remove(path);
    if (!out.empty() && out.back() == '\n') {
        out.pop_back();
    }
    return out;
}

}  // namespace qr::testing
