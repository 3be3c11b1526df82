/*
 * Turns typed text into a 32-bit address, trying the register names before the digits, and formats
 * numbers back as zero-padded hexadecimal.
 */
#include "app/address_text.h"

#include "cpu/instruction_table.h"
#include "cpu/se3208_cpu.h"

bool ParseAddress(const QString& text, const Se3208Cpu* cpu, uint32_t& address) {
    QString t = text.trimmed().toLower();
    for (unsigned n = 0; cpu && n < 12; ++n) {
        if (t == se3208::kWordNames[n]) {
            address = cpu->Word(n);
            return true;
        }
    }
    if (t.startsWith("0x")) t = t.mid(2);
    bool ok = false;
    const qulonglong value = t.toULongLong(&ok, 16);
    // Read in 64 bits, so "100000000" is refused as too large and not cut down to 0.
    if (!ok || t.isEmpty() || value > 0xFFFFFFFFull) return false;
    address = static_cast<uint32_t>(value);
    return true;
}

QString HexText(uint32_t value, int digits) { return QString("0x%1").arg(value, digits, 16, QChar('0')); }

QString HexWord(uint32_t value) { return HexText(value, 8); }
