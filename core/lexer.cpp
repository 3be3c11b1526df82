/*
 * Splits a line into tokens in one pass from left to right, the first character of each token
 * choosing how the rest is read. String and character literals share ReadChar, which decodes one
 * character or escape and moves the caller's index past it. The first malformed piece ends the
 * pass with false and a message in error. A line read to its end, or to a comment, closes with an
 * END token, so a parser can look ahead without checking the length.
 */
#include "core/lexer.h"

#include <cctype>

namespace expr {

namespace {

// The uint8_t cast matters: the ctype functions are undefined for a negative char.
bool IsIdentStart(char c) { return std::isalpha(uint8_t(c)) || c == '_' || c == '.' || c == '$'; }
bool IsIdentChar(char c) { return std::isalnum(uint8_t(c)) || c == '_' || c == '.' || c == '$'; }

// One character of a string or character literal, escapes included.
bool ReadChar(const std::string& s, size_t& i, int64_t& out, std::string& error) {
    if (i >= s.size()) {
        error = "unterminated literal";
        return false;
    }
    char c = s[i++];
    if (c != '\\') {
        out = uint8_t(c);
        return true;
    }
    if (i >= s.size()) {
        error = "unterminated escape";
        return false;
    }
    c = s[i++];
    switch (c) {
    case 'n':
        out = '\n';
        return true;
    case 't':
        out = '\t';
        return true;
    case 'r':
        out = '\r';
        return true;
    // Only the single digit is taken: \012 gives a zero, then the characters 1 and 2.
    case '0':
        out = 0;
        return true;
    case '\\':
        out = '\\';
        return true;
    case '\'':
        out = '\'';
        return true;
    case '"':
        out = '"';
        return true;
    // Takes one or two hex digits: \x414 gives 0x41 and leaves the second 4 as the next character.
    case 'x': {
        int64_t v = 0;
        int digits = 0;
        while (i < s.size() && digits < 2 && std::isxdigit(uint8_t(s[i]))) {
            v = v * 16 + (std::isdigit(uint8_t(s[i])) ? s[i] - '0' : (std::tolower(s[i]) - 'a' + 10));
            ++i;
            ++digits;
        }
        if (!digits) {
            error = "\\x needs hex digits";
            return false;
        }
        out = v;
        return true;
    }
    default:
        error = std::string("unknown escape \\") + c;
        return false;
    }
}

}  // namespace

// On failure, tokens keeps what was read before the error, without an END token.
bool Tokenize(const std::string& line, std::vector<Token>& tokens, std::string& error) {
    tokens.clear();
    size_t i = 0;
    const size_t n = line.size();
    while (i < n) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        if (c == ';' || (c == '/' && i + 1 < n && line[i + 1] == '/')) break;
        Token t;
        // Columns count from 1.
        t.column = i + 1;
        if (std::isdigit(uint8_t(c))) {
            int base = 10;
            size_t j = i;
            if (c == '0' && j + 1 < n && (line[j + 1] == 'x' || line[j + 1] == 'X'))
                base = 16, j += 2;
            else if (c == '0' && j + 1 < n && (line[j + 1] == 'b' || line[j + 1] == 'B'))
                base = 2, j += 2;
            uint64_t v = 0;
            size_t start = j;
            bool overflow = false;
            // Runs over letters of any kind, so 12g is an error and not the number 12 followed by
            // a name. Underscores are skipped as separators: 1_000 is 1000.
            while (j < n && (std::isalnum(uint8_t(line[j])) || line[j] == '_')) {
                const char d = char(std::tolower(line[j]));
                if (d == '_') {
                    ++j;
                    continue;
                }
                int digit = std::isdigit(uint8_t(d)) ? d - '0' : (d >= 'a' && d <= 'f') ? d - 'a' + 10 : 99;
                if (digit >= base) {
                    error = "bad digit in number '" + line.substr(i, j - i + 1) + "'";
                    return false;
                }
                // Tested before the multiplication: a v of at most UINT64_MAX >> 4, times 16 plus
                // 15, still fits in 64 bits, so no wrap goes unnoticed.
                if (v > (UINT64_MAX >> 4)) overflow = true;
                v = v * base + digit;
                ++j;
            }
            // Reached by a bare prefix such as 0x, where start already lies past the two prefix
            // characters.
            if (j == start) {
                error = "number without digits";
                return false;
            }
            if (overflow || v > uint64_t(INT64_MAX)) {
                error = "number too large";
                return false;
            }
            t.kind = Token::NUMBER;
            t.value = int64_t(v);
            t.text = line.substr(i, j - i);
            i = j;
        } else if (IsIdentStart(c)) {
            size_t j = i + 1;
            while (j < n && IsIdentChar(line[j])) ++j;
            t.kind = Token::IDENT;
            t.text = line.substr(i, j - i);
            i = j;
        } else if (c == '\'') {
            size_t j = i + 1;
            if (!ReadChar(line, j, t.value, error)) return false;
            if (j >= n || line[j] != '\'') {
                error = "unterminated character literal";
                return false;
            }
            t.kind = Token::NUMBER;
            t.text = line.substr(i, j + 1 - i);
            i = j + 1;
        } else if (c == '"') {
            size_t j = i + 1;
            std::string s;
            while (true) {
                if (j >= n) {
                    error = "unterminated string";
                    return false;
                }
                // An escaped quote does not end the string here, as ReadChar consumes the
                // backslash and the quote together.
                if (line[j] == '"') break;
                int64_t ch;
                if (!ReadChar(line, j, ch, error)) return false;
                s.push_back(char(ch));
            }
            t.kind = Token::STRING;
            // The decoded contents without the quotes, where a character literal keeps its source
            // spelling.
            t.text = s;
            i = j + 1;
        } else {
            static const char* twoChar[] = {"<<", ">>", "==", "!=", "<=", ">=", "&&", "||"};
            t.kind = Token::PUNCT;
            bool two = false;
            // Pairs are tried before single characters, so << is one token; <<= becomes << and =.
            for (const char* p : twoChar)
                if (i + 1 < n && line[i] == p[0] && line[i + 1] == p[1]) two = true;
            if (two) {
                t.text = line.substr(i, 2);
                i += 2;
            } else if (std::string("+-*/%&|^~!()[]{},:=#<>").find(c) != std::string::npos) {
                t.text = std::string(1, c);
                ++i;
            } else {
                error = std::string("unexpected character '") + c + "'";
                return false;
            }
        }
        tokens.push_back(std::move(t));
    }
    // Its kind is END by default, and its column is one past the line's last character, even when
    // a comment ended the pass.
    Token end;
    end.column = n + 1;
    tokens.push_back(end);
    return true;
}

}  // namespace expr
