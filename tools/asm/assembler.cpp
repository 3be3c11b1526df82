/*
 * Turns assembly text into a memory image in two stages. Parsing makes a list of statements, with
 * included files spliced in where they are named. Sizing passes then walk that list repeatedly,
 * carrying symbol values and reserved prefix counts from one pass to the next, until neither
 * changes. One last pass over the same list writes the bytes and reports the errors that the
 * sizing passes kept quiet about. The passes share one location counter, so each statement must
 * advance it by the same amount in the last sizing pass and in the final one.
 */
#include "tools/asm/assembler.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "cpu/instruction_table.h"
#include "tools/asm/expression.h"

namespace velkor_asm {

namespace {

using se3208::Field;
using se3208::ImmediateForm;
using se3208::InstructionForm;
using se3208::OperandKind;

std::string Lower(std::string s) {
    // The cast matters: std::tolower is undefined for negative values, which a plain char can hold
    // for bytes above 127.
    for (char& c : s) c = char(std::tolower(uint8_t(c)));
    return s;
}

std::string Hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof(buf), "0x%X", v);
    return buf;
}

// Register numbers as the 4-bit fields count them: the word names, or rN for word N.
int RegisterNumber(const std::string& name) {
    const std::string n = Lower(name);
    for (int i = 0; i < 16; ++i)
        if (n == se3208::kWordNames[i]) return i;
    if (n.size() >= 2 && n.size() <= 3 && n[0] == 'r' && std::isdigit(uint8_t(n[1]))) {
        // A leading zero is refused, so "r7" is a register but "r07" is not. Such names, like
        // "r16" below, return -1 and stay free for use as ordinary symbols.
        if (n.size() == 3 && (!std::isdigit(uint8_t(n[2])) || n[1] == '0')) return -1;
        const int v = std::stoi(n.substr(1));
        return v < 16 ? v : -1;
    }
    return -1;
}

// The push/pop list bit of a register number, or -1.
int ListBit(int reg) {
    for (int bit = 0; bit < 11; ++bit)
        if (int(se3208::kListWords[bit]) == reg) return bit;
    return -1;
}

// Shorthands for one opcode, with the operands they stand for.
struct Shorthand {
    const char* name;
    const char* mnemonic;
    const char* operands;
};
// These apply only when the name is written without operands. The operand text goes through the
// tokenizer just as source text does.
constexpr Shorthand kShorthands[] = {{"ret", "pop", "{pc}"}, {"reti", "pop", "{sr, pc}"}};

// One parsed operand. Which fields count depends on kind; the others keep their defaults. It owns
// its expression, so it can be moved but not copied.
struct Operand {
    enum Kind { REG, EXPR, MEM, LIST, STRING } kind = EXPR;
    int reg = -1;                 // REG; MEM base (-1 for absolute)
    std::unique_ptr<Expr> expr;   // EXPR; MEM offset (may be null)
    bool negate = false;          // MEM: [base - expr]
    uint32_t list = 0;            // LIST bits
    std::string text;             // STRING
};

struct SourceLine {
    int file = 0;
    int line = 0;
};

// One source line after parsing. The passes walk these in order and change only allotted, so the
// same statement can be evaluated again with newer symbol values.
struct Statement {
    SourceLine where;
    std::vector<std::string> labels;
    std::string op;  // lower-case mnemonic or directive; empty for a label-only line
    std::string symbol;  // .equ / .set / '=' target
    std::vector<Operand> operands;
    int allotted = 0;  // EXT prefixes reserved so far; only grows between passes
};

// The operand the processor forms from a field and the prefixes.
uint32_t OperandValue(ImmediateForm form, uint32_t field, int prefixes, const uint32_t ext[2]) {
    // ER starts at 0 and takes in the EXT fields in program order. The second argument tells the
    // first prefix from a following one, which builds on what the earlier prefix left.
    uint32_t er = 0;
    for (int p = 0; p < prefixes; ++p) er = se3208::ErAfterExt(er, p > 0, ext[p]);
    return se3208::ImmediateValue(form, field, prefixes > 0, er);
}

// Finds a field of `width` bits and `prefixes` EXT fields that give exactly u; false if
// impossible.
bool EncodeImmediate(ImmediateForm form, unsigned width, uint32_t u, int prefixes, uint32_t& field,
                     uint32_t ext[2]) {
    const uint32_t fieldMask = (1u << width) - 1, extMask = (1u << se3208::EXT_FIELD_BITS) - 1;
    ext[0] = ext[1] = 0;
    if (prefixes == 0) {
        // The division drops any remainder and the mask drops high bits. Neither loss is tested
        // here; the comparison at the end notices it. With a scale of 4, for instance, a wanted
        // value of 6 leaves a remainder of 2 that the field cannot hold.
        field = (u / form.scale) & fieldMask;
    } else {
        // The low erShift bits come from the field, the rest from ER.
        field = ((u & ((1u << form.erShift) - 1)) / form.scale) & fieldMask;
        // With an erShift of 4, the value 0x12345 splits into 5 for the field and 0x1234 for ER.
        // One prefix can carry only the low EXT_FIELD_BITS of that; with two, the upper part goes
        // first because the processor sees ext[0] first.
        const uint32_t er = u >> form.erShift;
        if (prefixes == 1) {
            ext[0] = er & extMask;
        } else {
            ext[0] = (er >> se3208::EXT_FIELD_BITS) & extMask;
            ext[1] = er & extMask;
        }
    }
    // Decoding the result again is the real test of whether the value fits. Signedness, scale and
    // lost bits are then judged by the same functions that model the processor, with no separate
    // range checks to keep in step.
    return OperandValue(form, field, prefixes, ext) == u;
}

