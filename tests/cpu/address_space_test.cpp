// Page tables: direct pages, handler pages, and the edges of a direct buffer.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <memory>
#include <vector>

#include "cpu/address_space.h"

namespace {

// Checks that AddressSpace sends a read or write to a host buffer, to a device handler or nowhere,
// depending on the page its address lies in. The handlers below leave the device, address and
// value of a call in these globals, so a test makes an access and then looks at them, at the
// returned value or at the buffer. Reads and writes have separate tables, filled by MapRead and
// MapWrite with inclusive end addresses. Buffers carry DIRECT_SLACK spare bytes because an access
// that starts at a page's last bytes runs on past it.
uint32_t lastAddress = 0, lastValue = 0, handlerWrites = 0;
void* lastDevice = nullptr;
// The read handlers compute their result from the full address, so a value shows which handler ran
// and what address it got: H8 at 0x20001 gives 0x01, while H32 gives the address with its bits
// inverted. They record the device but not the address.
uint8_t H8(void* d, uint32_t a) { return lastDevice = d, uint8_t(a); }
uint16_t H16(void* d, uint32_t a) { return lastDevice = d, uint16_t(a >> 8); }
uint32_t H32(void* d, uint32_t a) { return lastDevice = d, a ^ 0xFFFFFFFF; }
void W8(void* d, uint32_t a, uint8_t v) { lastDevice = d, lastAddress = a, lastValue = v, ++handlerWrites; }
void W16(void* d, uint32_t a, uint16_t v) { lastDevice = d, lastAddress = a, lastValue = v, ++handlerWrites; }
void W32(void* d, uint32_t a, uint32_t v) { lastDevice = d, lastAddress = a, lastValue = v, ++handlerWrites; }

class AddressSpaceTest : public ::testing::Test {
protected:
    std::unique_ptr<AddressSpace> space = std::make_unique<AddressSpace>();
    // The globals outlive a test, so the old count and device are cleared here. lastAddress and
    // lastValue are not: read them only after a handler write in the same test.
    void SetUp() override {
        handlerWrites = 0;
        lastDevice = nullptr;
    }
};

TEST_F(AddressSpaceTest, UnmappedReadsZeroAndIgnoresWrites) {
    for (uint32_t a : {0u, 0x1234567u, 0xFFFFFFFCu}) {
        space->Write8(a, 1);
        space->Write16(a, 2);
        space->Write32(a, 3);
        EXPECT_EQ(space->Read8(a), 0);
        EXPECT_EQ(space->Read16(a), 0);
        EXPECT_EQ(space->Read32(a), 0u);
    }
}

TEST_F(AddressSpaceTest, DirectRangeCoversExactlyItsPages) {
    const uint32_t start = 0x02000000, size = 8 << 20;
    std::vector<uint8_t> buffer(size + DIRECT_SLACK);
    // The second term makes neighbouring 64 KiB pages differ, so a page mapped to the wrong part
    // of the buffer shows up: at 0x123457 the byte is 0x57 ^ 0x91 = 0xC6.
    for (uint32_t i = 0; i < size; ++i) buffer[i] = uint8_t(i ^ (i >> 13));
    space->MapRead(start, start + size - 1, buffer.data(), nullptr, nullptr, nullptr);
    EXPECT_EQ(space->Read32(start + 4), uint32_t(buffer[4] | buffer[5] << 8 | buffer[6] << 16 | buffer[7] << 24));
    EXPECT_EQ(space->Read8(start + size - 1), buffer[size - 1]);
    EXPECT_EQ(space->Read8(start + 0x123457), buffer[0x123457]);
    EXPECT_EQ(space->Read8(start + size), 0) << "page 129 stays unmapped";
    EXPECT_EQ(space->Read8(start - 1), 0);
    space->Write8(start, 9);
    EXPECT_EQ(buffer[0], 0) << "the write table is separate";
}

TEST_F(AddressSpaceTest, AccessAcrossAPageEndStaysInTheBuffer) {
    std::vector<uint8_t> buffer(0x20000 + DIRECT_SLACK);
    for (uint32_t i = 0; i < buffer.size(); ++i) buffer[i] = uint8_t(i);
    space->MapRead(0x10000, 0x2FFFF, buffer.data(), nullptr, nullptr, nullptr);
    space->MapRead(0x20000, 0x2FFFF, nullptr, H8, H16, H32);  // the next page goes to handlers
    // The first byte's address alone picks the page; the remaining bytes come from the buffer
    // although 0x20000 now belongs to handlers.
    EXPECT_EQ(space->Read32(0x1FFFE), 0x0100FFFEu) << "bytes 0xFFFE..0x10001 of the buffer";
    EXPECT_EQ(space->Read16(0x1FFFF), 0x00FFu);
    EXPECT_EQ(space->Read8(0x20001), 0x01) << "handler page: H8 of the full address";
    EXPECT_EQ(space->Read32(0x20004), 0x20004u ^ 0xFFFFFFFF);
}

TEST_F(AddressSpaceTest, OddHalfwordIsLittleEndian) {
    std::vector<uint8_t> buffer(0x10000 + DIRECT_SLACK);
    buffer[0x101] = 0x34;
    buffer[0x102] = 0x12;
    space->MapRead(0x40000, 0x4FFFF, buffer.data(), nullptr, nullptr, nullptr);
    EXPECT_EQ(space->Read16(0x40101), 0x1234);
}

TEST_F(AddressSpaceTest, ReadDirectWriteThroughHandler) {
    std::vector<uint8_t> buffer(0x10000 + DIRECT_SLACK);
    buffer[8] = 0x55;
    space->MapRead(0x30000, 0x3FFFF, buffer.data(), nullptr, nullptr, nullptr);
    space->MapWrite(0x30000, 0x3FFFF, nullptr, W8, W16, W32);
    space->Write32(0x30008, 0xAABBCCDD);
    EXPECT_EQ(lastAddress, 0x30008u);
    EXPECT_EQ(lastValue, 0xAABBCCDDu);
    space->Write16(0x3000A, 0x1234);
    EXPECT_EQ(lastValue, 0x1234u);
    space->Write8(0x3FFFF, 0x77);
    EXPECT_EQ(lastAddress, 0x3FFFFu);
    EXPECT_EQ(handlerWrites, 3u);
    // The handler took the writes, so the buffer keeps 0x55; a direct little-endian store would
    // have left 0xDD here.
    EXPECT_EQ(space->Read8(0x30008), 0x55);
}

TEST_F(AddressSpaceTest, MirrorsShareTheBuffer) {
    std::vector<uint8_t> buffer(0x10000 + DIRECT_SLACK);
    for (uint32_t base : {0x50000u, 0x60000u}) {
        space->MapRead(base, base + 0xFFFF, buffer.data(), nullptr, nullptr, nullptr);
        space->MapWrite(base, base + 0xFFFF, buffer.data(), nullptr, nullptr, nullptr);
    }
    space->Write32(0x50010, 0xCAFEF00D);
    EXPECT_EQ(space->Read32(0x60010), 0xCAFEF00Du);
}

TEST_F(AddressSpaceTest, WordWriteAtTheLastByteGoesIntoTheSlack) {
    // Four bytes more than the mapping needs, so that index 0x10003 exists to be checked. The
    // store at 0x7FFFF fills offsets 0xFFFF to 0x10002 and must leave the next byte at 0xEE.
    std::vector<uint8_t> buffer(0x10000 + DIRECT_SLACK + 4, 0xEE);
    space->MapWrite(0x70000, 0x7FFFF, buffer.data(), nullptr, nullptr, nullptr);
    space->Write32(0x7FFFF, 0x04030201);
    EXPECT_EQ(buffer[0xFFFF], 1);
    EXPECT_EQ(buffer[0x10002], 4);
    EXPECT_EQ(buffer[0x10003], 0xEE);
}

TEST_F(AddressSpaceTest, LaterMappingReplacesEarlier) {
    std::vector<uint8_t> buffer(0x10000 + DIRECT_SLACK, 0x11);
    space->MapRead(0x80000, 0x8FFFF, nullptr, H8, H16, H32);
    space->MapRead(0x80000, 0x8FFFF, buffer.data(), nullptr, nullptr, nullptr);
    EXPECT_EQ(space->Read8(0x80005), 0x11);
    space->MapRead(0x80000, 0x8FFFF, nullptr, H8, H16, H32);
    EXPECT_EQ(space->Read8(0x80005), 0x05);
}

// Handlers are handed the device of the space that maps them, and two spaces share nothing.
TEST_F(AddressSpaceTest, HandlersGetTheirSpacesDeviceAndSpacesAreIndependent) {
    auto other = std::make_unique<AddressSpace>();
    int deviceA = 0, deviceB = 0;
    space->device = &deviceA;
    other->device = &deviceB;
    std::vector<uint8_t> buffer(0x10000 + DIRECT_SLACK, 0x42);
    space->MapRead(0x90000, 0x9FFFF, nullptr, H8, H16, H32);
    space->MapWrite(0x90000, 0x9FFFF, nullptr, W8, W16, W32);
    other->MapRead(0x90000, 0x9FFFF, buffer.data(), nullptr, nullptr, nullptr);
    EXPECT_EQ(space->Read8(0x90007), 0x07);
    EXPECT_EQ(lastDevice, &deviceA);
    space->Write16(0x90010, 0x1234);
    EXPECT_EQ(lastDevice, &deviceA);
    EXPECT_EQ(lastAddress, 0x90010u);
    // Cleared so that a handler called through the other space would show.
    lastDevice = nullptr;
    EXPECT_EQ(other->Read8(0x90007), 0x42);
    EXPECT_EQ(other->Read32(0x1000), 0u) << "the other space's pages are its own";
    other->Write16(0x90010, 0x1234);  // unmapped for writes there: dropped
    EXPECT_EQ(lastDevice, nullptr);
    EXPECT_EQ(buffer[0x10], 0x42);
}

// A host buffer at its own emulated address has an offset of zero, the handler-page mark:
// it must still read and write the buffer.
TEST_F(AddressSpaceTest, BufferAtItsOwnAddressIsStillDirect) {
    const uint32_t start = 0x30000000;
    void* want = reinterpret_cast<void*>(uintptr_t(start));
    void* got =
        mmap(want, 0x20000, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (got != want) {
        // Kernels that do not know MAP_FIXED_NOREPLACE treat the address as a hint and may map
        // elsewhere, so such a mapping is released before the skip.
        if (got != MAP_FAILED) munmap(got, 0x20000);
        GTEST_SKIP() << "the address is taken on this host";
    }
    auto* host = static_cast<uint8_t*>(got);
    host[0x1234] = 0x5A;
    // Handlers are passed along with the buffer, and the buffer must win: H8 would return 0x34 for
    // the read below, not 0x5A.
    space->MapRead(start, start + 0xFFFF, host, H8, H16, H32);
    space->MapWrite(start, start + 0xFFFF, host, W8, W16, W32);
    EXPECT_EQ(space->Read8(start + 0x1234), 0x5A);
    space->Write32(start + 0xFFFE, 0x11223344);
    EXPECT_EQ(handlerWrites, 0u);
    EXPECT_EQ(space->Read32(start + 0xFFFE), 0x11223344u);
    EXPECT_EQ(host[0x10001], 0x11) << "the top bytes follow on in the buffer";
    space->Write16(start + 2, 0xBEEF);
    EXPECT_EQ(space->Read16(start + 2), 0xBEEF);
    // Drop the pages first: the space must not keep pointers into memory that is about to be
    // unmapped.
    space->ResetPages();
    munmap(got, 0x20000);
}

}  // namespace
