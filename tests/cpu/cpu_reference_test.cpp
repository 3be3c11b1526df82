// Differential check of Se3208Cpu against a small, deliberately plain reference model of the
// instruction set: every opcode from random states, random instruction streams and interrupts.
// The model keeps its own copy of memory; both sides see the same map:
//   0x00000000-0x0001FFFF  RAM, direct pages (buffer with DIRECT_SLACK spare bytes)
//   0x00020000-0x7FFFFFFF  unmapped (reads 0, writes dropped)
//   0x80000000-0xFFFEFFFF  handler pages: reads return a hash of address and width, every
//                          access is logged
//   0xFFFF0000-0xFFFFFFFF  device page: like the handler pages, and a read sets stopRequest
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <memory>
#include <vector>

#include "cpu/address_space.h"
#include "core/state_visitor.h"
#include "cpu/se3208_cpu.h"

namespace {

// Runs the same code from the same state on two processors and compares what they leave behind.
// Se3208Cpu works through an AddressSpace whose handlers append to cpuLog, while RefCpu has its
// own RAM and log. A test puts one state into both with SetState, empties the logs, steps the
// model, runs the processor and calls Matches. On a mismatch Report adds the failure, and the long
// sweeps then copy the model's RAM back so that one difference does not spoil the later cases.
// cpuRam and cpuLog are shared by the whole file and are set up afresh by SetUp.
constexpr uint32_t RAM_BYTES = 0x20000;
constexpr uint32_t HANDLER_START = 0x80000000;
constexpr uint32_t DEVICE_START = 0xFFFF0000;

// One access to a handler page. Equality covers all four members, and the logs are compared as
// sequences, so a different order, width or number of accesses counts as a mismatch.
struct Access {
    bool write;
    uint8_t width;
    uint32_t address;
    uint32_t value;
    bool operator==(const Access&) const = default;
};

// The result depends on address and width alone, so both sides read the same value without sharing
// any memory. Width is mixed in before the scrambling, so a word read done as two halfword reads
// does not give the same bits.
uint32_t HashRead(uint32_t address, unsigned width) {
    uint32_t h = address * 0x9E3779B1u + width * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 13;
    return width == 1 ? (h & 0xFF) : width == 2 ? (h & 0xFFFF) : h;
}

// ---- The machine under test: RAM buffer and handler pages that log every access. ----

std::vector<uint8_t> cpuRam;
// Filled only by the handlers below. RAM accesses go straight to the buffer and leave no entry
// here.
std::vector<Access> cpuLog;

// The value is logged as returned, already cut to W bytes by HashRead.
template <unsigned W>
uint32_t LoggedRead(uint32_t a) {
    const uint32_t v = HashRead(a, W);
    cpuLog.push_back({false, W, a, v});
    return v;
}
// The device is the processor under test.
template <unsigned W>
uint32_t DeviceRead(void* cpu, uint32_t a) {
    // The void pointer is space.device, which MapTestMachine sets to the processor. RefCpu::Load
    // raises its own stop for the same address range.
    static_cast<Se3208Cpu*>(cpu)->stopRequest = 1;
    return LoggedRead<W>(a);
}
uint8_t Rd8(void*, uint32_t a) { return uint8_t(LoggedRead<1>(a)); }
uint16_t Rd16(void*, uint32_t a) { return uint16_t(LoggedRead<2>(a)); }
uint32_t Rd32(void*, uint32_t a) { return LoggedRead<4>(a); }
uint8_t Dev8(void* cpu, uint32_t a) { return uint8_t(DeviceRead<1>(cpu, a)); }
uint16_t Dev16(void* cpu, uint32_t a) { return uint16_t(DeviceRead<2>(cpu, a)); }
uint32_t Dev32(void* cpu, uint32_t a) { return DeviceRead<4>(cpu, a); }
// Writes never raise a stop, so the device page shares these three handlers with the ordinary
// handler pages.
void Wr8(void*, uint32_t a, uint8_t v) { cpuLog.push_back({true, 1, a, v}); }
void Wr16(void*, uint32_t a, uint16_t v) { cpuLog.push_back({true, 2, a, v}); }
void Wr32(void*, uint32_t a, uint32_t v) { cpuLog.push_back({true, 4, a, v}); }

// Maps the three ranges that respond. Addresses from 0x20000 up to HANDLER_START stay as
// ResetPages leaves them.
void MapTestMachine(AddressSpace& space, Se3208Cpu& cpu) {
    // The buffer is sized before its pointer is mapped. Later code may only copy images of the
    // same size into cpuRam, since a reallocation would leave the address space pointing at freed
    // memory.
    cpuRam.assign(RAM_BYTES + DIRECT_SLACK, 0);
    cpuLog.clear();
    space.device = &cpu;
    space.ResetPages();
    space.MapRead(0, RAM_BYTES - 1, cpuRam.data(), nullptr, nullptr, nullptr);
    space.MapWrite(0, RAM_BYTES - 1, cpuRam.data(), nullptr, nullptr, nullptr);
    space.MapRead(HANDLER_START, DEVICE_START - 1, nullptr, Rd8, Rd16, Rd32);
    space.MapWrite(HANDLER_START, DEVICE_START - 1, nullptr, Wr8, Wr16, Wr32);
    space.MapRead(DEVICE_START, 0xFFFFFFFF, nullptr, Dev8, Dev16, Dev32);
    space.MapWrite(DEVICE_START, 0xFFFFFFFF, nullptr, Wr8, Wr16, Wr32);
}

// ---- The reference model. ----

constexpr uint32_t V = 0x10, N = 0x20, Z = 0x40, CY = 0x80, B9 = 0x200, E = 0x800, VEC = 0x1000, I = 0x2000;

// Registers are kept in one array because the 0xE0xx instructions address them by number, PC and
// SR included. While Execute runs, PC is the address of the current instruction and Step adds 2
// afterwards, so a jump stores its target minus 2.
struct RefCpu {
    // Words 0-7 R0-R7, 8 PC, 9 SR, 10 SP, 11 ER, 12-13 reserved, 14-15 the scratch words.
    uint32_t w[16] = {};
    // Counterpart of stopRequest: raised by a device read, and lowered by Interrupt, Reset or the
    // test.
    bool stop = false;
    std::vector<uint8_t> ram;
    std::vector<Access> log;
    // Address and width of each RAM store since the last ClearLogs, so that Matches can check just
    // those bytes.
    std::vector<std::pair<uint32_t, unsigned>> ramWrites;

