/*
 * Parses tokens into a tree of Expr nodes and evaluates that tree with 64-bit integers.
 * ParseExpression lends its token list, position and error text to a Parser, where Binary climbs
 * the operator precedences and takes operands from Primary, which goes back to Binary for whatever
 * stands in brackets. A null pointer carries a parse failure up, with the reason in error.
 * Evaluate walks the finished tree without changing it and gets symbols and memory from the
 * caller's callbacks.
 */
#include "core/expression.h"

namespace expr {

namespace {

// Precedence must list the same operators as this table: one known only there would parse to NONE,
// for which Evaluate leaves result unset.
Expr::Op BinaryOp(const std::string& op) {
    static const std::pair<const char*, Expr::Op> ops[] = {
        {"+", Expr::ADD}, {"-", Expr::SUB},   {"*", Expr::MUL},  {"/", Expr::DIV},  {"%", Expr::MOD},
        {"&", Expr::AND}, {"|", Expr::OR},    {"^", Expr::XOR},  {"<<", Expr::SHL}, {">>", Expr::SHR},
        {"==", Expr::EQ}, {"!=", Expr::NE},   {"<", Expr::LT},   {"<=", Expr::LE},  {">", Expr::GT},
        {">=", Expr::GE}, {"&&", Expr::LAND}, {"||", Expr::LOR},
    };
    for (const auto& [text, code] : ops)
        if (op == text) return code;
    return Expr::NONE;
}

Expr::Op UnaryOp(const std::string& op) {
    return op == "-" ? Expr::NEG : op == "~" ? Expr::NOT : op == "!" ? Expr::LNOT : Expr::PLUS;
}

// The parser reads t[pos] without a bounds check, so the list must end in a token it does not
// consume, such as END.
struct Parser {
    const std::vector<Token>& t;
    size_t& pos;
    std::string& error;
    int depth = 0;

    bool IsPunct(const char* p) const { return t[pos].kind == Token::PUNCT && t[pos].text == p; }

    static int Precedence(const std::string& op) {
        if (op == "||") return 1;
        if (op == "&&") return 2;
        if (op == "|") return 3;
        if (op == "^") return 4;
        if (op == "&") return 5;
        if (op == "==" || op == "!=") return 6;
        if (op == "<" || op == "<=" || op == ">" || op == ">=") return 7;
        if (op == "<<" || op == ">>") return 8;
        if (op == "+" || op == "-") return 9;
        if (op == "*" || op == "/" || op == "%") return 10;
        return 0;
    }

    // What stands between an opening bracket (at pos) and its closing one.
    std::unique_ptr<Expr> Enclosed(const char* close) {
        ++pos;
        // Starting again at the lowest precedence lets every binary operator stand inside the
        // brackets.
        auto inner = Binary(1);
        if (!inner) return nullptr;
        if (!IsPunct(close)) {
            error = std::string("missing '") + close + "'";
            return nullptr;
        }
        ++pos;
        return inner;
    }

    // [address], [address].h, [address].b
    std::unique_ptr<Expr> Load() {
        auto address = Enclosed("]");
        if (!address) return nullptr;
        auto e = std::make_unique<Expr>();
        e->kind = Expr::LOAD;
        e->value = 4;
        // Any other suffix stays unconsumed for the caller, and the width remains 4.
        if (t[pos].kind == Token::IDENT &&
            (t[pos].text == ".b" || t[pos].text == ".h" || t[pos].text == ".w")) {
            e->value = t[pos].text == ".b" ? 1 : t[pos].text == ".h" ? 2 : 4;
            ++pos;
        }
        e->a = std::move(address);
        return e;
    }

    std::unique_ptr<Expr> Primary() {
        // Bounded so that a hostile line cannot exhaust the stack.
        if (++depth > 200) {
            error = "expression nested too deeply";
            return nullptr;
        }
        // Lowers depth at each return from here on, so depth counts the Primary calls still open
        // and not the operands seen: a long flat sum stays at a small depth.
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
        if (tok.kind == Token::PUNCT &&
            (tok.text == "-" || tok.text == "+" || tok.text == "~" || tok.text == "!")) {
            // tok refers to the list element, so it still names the operator after pos moves. The
            // operand is a Primary and not a Binary, so a sign binds tighter than a binary
            // operator: -2 * 3 is (-2) * 3.
            ++pos;
            auto operand = Primary();
            if (!operand) return nullptr;
            e->kind = Expr::UNARY;
            e->name = tok.text;
            e->op = UnaryOp(tok.text);
            e->a = std::move(operand);
            return e;
        }
        if (IsPunct("[")) return Load();
        if (IsPunct("(")) return Enclosed(")");
        error =
            tok.kind == Token::END ? "expression expected" : "unexpected '" + tok.text + "' in expression";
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
            // Asking for a higher precedence on the right makes equal operators group to the left:
            // in 10 - 4 - 3 the right side stops after 4, the loop builds 10 - 4, and the result
            // is 3.
            auto right = Binary(prec + 1);
            if (!right) return nullptr;
            auto node = std::make_unique<Expr>();
            node->kind = Expr::BINARY;
            node->name = op;
            node->op = BinaryOp(op);
            node->a = std::move(left);
            node->b = std::move(right);
            left = std::move(node);
        }
        return left;
    }
};

}  // namespace