// The opcode of an EXT prefix with the given field.
uint16_t PrefixOpcode(uint32_t field) {
    // The opcode comes from the first Ext form in the instruction table, so the encoding is kept
    // in one place. Zero is returned only if the table has no such form.
    for (const InstructionForm& form : se3208::kInstructionForms)
        if (form.family == se3208::Family::Ext)
            return uint16_t(form.match | form.operands[0].field.Put(field));
    return 0;
}

// A source file as the assembler knows it: the name is shown in error messages, and dir is the
// first place searched for the files it includes.
struct Included {
    std::string name;
    std::string dir;
};

// Holds the state of one assembly. Run is meant to be called once per object, because statements,
// symbols and errors are not cleared at its start. The options and the result are held by
// reference and must outlive the object.
class Assembler {
public:
    Assembler(const AsmOptions& options, AsmResult& result) : opt_(options), result_(result) {}

    bool Run(const std::string& source, const std::string& fileName, const std::string& dir) {
        // The main source must be entry 0 before parsing starts, since Error looks up the file
        // name by index.
        files_.push_back({fileName, dir});
        Parse(source, 0, 0);
        // Parsing goes on after a bad line, so all syntax errors are reported together. No pass
        // runs on an incomplete statement list.
        if (!errors_.empty()) return Finish();
        // Labels move while instructions grow; reserved prefix counts only ever grow, so
        // this settles.
        bool settled = false;
        // Pass stands on the left of && so that it also runs when pass is 0, but the answer of
        // that first round never counts. At least two sizing passes therefore run, and at most 64.
        for (int pass = 0; pass < 64 && !settled; ++pass) settled = Pass(false) && pass > 0;
        if (!settled) Error(SourceLine{}, "sizes do not settle (a .org or .fill depends on a later label?)");
        else Pass(true);
        return Finish();
    }

private:
    // Both references belong to the caller. The result is written only in Finish.
    const AsmOptions& opt_;
    AsmResult& result_;
    // Grows by one entry for each .include that is carried out, so a file included twice has two
    // entries. Entries are never removed, because statements refer to them by index.
    std::vector<Included> files_;
    std::vector<Statement> stmts_;
    std::vector<std::string> errors_;
    // Kept from one pass to the next: a forward reference reads the value the symbol had at the
    // end of the previous pass. Values stay 64 bits wide until Finish cuts them to 32.
    std::map<std::string, int64_t> symbols_;
    std::map<std::string, char> defined_;  // this pass: 'l' label, 'e' .equ, 's' .set
    // Per pass.
    bool final_ = false;
    // Set when an instruction gains prefixes or a symbol ends the pass with another value; either
    // one calls for another sizing pass.
    bool changed_ = false;
    // The absolute address of the next byte, not an offset into the image. It starts each pass at
    // the origin.
    uint32_t loc_ = 0;
    // True while an ext written in the source still waits for an instruction with an operand it
    // can extend.
    bool extPending_ = false;
    // Indexed by offset from the origin and always resized together with written_, which holds 1
    // for each byte that was really assembled.
    std::vector<uint8_t> bytes_;
    std::vector<uint8_t> written_;
    // One past the highest offset written. It becomes the image size when the options set none.
    uint32_t highest_ = 0;

    void Error(const SourceLine& where, const std::string& msg) {
        std::string prefix = files_.empty() ? "" : files_[where.file].name;
        if (where.line) prefix += ":" + std::to_string(where.line);
        errors_.push_back(prefix + ": error: " + msg);
    }

    bool Finish() {
        result_.errors.clear();
        for (const std::string& e : errors_) result_.errors += e + "\n";
        if (!errors_.empty()) {
            // A failed run hands back no partial image. The symbols in the result are left as they
            // were.
            result_.image.clear();
            return false;
        }
        result_.symbols.clear();
        // The cast wraps negative values, so a symbol equal to -1 is handed back as 0xFFFFFFFF.
        for (const auto& [name, value] : symbols_) result_.symbols[name] = uint32_t(value);
        uint32_t size = opt_.size ? opt_.size : highest_;
        // The whole image is filled with the pad value first and only written bytes are copied
        // over it. A gap left by .org therefore shows the pad value, not the zeros that bytes_
        // holds there.
        result_.image.assign(size, opt_.pad);
        for (uint32_t i = 0; i < size && i < bytes_.size(); ++i)
            if (written_[i]) result_.image[i] = bytes_[i];
        return true;
    }

    // ---- parsing ----

    bool ReadFile(const std::string& path, std::string& text) {
        std::ifstream in(path, std::ios::binary);
        if (!in) return false;
        std::ostringstream ss;
        ss << in.rdbuf();
        text = ss.str();
        return true;
    }

    // Feeds one file line by line into ParseLine, which calls back here for an .include. Depth
    // counts these nested calls.
    void Parse(const std::string& source, int file, int depth) {
        std::istringstream in(source);
        std::string line;
        int number = 0;
        while (std::getline(in, line)) {
            ++number;
            ParseLine(line, SourceLine{file, number}, depth);
        }
    }