    uint32_t& pc() { return w[8]; }
    uint32_t& sr() { return w[9]; }
    uint32_t& sp() { return w[10]; }
    uint32_t& er() { return w[11]; }

    // Builds the value byte by byte in little-endian order, so alignment does not matter. The
    // first byte alone decides the region: a word read at 0x1FFFE takes its upper half from the
    // slack bytes, which is why the model's RAM has them too.
    uint32_t Load(uint32_t a, unsigned width) {
        if (a < RAM_BYTES) {
            uint32_t v = 0;
            for (unsigned i = 0; i < width; ++i) v |= uint32_t(ram[a + i]) << (8 * i);
            return v;
        }
        if (a < HANDLER_START) return 0;
        // The stop goes up during the access, but the instruction still completes. Run looks at
        // the flag only between instructions.
        if (a >= DEVICE_START) stop = true;
        const uint32_t v = HashRead(a, width);
        log.push_back({false, uint8_t(width), a, v});
        return v;
    }
    void Store(uint32_t a, unsigned width, uint32_t v) {
        // Cuts the value to the bytes stored, so that the log holds what a narrow handler
        // receives. Width 4 is left out because shifting a 32-bit 1 by 32 is undefined.
        if (width < 4) v &= (1u << (8 * width)) - 1;
        if (a < RAM_BYTES) {
            for (unsigned i = 0; i < width; ++i) ram[a + i] = uint8_t(v >> (8 * i));
            ramWrites.push_back({a, width});
            return;
        }
        if (a < HANDLER_START) return;
        log.push_back({true, uint8_t(width), a, v});
    }

    bool Flag(uint32_t f) const { return (w[9] & f) != 0; }
    void SetFlag(uint32_t f, bool on) { w[9] = on ? (w[9] | f) : (w[9] & ~f); }
    void ClearE() { SetFlag(E, false); }

    // The unsigned 64-bit sum shows the carry in bit 32 and the signed one shows overflow. For
    // 0x7FFFFFFF + 1 the result is 0x80000000 with N and V set and CY clear.
    uint32_t Add(uint32_t a, uint32_t b, uint32_t c) {
        const uint64_t u = uint64_t(a) + b + c;
        const int64_t s = int64_t(int32_t(a)) + int32_t(b) + int64_t(c);
        const uint32_t r = uint32_t(u);
        SetFlag(N, r >> 31);
        SetFlag(Z, r == 0);
        SetFlag(CY, u >> 32);
        SetFlag(V, s < INT32_MIN || s > INT32_MAX);
        return r;
    }
    // CY means borrow here. The comparison is made in 64 bits so that b + c cannot wrap: with b =
    // 0xFFFFFFFF and c = 1 it is a < 0x100000000, a borrow for any a.
    uint32_t Sub(uint32_t a, uint32_t b, uint32_t c) {
        const int64_t s = int64_t(int32_t(a)) - int32_t(b) - int64_t(c);
        const uint32_t r = uint32_t(uint64_t(a) - b - c);
        SetFlag(N, r >> 31);
        SetFlag(Z, r == 0);
        SetFlag(CY, uint64_t(a) < uint64_t(b) + c);
        SetFlag(V, s < INT32_MIN || s > INT32_MAX);
        return r;
    }
    // Touches N and Z only. CY and V keep what an earlier instruction left in them.
    uint32_t Logic(uint32_t r) {
        SetFlag(N, r >> 31);
        SetFlag(Z, r == 0);
        return r;
    }

    // Flipping the sign bit and subtracting it again extends the sign. For 0xF in 4 bits, m is 8,
    // 0xF ^ 8 = 7 and 7 - 8 = -1.
    static uint32_t SignExtend(uint32_t v, unsigned bits) {
        const uint32_t m = 1u << (bits - 1);
        v &= (bits == 32) ? ~0u : ((1u << bits) - 1);
        return (v ^ m) - m;
    }

    // With E set, ER supplies the upper 28 bits and the field is not sign-extended. Field 0xF is
    // -1 alone, but 0x7F when ER is 7.
    uint32_t Imm4(uint32_t field) { return Flag(E) ? (er() << 4) | field : SignExtend(field, 4); }
    // The field is scaled by the access size and is unsigned without E. With E only the low four
    // bits of the scaled field survive: field 5 of a word access is 20 alone, and 0x24 when ER is
    // 2.
    uint32_t Offset(uint32_t field, uint32_t size) {
        return Flag(E) ? (er() << 4) | ((field * size) & 0xF) : field * size;
    }

    // Codes 8 to 11 are signed comparisons and 12 and 13 unsigned ones, read from the flags that
    // Sub leaves, where CY is the borrow.
    bool Condition(unsigned c) const {
        const bool v = Flag(V), n = Flag(N), z = Flag(Z), cy = Flag(CY);
        switch (c) {
        case 0:
            return !v;
        case 1:
            return v;
        case 2:
            return !n;
        case 3:
            return n;
        case 4:
            return !z;
        case 5:
            return z;
        case 6:
            return !cy;
        case 7:
            return cy;
        case 8:
            return !z && n == v;
        case 9:
            return n != v;
        case 10:
            return n == v;
        case 11:
            return z || n != v;
        case 12:
            return !cy && !z;
        case 13:
            return cy || z;
        // Codes 14 and 15 hold without looking at a flag. Code 15 is CALL.
        default:
            return true;
        }
    }

