/*
 * Turns one source line into tokens, and tokens into an expression tree that can be evaluated
 * again with different symbol values. Tokenize must run first, because the parser relies on the
 * END token it appends to stop without bounds checks. ParseExpression moves the caller's pos past
 * the tokens it used, so the caller can go on with a comma or bracket from there. Evaluate leaves
 * the tree unchanged and reports unknown symbols apart from errors, so a forward reference does
 * not fail by itself.
 */
#include "tools/asm/expression.h"

#include <cctype>

namespace velkor_asm {

namespace {

// '.' and '$' are name characters, so ".org" is a single IDENT; alone, either one is parsed as the
// current location. The uint8_t cast keeps bytes above 0x7F from reaching isalpha as negative
// values, which it does not accept.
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
    case 'n': out = '\n'; return true;
    case 't': out = '\t'; return true;
    case 'r': out = '\r'; return true;
    case '0': out = 0; return true;
    case '\\': out = '\\'; return true;
    case '\'': out = '\''; return true;
    case '"': out = '"'; return true;
    case 'x': {
        int64_t v = 0;
        int digits = 0;
        // At most two digits are taken, so "\x414" is 0x41 followed by the character '4', and
        // "\x9" is accepted as 9.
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
    default: error = std::string("unknown escape \\") + c; return false;
    }
}

}  // namespace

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
        // Tested only between tokens: a ';' or "//" inside quotes is consumed by the literal
        // branches and starts no comment. A single '/' falls through and becomes the division
        // operator.
        if (c == ';' || (c == '/' && i + 1 < n && line[i + 1] == '/')) break;
        Token t;
        t.column = i + 1;
        if (std::isdigit(uint8_t(c))) {
            int base = 10;
            size_t j = i;
            if (c == '0' && j + 1 < n && (line[j + 1] == 'x' || line[j + 1] == 'X')) base = 16, j += 2;
            else if (c == '0' && j + 1 < n && (line[j + 1] == 'b' || line[j + 1] == 'B')) base = 2, j += 2;
            uint64_t v = 0;
            size_t start = j;
            bool overflow = false;
            // Letters beyond the base are taken in too, so 12ab is reported as a bad digit rather
            // than split into 12 and a name. Underscores are skipped: 1_000 is 1000.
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
                // Checked before the multiply: a value up to 2^60 - 1, times 16 plus 15, still
                // fits in 64 bits. The flag stays set, so a number that wraps round to something
                // small is still refused.
                if (v > (UINT64_MAX >> 4)) overflow = true;
                v = v * base + digit;
                ++j;
            }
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
                // Looked for before ReadChar, which takes a backslash together with the character
                // after it, so \" goes into the string and does not end it.
                if (line[j] == '"') break;
                int64_t ch;
                if (!ReadChar(line, j, ch, error)) return false;
                s.push_back(char(ch));
            }
            t.kind = Token::STRING;
            t.text = s;
            i = j + 1;
        } else {
            static const char* twoChar[] = {"<<", ">>"};
            t.kind = Token::PUNCT;
            bool two = false;
            for (const char* p : twoChar)
                if (i + 1 < n && line[i] == p[0] && line[i + 1] == p[1]) two = true;
            if (two) {
                t.text = line.substr(i, 2);
                i += 2;
            } else if (std::string("+-*/%&|^~!()[]{},:=#").find(c) != std::string::npos) {
                t.text = std::string(1, c);
                ++i;
            } else {
                error = std::string("unexpected character '") + c + "'";
                return false;
            }
        }
        tokens.push_back(std::move(t));
    }
    // A default Token has kind END. The parser never steps past it, so t[pos] stays valid even for
    // an empty line.
    Token end;
    end.column = n + 1;
    tokens.push_back(end);
    return true;
}

namespace {

// Primary reads one operand and Binary joins operands by precedence; parentheses lead from Primary
// back into Binary. pos and error are the caller's own variables.
struct Parser {
    const std::vector<Token>& t;
    size_t& pos;
    std::string& error;
    int depth = 0;

    bool IsPunct(const char* p) const { return t[pos].kind == Token::PUNCT && t[pos].text == p; }

    static int Precedence(const std::string& op) {
        if (op == "|") return 1;
        if (op == "^") return 2;
        if (op == "&") return 3;
        if (op == "<<" || op == ">>") return 4;
        if (op == "+" || op == "-") return 5;
        if (op == "*" || op == "/" || op == "%") return 6;
        return 0;
    }

