#include "cpu/disassembler.h"

#include <cstdarg>
#include <cstdio>

#include "cpu/instruction_table.h"
#include "cpu/symbol_table.h"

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

// An address, by the nearest label when there are symbols.
std::string AddressText(uint32_t address, const SymbolTable* symbols) {
    const std::string label = symbols ? symbols->Describe(address) : std::string();
    return label.empty() ? Format("0x%x", address) : label;
}

// An operand as the assembler reads it back; empty when the text leaves it out.
std::string OperandText(const InstructionForm& form, const Operand& o, uint16_t op, uint32_t address,
                        Prefixes prefixes, const SymbolTable* symbols) {
    const uint32_t v = o.field.Get(op);
    const uint32_t value = ImmediateValue(form.immediate, v, prefixes.e, prefixes.er);
    switch (o.kind) {
    case OperandKind::None:
        break;
    case OperandKind::Register:
        return Format("r%u", v);
    case OperandKind::Word:
        return kWordNames[v];
    case OperandKind::OptionalBase:
        return v ? Format("r%u", v) : "";
    case OperandKind::Signed: {
        // Small values in decimal, wide ones (after prefixes) in hex.
        const int32_t v = int32_t(value);
        if (v >= -4096 && v <= 4095) return Format("%d", v);
        return v < 0 ? Format("-0x%x", 0u - value) : Format("0x%x", value);
    }
    case OperandKind::Number:
        return Format("%u", v);
    case OperandKind::Prefix:
        return Format("0x%x", v);
    case OperandKind::Target:
        return AddressText(address + 2 + value, symbols);
    case OperandKind::Memory:
    case OperandKind::StackMemory: {
        const uint32_t b = o.kind == OperandKind::Memory ? o.base.Get(op) : WORD_SP;
        if (b == 0) return "[" + AddressText(value, symbols) + "]";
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

bool IsExt(uint16_t op) {
    const InstructionForm* form = FindForm(op);
    return form && form->family == Family::Ext;
}

// The operand that prefixes widen, or null.
const Operand* WidenedOperand(const InstructionForm& form) {
    for (const Operand& o : form.operands)
        if (o.kind == OperandKind::Signed || o.kind == OperandKind::Target || o.kind == OperandKind::Memory ||
            o.kind == OperandKind::StackMemory)
            return &o;
    return nullptr;
}

// Whether prefixes change what an instruction's operands say, and whether the field then has
// bits set that the processor leaves unread (above those it takes below ER): the value alone
// would not say them.
bool Widened(uint16_t op, bool& unread) {
    const InstructionForm* form = FindForm(op);
    const Operand* o = form && !(op & ~form->Bits()) ? WidenedOperand(*form) : nullptr;
    if (!o) return false;
    unread = ((o->field.Get(op) * form->immediate.scale) >> form->immediate.erShift) != 0;
    return true;
}

}  // namespace

Prefixes Prefixes::After(uint16_t opcode) const {
    if (!IsExt(opcode)) return {};
    return {true, ErAfterExt(er, e, FindForm(opcode)->operands[0].field.Get(opcode))};
}

std::string DisassembleOne(uint16_t op, uint32_t address, Prefixes prefixes, const SymbolTable* symbols) {
    const InstructionForm* form = FindForm(op);
    // Bits the processor ignores have no text: keep the exact bytes.
    if (!form || (op & ~form->Bits())) return Raw(op);
    std::string text = form->mnemonic;
    const char* separator = " ";
    for (const Operand& o : form->operands) {
        const std::string s = OperandText(*form, o, op, address, prefixes, symbols);
        if (s.empty()) continue;
        text += separator + s;
        separator = ", ";
    }
    return text;
}

std::string DisassembleRange(const uint8_t* data, size_t size, uint32_t address, bool comments,
                             const SymbolTable* symbols) {
    std::string out = Format(".org 0x%08x\n", address);
    // Only labels the text defines itself may name what it reaches.
    SymbolTable inside;
    if (symbols && size) inside = symbols->LabelsWithin(address, address + uint32_t(size - 1));
    const SymbolTable* names = symbols ? &inside : nullptr;
    Prefixes prefixes;
    size_t i = 0;
    for (; i + 1 < size; i += 2) {
        const uint32_t at = address + uint32_t(i);
        const uint16_t op = uint16_t(data[i] | data[i + 1] << 8);
        if (const std::string* label = names ? names->LabelAt(at) : nullptr) out += *label + ":\n";
        bool unread = false;
        const bool widened = prefixes.e && Widened(op, unread);
        // What the value cannot say is kept as the opcode itself.
        std::string text = "    " + (unread ? Raw(op) : DisassembleOne(op, at, prefixes, names));
        if (comments) {
            if (text.size() < 36) text.resize(36, ' ');
            text += Format(" ; %08x: %04x", at, op);
            if (widened)
                text += "  " + (unread ? DisassembleOne(op, at, prefixes, names)
                                       : "field: " + DisassembleOne(op, at));
        }
        out += text + "\n";
        prefixes = prefixes.After(op);
    }
    if (i < size) out += Format("    .byte 0x%02x\n", data[i]);
    return out;
}

}  // namespace se3208