    // SP is lowered first, so it points at the last word pushed.
    void Push(uint32_t v) {
        sp() -= 4;
        Store(sp(), 4, v);
    }

    // The opcode ranges tested here do not overlap; 0xE100 to 0xE1FF and 0xFA00 to 0xFFFF match
    // none of them. Branches that consume an extension end in ClearE. PUSH, POP, setting or
    // clearing an SR bit and the empty rows do not call it, so a pending prefix passes through
    // them to the next instruction.
    void Execute(uint16_t op) {
        uint32_t* r = w;
        if ((op >> 14) == 0) {  // load / store, register base
            static constexpr uint32_t sizes[8] = {1, 2, 4, 1, 1, 2, 4, 2};
            const unsigned o = (op >> 11) & 7, d = (op >> 8) & 7, b = (op >> 5) & 7;
            // A base field of 0 means no base at all, not R0, so the offset is then the whole
            // address.
            const uint32_t a = (b ? r[b] : 0) + Offset(op & 31, sizes[o]);
            MemoryOp(o, d, a);
            ClearE();
        } else if ((op >> 14) == 1) {  // EXT
            const uint32_t f = op & 0x3FFF;
            // The first prefix is sign-extended and later ones shift in 14 bits each: fields 1 and
            // 2 give 1 << 14 | 2 = 0x4002. After a third prefix only the low 4 bits of the first
            // are left in ER.
            er() = Flag(E) ? (er() << 14) | f : SignExtend(f, 14);
            SetFlag(E, true);
        } else if ((op >> 11) == 0x10) {  // LDW [SP + off]
            // The 8-bit field counts words, so it reaches SP + 1020 without a prefix.
            r[(op >> 8) & 7] = Load(sp() + Offset(op & 0xFF, 4), 4);
            ClearE();
        } else if ((op >> 11) == 0x11) {  // STW [SP + off]
            Store(sp() + Offset(op & 0xFF, 4), 4, r[(op >> 8) & 7]);
            ClearE();
        } else if ((op >> 11) == 0x12) {  // PUSH
            const uint32_t list = op & 0x7FF;
            // PC goes first and R0 last, so R0 ends up at the lowest address. PC is stored as it
            // stands, which is the address of the PUSH itself.
            if (list & 0x400) Push(pc());
            if (list & 0x200) Push(sr());
            if (list & 0x100) Push(er());
            for (int i = 7; i >= 0; --i)
                if (list & (1u << i)) Push(r[i]);
        } else if ((op >> 11) == 0x13) {  // POP
            const uint32_t list = op & 0x7FF;
            // Walks the list from R0 upward, the reverse of PUSH, so the same list restores what
            // was saved. A popped SR may set E, and it stays set because this branch does not
            // clear it.
            for (unsigned i = 0; i < 11; ++i) {
                if (!(list & (1u << i))) continue;
                const uint32_t v = Load(sp(), 4);
                sp() += 4;
                if (i < 8)
                    r[i] = v;
                else if (i == 8)
                    er() = v;
                else if (i == 9)
                    sr() = v;
                else
                    pc() = v - 2;
            }
        } else if ((op >> 13) == 5) {  // immediate arithmetic, compare, stack-pointer moves
            const unsigned o = (op >> 6) & 7, s = (op >> 3) & 7, d = op & 7;
            // Leaves before ClearE, so the empty rows keep a pending extension.
            if (o == 7 && (d & 4)) return;
            const uint32_t imm = Imm4((op >> 9) & 0xF);
            const bool cy = Flag(CY);
            switch (o) {
            case 0:
                r[d] = Add(r[s], imm, 0);
                break;
            case 1:
                r[d] = Add(r[s], imm, cy);
                break;
            case 2:
                r[d] = Sub(r[s], imm, 0);
                break;
            case 3:
                r[d] = Sub(r[s], imm, cy);
                break;
            case 4:
                r[d] = Logic(r[s] & imm);
                break;
            case 5:
                r[d] = Logic(r[s] | imm);
                break;
            case 6:
                r[d] = Logic(r[s] ^ imm);
                break;
            default:
                switch (d & 3) {
                case 0:
                    // A compare is a subtraction whose result is dropped; only the flags remain.
                    Sub(r[s], imm, 0);
                    break;
                case 1:
                    Logic(r[s] & imm);
                    break;
                case 2:
                    // As with the load base, source field 0 stands for zero rather than R0. This
                    // move and the next one leave the condition flags alone.
                    sp() = (s ? r[s] : 0) + imm;
                    break;
                default:
                    // The roles are swapped here: the s field names the destination.
                    r[s] = sp() + imm;
                    break;
                }
            }
            ClearE();
        } else if ((op >> 12) == 0xC) {  // register arithmetic, compare, move, negate
            const unsigned a = (op >> 9) & 7, o = (op >> 6) & 7, b = (op >> 3) & 7, d = op & 7;
            const bool cy = Flag(CY);
            switch (o) {
            case 0:
                r[d] = Add(r[b], r[a], 0);
                break;
            case 1:
                r[d] = Add(r[b], r[a], cy);
                break;
            case 2:
                // Field a is the operand taken away: the result is r[b] - r[a].
                r[d] = Sub(r[b], r[a], 0);
                break;
            case 3:
                r[d] = Sub(r[b], r[a], cy);
                break;
            case 4:
                r[d] = Logic(r[b] & r[a]);
                break;
            case 5:
                r[d] = Logic(r[b] | r[a]);
                break;
            case 6:
                r[d] = Logic(r[b] ^ r[a]);
                break;
            default:
                switch (d) {
                case 0:
                    Sub(r[b], r[a], 0);
                    break;
                case 1:
                    Logic(r[b] & r[a]);
                    break;
                case 2:
                    // Move and negate write to field a, because the d field is used up as the
                    // selector.
                    r[a] = r[b];
                    break;
                case 3:
                    // Going through Sub sets the flags as for 0 - x: CY is set unless x is 0, and
                    // V only for 0x80000000.
                    r[a] = Sub(0, r[b], 0);
                    break;
                default:
                    break;
                }
            }
        } else if ((op >> 12) == 0xD) {  // Bcond, CALL
            const unsigned c = (op >> 8) & 0xF;
            const uint32_t f = op & 0xFF;
            // Displacements count halfwords. The plain field reaches -256 to +254 bytes. With E,
            // 23 bits of ER, the 8-bit field and the doubling make up the full 32 bits.
            const uint32_t disp = Flag(E) ? (((er() & 0x7FFFFF) << 8) | f) * 2 : SignExtend(f, 8) * 2;
            if (c == 15) Push(pc() + 2);
            // Step still adds 2, so the displacement counts from the next instruction and 0 simply
            // continues there.
            if (Condition(c)) pc() += disp;
            ClearE();
        } else if ((op & 0xFF00) == 0xE000) {  // 1110 0000 ssss nnnn
            // n covers the whole array, so these instructions also work on PC (8), SR (9), SP (10)
            // and the words after them.
            const unsigned n = op & 0xF;
            switch ((op >> 4) & 0xF) {
            case 0x0:
                w[n] = SignExtend(w[n], 8);
                // For n = 9 the extended value is SR itself. N and Z are then rewritten inside it
                // and E is cleared, so the order of these three lines shows in the result.
                Logic(w[n]);
                ClearE();
                break;
            case 0x1:
                w[n] = SignExtend(w[n], 16);
                Logic(w[n]);
                ClearE();
                break;
            // The target word is read after E is cleared, which shows for n = 9 (SR).
            case 0x8:
                ClearE();
                pc() = w[n] - 2;
                break;
            case 0x9: {
                // The push comes before the target is read. With n = 10 the jump therefore uses SP
                // already lowered by 4.
                Push(pc() + 2);
                ClearE();
                pc() = w[n] - 2;
                break;
            }
            case 0xA:
                // No ClearE here: with n = 11 this very instruction sets E.
                sr() |= 1u << n;
                break;
            case 0xB:
                sr() &= ~(1u << n);
                break;
            case 0xC:
                if (!Flag(I)) break;
                Push(pc() + 2);
                Push(sr());
                sr() &= ~(B9 | E | I);
                // Trap n takes its handler from word 0x40 + 4n, for example 0x4C for trap 3. The 2
                // is taken off because Step adds it again.
                pc() = Load(0x40 + 4 * n, 4) - 2;
                break;
            default:
                break;
            }
        } else if ((op >> 9) == 0x71) {  // ADDSP
            const uint32_t f = op & 0xFF;
            // Without E the field is a signed word count: 0xFF becomes 0x3FC, which is -4 in 10
            // bits, so the range is -512 to +508. With E the low 8 bits of field * 4 go below ER.
            sp() += Flag(E) ? (er() << 8) | ((f * 4) & 0xFF) : SignExtend(f * 4, 10);
            ClearE();
        } else if ((op >> 10) == 0x39) {  // byte / halfword, stack base
            // Same codes as MemoryOp, except that rows 2 and 6 hold no instruction here. Word
            // accesses through SP have their own opcodes above.
            static constexpr int code[8] = {0, 1, -1, 3, 4, 5, -1, 7};
            static constexpr uint32_t sizes[8] = {1, 2, 0, 1, 1, 2, 0, 2};
            const unsigned o = (op >> 7) & 7;
            // Returns before ClearE, like the other empty rows.
            if (code[o] < 0) return;
            MemoryOp(o, (op >> 4) & 7, sp() + Offset(op & 0xF, sizes[o]));
            ClearE();
        } else if ((op >> 11) == 0x1D) {  // MOVI
            const uint32_t f = op & 0xFF;
            // With E only the low four bits of the field count: field 0x21 and ER 7 give 0x71.
            r[(op >> 8) & 7] = Flag(E) ? (er() << 4) | (f & 0xF) : SignExtend(f, 8);
            ClearE();
        } else if ((op >> 11) == 0x1E) {  // shifts
            const unsigned t = (op >> 3) & 3, d = op & 7;
            if (t == 3) return;
            // Bit 10 chooses between a register count, taken modulo 32, and the 5-bit field.
            const unsigned k = (op & 0x400) ? (r[(op >> 5) & 7] & 31) : ((op >> 5) & 31);
            const uint32_t x = r[d];
            // All four flags are cleared before the count is looked at. A shift by 0 thus leaves
            // the register as it was with Z clear, even when the value is 0.
            sr() &= ~(N | Z | CY | V);
            // A count of 0 must also stay out of the code below, which would shift by k - 1 or by
            // 32 - k.
            if (k != 0) {
                uint32_t res;
                bool out;
                if (t == 0) {
                    res = uint32_t(int32_t(x) >> k);
                    out = (x >> (k - 1)) & 1;
                } else if (t == 1) {
                    res = x >> k;
                    out = (x >> (k - 1)) & 1;
                } else {
                    res = x << k;
                    // The last bit to leave on the left. For 0x80000001 shifted by 1 the result is
                    // 2 and CY is set.
                    out = (x >> (32 - k)) & 1;
                }
                r[d] = res;
                SetFlag(CY, out);
                Logic(res);
            }
            ClearE();
        } else if ((op >> 9) == 0x7C) {  // MUL
            const unsigned a = (op >> 6) & 7, b = (op >> 3) & 7, d = op & 7;
            // The 64-bit product decides V, and the other flags are left alone. 0x10000 * 0x10000
            // gives 0 with V set.
            const int64_t p = int64_t(int32_t(r[b])) * int32_t(r[a]);
            r[d] = uint32_t(p);
            SetFlag(V, p < INT32_MIN || p > INT32_MAX);
            ClearE();
        }
        // Anything else is a no-operation.
    }

