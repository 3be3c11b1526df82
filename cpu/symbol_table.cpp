/*
 * Keeps a program's symbols in two maps, one from name to value and one from address to a label's
 * name, and converts them to and from text. Parse fills both maps from one line per symbol, and
 * ReadFile loads a file of limited size and hands its text to Parse. Lookups by address use only
 * the label map, so constants never name an address.
 */
#include "cpu/symbol_table.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/regular_file.h"

std::string SymbolsText(const std::map<std::string, uint32_t>& symbols, const std::set<std::string>& labels) {
    std::string text;
    char value[16];
    for (const auto& [name, v] : symbols) {
        std::snprintf(value, sizeof value, " 0x%x ", unsigned(v));
        text += name + value + (labels.count(name) ? "label\n" : "constant\n");
    }
    return text;
}

void SymbolTable::Clear() {
    values.clear();
    labels.clear();
}

bool SymbolTable::Parse(const std::string& text, std::string& error) {
    Clear();
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        std::istringstream fields(line);
        std::string name, value, kind, rest;
        if (!(fields >> name)) continue;  // a blank line
        fields >> value >> kind >> rest;
        char* end = nullptr;
        // Base 0 takes decimal, 0x hexadecimal and leading-zero octal, so 010 is 8. A number too
        // big for the type comes back as its maximum, which the 32-bit limit below rejects too.
        // The minus sign needs its own test because strtoull accepts it and negates the result.
        const unsigned long long v = std::strtoull(value.c_str(), &end, 0);
        if (value.empty() || *end || v > 0xFFFFFFFF || value[0] == '-' ||
            !(kind.empty() || kind == "label" || kind == "constant") || !rest.empty()) {
            error = "line " + std::to_string(number) + " is not 'name value [label|constant]'";
            return false;
        }
        // A name has one value: a second would leave a label naming an address not its own.
        if (!values.emplace(name, uint32_t(v)).second) {
            error = "line " + std::to_string(number) + " gives " + name + " a second value";
            return false;
        }
        // Another label at the same address is still in values, so Find knows it.
        if (kind == "label") labels.emplace(uint32_t(v), name);  // the first name (in order) wins
    }
    return true;
}

bool SymbolTable::Find(const std::string& name, uint32_t& value) const {
    auto it = values.find(name);
    if (it == values.end()) return false;
    value = it->second;
    return true;
}

const std::string* SymbolTable::LabelAt(uint32_t address) const {
    auto it = labels.find(address);
    return it == labels.end() ? nullptr : &it->second;
}

bool SymbolTable::Enclosing(uint32_t address, uint32_t& start, std::string& name) const {
    // The first label above address, so the one before it is the nearest at or below. With labels
    // at 0x1000 and 0x2000, address 0x1010 finds 0x2000 and steps back to 0x1000, an offset of
    // 0x10.
    auto it = labels.upper_bound(address);
    if (it == labels.begin()) return false;
    --it;
    if (address - it->first >= MAX_OFFSET) return false;
    start = it->first;
    name = it->second;
    return true;
}

std::string SymbolTable::Describe(uint32_t address) const {
    uint32_t start = 0;
    std::string name;
    if (!Enclosing(address, start, name)) return {};
    if (start == address) return name;
    char offset[16];
    std::snprintf(offset, sizeof offset, "+0x%x", unsigned(address - start));
    return name + offset;
}

SymbolTable SymbolTable::LabelsWithin(uint32_t first, uint32_t last) const {
    SymbolTable within;
    // Both ends are included; first above last gives an empty table.
    for (auto it = labels.lower_bound(first); it != labels.end() && it->first <= last; ++it) {
        within.labels.insert(*it);
        within.values[it->second] = it->first;
    }
    return within;
}

SymbolTable::FileResult SymbolTable::ReadFile(const std::string& path, std::string& error) {
    Clear();
    OpenResult opened;
    std::FILE* file = OpenRegularStream(path.c_str(), opened);
    if (!file) {
        if (opened == OpenResult::Missing) return FileResult::Missing;
        error = opened == OpenResult::NotRegular ? "not a regular file" : std::strerror(errno);
        return FileResult::Unusable;
    }
    std::string text;
    char buffer[4096];
    // Stops once the text passes the limit, so at most one buffer too much is held.
    for (size_t got; text.size() <= MAX_FILE_BYTES && (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        text.append(buffer, got);
    // Asked before fclose, after which the stream may not be used.
    const bool failed = std::ferror(file);
    std::fclose(file);
    if (failed) error = "cannot be read";
    if (text.size() > MAX_FILE_BYTES) error = "larger than 16 MB";
    if (!error.empty() || !Parse(text, error)) return FileResult::Unusable;
    return FileResult::Read;
}
