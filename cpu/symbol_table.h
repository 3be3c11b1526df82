#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>

// The symbols of a program, as velkor-as --symbols writes them: one line per symbol,
// "name 0xVALUE label" or "name 0xVALUE constant" (a line without the kind is a constant).
// The debugger, velkor-dis and the trace read them to name addresses.
// The symbols file of symbols with their values, those named in labels being labels.
std::string SymbolsText(const std::map<std::string, uint32_t>& symbols, const std::set<std::string>& labels);

class SymbolTable {
public:
    // Reads a symbols file's text in place of what the table held. False, with the first bad
    // line in error, when a line is not "name value [kind]" or names a symbol again; the lines
    // before it are kept.
    bool Parse(const std::string& text, std::string& error);
    // Reads a symbols file (a regular file of at most MAX_FILE_BYTES) in place of what the
    // table held: Missing when nothing is at the path, Unusable with the reason in error.
    enum class FileResult { Read, Missing, Unusable };
    FileResult ReadFile(const std::string& path, std::string& error);
    void Clear();
    bool Empty() const { return values.empty(); }
    size_t Size() const { return values.size(); }

    const std::map<std::string, uint32_t>& Values() const { return values; }
    // A symbol's value, label or constant.
    bool Find(const std::string& name, uint32_t& value) const;
    // The label of an address, or nullptr.
    const std::string* LabelAt(uint32_t address) const;
    // An address as "label" or "label+0x1A" after the nearest label at or below it (within
    // MAX_OFFSET); empty when there is none.
    std::string Describe(uint32_t address) const;
    // The nearest label at or below address (within MAX_OFFSET): false when none.
    bool Enclosing(uint32_t address, uint32_t& start, std::string& name) const;

    // The labels at first to last alone.
    SymbolTable LabelsWithin(uint32_t first, uint32_t last) const;

    static constexpr uint32_t MAX_OFFSET = 0x10000;
    static constexpr size_t MAX_FILE_BYTES = 16 << 20;

private:
    std::map<std::string, uint32_t> values;
    std::map<uint32_t, std::string> labels;  // address -> its first label by name
};