    // Shared by the register-base and stack-base forms, which work out the address first. Codes 0
    // and 1 sign-extend, while 3 and 7 load the same widths with zeros above; Store cuts the value
    // for the narrow stores.
    void MemoryOp(unsigned o, unsigned d, uint32_t a) {
        switch (o) {
        case 0:
            w[d] = SignExtend(Load(a, 1), 8);
            break;
        case 1:
            w[d] = SignExtend(Load(a, 2), 16);
            break;
        case 2:
            w[d] = Load(a, 4);
            break;
        case 3:
            w[d] = Load(a, 1);
            break;
        case 4:
            Store(a, 1, w[d]);
            break;
        case 5:
            Store(a, 2, w[d]);
            break;
        case 6:
            Store(a, 4, w[d]);
            break;
        default:
            w[d] = Load(a, 2);
            break;
        }
    }

    // One turn of the execution loop.
    void Step() {
        // The fetch goes through Load, so a PC in a handler page would log a read and one in the
        // device page would raise a stop. The tests start their code inside RAM.
        const uint16_t op = uint16_t(Load(pc(), 2));
        Execute(op);
        pc() += 2;
    }
    // Returns how many instructions ran.
    uint32_t Run(uint32_t budget) {
        uint32_t n = 0;
        // An instruction that raises the stop is still counted. The result is below the budget
        // when a stop came up earlier.
        for (; n < budget && !stop; ++n) Step();
        return n;
    }
    void Interrupt(uint32_t v) {
        stop = false;
        if (!Flag(I)) return;
        Push(pc());
        Push(sr());
        sr() &= ~(B9 | E | I);
        // VEC is not among the bits cleared above, so it still has its old value here. There is no
        // minus 2 because no Step follows within this call. A large v can make this read hit the
        // device page and raise the stop again.
        pc() = Load(Flag(VEC) ? v * 4 : 8, 4);
    }
    void Reset() {
        for (auto& x : w) x = 0;
        // Has to come after the clearing loop, since PC is one of the words being zeroed.
        pc() = Load(0, 4);
        stop = false;
    }
};

// ---- Transfer and comparison. ----

void GetWords(Se3208Cpu& cpu, uint32_t out[16]) {
    // The order has to match RefCpu::w, because Matches compares the two arrays as raw memory.
    for (unsigned i = 0; i < 8; ++i) out[i] = cpu.R[i];
    out[8] = cpu.PC;
    out[9] = cpu.SR;
    out[10] = cpu.SP;
    out[11] = cpu.ER;
    out[12] = cpu.reserved0;
    out[13] = cpu.reserved1;
    out[14] = cpu.scratch[0];
    out[15] = cpu.scratch[1];
}

// The inverse of GetWords. stopRequest is not among the sixteen words, so SetState sets it
// separately.
void SetWords(Se3208Cpu& cpu, const uint32_t in[16]) {
    for (unsigned i = 0; i < 8; ++i) cpu.R[i] = in[i];
    cpu.PC = in[8];
    cpu.SR = in[9];
    cpu.SP = in[10];
    cpu.ER = in[11];
    cpu.reserved0 = in[12];
    cpu.reserved1 = in[13];
    cpu.scratch[0] = in[14];
    cpu.scratch[1] = in[15];
}

std::string Words(const uint32_t w[16]) {
    static const char* names[16] = {"R0", "R1", "R2", "R3", "R4",   "R5",   "R6",   "R7",
                                    "PC", "SR", "SP", "ER", "res0", "res1", "scr0", "scr1"};
    std::ostringstream s;
    s << std::hex;
    for (unsigned i = 0; i < 16; ++i) s << names[i] << "=" << w[i] << (i == 15 ? "" : " ");
    return s.str();
}

// Prints one access as, for example, W4@80000000=5: direction, width in bytes, then address and
// value in hexadecimal.
std::string Log(const std::vector<Access>& log) {
    std::ostringstream s;
    s << std::hex << "[";
    for (const Access& a : log)
        s << (a.write ? " W" : " R") << int(a.width) << "@" << a.address << "=" << a.value;
    s << " ]";
    return s.str();
}

// A processor under test and the reference, fed the same RAM image and states.
class CpuReferenceTest : public ::testing::Test {
protected:
    // Declared before cpu because members are built in this order and cpu is bound to the address
    // space.
    std::unique_ptr<AddressSpace> space = std::make_unique<AddressSpace>();
    Se3208Cpu cpu{*space};
    RefCpu ref;
    // Counts every mismatch, while only the first MAX_REPORTS are printed. The tests check it at
    // their end.
    int failures = 0;
    static constexpr int MAX_REPORTS = 12;