    // Reads one operand starting at pos and leaves pos on the token after it. On false, error
    // holds the message. The token list must end with an END token, because the code looks one
    // token ahead without checking the size.
    bool ParseOperand(const std::vector<Token>& t, size_t& pos, Operand& out, std::string& error) {
        const Token& tok = t[pos];
        if (tok.kind == Token::STRING) {
            out.kind = Operand::STRING;
            out.text = tok.text;
            ++pos;
            return true;
        }
        // A register name counts as a register operand only when it stands alone, before a comma
        // or the end of the line. In any other setting the tokens go on to the expression parser.
        if (tok.kind == Token::IDENT && RegisterNumber(tok.text) >= 0 &&
            (t[pos + 1].kind == Token::END || (t[pos + 1].kind == Token::PUNCT && t[pos + 1].text == ","))) {
            out.kind = Operand::REG;
            out.reg = RegisterNumber(tok.text);
            ++pos;
            return true;
        }
        // Accepts [r1], [r1 + 4], [r1 - 4], [r1, 4] and [address]. The last form keeps reg at -1,
        // and [r1] leaves expr null, which later counts as offset 0.
        if (tok.kind == Token::PUNCT && tok.text == "[") {
            ++pos;
            out.kind = Operand::MEM;
            if (t[pos].kind == Token::IDENT && RegisterNumber(t[pos].text) >= 0) {
                out.reg = RegisterNumber(t[pos].text);
                ++pos;
                if (t[pos].kind == Token::PUNCT && (t[pos].text == "+" || t[pos].text == "-")) {
                    out.negate = t[pos].text == "-";
                    ++pos;
                    out.expr = ParseExpression(t, pos, error);
                    if (!out.expr) return false;
                } else if (t[pos].kind == Token::PUNCT && t[pos].text == ",") {
                    ++pos;
                    out.expr = ParseExpression(t, pos, error);
                    if (!out.expr) return false;
                }
            } else {
                out.expr = ParseExpression(t, pos, error);
                if (!out.expr) return false;
            }
            if (!(t[pos].kind == Token::PUNCT && t[pos].text == "]")) {
                error = "missing ']'";
                return false;
            }
            ++pos;
            return true;
        }
        if (tok.kind == Token::PUNCT && tok.text == "{") {
            ++pos;
            out.kind = Operand::LIST;
            // An empty list gives 0, and a comma before the closing brace is accepted. Naming a
            // register twice sets the same bit again and has no further effect.
            while (!(t[pos].kind == Token::PUNCT && t[pos].text == "}")) {
                if (t[pos].kind != Token::IDENT || RegisterNumber(t[pos].text) < 0) {
                    error = "register expected in list";
                    return false;
                }
                const int first = RegisterNumber(t[pos].text);
                int last = first;
                ++pos;
                if (t[pos].kind == Token::PUNCT && t[pos].text == "-") {
                    ++pos;
                    if (t[pos].kind != Token::IDENT || RegisterNumber(t[pos].text) < 0) {
                        error = "register expected after '-' in list";
                        return false;
                    }
                    last = RegisterNumber(t[pos].text);
                    ++pos;
                }
                // Ranges work in either direction, so {r3-r1} equals {r1-r3}. Both ends must be
                // r0-r7, while er, sr and pc have to be named singly.
                for (int r = std::min(first, last); r <= std::max(first, last); ++r) {
                    const int bit = ListBit(r);
                    if (bit < 0 || (first != last && (first > 7 || last > 7))) {
                        error = "only r0-r7, er, sr and pc can be pushed or popped";
                        return false;
                    }
                    out.list |= 1u << bit;
                }
                if (t[pos].kind == Token::PUNCT && t[pos].text == ",") ++pos;
                else if (!(t[pos].kind == Token::PUNCT && t[pos].text == "}")) {
                    error = "',' or '}' expected in list";
                    return false;
                }
            }
            ++pos;
            return true;
        }
        if (tok.kind == Token::PUNCT && tok.text == "#") ++pos;  // optional immediate marker
        out.kind = Operand::EXPR;
        out.expr = ParseExpression(t, pos, error);
        return out.expr != nullptr;
    }

