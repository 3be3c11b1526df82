// Page tables: direct pages, handler pages, and the edges of a direct buffer.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <vector>

#include "cpu/address_space.h"

namespace {

uint32_t lastAddress = 0, lastValue = 0, handlerWrites = 0;
uint8_t H8(uint32_t a) { return uint8_t(a); }
uint16_t H16(uint32_t a) { return uint16_t(a >> 8); }
uint32_t H32(uint32_t a) { return a ^ 0xFFFFFFFF; }
void W8(uint32_t a, uint8_t v) { lastAddress = a, lastValue = v, ++handlerWrites; }
void W16(uint32_t a, uint16_t v) { lastAddress = a, lastValue = v, ++handlerWrites; }
void W32(uint32_t a, uint32_t v) { lastAddress = a, lastValue = v, ++handlerWrites; }

class AddressSpaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetPages();
        handlerWrites = 0;
    }
    void TearDown() override { ResetPages(); }
};

TEST_F(AddressSpaceTest, UnmappedReadsZeroAndIgnoresWrites) {
    for (uint32_t a : {0u, 0x1234567u, 0xFFFFFFFCu}) {
        Write8(a, 1);
        Write16(a, 2);
        Write32(a, 3);
        EXPECT_EQ(Read8(a), 0);
        EXPECT_EQ(Read16(a), 0);
        EXPECT_EQ(Read32(a), 0u);
    }
}

TEST_F(AddressSpaceTest, DirectRangeCoversExactlyItsPages) {
    const uint32_t start = 0x02000000, size = 8 << 20;
    std::vector<uint8_t> buffer(size + DIRECT_SLACK);
    for (uint32_t i = 0; i < size; ++i) buffer[i] = uint8_t(i ^ (i >> 13));
    MapRead(start, start + size - 1, buffer.data(), nullptr, nullptr, nullptr);
    EXPECT_EQ(Read32(start + 4), uint32_t(buffer[4] | buffer[5] << 8 | buffer[6] << 16 | buffer[7] << 24));
    EXPECT_EQ(Read8(start + size - 1), buffer[size - 1]);
    EXPECT_EQ(Read8(start + 0x123457), buffer[0x123457]);
    EXPECT_EQ(Read8(start + size), 0) << "page 129 stays unmapped";
    EXPECT_EQ(Read8(start - 1), 0);
    Write8(start, 9);
    EXPECT_EQ(buffer[0], 0) << "the write table is separate";
}

TEST_F(AddressSpaceTest, AccessAcrossAPageEndStaysInTheBuffer) {
    std::vector<uint8_t> buffer(0x20000 + DIRECT_SLACK);
    for (uint32_t i = 0; i < buffer.size(); ++i) buffer[i] = uint8_t(i);
    MapRead(0x10000, 0x2FFFF, buffer.data(), nullptr, nullptr, nullptr);
    MapRead(0x20000, 0x2FFFF, nullptr, H8, H16, H32);  // the next page goes to handlers
    EXPECT_EQ(Read32(0x1FFFE), 0x0100FFFEu) << "bytes 0xFFFE..0x10001 of the buffer";
    EXPECT_EQ(Read16(0x1FFFF), 0x00FFu);
    EXPECT_EQ(Read8(0x20001), 0x01) << "handler page: H8 of the full address";
    EXPECT_EQ(Read32(0x20004), 0x20004u ^ 0xFFFFFFFF);
}

TEST_F(AddressSpaceTest, OddHalfwordIsLittleEndian) {
    std::vector<uint8_t> buffer(0x10000 + DIRECT_SLACK);
    buffer[0x101] = 0x34;
    buffer[0x102] = 0x12;
    MapRead(0x40000, 0x4FFFF, buffer.data(), nullptr, nullptr, nullptr);
    EXPECT_EQ(Read16(0x40101), 0x1234);
}