    void SetUp() override {
        MapTestMachine(*space, cpu);
        ref.ram.assign(RAM_BYTES + DIRECT_SLACK, 0);
    }

    // Fills the slack bytes as well, since a read near the end of RAM can reach them.
    void FillRam(std::mt19937& rng) {
        for (auto& b : ref.ram) b = uint8_t(rng());
        cpuRam = ref.ram;
    }

    void SetState(const uint32_t w[16], bool stop = false) {
        for (unsigned i = 0; i < 16; ++i) ref.w[i] = w[i];
        ref.stop = stop;
        SetWords(cpu, w);
        cpu.stopRequest = stop;
    }

    // Call this after a state is set up and before the step, so the logs and ramWrites describe
    // that step alone.
    void ClearLogs() {
        cpuLog.clear();
        ref.log.clear();
        ref.ramWrites.clear();
    }

    // Compares everything but RAM outside the bytes the reference wrote (fullRam compares all).
    bool Matches(bool fullRam) {
        uint32_t actual[16];
        GetWords(cpu, actual);
        if (std::memcmp(actual, ref.w, sizeof actual) != 0) return false;
        if ((cpu.stopRequest != 0) != ref.stop) return false;
        // The logs must agree entry by entry, so a missing, extra or reordered device access fails
        // here.
        if (cpuLog != ref.log) return false;
        if (fullRam) return cpuRam == ref.ram;
        // The short check sees only addresses the model wrote. A stray write elsewhere by the
        // processor waits for the next full comparison.
        for (auto [a, n] : ref.ramWrites)
            if (std::memcmp(cpuRam.data() + a, ref.ram.data() + a, n) != 0) return false;
        return true;
    }