// On success pos is at the first unused token, so a caller that expects nothing more must check
// what stands there.
std::unique_ptr<Expr> ParseExpression(const std::vector<Token>& tokens, size_t& pos, std::string& error) {
    Parser p{tokens, pos, error};
    return p.Binary(1);
}

// undefined is not cleared here, so the caller passes it in empty: a name left from before would
// hide a new one and turn a division by zero into 0.
bool Evaluate(const Expr& e, const SymbolLookup& lookup, int64_t here, int64_t& result,
              std::string& undefined, std::string& error, const MemoryRead* memory) {
    switch (e.kind) {
    case Expr::NUM:
        result = e.value;
        return true;
    case Expr::HERE:
        result = here;
        return true;
    case Expr::SYM:
        if (!lookup(e.name, result)) {
            if (undefined.empty()) undefined = e.name;
            // The unknown symbol counts as 0 and evaluation goes on: with x unknown, x + 5 gives
            // 5, so the caller looks at undefined before using the result.
            result = 0;
        }
        return true;
    case Expr::LOAD: {
        int64_t address;
        if (!Evaluate(*e.a, lookup, here, address, undefined, error, memory)) return false;
        if (!memory) {
            error = "memory cannot be read here";
            return false;
        }
        // The address keeps its low 32 bits, and the unsigned result is widened without a sign: a
        // byte 0xFF reads as 255, not -1.
        result = (*memory)(uint32_t(address), int(e.value));
        return true;
    }
    case Expr::UNARY: {
        int64_t v;
        if (!Evaluate(*e.a, lookup, here, v, undefined, error, memory)) return false;
        // Negating as unsigned lets INT64_MIN wrap to itself, where signed negation would
        // overflow.
        const uint64_t u = uint64_t(v);
        result = e.op == Expr::NEG    ? int64_t(0 - u)
                 : e.op == Expr::NOT  ? int64_t(~u)
                 : e.op == Expr::LNOT ? v == 0
                                      : v;
        return true;
    }
    case Expr::BINARY: {
        int64_t a, b;
        if (!Evaluate(*e.a, lookup, here, a, undefined, error, memory)) return false;
        // && and || look no further than they must (a condition is evaluated at every hit).
        if ((e.op == Expr::LAND && !a) || (e.op == Expr::LOR && a)) {
            // The right side is not evaluated at all, so its errors and unknown symbols go
            // unreported: 0 && 1 / 0 is 0.
            result = a != 0;
            return true;
        }
        if (!Evaluate(*e.b, lookup, here, b, undefined, error, memory)) return false;
        // Sums, differences and products are formed unsigned so that they wrap, since signed
        // overflow is undefined.
        const uint64_t ua = uint64_t(a), ub = uint64_t(b);
        switch (e.op) {
        case Expr::ADD:
            result = int64_t(ua + ub);
            break;
        case Expr::SUB:
            result = int64_t(ua - ub);
            break;
        case Expr::MUL:
            result = int64_t(ua * ub);
            break;
        case Expr::AND:
            result = a & b;
            break;
        case Expr::OR:
            result = a | b;
            break;
        case Expr::XOR:
            result = a ^ b;
            break;
        case Expr::EQ:
            result = a == b;
            break;
        case Expr::NE:
            result = a != b;
            break;
        case Expr::LT:
            result = a < b;
            break;
        case Expr::LE:
            result = a <= b;
            break;
        case Expr::GT:
            result = a > b;
            break;
        case Expr::GE:
            result = a >= b;
            break;
        case Expr::LAND:
            result = a && b;
            break;
        case Expr::LOR:
            result = a || b;
            break;
        case Expr::SHL:
            // C++ leaves shifts by a negative count or by 64 and more undefined, so these counts
            // get a fixed result.
            result = (b < 0 || b > 63) ? 0 : int64_t(ua << b);
            break;
        case Expr::SHR:
            // An oversized right shift leaves just the sign: -8 >> 70 is -1 and 8 >> 70 is 0.
            result = (b < 0 || b > 63) ? (a < 0 ? -1 : 0) : (a >> b);
            break;
        case Expr::DIV:
        case Expr::MOD:
            if (b == 0) {
                // The zero may come from a symbol not yet known, as in 10 / x, so this is no error
                // while undefined holds a name.
                if (!undefined.empty()) {
                    result = 0;
                    return true;
                }
                error = "division by zero";
                return false;
            }
            // This quotient does not fit in 64 bits and the division would be undefined; it wraps
            // to INT64_MIN with remainder 0.
            if (a == INT64_MIN && b == -1)
                result = e.op == Expr::DIV ? a : 0;
            else
                result = e.op == Expr::DIV ? a / b : a % b;
            break;
        default:
            break;
        }
        return true;
    }
    }
    return true;
}

}  // namespace expr
