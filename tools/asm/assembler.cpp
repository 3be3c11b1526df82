/*
 * Assembles source text by running the parsed statements through repeated passes over one
 * Assembly. Sizing passes only move the location and define symbols, until a pass ends with the
 * same symbols and no instruction grown; one final pass then reports errors and stores bytes.
 * Symbols outlive a pass, so a forward reference reads the value from the pass before, while the
 * record of definitions restarts each time to catch duplicates. The public functions differ in
 * where the source comes from and share Run, which fills the result.
 */
#include "tools/asm/assembler.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/asm/assembly.h"

namespace velkor_asm {

std::string Hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof(buf), "0x%X", v);
    return buf;
}

void Assembly::Error(const SourceLine& where, const std::string& message) {
    std::string prefix = files.empty() ? "" : files[where.file].name;
    if (where.line) prefix += ":" + std::to_string(where.line);
    errors.push_back({current, prefix + ": error: " + message});
}

std::string Assembly::ErrorText() const {
    std::vector<Diagnostic> sorted = errors;
    // Stable, so that several errors of one statement keep the order in which they were reported.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Diagnostic& x, const Diagnostic& y) { return x.order < y.order; });
    std::string text;
    for (const Diagnostic& e : sorted) text += e.text + "\n";
    return text;
}

bool Assembly::Eval(const Statement& st, const Expr& e, int64_t& value, uint32_t here) {
    std::string undefined, error;
    SymbolLookup lookup = [this](const std::string& n, int64_t& v) {
        auto it = symbols.find(n);
        if (it == symbols.end()) return false;
        v = it->second;
        return true;
    };
    // An expression that cannot be evaluated and one with an unknown symbol both return false, but
    // neither is reported before the final pass: an early pass may simply not have reached the
    // label yet.
    if (!Evaluate(e, lookup, here, value, undefined, error)) {
        if (final) Error(st, error);
        return false;
    }
    if (!undefined.empty()) {
        if (final) Error(st, "undefined symbol '" + undefined + "'");
        value = 0;
        return false;
    }
    return true;
}

bool Assembly::Eval32(const Statement& st, const Expr& e, uint32_t& value, uint32_t here) {
    int64_t v;
    if (!Eval(st, e, v, here)) {
        value = 0;
        return false;
    }
    // Accepts whatever fits as signed or as unsigned: -1 becomes 0xFFFFFFFF and 4294967295 gives
    // the same bits, while 4294967296 is refused.
    if (v < -int64_t(0x80000000) || v > int64_t(0xFFFFFFFF)) {
        if (final) Error(st, "value " + std::to_string(v) + " does not fit in 32 bits");
        value = 0;
        return false;
    }
    value = uint32_t(v);
    return true;
}

void Assembly::Claim(const Statement& st, const std::string& name, char kind) {
    // emplace keeps the first kind, so a .set over a label is a duplicate, and so is a label over
    // a .set.
    auto [it, fresh] = defined.emplace(name, kind);
    if (!fresh && !(kind == 's' && it->second == 's') && final)
        Error(st, "'" + name + "' is already defined");
}

bool Assembly::IsLabel(const std::string& name) const {
    auto it = defined.find(name);
    return it != defined.end() && it->second == 'l';
}

void Assembly::Emit8(const Statement& st, uint32_t address, uint8_t v) {
    // Checked before the subtraction, which would go negative.
    if (address < options.origin) return Error(st, "address " + Hex(address) + " is below the origin");
    const uint64_t off = uint64_t(address) - options.origin;
    // With no size given, the image is held to 64 MiB, so a stray location cannot make the buffers
    // grow without bound.
    if (options.size ? off >= options.size : off >= (64u << 20))
        return Error(st, "address " + Hex(address) + " is outside the image");
    if (off >= bytes.size()) {
        bytes.resize(off + 1, 0);
        written.resize(off + 1, 0);
    }
    if (written[off]) return Error(st, "address " + Hex(address) + " is assembled twice");
    bytes[off] = v;
    written[off] = 1;
    highest = std::max<uint32_t>(highest, uint32_t(off + 1));
}

// Stores the low byte first: 0x1234 with a count of 2 gives 34 12. Storing is limited to the final
// pass because the written marks are not cleared between passes, and a second round would find
// every byte already taken.
void Assembly::EmitBytes(Statement& st, uint64_t value, int count) {
    for (int i = 0; i < count && final; ++i) {
        Emit8(st, loc + i, uint8_t(value >> (8 * i)));
        st.bytes.push_back(uint8_t(value >> (8 * i)));
    }
    // Moves in sizing passes too; the labels that follow depend on it.
    loc += count;
}

void Assembly::BeginPass(bool last) {
    final = last;
    changed = false;
    loc = options.origin;
    extPending = false;
    // Only the definitions are forgotten. The symbol values must stay, or forward references could
    // never settle.
    defined.clear();
}