    std::unique_ptr<Expr> Primary() {
        // Bounded so that a hostile line cannot exhaust the stack.
        if (++depth > 200) {
            error = "expression nested too deeply";
            return nullptr;
        }
        // Undoes the increment on each return below, so depth counts nesting and not operands: a
        // long flat sum does not reach the limit.
        struct Leave {
            int& d;
            ~Leave() { --d; }
        } leave{depth};
        const Token& tok = t[pos];
        auto e = std::make_unique<Expr>();
        if (tok.kind == Token::NUMBER) {
            e->kind = Expr::NUM;
            e->value = tok.value;
            ++pos;
            return e;
        }
        if (tok.kind == Token::IDENT) {
            if (tok.text == "." || tok.text == "$") {
                e->kind = Expr::HERE;
            } else {
                e->kind = Expr::SYM;
                e->name = tok.text;
            }
            ++pos;
            return e;
        }
        if (tok.kind == Token::PUNCT && (tok.text == "-" || tok.text == "+" || tok.text == "~" || tok.text == "!")) {
            ++pos;
            // Recursing into Primary, not Binary, ties the sign to the next operand only: -2 + 3
            // is (-2) + 3 = 1.
            auto operand = Primary();
            if (!operand) return nullptr;
            e->kind = Expr::UNARY;
            e->name = tok.text;
            e->a = std::move(operand);
            return e;
        }
        if (IsPunct("(")) {
            ++pos;
            auto inner = Binary(1);
            if (!inner) return nullptr;
            if (!IsPunct(")")) {
                error = "missing ')'";
                return nullptr;
            }
            ++pos;
            return inner;
        }
        error = tok.kind == Token::END ? "expression expected" : "unexpected '" + tok.text + "' in expression";
        return nullptr;
    }

    std::unique_ptr<Expr> Binary(int minPrec) {
        auto left = Primary();
        if (!left) return nullptr;
        while (t[pos].kind == Token::PUNCT) {
            const int prec = Precedence(t[pos].text);
            if (prec == 0 || prec < minPrec) break;
            std::string op = t[pos].text;
            ++pos;
            // Asking for prec + 1 groups equal operators to the left: in 10 - 4 - 3 the right side
            // stops at the second '-', giving (10 - 4) - 3 = 3. In 2 + 3 * 4 the '*' meets the
            // minimum of 6, so the right side becomes 3 * 4.
            auto right = Binary(prec + 1);
            if (!right) return nullptr;
            auto node = std::make_unique<Expr>();
            node->kind = Expr::BINARY;
            node->name = op;
            node->a = std::move(left);
            node->b = std::move(right);
            left = std::move(node);
        }
        return left;
    }
};

}  // namespace

std::unique_ptr<Expr> ParseExpression(const std::vector<Token>& tokens, size_t& pos, std::string& error) {
    Parser p{tokens, pos, error};
    return p.Binary(1);
}

bool Evaluate(const Expr& e, const SymbolLookup& lookup, int64_t here, int64_t& result, std::string& undefined,
              std::string& error) {
    switch (e.kind) {
    case Expr::NUM: result = e.value; return true;
    case Expr::HERE: result = here; return true;
    case Expr::SYM:
        // An unknown symbol counts as 0 and evaluation goes on, so x + 4 gives 4 with undefined
        // set to "x". Callers must test undefined before using the result, and pass it in empty
        // because it is not cleared here.
        if (!lookup(e.name, result)) {
            if (undefined.empty()) undefined = e.name;
            result = 0;
        }
        return true;
    case Expr::UNARY: {
        int64_t v;
        if (!Evaluate(*e.a, lookup, here, v, undefined, error)) return false;
        const uint64_t u = uint64_t(v);
        if (e.name == "-") result = int64_t(0 - u);
        else if (e.name == "~") result = int64_t(~u);
        else if (e.name == "!") result = v == 0;
        else result = v;
        return true;
    }
    case Expr::BINARY: {
        int64_t a, b;
        if (!Evaluate(*e.a, lookup, here, a, undefined, error)) return false;
        if (!Evaluate(*e.b, lookup, here, b, undefined, error)) return false;
        const uint64_t ua = uint64_t(a), ub = uint64_t(b);
        const std::string& op = e.name;
        // Unsigned arithmetic wraps modulo 2^64, where signed overflow would be undefined
        // behaviour. Shift counts outside 0 to 63 are undefined too, so they get fixed results: 1
        // << 64 is 0 and -8 >> 64 is -1.
        if (op == "+") result = int64_t(ua + ub);
        else if (op == "-") result = int64_t(ua - ub);
        else if (op == "*") result = int64_t(ua * ub);
        else if (op == "&") result = a & b;
        else if (op == "|") result = a | b;
        else if (op == "^") result = a ^ b;
        else if (op == "<<") result = (b < 0 || b > 63) ? 0 : int64_t(ua << b);
        else if (op == ">>") result = (b < 0 || b > 63) ? (a < 0 ? -1 : 0) : (a >> b);
        else if (op == "/" || op == "%") {
            if (b == 0) {
                // The divisor may be 0 only because an unknown symbol counts as 0, as in 8 / size
                // before size is defined, so this is not an error yet.
                if (!undefined.empty()) {
                    result = 0;
                    return true;
                }
                error = "division by zero";
                return false;
            }
            // INT64_MIN / -1 does not fit in 64 bits and can trap in hardware, so the quotient
            // wraps to INT64_MIN and the remainder is 0.
            if (a == INT64_MIN && b == -1) result = op == "/" ? a : 0;
            else result = op == "/" ? a / b : a % b;
        }
        return true;
    }
    }
    return true;
}

}  // namespace velkor_asm
