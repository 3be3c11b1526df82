#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/lexer.h"

namespace expr {

// The expressions of the assembler and of the debugger's conditions: 64-bit, with C's
// operators and precedence, symbols, "." for the current address, and [address] for the
// word in memory there ([address].h a halfword, [address].b a byte), which only the debugger
// can read. A tree, evaluated again and again (in each pass of the assembler, at each hit of
// a breakpoint).
struct Expr {
    enum Kind { NUM, SYM, HERE, UNARY, BINARY, LOAD } kind = NUM;
    // The operators, told apart once when parsed.
    enum Op : uint8_t {
        NONE,
        ADD,
        SUB,
        MUL,
        DIV,
        MOD,
        AND,
        OR,
        XOR,
        SHL,
        SHR,
        EQ,
        NE,
        LT,
        LE,
        GT,
        GE,
        LAND,
        LOR,
        NEG,
        NOT,
        LNOT,
        PLUS
    };
    int64_t value = 0;  // NUM: the value; LOAD: the width in bytes
    std::string name;   // symbol name, or the operator
    Op op = NONE;
    std::unique_ptr<Expr> a, b;
};

// Parses an expression from tokens[pos...]; stops at a token that cannot continue it.
std::unique_ptr<Expr> ParseExpression(const std::vector<Token>& tokens, size_t& pos, std::string& error);

// Looks a symbol up; false when it is not (yet) defined.
using SymbolLookup = std::function<bool(const std::string& name, int64_t& value)>;

// Reads width (1, 2 or 4) bytes of memory, little-endian.
using MemoryRead = std::function<uint32_t(uint32_t address, int width)>;

// Evaluates in 64-bit signed arithmetic (comparisons and logical operators give 1 or 0). Sets
// `undefined` to the first unknown symbol (the result is then 0); returns false with a message
// on a real error (division by 0, memory where there is none to read).
bool Evaluate(const Expr& e, const SymbolLookup& lookup, int64_t here, int64_t& result,
              std::string& undefined, std::string& error, const MemoryRead* memory = nullptr);

}  // namespace expr