    // Takes the words from before the step because both processors have already moved on. It only
    // reports; bringing the two back together is left to the caller.
    void Report(const std::string& what, const uint32_t before[16]) {
        if (++failures > MAX_REPORTS) return;
        uint32_t actual[16];
        GetWords(cpu, actual);
        std::ostringstream s;
        s << what << "\n  before:   " << Words(before) << "\n  expected: " << Words(ref.w)
          << " stop=" << ref.stop << " io=" << Log(ref.log) << "\n  actual:   " << Words(actual)
          << " stop=" << int(cpu.stopRequest) << " io=" << Log(cpuLog);
        // Only the first differing byte is printed, and the slack bytes are searched too.
        for (uint32_t a = 0; a < RAM_BYTES + DIRECT_SLACK; ++a)
            if (cpuRam[a] != ref.ram[a]) {
                s << std::hex << "\n  RAM differs first at " << a << ": expected " << int(ref.ram[a])
                  << ", actual " << int(cpuRam[a]);
                break;
            }
        ADD_FAILURE() << s.str();
    }
};

// Three draws in eight fall inside RAM, one picks a boundary value, one points into the device
// page and three are arbitrary. Purely random words would seldom hit RAM, which is 128 KB of a 4
// GB range.
uint32_t RandomValue(std::mt19937& rng) {
    static constexpr uint32_t special[] = {0,          1,          2,      0x7F,       0x80,       0xFF,
                                           0x7FFF,     0x8000,     0xFFFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF,
                                           0xFFFFFFFE, 0x80000001, 31,     32,         33};
    switch (rng() % 8) {
    case 0:
    case 1:
    case 2:
        return rng() % RAM_BYTES;
    case 3:
        return special[rng() % (sizeof special / sizeof special[0])];
    case 4:
        return DEVICE_START + (rng() & 0xFFFF);
    default:
        return rng();
    }
}

// A random processor state: pointers into RAM, boundary values and noise in the registers,
// a stack in RAM most of the time, E set with a random or a small ER for `kind` 1 and 2.
void RandomState(std::mt19937& rng, unsigned kind, uint32_t w[16]) {
    for (unsigned i = 0; i < 16; ++i) w[i] = RandomValue(rng);
    // The highest PC is 0x1FFFD, so both opcode bytes fit in RAM. PC may be odd. Staying at 0x200
    // or above keeps the planted opcode off the trap vectors.
    w[8] = 0x200 + rng() % (RAM_BYTES - 0x202);  // PC, inside RAM with room for the opcode
    w[9] = rng();
    w[10] = (rng() % 4) ? 0x100 + rng() % (RAM_BYTES - 0x200) : RandomValue(rng);
    // Kind 0 keeps E clear; the other two set it again together with an ER of their own.
    w[9] &= ~E;
    if (kind == 1) {
        w[9] |= E;
        w[11] = rng();
    } else if (kind == 2) {
        w[9] |= E;
        // Keeps ER below 0x20000 and often much smaller, so that ER << 4 can still be an address
        // in RAM. One in four is inverted, which gives small negative offsets.
        w[11] = (rng() % RAM_BYTES) >> (rng() % 9);
        if (rng() % 4 == 0) w[11] = ~w[11];
    }
}

// Every opcode, several states each, one instruction at a time.
TEST_F(CpuReferenceTest, EveryOpcodeMatchesTheReferenceFromRandomStates) {
    // A fixed seed makes a reported mismatch come back on the next run.
    std::mt19937 rng(0x5E3208);
    FillRam(rng);
    // Twelve states go four times through the three kinds of RandomState.
    constexpr unsigned KINDS = 12;
    uint64_t compared = 0;
    for (uint32_t op = 0; op < 65536; ++op) {
        for (unsigned k = 0; k < KINDS; ++k) {
            uint32_t before[16];
            RandomState(rng, k % 3, before);
            // Every other state flips I, so TRAP is seen both taken and ignored in each E form.
            if (k % 2) before[9] ^= I;
            SetState(before);
            const uint32_t pc = before[8];
            // The opcode goes into both memories, and before ClearLogs, so that only the step
            // itself is compared.
            cpuRam[pc] = ref.ram[pc] = uint8_t(op);
            cpuRam[pc + 1] = ref.ram[pc + 1] = uint8_t(op >> 8);
            ClearLogs();
            ref.Step();
            cpu.Run(1);
            // Comparing all of RAM 786432 times would be slow, so it is done once in 1024 cases.
            // The comparison after the loop covers writes that the last cases left behind.
            const bool full = (compared % 1024) == 0;
            ++compared;
            if (!Matches(full)) {
                std::ostringstream s;
                s << std::hex << "opcode 0x" << op;
                Report(s.str(), before);
                cpuRam = ref.ram;  // keep the two memories equal after a report
            }
        }
    }
    ASSERT_EQ(cpuRam, ref.ram) << "RAM differs after the sweep";
    EXPECT_EQ(failures, 0) << failures << " mismatches (first " << MAX_REPORTS << " shown)";
}

// Every opcode after one and after two EXT prefixes, with E clear and set before them, run
// by one Run as one block: the instruction is the last of its page, so the block ends with
// it and the prefixes fold into it where it takes an extension.
TEST_F(CpuReferenceTest, EveryOpcodeAfterPrefixesMatchesTheReferenceAsOneBlock) {
    std::mt19937 rng(0xE47);
    FillRam(rng);
    constexpr uint32_t PAGE_END = 0x10000;
    uint64_t compared = 0;
    for (uint32_t op = 0; op < 65536; ++op) {
        for (unsigned k = 0; k < 4; ++k) {
            // k runs through the four combinations: its low bit gives one or two prefixes, its
            // high bit E clear or set beforehand.
            const uint32_t prefixes = 1 + k % 2;
            uint32_t before[16];
            RandomState(rng, k / 2 ? 1 : 0, before);  // E set before the prefixes, or clear
            if (rng() % 2) before[9] ^= I;
            // Puts the tested opcode at 0xFFFE, the last halfword of the first page, so the start
            // is 0xFFFC with one prefix and 0xFFFA with two.
            before[8] = PAGE_END - 2 * (prefixes + 1);
            SetState(before);
            for (uint32_t i = 0; i <= prefixes; ++i) {
                // 0x4000 with a random 14-bit field is an EXT; the last round places the opcode
                // under test.
                const uint32_t opcode = i < prefixes ? 0x4000 | (rng() & 0x3FFF) : op;
                const uint32_t a = before[8] + 2 * i;
                cpuRam[a] = ref.ram[a] = uint8_t(opcode);
                cpuRam[a + 1] = ref.ram[a + 1] = uint8_t(opcode >> 8);
            }
            ClearLogs();
            const uint32_t ran = ref.Run(prefixes + 1);
            // The budget goes in as one Run. Separate calls with a budget of 1 would not exercise
            // the prefixes and the instruction together.
            cpu.Run(prefixes + 1);
            const bool full = (compared++ % 1024) == 0;
            if (!Matches(full)) {
                std::ostringstream s;
                s << std::hex << "opcode 0x" << op << " after " << prefixes << " prefixes (" << ran
                  << " ran in the reference)";
                Report(s.str(), before);
                cpuRam = ref.ram;
            }
        }
    }
    ASSERT_EQ(cpuRam, ref.ram) << "RAM differs after the sweep";
    EXPECT_EQ(failures, 0) << failures << " mismatches (first " << MAX_REPORTS << " shown)";
}

// Random instruction streams with interrupts between the slices. The code fills
// [CODE_START, CODE_END); a slice of the model stops where PC leaves it or SP leaves the
// stack area, and both processors are then moved back by the same fix-up.
TEST_F(CpuReferenceTest, RandomStreamsAndInterruptsMatchTheReference) {
    // The code crosses the 64 KB page boundary at 0x10000.
    constexpr uint32_t CODE_START = 0x2000, CODE_END = 0x16000;
    // The stack area lies above the code, so pushes do not overwrite instructions while SP is in
    // range. Stores through other registers still may.
    constexpr uint32_t STACK_LOW = 0x17000, STACK_HIGH = 0x1FF00;
    // Tallies of what the streams went through. They are checked at the end, so a run that missed
    // a path cannot pass quietly.
    uint32_t taken[2] = {}, ignored = 0, stops = 0, fixups = 0, executed = 0;
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        std::mt19937 rng(seed * 7919);
        FillRam(rng);
        // Vectors (reset, interrupts, traps) all point into the code.
        for (uint32_t a = 0; a < 0x100; a += 4) {
            // Covers words 0 to 0xFC: the reset vector, the shared vector at 8, the traps at 0x40
            // to 0x7C and vectors 0 to 63. Targets are made even.
            const uint32_t target = (CODE_START + rng() % (CODE_END - CODE_START)) & ~1u;
            std::memcpy(ref.ram.data() + a, &target, 4);
        }
        cpuRam = ref.ram;
        ClearLogs();
        // Reset reads its vector from RAM, so both memories must be filled before this.
        cpu.Reset();
        ref.Reset();
        uint32_t st[16];
        GetWords(cpu, st);
        if (std::memcmp(st, ref.w, sizeof st) != 0 || cpu.stopRequest) Report("Reset", st);
        for (unsigned i = 0; i < 8; ++i) st[i] = RandomValue(rng);
        st[9] = (rng() & (V | N | Z | CY | VEC)) | I;
        st[10] = STACK_LOW + rng() % (STACK_HIGH - STACK_LOW);
        SetState(st);
        uint32_t prev[16];
        // The count runs on across seeds, so each seed adds about 8000 instructions, some 96000
        // for the twelve.
        while (executed < seed * 8000) {
            GetWords(cpu, prev);
            ClearLogs();
            const uint32_t budget = rng() % 48;  // 0 included: Run(0) executes nothing
            uint32_t n = 0;
            bool outside = false;
            // The model goes first, one instruction at a time, so that it can halt before an
            // instruction whose PC or SP is out of range. The processor then gets the same number.
            while (n < budget && !ref.stop) {
                if (ref.pc() < CODE_START || ref.pc() >= CODE_END || ref.sp() < STACK_LOW ||
                    ref.sp() >= STACK_HIGH) {
                    outside = true;
                    break;
                }
                ref.Step();
                ++n;
            }
            // On a stop the machine under test gets the whole budget and must drop the rest.
            cpu.Run(outside ? n : budget);
            executed += n;
            // A slice may store anywhere in RAM, so the full comparison is used.
            if (!Matches(true)) {
                std::ostringstream s;
                s << std::hex << "seed " << std::dec << seed << ": slice of " << n
                  << " instructions starting at the PC shown in before";
                Report(s.str(), prev);
                // After a report the processor takes over the model's state and RAM, so the next
                // slice starts level.
                SetState(ref.w, ref.stop);
                cpuRam = ref.ram;
            }
            ClearLogs();
            // A stop usually ends with the frame; sometimes it is left up, and the next slice
            // must then execute nothing.
            if (ref.stop && rng() % 4 != 0) {
                ++stops;
                ref.stop = false;
                cpu.stopRequest = 0;
            }
            // Fix-ups, applied to both.
            uint32_t w[16];
            // Starts from the model's words, which the processor holds as well at this point.
            std::memcpy(w, ref.w, sizeof w);
            if (outside) {
                ++fixups;
                if (w[8] < CODE_START || w[8] >= CODE_END)
                    w[8] = CODE_START + rng() % (CODE_END - CODE_START);
                if (w[10] < STACK_LOW || w[10] >= STACK_HIGH)
                    w[10] = STACK_LOW + rng() % (STACK_HIGH - STACK_LOW);
            }
            // Now and then one of R0 to R7 gets a new value, so that long streams do not settle
            // into a few values.
            if (rng() % 8 == 0) w[rng() % 8] = RandomValue(rng);
            // Passes the model's stop along, so one that was left up is still up for the next
            // slice.
            SetState(w, ref.stop);
            // Interrupts between slices, with VEC and I in every combination.
            if (rng() % 6 == 0) {
                if (rng() % 2) {
                    const uint32_t sr =
                        (ref.sr() & ~(I | VEC)) | ((rng() % 4) ? I : 0) | ((rng() % 2) ? VEC : 0);
                    ref.sr() = sr;
                    cpu.SR = sr;
                }
                if (rng() % 4 == 0) {
                    ref.stop = true;
                    cpu.stopRequest = 1;
                }
                // Mostly a vector inside the table filled above. Otherwise it is any 32-bit
                // number, whose vector address v * 4 wraps and may lie outside RAM.
                const uint32_t vector = (rng() % 8) ? rng() % 64 : rng();
                // Counted before the call because taking the interrupt clears I.
                if (ref.Flag(I))
                    ++taken[ref.Flag(VEC)];
                else
                    ++ignored;
                GetWords(cpu, prev);
                ref.Interrupt(vector);
                cpu.Interrupt(vector);
                if (!Matches(true)) {
                    std::ostringstream s;
                    s << std::hex << "Interrupt(0x" << vector << "), seed " << std::dec << seed;
                    Report(s.str(), prev);
                    SetState(ref.w, ref.stop);
                    cpuRam = ref.ram;
                }
                ClearLogs();
            }
        }
    }
    // The streams must actually have reached the paths they are meant to cover.
    EXPECT_GT(taken[0], 50u);
    EXPECT_GT(taken[1], 50u);
    EXPECT_GT(ignored, 20u);
    EXPECT_GT(stops, 0u);
    // Fix-ups have to stay below a quarter of the instructions run, or the streams would hardly
    // flow.
    EXPECT_LT(fixups, executed / 4);
    EXPECT_EQ(failures, 0) << failures << " mismatches (first " << MAX_REPORTS << " shown)";
}

