#pragma once
#include <cstdio>
#include <span>
#include <string>

#include "platform/option_parser.h"

namespace velkor_asm {

// An option of velkor-as or velkor-dis: the names it is given by (several may share an id)
// and the name its "needs a value" message gives.
struct ToolOption {
    const char* name;
    int id;
    bool takesValue;
    const char* shownName;
};

inline const ToolOption* FindToolOption(std::span<const ToolOption> table, const std::string& name) {
    for (const ToolOption& option : table)
        if (name == option.name) return &option;
    return nullptr;
}

// The tools' arguments: options of `table` as every program of the project reads them; a lone
// "-" is an unknown option.
inline std::vector<ParsedArgument> ParseToolOptions(int argc, const char* const* argv,
                                                    std::span<const ToolOption> table) {
    OptionRules rules;
    rules.kindOf = [table](const std::string& name) {
        const ToolOption* option = FindToolOption(table, name);
        if (!option) return OptionKind::Unknown;
        return option->takesValue ? OptionKind::WithValue : OptionKind::Flag;
    };
    rules.loneDashIsOption = true;
    return ParseOptions(argc, argv, rules);
}

// What the tools say of an argument they cannot take, and their exit status for it (2): an
// unknown option (or a flag given a value) with the usage, a value missing after its option.
inline int ToolArgumentError(const char* program, const ParsedArgument& arg,
                             std::span<const ToolOption> table, void (*usage)(FILE*)) {
    if (arg.kind == ParsedArgument::Kind::MissingValue) {
        std::fprintf(stderr, "%s: %s needs a value\n", program, FindToolOption(table, arg.name)->shownName);
        return 2;
    }
    std::fprintf(stderr, "%s: unknown option '%s'\n", program, arg.text.c_str());
    usage(stderr);
    return 2;
}

}  // namespace velkor_asm
