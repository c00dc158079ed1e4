#include "platform/foundation/KeyedArchiveFormat.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

// The test program's allocation functions: plain malloc and free, which also note the largest
// single request made on a thread while it probes, so a test sees what a reader allocates
// ahead of the data it has actually read.
namespace {

thread_local bool allocationProbeArmed = false;
thread_local std::size_t largestAllocation = 0;

void* allocateNoting(std::size_t size) {
    if (allocationProbeArmed && size > largestAllocation) {
        largestAllocation = size;
    }
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}

void* allocateNotingOrNull(std::size_t size) noexcept {
    try {
        return allocateNoting(size);
    } catch (...) {
        return nullptr;
    }
}

// The largest single allocation made by `work` on this thread.
template <typename Work>
std::size_t largestAllocationOf(Work&& work) {
    largestAllocation = 0;
    allocationProbeArmed = true;
    work();
    allocationProbeArmed = false;
    return largestAllocation;
}

}  // namespace

void* operator new(std::size_t size) {
    return allocateNoting(size);
}
void* operator new[](std::size_t size) {
    return allocateNoting(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocateNotingOrNull(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocateNotingOrNull(size);
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}

namespace fnd {
namespace {

// The magic and format byte, then lists nested in one another, each claiming as many
// elements as bytes remain, padded to `size` with bytes that are no element at all.
Data listsClaimingEveryByte(std::size_t size, int levels) {
    std::vector<uint8_t> bytes = {'O', 'V', 'K', 'A', 1};
    for (int level = 0; level < levels; ++level) {
        bytes.push_back(0x70);  // a list
        const auto count = static_cast<uint32_t>(size - bytes.size() - 4);
        uint8_t raw[4];
        std::memcpy(raw, &count, 4);  // little-endian, as the layout stores it
        bytes.insert(bytes.end(), raw, raw + 4);
    }
    bytes.resize(size, 0xff);
    return Data(std::move(bytes));
}

// A crafted archive claims lists far longer than it holds: the reader refuses it without
// allocating more than the archive itself could fill.
TEST(KeyedArchiveFormatTest, ClaimedCountsAllocateNothingAheadOfTheData) {
    const std::size_t size = 1 << 20;
    for (int levels : {1, 100}) {
        SCOPED_TRACE(levels);
        const Data archive = listsClaimingEveryByte(size, levels);
        Result<ArchiveValue> read = ArchiveValue();
        const std::size_t largest =
            largestAllocationOf([&] { read = KeyedUnarchiver::unarchiveObjectWithData(archive); });
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error().code, kCoderReadCorruptError);
        EXPECT_LT(largest, size);
    }
}

// Lists longer than the room made ahead still read whole.
TEST(KeyedArchiveFormatTest, LongListsReadWhole) {
    Value::Array elements;
    for (int i = 0; i < 10000; ++i) {
        elements.push_back(Value(i % 3 == 0 ? Value() : Value(i)));
    }
    const Value root = Value::dictionary({{"list", Value(elements)}});
    auto read = keyed_archive::propertyListFromBytes(keyed_archive::bytesFromPropertyList(root));
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(*read, root);
}

}  // namespace
}  // namespace fnd
