#include "app/address_text.h"

#include "cpu/instruction_table.h"
#include "cpu/se3208_cpu.h"

namespace {

// Word n (0-11) of the state block.
uint32_t WordValue(const Se3208Cpu& cpu, unsigned n) {
    switch (n) {
    case 8:
        return cpu.PC;
    case 9:
        return cpu.SR;
    case 10:
        return cpu.SP;
    case 11:
        return cpu.ER;
    default:
        return cpu.R[n & 7];
    }
}

}  // namespace

bool ParseAddress(const QString& text, const Se3208Cpu* cpu, uint32_t& address) {
    QString t = text.trimmed().toLower();
    for (unsigned n = 0; cpu && n < 12; ++n) {
        if (t == se3208::kWordNames[n]) {
            address = WordValue(*cpu, n);
            return true;
        }
    }
    if (t.startsWith("0x")) t = t.mid(2);
    bool ok = false;
    const qulonglong value = t.toULongLong(&ok, 16);
    if (!ok || t.isEmpty() || value > 0xFFFFFFFFull) return false;
    address = static_cast<uint32_t>(value);
    return true;
}

QString HexWord(uint32_t value) { return QString("0x%1").arg(value, 8, 16, QChar('0')); }
