/*
 * Checks that a file item keeps the preview bytes it has once loaded, and that an item whose file
 * is missing has no preview but can still hold an attached object.
 */
#include "app/core/foundation/files/FileItem.h"

#include <fstream>

#include <gtest/gtest.h>

#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

TEST(FileItemTest, PreviewLoadsTheFileOnceOnFirstUse) {
    fnd::testing::TemporaryFolder folder;
    const auto path = folder.path() / "receipt.jpg";
    std::ofstream(path, std::ios::binary) << "first";

    FileItem item(path, "receipt.jpg");
    EXPECT_EQ(item.fileName(), "receipt.jpg");
    EXPECT_EQ(item.item(), nullptr);
    EXPECT_EQ(item.preview(), fnd::Data::fromString("first"));
    // The file is rewritten after the first load, so getting "first" again shows that the kept
    // bytes are returned.
    std::ofstream(path, std::ios::binary) << "second";
    EXPECT_EQ(item.preview(), fnd::Data::fromString("first"));

    FileItem missing(folder.path() / "missing.jpg", "missing.jpg");
    EXPECT_EQ(missing.preview(), std::nullopt);
    auto attached = std::make_shared<fnd::Object>();
    missing.setItem(attached);
    EXPECT_EQ(missing.item(), attached);
}

}  // namespace
}  // namespace orv
