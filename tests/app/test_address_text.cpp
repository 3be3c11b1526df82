// What the debugger's windows take as an address, and how they write numbers.
#include <gtest/gtest.h>

#include "app/address_text.h"
#include "cpu/address_space.h"
#include "cpu/se3208_cpu.h"

namespace {

// A case holds the text, whether a processor is passed, whether parsing should succeed and the
// expected address. The same name can therefore succeed with a processor and fail without one, as
// pc does.
TEST(AddressText, ParsesNumbersAndRegisterNames) {
    AddressSpace space;
    Se3208Cpu cpu(space);
    // Every register holds a different value, so a name tied to the wrong register gives a wrong
    // address: R7 must yield 0x107.
    for (unsigned i = 0; i < 8; ++i) cpu.R[i] = 0x100 + i;
    cpu.PC = 0x2000, cpu.SR = 0x3000, cpu.SP = 0x4000, cpu.ER = 0x5000;
    struct Case {
        const char* text;
        bool withCpu;
        bool ok;
        uint32_t address;
    };
    const Case cases[] = {
        {"1f", false, true, 0x1F},
        {" 0X1F ", false, true, 0x1F},
        {"0xffffffff", false, true, 0xFFFFFFFF},
        {"0x100000000", false, false, 0},
        {"", false, false, 0},
        {"0x", false, false, 0},
        {"zz", false, false, 0},
        {"r0", true, true, 0x100},
        {"R7", true, true, 0x107},
        {"pc", true, true, 0x2000},
        {"sr", true, true, 0x3000},
        {"sp", true, true, 0x4000},
        {"er", true, true, 0x5000},
        // The scratch words are no register to type.
        {"r12", true, false, 0},
        // Without a processor a name is no number.
        {"pc", false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << '"' << (c.withCpu ? " with cpu" : ""));
        // No case expects this value, so a successful parse that leaves the output unwritten fails
        // the comparison. After a failed parse the output is not looked at.
        uint32_t address = 0xDEADBEEF;
        EXPECT_EQ(ParseAddress(c.text, c.withCpu ? &cpu : nullptr, address), c.ok);
        if (c.ok) {
            EXPECT_EQ(address, c.address);
        }
    }
}

TEST(AddressText, WritesHexWithLeadingZeros) {
    EXPECT_EQ(HexWord(0x1F), "0x0000001f");
    EXPECT_EQ(HexText(0xAB, 4), "0x00ab");
    // The second argument is a minimum digit count: 0xAB is padded to four digits, while 0x12345
    // needs five and keeps them all.
    EXPECT_EQ(HexText(0x12345, 4), "0x12345");
}

}  // namespace
