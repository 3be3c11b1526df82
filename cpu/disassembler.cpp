#include "cpu/disassembler.h"

#include <cstdarg>
#include <cstdio>

#include "cpu/instruction_table.h"

namespace se3208 {

namespace {


std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* fmt, ...) {
    char buf[128];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buf, sizeof(buf), fmt, args);
    va_end(args);
    return buf;
}

std::string Raw(uint16_t op) { return Format(".half 0x%04x", op); }

// An operand as the assembler reads it back; empty when the text leaves it out.
std::string OperandText(const InstructionForm& form, const Operand& o, uint16_t op, uint32_t address) {
    const uint32_t v = o.field.Get(op);
    // The operand with E clear: prefixes are lines of their own.
    const uint32_t value = ImmediateValue(form.immediate, v, false, 0);
    switch (o.kind) {
    case OperandKind::None: break;
    case OperandKind::Register: return Format("r%u", v);
    case OperandKind::Word: return kWordNames[v];
    case OperandKind::OptionalBase: return v ? Format("r%u", v) : "";
    case OperandKind::Signed: return Format("%d", int32_t(value));
    case OperandKind::Number: return Format("%u", v);
    case OperandKind::Prefix: return Format("0x%x", v);
    case OperandKind::Target: return Format("0x%x", address + 2 + value);
    case OperandKind::Memory:
    case OperandKind::StackMemory: {
        const uint32_t b = o.kind == OperandKind::Memory ? o.base.Get(op) : WORD_SP;
        if (b == 0) return Format("[0x%x]", value);
        if (value == 0) return Format("[%s]", kWordNames[b]);
        return Format("[%s + 0x%x]", kWordNames[b], value);
    }
    case OperandKind::List: {
        std::string s = "{";
        for (unsigned bit = 0; bit < 11; ++bit) {
            if (!(v & (1u << bit))) continue;
            if (s.size() > 1) s += ", ";
            s += kWordNames[kListWords[bit]];
        }
        return s + "}";
    }
    }
    return "";
}

}  // namespace

std::string DisassembleOne(uint16_t op, uint32_t address) {
    const InstructionForm* form = FindForm(op);
    // Bits the processor ignores have no text: keep the exact bytes.
    if (!form || (op & ~form->Bits())) return Raw(op);
    std::string text = form->mnemonic;
    const char* separator = " ";
    for (const Operand& o : form->operands) {
        const std::string s = OperandText(*form, o, op, address);
        if (s.empty()) continue;
        text += separator + s;
        separator = ", ";
    }
    return text;
}

std::string DisassembleRange(const uint8_t* data, size_t size, uint32_t address, bool comments) {
    std::string out = Format(".org 0x%08x\n", address);
    size_t i = 0;
    for (; i + 1 < size; i += 2) {
        const uint32_t at = address + uint32_t(i);
        const uint16_t op = uint16_t(data[i] | data[i + 1] << 8);
        std::string text = "    " + DisassembleOne(op, at);
        if (comments) {
            if (text.size() < 36) text.resize(36, ' ');
            text += Format(" ; %08x: %04x", at, op);
        }
        out += text + "\n";
    }
    if (i < size) out += Format("    .byte 0x%02x\n", data[i]);
    return out;
}

}  // namespace se3208