namespace {

// One pass over the statements; true when it changed nothing: every symbol ends the pass
// where it ended the last one (a .set may take several values within a pass) and no
// instruction grew.
bool Pass(Assembly& a, bool final) {
    a.BeginPass(final);
    const std::map<std::string, int64_t> before = a.Symbols();
    for (size_t i = 0; i < a.statements.size(); ++i) {
        Statement& st = a.statements[i];
        a.current = i;
        st.address = a.loc;
        // Labels are defined before the operation runs, so they name the address where it starts.
        for (const std::string& label : st.labels) {
            a.Claim(st, label, 'l');
            a.Define(label, a.loc);
        }
        if (st.op.empty()) continue;
        if (st.op[0] == '.')
            AssembleDirective(a, st);
        else
            AssembleInstruction(a, st);
    }
    // Both tests are needed: an instruction that grows after the last label moves no symbol.
    return a.Symbols() == before && !a.changed;
}

// Parses, then sizes the statements until they settle (labels move while instructions grow;
// reserved prefix counts only ever grow, so they do), then assembles them. Every error is
// reported, those of lines that do not parse with those of the others.
bool Run(Assembly& a, const std::string& source, const std::string& fileName, const std::string& dir,
         AsmResult& result) {
    a.files.push_back({fileName, dir});
    ParseSource(a, source, 0, 0);
    bool settled = false;
    // The pass runs before its number is tested, so at least two sizing passes are made, and 64 at
    // most.
    for (int pass = 0; pass < 64 && !settled; ++pass) settled = Pass(a, false) && pass > 0;
    if (settled) {
        Pass(a, true);
    } else {
        // An index past the last statement sorts this error behind those of the parser.
        a.current = a.statements.size();
        a.Error(SourceLine{}, "sizes do not settle (a .org or .fill depends on a later label?)");
    }
    result.errors = a.ErrorText();
    // Emptied before the error check, so that a result used again keeps nothing from an earlier
    // run when this one fails.
    result.image.clear();
    result.symbols.clear();
    result.labels.clear();
    result.listing.clear();
    if (a.HasErrors()) return false;
    for (const auto& [name, value] : a.Symbols()) {
        result.symbols[name] = uint32_t(value);
        if (a.IsLabel(name)) result.labels.insert(name);
    }
    // Without a fixed size the image ends at the highest byte: bytes at offsets 0 and 9 give a
    // size of 10.
    const uint32_t size = a.options.size ? a.options.size : a.Highest();
    result.image.assign(size, a.options.pad);
    for (uint32_t i = 0; i < size && i < a.Bytes().size(); ++i)
        if (a.Written()[i]) result.image[i] = a.Bytes()[i];
    // Moves the bytes and text out of the statements, so nothing may use them afterwards.
    for (Statement& st : a.statements)
        result.listing.push_back({st.address, std::move(st.bytes), std::move(st.text)});
    return true;
}

}  // namespace

bool Assemble(const std::string& source, const AsmOptions& options, AsmResult& result) {
    Assembly a(options);
    return Run(a, source, options.fileName, "", result);
}

bool Assemble(const std::string& source, uint32_t origin, std::vector<uint8_t>& image, std::string& errors) {
    AsmOptions options;
    options.origin = origin;
    AsmResult result;
    const bool ok = Assemble(source, options, result);
    image = std::move(result.image);
    errors = std::move(result.errors);
    return ok;
}

bool AssembleFile(const std::string& path, const AsmOptions& options, AsmResult& result) {
    // Binary mode leaves line endings as they are in the file.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        result.errors = path + ": error: cannot open file\n";
        result.image.clear();
        return false;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    Assembly a(options);
    return Run(a, ss.str(), path, std::filesystem::path(path).parent_path().string(), result);
}

std::string ListingText(const AsmResult& result) {
    constexpr size_t BYTES_PER_LINE = 8;
    std::string text;
    char buf[32];
    for (const ListingLine& line : result.listing) {
        size_t shown = 0;
        // Runs at least once, so a line that gave no bytes is still listed. Ten bytes at 0x100
        // take two rows, 00000100 and 00000108, the second with two bytes.
        do {
            std::snprintf(buf, sizeof buf, "%08x ", unsigned(line.address + shown));
            text += buf;
            for (size_t i = 0; i < BYTES_PER_LINE; ++i) {
                if (shown + i < line.bytes.size()) {
                    std::snprintf(buf, sizeof buf, " %02x", line.bytes[shown + i]);
                    text += buf;
                } else {
                    // Blanks as wide as a byte keep the source text in one column.
                    text += "   ";
                }
            }
            if (shown == 0) text += "  " + line.text;
            while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) text.pop_back();
            text += '\n';
            shown += BYTES_PER_LINE;
        } while (shown < line.bytes.size());
    }
    return text;
}

}  // namespace velkor_asm
