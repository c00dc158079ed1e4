#pragma once

// Independent readers of the PDF files the export writes (poppler-utils and qpdf, installed by
// scripts/setup for the tests only): a structural check, the page count and size, the text
// laid out as on the page, and a page rendered to a picture.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/graphics/Image.h"

namespace orv::testing {

struct PdfInfo {
    int pages = 0;
    // The "Page size:" line, such as "612 x 792 pts (letter)".
    std::string pageSize;
};

class PdfReaders {
public:
    // What the command printed on its standard output, and its exit status.
    static std::string run(const std::string& command, int* status = nullptr) {
        FILE* pipe = popen(command.c_str(), "r");
        std::string output;
        char buffer[4096];
        size_t count = 0;
        while (pipe && (count = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            output.append(buffer, count);
        }
        const int result = pipe ? pclose(pipe) : -1;
        if (status) {
            *status = result;
        }
        return output;
    }
    static std::string quoted(const std::filesystem::path& path) {
        return "'" + path.string() + "'";
    }

    // Whether qpdf finds the file sound (no errors, no warnings).
    static ::testing::AssertionResult check(const std::filesystem::path& path) {
        int status = 0;
        const std::string output = run("qpdf --check " + quoted(path) + " 2>&1", &status);
        if (status == 0) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "qpdf --check: " << output;
    }

    static PdfInfo info(const std::filesystem::path& path) {
        PdfInfo out;
        std::istringstream lines(run("pdfinfo " + quoted(path) + " 2>/dev/null"));
        std::string line;
        while (std::getline(lines, line)) {
            auto value = [&](const std::string& label) {
                std::string rest = line.substr(label.size());
                rest.erase(0, rest.find_first_not_of(' '));
                return rest;
            };
            if (line.rfind("Pages:", 0) == 0) {
                out.pages = std::stoi(value("Pages:"));
            } else if (line.rfind("Page size:", 0) == 0) {
                out.pageSize = value("Page size:");
            }
        }
        return out;
    }

    // The text of every page as laid out (`pdftotext -layout`), one entry a page.
    static std::vector<std::string> pages(const std::filesystem::path& path) {
        const std::string text = run("pdftotext -layout " + quoted(path) + " - 2>/dev/null");
        std::vector<std::string> out;
        size_t start = 0;
        while (start < text.size()) {
            const size_t end = text.find('\f', start);
            out.push_back(text.substr(start, end == std::string::npos ? std::string::npos
                                                                      : end - start));
            if (end == std::string::npos) {
                break;
            }
            start = end + 1;
        }
        return out;
    }

    // The lines of a text with their leading and trailing blanks removed, empty ones left out.
    static std::vector<std::string> trimmedLines(const std::string& text) {
        std::vector<std::string> out;
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            const size_t first = line.find_first_not_of(' ');
            if (first == std::string::npos) {
                continue;
            }
            const size_t last = line.find_last_not_of(' ');
            out.push_back(line.substr(first, last - first + 1));
        }
        return out;
    }

    // One page rendered by pdftoppm at `dpi`.
    static std::shared_ptr<cg::Image> render(const std::filesystem::path& path, int page,
                                             int dpi, const std::filesystem::path& prefix) {
        const std::string command = "pdftoppm -png -singlefile -r " + std::to_string(dpi) +
                                    " -f " + std::to_string(page) + " -l " +
                                    std::to_string(page) + " " + quoted(path) + " " +
                                    quoted(prefix);
        int status = 0;
        run(command + " 2>&1", &status);
        if (status != 0) {
            return nullptr;
        }
        std::filesystem::path png = prefix;
        png += ".png";
        return cg::Image::imageWithContentsOfFile(png);
    }
};

}  // namespace orv::testing