    // Turns one line into at most one statement of its own. Any error drops the line and returns;
    // the error list then keeps Run from starting the passes.
    void ParseLine(const std::string& line, const SourceLine& where, int depth) {
        std::vector<Token> t;
        std::string error;
        if (!Tokenize(line, t, error)) return Error(where, error);
        Statement st;
        st.where = where;
        size_t pos = 0;
        // Labels: "name:" (several may precede a statement).
        while (t[pos].kind == Token::IDENT && t[pos + 1].kind == Token::PUNCT && t[pos + 1].text == ":") {
            const std::string& name = t[pos].text;
            // A register name is refused because operands would read it as the register and the
            // label could not be reached.
            if (RegisterNumber(name) >= 0 || name == "." || name == "$")
                return Error(where, "'" + name + "' cannot be a label");
            st.labels.push_back(name);
            pos += 2;
        }
        if (t[pos].kind == Token::END) {
            // A line with only labels still needs a statement, since the labels get their
            // addresses when the passes reach it.
            if (!st.labels.empty()) stmts_.push_back(std::move(st));
            return;
        }
        if (t[pos].kind != Token::IDENT) return Error(where, "mnemonic or directive expected");
        // "name = expr"
        if (t[pos + 1].kind == Token::PUNCT && t[pos + 1].text == "=") {
            // The "=" form becomes .set and not .equ, so a name assigned this way may be assigned
            // again later.
            st.op = ".set";
            st.symbol = t[pos].text;
            pos += 2;
        } else {
            // Only the mnemonic or directive is lowered. Labels and constant names keep their case
            // and are matched exactly.
            st.op = Lower(t[pos].text);
            ++pos;
            if (st.op == ".equ" || st.op == ".set") {
                if (t[pos].kind != Token::IDENT) return Error(where, st.op + " needs a name");
                st.symbol = t[pos].text;
                ++pos;
                if (!(t[pos].kind == Token::PUNCT && t[pos].text == ","))
                    return Error(where, st.op + " needs ', value'");
                ++pos;
            }
        }
        if (!st.symbol.empty() && (RegisterNumber(st.symbol) >= 0 || st.symbol == "." || st.symbol == "$"))
            return Error(where, "'" + st.symbol + "' cannot be a constant name");
        // The operand tokens of the shorthand replace those of the line, and pos restarts at 0. A
        // plain "ret" thus goes on exactly as if "pop {pc}" had been written.
        for (const Shorthand& shorthand : kShorthands) {
            if (st.op != shorthand.name || t[pos].kind != Token::END) continue;
            st.op = shorthand.mnemonic;
            if (!Tokenize(shorthand.operands, t, error)) return Error(where, error);
            pos = 0;
            break;
        }
        while (t[pos].kind != Token::END) {
            Operand o;
            if (!ParseOperand(t, pos, o, error)) return Error(where, error);
            st.operands.push_back(std::move(o));
            if (t[pos].kind == Token::END) break;
            if (!(t[pos].kind == Token::PUNCT && t[pos].text == ","))
                return Error(where, "',' expected before '" + t[pos].text + "'");
            ++pos;
            if (t[pos].kind == Token::END) return Error(where, "operand expected after ','");
        }
        // Includes are carried out here while parsing, so the passes never meet this directive.
        if (st.op == ".include") {
            if (st.operands.size() != 1 || st.operands[0].kind != Operand::STRING)
                return Error(where, ".include needs a file name in quotes");
            // The main source has depth 0, which allows 16 levels below it. The limit also ends
            // the recursion of a file that includes itself.
            if (depth >= 16) return Error(where, ".include nested too deeply");
            const std::string& name = st.operands[0].text;
            // The directory of the including file comes first, then the option directories in
            // their order. It is copied because files_ grows during the nested Parse.
            std::vector<std::string> dirs{files_[where.file].dir};
            dirs.insert(dirs.end(), opt_.includeDirs.begin(), opt_.includeDirs.end());
            for (const std::string& dir : dirs) {
                std::filesystem::path p = dir.empty() ? std::filesystem::path(name) : std::filesystem::path(dir) / name;
                // An absolute name is used as it is, whichever directory the loop has reached.
                if (std::filesystem::path(name).is_absolute()) p = name;
                std::string text;
                if (!std::filesystem::is_regular_file(p) || !ReadFile(p.string(), text)) continue;
                // Labels in front of an .include must enter the list before the included
                // statements; otherwise they would not name the address where the included code
                // begins.
                if (!st.labels.empty()) {
                    Statement labelsOnly;
                    labelsOnly.where = where;
                    labelsOnly.labels = std::move(st.labels);
                    stmts_.push_back(std::move(labelsOnly));
                }
                files_.push_back({p.string(), p.parent_path().string()});
                Parse(text, int(files_.size()) - 1, depth + 1);
                return;
            }
            return Error(where, "cannot open include file \"" + name + "\"");
        }
        stmts_.push_back(std::move(st));
    }

    // ---- passes ----

    bool Lookup(const std::string& name, int64_t& value) const {
        auto it = symbols_.find(name);
        if (it == symbols_.end()) return false;
        value = it->second;
        return true;
    }

    // Evaluates an operand expression; in the sizing passes an unknown symbol reads as 0.
    bool Eval(const Statement& st, const Expr& e, int64_t& value, uint32_t here) {
        std::string undefined, error;
        SymbolLookup lookup = [this](const std::string& n, int64_t& v) { return Lookup(n, v); };
        if (!Evaluate(e, lookup, here, value, undefined, error)) {
            if (final_) Error(st.where, error);
            return false;
        }
        if (!undefined.empty()) {
            if (final_) Error(st.where, "undefined symbol '" + undefined + "'");
            value = 0;
            return false;
        }
        return true;
    }

    bool Eval32(const Statement& st, const Expr& e, uint32_t& value, uint32_t here) {
        int64_t v;
        if (!Eval(st, e, v, here)) {
            value = 0;
            return false;
        }
        // Both signed and unsigned 32-bit readings are allowed, from -0x80000000 to 0xFFFFFFFF. So
        // -1 and 0xFFFFFFFF give the same result.
        if (v < -int64_t(0x80000000) || v > int64_t(0xFFFFFFFF)) {
            if (final_) Error(st.where, "value " + std::to_string(v) + " does not fit in 32 bits");
            value = 0;
            return false;
        }
        value = uint32_t(v);
        return true;
    }

    void Define(const std::string& name, int64_t value) { symbols_[name] = value; }