TEST_F(AddressSpaceTest, ReadDirectWriteThroughHandler) {
    std::vector<uint8_t> buffer(0x10000 + DIRECT_SLACK);
    buffer[8] = 0x55;
    MapRead(0x30000, 0x3FFFF, buffer.data(), nullptr, nullptr, nullptr);
    MapWrite(0x30000, 0x3FFFF, nullptr, W8, W16, W32);
    Write32(0x30008, 0xAABBCCDD);
    EXPECT_EQ(lastAddress, 0x30008u);
    EXPECT_EQ(lastValue, 0xAABBCCDDu);
    Write16(0x3000A, 0x1234);
    EXPECT_EQ(lastValue, 0x1234u);
    Write8(0x3FFFF, 0x77);
    EXPECT_EQ(lastAddress, 0x3FFFFu);
    EXPECT_EQ(handlerWrites, 3u);
    EXPECT_EQ(Read8(0x30008), 0x55);
}

TEST_F(AddressSpaceTest, MirrorsShareTheBuffer) {
    std::vector<uint8_t> buffer(0x10000 + DIRECT_SLACK);
    for (uint32_t base : {0x50000u, 0x60000u}) {
        MapRead(base, base + 0xFFFF, buffer.data(), nullptr, nullptr, nullptr);
        MapWrite(base, base + 0xFFFF, buffer.data(), nullptr, nullptr, nullptr);
    }
    Write32(0x50010, 0xCAFEF00D);
    EXPECT_EQ(Read32(0x60010), 0xCAFEF00Du);
}

TEST_F(AddressSpaceTest, WordWriteAtTheLastByteGoesIntoTheSlack) {
    std::vector<uint8_t> buffer(0x10000 + DIRECT_SLACK + 4, 0xEE);
    MapWrite(0x70000, 0x7FFFF, buffer.data(), nullptr, nullptr, nullptr);
    Write32(0x7FFFF, 0x04030201);
    EXPECT_EQ(buffer[0xFFFF], 1);
    EXPECT_EQ(buffer[0x10002], 4);
    EXPECT_EQ(buffer[0x10003], 0xEE);
}

TEST_F(AddressSpaceTest, LaterMappingReplacesEarlier) {
    std::vector<uint8_t> buffer(0x10000 + DIRECT_SLACK, 0x11);
    MapRead(0x80000, 0x8FFFF, nullptr, H8, H16, H32);
    MapRead(0x80000, 0x8FFFF, buffer.data(), nullptr, nullptr, nullptr);
    EXPECT_EQ(Read8(0x80005), 0x11);
    MapRead(0x80000, 0x8FFFF, nullptr, H8, H16, H32);
    EXPECT_EQ(Read8(0x80005), 0x05);
}

// A host buffer at its own emulated address has an offset of zero, the handler-page mark:
// it must still read and write the buffer.
TEST_F(AddressSpaceTest, BufferAtItsOwnAddressIsStillDirect) {
    const uint32_t start = 0x30000000;
    void* want = reinterpret_cast<void*>(uintptr_t(start));
    void* got =
        mmap(want, 0x20000, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (got != want) {
        if (got != MAP_FAILED) munmap(got, 0x20000);
        GTEST_SKIP() << "the address is taken on this host";
    }
    auto* host = static_cast<uint8_t*>(got);
    host[0x1234] = 0x5A;
    MapRead(start, start + 0xFFFF, host, H8, H16, H32);
    MapWrite(start, start + 0xFFFF, host, W8, W16, W32);
    EXPECT_EQ(Read8(start + 0x1234), 0x5A);
    Write32(start + 0xFFFE, 0x11223344);
    EXPECT_EQ(handlerWrites, 0u);
    EXPECT_EQ(Read32(start + 0xFFFE), 0x11223344u);
    EXPECT_EQ(host[0x10001], 0x11) << "the top bytes follow on in the buffer";
    Write16(start + 2, 0xBEEF);
    EXPECT_EQ(Read16(start + 2), 0xBEEF);
    ResetPages();
    munmap(got, 0x20000);
}

}  // namespace