// 0xE100-0xE1FF match no row of the opcode map (1110 0000 ..., 1110001x ..., 111001 ...,
// 11101 ...), so they must change nothing; the decoder once ran them as MOVI R1.
TEST_F(CpuReferenceTest, OpcodesE100ToE1FFAreNoOperations) {
    std::mt19937 rng(0xE1);
    FillRam(rng);
    for (uint32_t op = 0xE100; op <= 0xE1FF; ++op) {
        // One state with E clear and one with it set. 256 opcodes times two make the 512 cases
        // named in the message.
        for (unsigned k = 0; k < 2; ++k) {
            uint32_t before[16];
            RandomState(rng, k, before);
            // A known value that no immediate of these opcodes would produce, so a write to R1
            // stands out.
            before[1] = 0x12345678;
            SetState(before);
            cpuRam[before[8]] = ref.ram[before[8]] = uint8_t(op);
            cpuRam[before[8] + 1] = ref.ram[before[8] + 1] = uint8_t(op >> 8);
            ClearLogs();
            ref.Step();
            cpu.Run(1);
            if (!Matches(true)) {
                std::ostringstream s;
                s << std::hex << "opcode 0x" << op;
                Report(s.str(), before);
            }
        }
    }
    EXPECT_EQ(failures, 0) << failures << " of 512 cases differ (first " << MAX_REPORTS << " shown)";
}

