#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/expression.h"
#include "tools/asm/assembler.h"

// What the assembler's parts share: the parser turns the source into statements, the
// assembler runs passes over them until the sizes settle, and in each pass the encoder builds
// the instructions and the directive table the rest, on the state of the pass (an Assembly).
namespace velkor_asm {

using expr::Evaluate;
using expr::Expr;
using expr::ParseExpression;
using expr::SymbolLookup;
using expr::Token;
using expr::Tokenize;

struct Operand {
    enum Kind { REG, EXPR, MEM, LIST, STRING } kind = EXPR;
    int reg = -1;                // REG; MEM base (-1 for absolute)
    std::unique_ptr<Expr> expr;  // EXPR; MEM offset (may be null)
    bool negate = false;         // MEM: [base - expr]
    uint32_t list = 0;           // LIST bits
    std::string text;            // STRING
};

struct SourceLine {
    int file = 0;
    int line = 0;
};

// One source line. A line that could not be parsed keeps only its labels.
struct Statement {
    SourceLine where;
    std::string text;  // as written, for the listing
    std::vector<std::string> labels;
    std::string op;      // lower-case mnemonic or directive; empty for a line without one
    std::string symbol;  // .equ / .set / '=' target
    std::vector<Operand> operands;
    int allotted = 0;  // EXT prefixes reserved so far; only grows between passes
    // The last pass: where the statement was assembled and what it assembled to.
    uint32_t address = 0;
    std::vector<uint8_t> bytes;
};

struct SourceFile {
    std::string name;
    std::string dir;
};

// Register numbers as the 4-bit fields count them (the word names, or rN for word N); -1 for
// a name that is no register.
int RegisterNumber(const std::string& name);
// Whether op is a shorthand of the parser (ret, reti), which stands for an opcode when written alone.
bool IsShorthand(const std::string& op);

// The source of one run of the assembler, its symbols and errors, and the state of the pass
// under way.
class Assembly {
public:
    explicit Assembly(const AsmOptions& options) : options(options) {}

    const AsmOptions& options;
    std::vector<SourceFile> files;
    std::vector<Statement> statements;

    // The pass under way. Sizing passes report nothing: only the last one does.
    bool final = false;
    bool changed = false;     // an instruction grew
    uint32_t loc = 0;         // the location
    bool extPending = false;  // an explicit EXT waits for the next instruction's operand
    uint32_t extEr = 0;       // and the ER it made
    size_t current = 0;       // the index of the statement under way, which orders the errors

    // An error of the statement under way (of none: where.line 0).
    void Error(const SourceLine& where, const std::string& message);
    void Error(const Statement& st, const std::string& message) { Error(st.where, message); }
    bool HasErrors() const { return !errors.empty(); }
    // The errors, one "file:line: error: ..." line each, in the order of their lines.
    std::string ErrorText() const;

    // Evaluates an expression at `here`; in the sizing passes an unknown symbol reads as 0.
    bool Eval(const Statement& st, const Expr& e, int64_t& value, uint32_t here);
    bool Eval32(const Statement& st, const Expr& e, uint32_t& value, uint32_t here);
    const std::map<std::string, int64_t>& Symbols() const { return symbols; }
    void Define(const std::string& name, int64_t value) { symbols[name] = value; }
    // A definition in this pass: 'l' label, 'e' .equ, 's' .set. Only .set may define a name
    // again, and only over another .set.
    void Claim(const Statement& st, const std::string& name, char kind);
    bool IsLabel(const std::string& name) const;

    // Assembles count little-endian bytes of value at the location, and moves past them.
    void EmitBytes(Statement& st, uint64_t value, int count);
    // The bytes of the image (its first byte at the origin) and which of them were assembled.
    const std::vector<uint8_t>& Bytes() const { return bytes; }
    const std::vector<uint8_t>& Written() const { return written; }
    uint32_t Highest() const { return highest; }

    // Starts a pass.
    void BeginPass(bool last);

private:
    struct Diagnostic {
        size_t order;
        std::string text;
    };
    std::vector<Diagnostic> errors;
    std::map<std::string, int64_t> symbols;
    std::map<std::string, char> defined;
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> written;
    uint32_t highest = 0;

    void Emit8(const Statement& st, uint32_t address, uint8_t v);
};

// The parser: a source text's lines as statements, with what it includes in their place.
void ParseSource(Assembly& assembly, const std::string& text, int file, int depth);
// The encoder: one instruction at the location.
void AssembleInstruction(Assembly& assembly, Statement& st);
// The directive table: one directive at the location.
void AssembleDirective(Assembly& assembly, Statement& st);

std::string Hex(uint32_t v);

}  // namespace velkor_asm