    void Emit8(const Statement& st, uint32_t address, uint8_t v) {
        // Sizing passes write nothing. EmitBytes still moves the location, which is all those
        // passes need.
        if (!final_) return;
        if (address < opt_.origin) return Error(st.where, "address " + Hex(address) + " is below the origin");
        // The address was checked against the origin just before, so this cannot go negative. 64
        // bits keep off + 1 from wrapping.
        const uint64_t off = uint64_t(address) - opt_.origin;
        // Without a fixed size the image may reach 64 MiB. The cap keeps a distant .org from
        // making the buffers grow to gigabytes.
        if (opt_.size ? off >= opt_.size : off >= (64u << 20))
            return Error(st.where, "address " + Hex(address) + " is outside the image");
        if (off >= bytes_.size()) {
            bytes_.resize(off + 1, 0);
            written_.resize(off + 1, 0);
        }
        // Catches overlaps, for example when .org moves back into code that was already assembled.
        if (written_[off]) return Error(st.where, "address " + Hex(address) + " is assembled twice");
        bytes_[off] = v;
        written_[off] = 1;
        highest_ = std::max<uint32_t>(highest_, uint32_t(off + 1));
    }

    void EmitBytes(const Statement& st, uint64_t value, int count) {
        // Low byte first: 0x1234 with count 2 writes 0x34 and then 0x12. The location advances
        // even when Emit8 refuses a byte, so later addresses do not shift after an error.
        for (int i = 0; i < count; ++i) Emit8(st, loc_ + i, uint8_t(value >> (8 * i)));
        loc_ += count;
    }

    bool Pass(bool final) {
        final_ = final;
        changed_ = false;
        loc_ = opt_.origin;
        extPending_ = false;
        // Only the record of what this pass has defined is cleared. The symbol values stay, and
        // forward references depend on them.
        defined_.clear();
        // Settled when every symbol ends the pass where it ended the last one (a .set may
        // take several values within a pass) and no instruction grew.
        const std::map<std::string, int64_t> before = symbols_;
        for (Statement& st : stmts_) {
            // Labels are set before the statement itself, so a label on an instruction is the
            // address of its first EXT prefix if it has one.
            for (const std::string& label : st.labels) {
                Claim(st, label, 'l');
                Define(label, loc_);
            }
            if (st.op.empty()) continue;
            if (st.op[0] == '.') Directive(st);
            else Instruction(st);
            if (!errors_.empty() && !final) return true;  // parse-level errors end the sizing early
        }
        if (symbols_ != before) changed_ = true;
        return !changed_;
    }

    void Directive(Statement& st) {
        const std::string& op = st.op;
        // Checks the operand count and that each operand is a value. Strings pass only for the
        // directives named in the condition.
        auto need = [&](size_t lo, size_t hi) {
            if (st.operands.size() < lo || st.operands.size() > hi) {
                if (final_) Error(st.where, op + ": wrong number of operands");
                return false;
            }
            for (const Operand& o : st.operands)
                if (o.kind != Operand::EXPR && !(o.kind == Operand::STRING && (op == ".byte" || op == ".ascii" ||
                                                                              op == ".asciz"))) {
                    if (final_) Error(st.where, op + ": unexpected operand kind");
                    return false;
                }
            return true;
        };
        // Any directive ends the wait of an explicit ext, which then no longer affects the
        // instruction after the directive.
        extPending_ = false;
        if (op == ".equ" || op == ".set") {
            if (!need(1, 1)) return;
            int64_t v;
            // The value is worked out before the name is defined again. After "x = 4", the line "x
            // = x + 1" therefore reads 4 and gives 5, and the next pass begins again from 4.
            Eval(st, *st.operands[0].expr, v, loc_);
            Claim(st, st.symbol, op == ".set" ? 's' : 'e');
            Define(st.symbol, v);
            return;
        }
        if (op == ".org") {
            if (!need(1, 1)) return;
            uint32_t v;
            Eval32(st, *st.operands[0].expr, v, loc_);
            // The operand is an absolute address, not an offset from the origin. Moving backwards
            // is possible as long as no byte is assembled twice.
            loc_ = v;
            return;
        }
        if (op == ".word" || op == ".half" || op == ".hword" || op == ".byte" || op == ".dw" || op == ".db") {
            const int size = (op == ".word" || op == ".dw") ? 4 : (op == ".byte" || op == ".db") ? 1 : 2;
            // The huge upper bound means there is no practical limit on the number of values.
            if (!need(1, 1u << 30)) return;
            for (const Operand& o : st.operands) {
                if (o.kind == Operand::STRING) {
                    for (char c : o.text) EmitBytes(st, uint8_t(c), 1);
                    continue;
                }
                int64_t v;
                // loc_ has already moved past the earlier values of the line, so a reference to
                // the current address gives the address of this very item.
                Eval(st, *o.expr, v, loc_);
                // A value may be written as signed or unsigned: one byte takes -128 to 255, two
                // bytes take -32768 to 65535.
                const int64_t lo = -(int64_t(1) << (size * 8 - 1)), hi = (int64_t(1) << (size * 8)) - 1;
                if (final_ && (v < lo || v > hi))
                    Error(st.where, "value " + std::to_string(v) + " does not fit in " + std::to_string(size) +
                                        (size == 1 ? " byte" : " bytes"));
                EmitBytes(st, uint64_t(v), size);
            }
            return;
        }
        if (op == ".ascii" || op == ".asciz" || op == ".string") {
            for (const Operand& o : st.operands) {
                if (o.kind != Operand::STRING) {
                    if (final_) Error(st.where, op + " needs strings in quotes");
                    continue;
                }
                for (char c : o.text) EmitBytes(st, uint8_t(c), 1);
                // The closing zero follows each string, not just the last: .asciz "a", "b" gives
                // the bytes 61 00 62 00.
                if (op != ".ascii") EmitBytes(st, 0, 1);
            }
            return;
        }
        if (op == ".fill" || op == ".space" || op == ".skip") {
            if (!need(1, op == ".fill" ? 3 : 2)) return;
            // A count alone fills with zero bytes. Only .fill takes a third operand, the size of
            // each item.
            int64_t count = 0, value = 0, size = 1;
            Eval(st, *st.operands[0].expr, count, loc_);
            if (st.operands.size() > 1) Eval(st, *st.operands[1].expr, value, loc_);
            if (st.operands.size() > 2) Eval(st, *st.operands[2].expr, size, loc_);
            if (size != 1 && size != 2 && size != 4) {
                if (final_) Error(st.where, ".fill size must be 1, 2 or 4");
                return;
            }
            if (count < 0 || count * size > (64 << 20)) {
                if (final_) Error(st.where, "bad .fill count " + std::to_string(count));
                return;
            }
            for (int64_t i = 0; i < count; ++i) EmitBytes(st, uint64_t(value), int(size));
            return;
        }
        if (op == ".align") {
            if (!need(1, 2)) return;
            int64_t n = 0, value = 0;
            Eval(st, *st.operands[0].expr, n, loc_);
            if (st.operands.size() > 1) Eval(st, *st.operands[1].expr, value, loc_);
            // n & (n - 1) is zero only for powers of two: 8 & 7 is 0, while 12 & 11 is 8. With n
            // 8, the loop below adds two bytes at address 0x1006 and none at 0x1008.
            if (n <= 0 || n > 65536 || (n & (n - 1))) {
                if (final_) Error(st.where, ".align needs a power of two up to 65536");
                return;
            }
            while (loc_ % uint32_t(n)) EmitBytes(st, uint64_t(value), 1);
            return;
        }
        if (final_) Error(st.where, "unknown directive '" + op + "'");
    }