// The state block round trip through the state file's entry: the entry holds the 14 words,
// and loading it into another processor gives them back, clears its scratch words and
// leaves its stopRequest alone.
TEST_F(CpuReferenceTest, StateBlockRoundTrip) {
    std::mt19937 rng(99);
    uint32_t w[16];
    RandomState(rng, 1, w);
    SetState(w, true);
    // Stands in for the state file: it notes where the entry's bytes live instead of copying them,
    // so the test can read and write them in place.
    struct Entry : StateVisitor {
        void* data = nullptr;
        void Piece(const char* entry, void* at, uint32_t size, Check) override {
            if (entry && std::strcmp(entry, "SE3208") == 0 && size == SE3208_STATE_SIZE) data = at;
        }
    } mine, theirs;
    cpu.Serialize(mine);
    ASSERT_NE(mine.data, nullptr);
    uint8_t block[SE3208_STATE_SIZE];
    std::memcpy(block, mine.data, sizeof block);
    for (unsigned i = 0; i < 14; ++i) {
        uint32_t v = 0;
        // Assembles the word from its bytes, lowest first, so the check fixes the byte order
        // whatever the host uses.
        for (unsigned b = 0; b < 4; ++b) v |= uint32_t(block[4 * i + b]) << (8 * b);
        EXPECT_EQ(v, w[i]) << "word " << i;
    }
    Se3208Cpu other{*space};
    other.stopRequest = 1;
    other.scratch[0] = other.scratch[1] = 0xABCD;
    other.Serialize(theirs);
    ASSERT_NE(theirs.data, nullptr);
    // Plays the part of a load by writing straight into the registers of the second processor.
    std::memcpy(theirs.data, block, sizeof block);
    // Has to follow the copy: the block ends before the scratch words, and this call clears them.
    other.StateFileLoaded();
    uint32_t got[16];
    GetWords(other, got);
    // Only the 14 words of the block are compared, because the scratch words are meant to differ
    // from the source.
    EXPECT_EQ(std::memcmp(got, w, 14 * 4), 0) << Words(got);
    EXPECT_EQ(other.stopRequest, 1) << "a load leaves stopRequest alone";
    EXPECT_EQ(other.scratch[0] | other.scratch[1], 0u) << "the words past the block are cleared by a load";
}

}  // namespace
