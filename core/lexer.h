#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A line of source text as tokens: of the assembler's source, and of the debugger's
// conditions.
namespace expr {

// One token of a source line.
struct Token {
    enum Kind { IDENT, NUMBER, STRING, PUNCT, END } kind = END;
    std::string text;  // identifier, punctuation or string contents
    int64_t value = 0;
    size_t column = 0;
};

// Splits one line (comments already removed by the tokenizer: ';' or "//" start one).
// Returns false with a message on a malformed literal.
bool Tokenize(const std::string& line, std::vector<Token>& tokens, std::string& error);

}  // namespace expr
