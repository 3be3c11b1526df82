// Arbitrary bytes as a symbols file (beside a ROM, or Load Symbols... in the Debugger window):
// refused with the line that is wrong, or read so that each label names its own address;
// the lookups stay inside the table, and the text written from it reads back the same.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "cpu/symbol_table.h"

namespace {

std::set<std::string> Labels(const SymbolTable& table) {
    std::set<std::string> labels;
    for (const auto& [name, value] : table.Values())
        if (const std::string* label = table.LabelAt(value); label && *label == name) labels.insert(name);
    return labels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    SymbolTable table;
    std::string error;
    if (!table.Parse(text, error)) {
        if (error.empty()) abort();
        return 0;
    }
    for (const auto& [name, value] : table.Values()) {
        uint32_t found = 0;
        if (name.empty() || !table.Find(name, found) || found != value) abort();
        const std::string* label = table.LabelAt(value);
        uint32_t start = 0;
        std::string enclosing;
        if (label && (!table.Find(*label, found) || found != value)) abort();
        if (label && (!table.Enclosing(value, start, enclosing) || start != value || enclosing != *label))
            abort();
        if (label && table.Describe(value) != *label) abort();
        table.Describe(value + 1);
        table.Describe(value - 1);
    }
    const SymbolTable within = table.LabelsWithin(0x1000, 0x2000000);
    for (const auto& [name, value] : within.Values())
        if (value < 0x1000 || value > 0x2000000 || !table.LabelAt(value) || *table.LabelAt(value) != name)
            abort();

    SymbolTable again;
    if (!again.Parse(SymbolsText(table.Values(), Labels(table)), error)) abort();
    if (again.Values() != table.Values() || Labels(again) != Labels(table)) abort();
    return 0;
}