    // Only .set may define a name again, and only over another .set.
    void Claim(const Statement& st, const std::string& name, char kind) {
        // emplace keeps the existing entry, so the kind of the first definition in this pass stays
        // the one that later definitions are compared with.
        auto [it, fresh] = defined_.emplace(name, kind);
        if (!fresh && !(kind == 's' && it->second == 's') && final_)
            Error(st.where, "'" + name + "' is already defined");
    }

    // ---- instructions ----

    struct Encoding {
        const InstructionForm* form = nullptr;
        uint16_t opcode = 0;
        bool widened = false;                  // it has an operand that EXT prefixes can widen:
        Field field;                           // the operand's field,
        OperandKind kind = OperandKind::None;  // its kind (Target: value is the target address)
        uint32_t value = 0;                    // and the full operand wanted
        // False when the operand could not be evaluated, in which case value is 0 and must not
        // decide how many prefixes are reserved.
        bool valueKnown = true;
    };

    bool Reg(const Statement& st, size_t i, int& r, int maxReg, const char* what) {
        if (i >= st.operands.size() || st.operands[i].kind != Operand::REG || st.operands[i].reg > maxReg) {
            if (final_) Error(st.where, st.op + ": operand " + std::to_string(i + 1) + " must be " + what);
            return false;
        }
        r = st.operands[i].reg;
        return true;
    }

    bool Value(const Statement& st, size_t i, Encoding& enc) {
        if (i >= st.operands.size() || st.operands[i].kind != Operand::EXPR) {
            if (final_) Error(st.where, st.op + ": operand " + std::to_string(i + 1) + " must be a value");
            return false;
        }
        // An unknown symbol is not a failure here. The method returns true and valueKnown carries
        // the doubt, so the instruction can still be given a size.
        enc.valueKnown = Eval32(st, *st.operands[i].expr, enc.value, loc_);
        return true;
    }

    bool SmallNumber(const Statement& st, size_t i, uint32_t limit, uint32_t& v) {
        Encoding e;
        if (!Value(st, i, e)) return false;
        // The comparison is unsigned, so negative numbers fail as well: -1 is 0xFFFFFFFF here and
        // is turned back to -1 for the message. The method still returns true with 0, which lets
        // the instruction be built at its normal size.
        if (e.value >= limit) {
            if (final_ && e.valueKnown)
                Error(st.where, st.op + ": " + std::to_string(int32_t(e.value)) + " is out of range 0-" +
                                    std::to_string(limit - 1));
            v = 0;
            return true;
        }
        v = e.value;
        return true;
    }

    static unsigned OperandCount(const InstructionForm& form) {
        unsigned n = 0;
        while (n < 3 && form.operands[n].kind != OperandKind::None) ++n;
        return n;
    }

    // The index of the source operand that stands for each operand of the form, -1 where it
    // is left out: an OptionalBase is left out when the first operand is no register, and
    // written alone the value after it is 0. False: a wrong number of operands.
    static bool Place(const InstructionForm& form, const std::vector<Operand>& ops, int slots[3]) {
        const unsigned n = OperandCount(form);
        // For a form with an optional base and then a value, "r1, 4" gives slots 0 and 1, "4"
        // gives -1 and 0, and "r1" gives 0 and -1. Operands left over at the end make the form
        // fail.
        size_t next = 0;
        for (unsigned i = 0; i < n; ++i) {
            slots[i] = -1;
            if (form.operands[i].kind == OperandKind::OptionalBase &&
                (next == ops.size() || ops[next].kind != Operand::REG))
                continue;
            if (next < ops.size())
                slots[i] = int(next++);
            else if (!(i > 0 && form.operands[i - 1].kind == OperandKind::OptionalBase && slots[i - 1] >= 0))
                return false;
        }
        return next == ops.size();
    }

