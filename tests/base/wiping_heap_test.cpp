// The heap functions OpenSSL's allocations go through: blocks keep their
// bytes when they move, and every size the block may take is handled.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/wiping_heap.h"

namespace {

void FillPattern(void* block, std::size_t size) {
    auto* bytes = static_cast<unsigned char*>(block);
    for (std::size_t index = 0; index < size; ++index) bytes[index] = static_cast<unsigned char>(index * 7 + 1);
}

bool HoldsPattern(const void* block, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(block);
    for (std::size_t index = 0; index < size; ++index) {
        if (bytes[index] != static_cast<unsigned char>(index * 7 + 1)) return false;
    }
    return true;
}

TEST(WipingHeap, ReallocMovesTheBlockWithItsBytes) {
    const struct {
        std::size_t from;
        std::size_t to;
    } cases[] = {{1, 1}, {16, 64}, {64, 16}, {100, 100}, {4096, 1}, {24, 1 << 20}};
    for (const auto& sizes : cases) {
        SCOPED_TRACE(std::to_string(sizes.from) + " -> " + std::to_string(sizes.to));
        void* block = std::malloc(sizes.from);
        ASSERT_NE(block, nullptr);
        EXPECT_GE(Base::UsableSize(block), sizes.from);
        FillPattern(block, sizes.from);
        const auto oldAddress = reinterpret_cast<std::uintptr_t>(block);

        void* moved = Base::WipingRealloc(block, sizes.to);

        ASSERT_NE(moved, nullptr);
        EXPECT_NE(reinterpret_cast<std::uintptr_t>(moved), oldAddress) << "the old block would keep its bytes";
        EXPECT_GE(Base::UsableSize(moved), sizes.to);
        EXPECT_TRUE(HoldsPattern(moved, sizes.from < sizes.to ? sizes.from : sizes.to));
        Base::WipeAndFree(moved);
    }
}

TEST(WipingHeap, ReallocOfNullAllocatesAndToZeroFrees) {
    void* block = Base::WipingRealloc(nullptr, 32);
    ASSERT_NE(block, nullptr);
    EXPECT_GE(Base::UsableSize(block), 32u);
    EXPECT_EQ(Base::WipingRealloc(block, 0), nullptr);
    Base::WipeAndFree(nullptr);
}

}  // namespace
