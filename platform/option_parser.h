#pragma once
#include <functional>
#include <string>
#include <vector>

// The command line of every program of the project, read one way: an option's value follows
// it as the next argument or after '=' ("--frames=600", "--origin=0x100"; '=' only in a long
// option, one that starts with "--"), and "--" ends the options, every argument after it
// being a positional one. What each option means, and every message, is the program's.

enum class OptionKind { Unknown, Flag, WithValue };

struct ParsedArgument {
    enum class Kind {
        Option,        // a known option, with its value when it takes one (maybe empty)
        Positional,    // not an option: `text` is the argument
        Unknown,       // starts with '-' but names no option: `text` is the whole argument
        MissingValue,  // an option that takes a value came last
        UnwantedValue  // a flag given a value after '='
    };
    Kind kind;
    std::string text;   // the argument as written
    std::string name;   // an option's name, without any "=value"
    std::string value;  // an option's value
};

struct OptionRules {
    // What each name is; called with every argument that looks like an option.
    std::function<OptionKind(const std::string& name)> kindOf;
    // A lone "-" is an option (unknown, unless kindOf knows it) rather than a positional one.
    bool loneDashIsOption = false;
};

// argv[1..argc-1] in order, each option with its value taken along.
std::vector<ParsedArgument> ParseOptions(int argc, const char* const* argv, const OptionRules& rules);