    // Whether the operands have the form's shape: registers, values, lists, and memory with
    // SP or another base, where it has them.
    static bool Fits(const InstructionForm& form, const std::vector<Operand>& ops) {
        // Only the kinds of operand are compared here. Register ranges and number limits are left
        // to Encode, which can say exactly what is wrong.
        int slots[3];
        if (!Place(form, ops, slots)) return false;
        for (unsigned i = 0; i < OperandCount(form); ++i) {
            if (slots[i] < 0) continue;
            const Operand& o = ops[slots[i]];
            switch (form.operands[i].kind) {
            case OperandKind::None: break;
            case OperandKind::Register:
            case OperandKind::Word:
            case OperandKind::OptionalBase:
                if (o.kind != Operand::REG) return false;
                break;
            case OperandKind::Signed:
            case OperandKind::Number:
            case OperandKind::Prefix:
            case OperandKind::Target:
                if (o.kind != Operand::EXPR) return false;
                break;
            case OperandKind::Memory:
            case OperandKind::StackMemory:
                // The two sides must agree: an SP base needs a StackMemory operand, and any other
                // base, or an absolute address with reg -1, needs a Memory operand.
                if (o.kind != Operand::MEM ||
                    (o.reg == int(se3208::WORD_SP)) != (form.operands[i].kind == OperandKind::StackMemory))
                    return false;
                break;
            case OperandKind::List:
                if (o.kind != Operand::LIST) return false;
                break;
            }
        }
        return true;
    }

    // Builds the opcode and, for widenable operands, the wanted value. False: an error.
    bool Encode(const InstructionForm& form, const Statement& st, Encoding& enc) {
        enc.form = &form;
        int slots[3];
        if (!Place(form, st.operands, slots)) {
            const unsigned n = OperandCount(form);
            if (final_)
                Error(st.where, st.op + " takes " + std::to_string(n) + " operand" + (n == 1 ? "" : "s"));
            return false;
        }
        enc.opcode = form.match;
        for (unsigned i = 0; i < OperandCount(form); ++i) {
            const se3208::Operand& spec = form.operands[i];
            // A slot of -1 becomes 0 only to keep the index valid. The optional base and the value
            // that may follow it look at slots[i] themselves before using it.
            const size_t at = size_t(std::max(slots[i], 0));
            int r = 0;
            uint32_t n = 0;
            switch (spec.kind) {
            case OperandKind::None: break;
            case OperandKind::Register:
                if (!Reg(st, at, r, 7, "r0-r7")) return false;
                enc.opcode |= spec.field.Put(r);
                break;
            case OperandKind::Word:
                if (!Reg(st, at, r, 15, "a register")) return false;
                enc.opcode |= spec.field.Put(r);
                break;
            case OperandKind::OptionalBase:
                if (slots[i] < 0) break;
                if (!Reg(st, at, r, 7, "r1-r7")) return false;
                if (r == 0) {
                    if (final_) Error(st.where, st.op + ": register field 0 means the value 0; leave r0 out");
                    return false;
                }
                enc.opcode |= spec.field.Put(r);
                break;
            case OperandKind::Signed:
            case OperandKind::Target:
                enc.widened = true;
                enc.field = spec.field;
                enc.kind = spec.kind;
                // If a base was written alone, the value is left at its default of 0.
                if (slots[i] >= 0 && !Value(st, at, enc)) return false;
                break;
            case OperandKind::Number:
                if (!SmallNumber(st, at, spec.field.Limit(), n)) return false;
                enc.opcode |= spec.field.Put(n);
                break;
            case OperandKind::Prefix: {
                Encoding v;
                if (!Value(st, at, v)) return false;
                const int32_t sv = int32_t(v.value), limit = int32_t(spec.field.Limit());
                // Signed and unsigned spellings are both accepted. If the limit is 256, the range
                // is -128 to 255.
                if (v.valueKnown && (sv < -limit / 2 || sv >= limit)) {
                    if (final_)
                        Error(st.where, st.op + ": " + std::to_string(sv) + " does not fit in " +
                                            std::to_string(spec.field.width) + " bits");
                    return false;
                }
                enc.opcode |= spec.field.Put(v.value);
                break;
            }
            case OperandKind::Memory:
            case OperandKind::StackMemory: {
                const Operand& m = st.operands[at];
                if (m.kind != Operand::MEM) {
                    if (final_)
                        Error(st.where, st.op + ": operand " + std::to_string(at + 1) +
                                            " must be [base + offset] or [address]");
                    return false;
                }
                if (m.expr) {
                    enc.valueKnown = Eval32(st, *m.expr, enc.value, loc_);
                    // Negation wraps in 32 bits: an offset of 4 becomes 0xFFFFFFFC, which is -4 to
                    // signed arithmetic.
                    if (m.negate) enc.value = 0 - enc.value;
                }
                if (m.reg == 0) {
                    if (final_)
                        Error(st.where, st.op + ": r0 cannot be a base (field 0 is absolute addressing)");
                    return false;
                }
                if (spec.kind == OperandKind::Memory ? m.reg > 7 : m.reg != int(se3208::WORD_SP)) {
                    if (final_) Error(st.where, st.op + ": the base must be r1-r7 or sp");
                    return false;
                }
                // An absolute address is encoded with base field 0. This is the reason r0 was
                // turned away above: it would mean the same bits.
                if (spec.kind == OperandKind::Memory) enc.opcode |= spec.base.Put(m.reg < 0 ? 0 : m.reg);
                enc.widened = true;
                enc.field = spec.field;
                enc.kind = spec.kind;
                break;
            }
            case OperandKind::List:
                if (st.operands[at].kind != Operand::LIST) {
                    if (final_) Error(st.where, st.op + " needs a register list in braces");
                    return false;
                }
                enc.opcode |= spec.field.Put(st.operands[at].list);
                break;
            }
        }
        return true;
    }

