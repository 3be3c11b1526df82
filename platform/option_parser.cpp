/*
 * Walks the arguments once, left to right, and returns them in that order. Each is first sorted
 * into positional or option by its leading dash, then the caller's kindOf decides how an option's
 * value is read. Nothing is reported here: bad arguments come back as kinds for the caller to act
 * on.
 */
#include "platform/option_parser.h"

std::vector<ParsedArgument> ParseOptions(int argc, const char* const* argv, const OptionRules& rules) {
    using Kind = ParsedArgument::Kind;
    std::vector<ParsedArgument> parsed;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        ParsedArgument argument{Kind::Positional, argv[i], {}, {}};
        const std::string& arg = argument.text;
        if (!optionsEnded && arg == "--") {  // what follows is positional, whatever it looks like
            optionsEnded = true;
            continue;
        }
        const bool option =
            !optionsEnded && !arg.empty() && arg[0] == '-' && (arg.size() > 1 || rules.loneDashIsOption);
        if (!option) {
            parsed.push_back(std::move(argument));
            continue;
        }
        argument.name = arg;
        bool inlineValue = false;
        // "--frames=600" splits into "--frames" and "600", while "-f=600" stays whole as the name
        // kindOf is asked about.
        if (const size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            argument.name = arg.substr(0, eq);
            argument.value = arg.substr(eq + 1);
            inlineValue = true;
        }
        const OptionKind kind = rules.kindOf(argument.name);
        if (kind == OptionKind::Unknown) {
            argument.kind = Kind::Unknown;
        } else if (kind == OptionKind::Flag) {
            argument.kind = inlineValue ? Kind::UnwantedValue : Kind::Option;
        } else if (inlineValue) {
            argument.kind = Kind::Option;
        } else if (i + 1 < argc) {
            argument.kind = Kind::Option;
            // Taken whatever it looks like, so a following "--" or "--other" becomes the value
            // too.
            argument.value = argv[++i];
        } else {
            argument.kind = Kind::MissingValue;
        }
        parsed.push_back(std::move(argument));
    }
    return parsed;
}