    // The first form of the mnemonic whose shape the operands have; when none has, the first
    // form of the mnemonic says what is wrong.
    bool Build(const Statement& st, Encoding& enc) {
        const InstructionForm* named = nullptr;
        for (const InstructionForm& form : se3208::kInstructionForms) {
            if (st.op != form.mnemonic && !(form.alias && st.op == form.alias)) continue;
            // The first fitting form wins even if Encode then fails, so the order of the table
            // decides between forms that accept the same shape.
            if (Fits(form, st.operands)) return Encode(form, st, enc);
            if (!named) named = &form;
        }
        if (named) return Encode(*named, st, enc);
        if (!final_) return false;
        bool shorthand = false;  // written with operands, so left as it was
        // An operand-less "ret" was replaced while parsing, so a shorthand name that reaches this
        // point has operands, as in "ret r1".
        for (const Shorthand& s : kShorthands) shorthand |= st.op == s.name;
        Error(st.where, shorthand ? st.op + " takes 0 operands" : "unknown instruction '" + st.op + "'");
        return false;
    }

    void Instruction(Statement& st) {
        // After an explicit ext the programmer controls the prefixes, so none are added to this
        // instruction.
        const bool raw = extPending_;
        Encoding enc;
        const uint32_t start = loc_;
        const bool built = Build(st, enc);
        extPending_ = enc.form && enc.form->family == se3208::Family::Ext;
        if (!built) {
            // The location still moves by the size reserved so far, two bytes for the opcode and
            // two for each prefix. Later labels then keep their addresses despite the error.
            loc_ += 2 * (st.allotted + 1);
            return;
        }
        if (!enc.widened) {
            // The ext stays in force across instructions that have no widenable operand, until one
            // that has such an operand or a directive comes.
            if (raw) extPending_ = true;  // no operand consumed the extension yet
            EmitBytes(st, enc.opcode, 2);
            return;
        }
        const ImmediateForm& form = enc.form->immediate;
        uint32_t field = 0, ext[2] = {0, 0};
        int prefixes = -1;
        // The search starts at the count already reserved, even if a shorter form would now do.
        // Were instructions allowed to shrink again, two of them could change size in turn and
        // never settle.
        const int first = raw ? 0 : st.allotted;
        // A symbol not defined yet says nothing about the size: wait for its value rather
        // than reserve prefixes that could never be given back.
        const int last = raw || !enc.valueKnown ? first : 2;
        for (int p = first; p <= last; ++p) {
            uint32_t want = enc.value;
            // Distances count from the end of the instruction, which moves with each prefix, so
            // the value is recomputed for each p. With start 0x1000, one prefix and target 0x1010,
            // the result is 0x1010 - 0x1004 = 0xC.
            if (enc.kind == OperandKind::Target) want = enc.value - (start + 2 * p + 2);
            if (EncodeImmediate(form, enc.field.width, want, p, field, ext)) {
                prefixes = p;
                break;
            }
        }
        if (prefixes < 0) {
            if (final_ && enc.valueKnown) {
                if (raw) Error(st.where, st.op + ": operand does not fit its field after an explicit ext");
                else if (enc.kind == OperandKind::Target)
                    Error(st.where, st.op + ": branch target must be at an even address");
                else {
                    const std::string size =
                        enc.kind == OperandKind::Signed ? " (" + std::to_string(form.scale) + ")" : "";
                    Error(st.where, st.op + ": offset " + Hex(enc.value) +
                                        " is not a multiple of the access size" + size);
                }
            }
            // When nothing fits, the instruction keeps its reserved size with field 0, so the
            // statements after it stay where they were.
            prefixes = raw ? 0 : st.allotted;
            field = 0;
        }
        // The new count is kept in the statement for the passes that follow. Setting changed_
        // forces another pass, because labels further down have moved.
        if (!raw && prefixes > st.allotted) {
            st.allotted = prefixes;
            changed_ = true;
        }
        // ext[0] is emitted first, matching the order in which EncodeImmediate and OperandValue
        // count the prefixes.
        for (int p = 0; p < prefixes; ++p) EmitBytes(st, PrefixOpcode(ext[p]), 2);
        EmitBytes(st, enc.opcode | enc.field.Put(field), 2);
    }
};

}  // namespace

bool Assemble(const std::string& source, const AsmOptions& options, AsmResult& result) {
    Assembler a(options, result);
    // Source given as text has no directory, so its includes are looked up in the working
    // directory first and then in the option directories. The file name serves only for messages.
    return a.Run(source, options.fileName, "");
}

// A shorter form for callers that need only the bytes. Both outputs are replaced whatever the
// outcome: the image is empty after a failure and the errors are empty after a success. Symbols
// are not passed on.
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
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // This message is written straight into the result because no Assembler exists yet to
        // collect it.
        result.errors = path + ": error: cannot open file\n";
        result.image.clear();
        return false;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    Assembler a(options, result);
    // Passing the parent directory makes relative includes work from the place of the source file,
    // whatever the working directory is.
    return a.Run(ss.str(), path, std::filesystem::path(path).parent_path().string());
}

}  // namespace velkor_asm
