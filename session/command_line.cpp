/*
 * Turns the argument list into RunOptions through one table, kOptions, which also makes the usage
 * text. ParseCommandLine has ParseOptions split the arguments, looks each option up by name and
 * calls its apply function, which stores the value or ends the parse. Rules that join several
 * options are checked after the loop, when the order they were given in no longer matters.
 * CommandLineExitStatus then turns the result into output and an exit status.
 */
#include "session/command_line.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/board_romsets.h"
#include "core/calendar.h"
#include "core/rom_set.h"
#include "platform/option_parser.h"

namespace {

using Result = CommandLineResult;
using Value = const std::string&;

// Both limits are allowed values, and out is written only on success. An empty text is refused:
// its text[0] is the null character, neither a digit nor a minus.
Result ParseNumber(Value text, long low, long high, const char* wanted, int& out, std::string& reason) {
    // Digits as written: no blanks or plus sign in front (strtol would take them).
    bool ok = std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-';
    char* end = nullptr;
    errno = 0;
    long value = ok ? std::strtol(text.c_str(), &end, 10) : 0;
    // !ok must come first: end is still null then, and *end would read through it. errno catches a
    // number too large for long, and *end whatever follows the digits, such as the x of "12x". A
    // lone "-" converts nothing, so end stays on the minus and it is refused.
    if (!ok || errno || *end || value < low || value > high) {
        reason = std::string("needs ") + wanted + ", not '" + text + "'";
        return Result::Error;
    }
    out = static_cast<int>(value);
    return Result::Run;
}

// The kinds of option: each stores into the field it is made for.
template <bool RunOptions::*field>
Result Flag(Value, RunOptions& options, std::string&) {
    options.*field = true;
    return Result::Run;
}

// The field is a template argument, so each instance is a plain function that fits the table's
// apply pointer.
template <std::string RunOptions::*field>
Result Text(Value value, RunOptions& options, std::string&) {
    options.*field = value;
    return Result::Run;
}

template <int RunOptions::*field>
Result Slot(Value value, RunOptions& options, std::string& reason) {
    return ParseNumber(value, 0, 9, "a state slot from 0 to 9", options.*field, reason);
}

Result Frames(Value value, RunOptions& options, std::string& reason) {
    return ParseNumber(value, 1, 1000000000, "a whole number of frames from 1 up", options.frames, reason);
}

// "A-B" (1 <= A <= B) or "N" for one frame.
Result TraceFrames(Value value, RunOptions& options, std::string& reason) {
    // The search starts at index 1 so that a leading minus is not taken for the dash: "-5" goes
    // whole to ParseNumber, which refuses it as below 1.
    const size_t dash = value.find('-', 1);
    const std::string first = value.substr(0, dash);
    const std::string last = dash == std::string::npos ? first : value.substr(dash + 1);
    const char* wanted = "frames A-B or N, counted from 1";
    int a = 0, b = 0;
    // The first number is the lower limit of the second: "10-20" passes, "20-10" fails because 10
    // is below 20. ParseNumber's reason would quote one half only, so it is replaced by one with
    // the whole value.
    if (last.empty() || ParseNumber(first, 1, 1000000000, wanted, a, reason) != Result::Run ||
        ParseNumber(last, a, 1000000000, wanted, b, reason) != Result::Run) {
        reason = std::string("needs ") + wanted + ", not '" + value + "'";
        return Result::Error;
    }
    // Stored only once both halves are good. The last frame is then at least 1, which is how
    // ParseCommandLine sees that a range was given.
    options.traceFirst = a;
    options.traceLast = b;
    return Result::Run;
}

Result Clock(Value value, RunOptions& options, std::string& reason) {
    if (!ParseCalendarText(value, options.clockStart)) {
        reason = "needs a date and time \"YYYY-MM-DD HH:MM:SS\", not '" + value + "'";
        return Result::Error;
    }
    options.clockPinned = true;
    return Result::Run;
}

template <Result result>
Result Info(Value, RunOptions&, std::string&) {
    return result;
}

// valueName does more than fill the usage: null or not decides whether the parser asks for a
// value, and the exact words FILE and DIR mark the values that pathsRelativeTo applies to.
const CommandLineOption kOptions[] = {
    {"--headless", nullptr, "show no window and play audio to the dummy driver", Flag<&RunOptions::headless>},
    {"--unthrottled", nullptr, "start with the speed throttle off", Flag<&RunOptions::unthrottled>},
    {"--frames", "N", "leave after N emulated frames, as closing the window does", Frames},
    {"--load-slot", "N", "load state slot N (0-9) before the first frame", Slot<&RunOptions::loadSlot>},
    {"--exit-save-slot", "N", "save state slot N (0-9) at exit", Slot<&RunOptions::exitSaveSlot>},
    {"--screenshot", "FILE", "write the picture on screen as a 320x240 PNG at exit",
     Text<&RunOptions::screenshot>},
    {"--record-audio", "FILE", "record the mixed sound as a 16-bit stereo 44,100 Hz WAV",
     Text<&RunOptions::recordAudio>},
    {"--input", "FILE", "scripted keys: \"FRAME KEY down|up\" per line", Text<&RunOptions::inputScript>},
    {"--trace", "FILE",
     "write every executed instruction to FILE: PC, opcode, disassembly, registers written",
     Text<&RunOptions::trace>},
    {"--trace-frames", "A-B", "trace only frames A to B (or frame N), counted as --frames counts",
     TraceFrames},
    {"--clock", "TIME", "start the board's clock at TIME, \"YYYY-MM-DD HH:MM:SS\", not at the local time",
     Clock},
    {"--record-movie", "FILE", "record the run's input, frame by frame, as a movie",
     Text<&RunOptions::recordMovie>},
    {"--play-movie", "FILE", "play a movie's input (on its romset when none is given), then go on",
     Text<&RunOptions::playMovie>},
    {"--rom-dir", "DIR", "one more ROM folder, searched after ROMS and Dir1..Dir9",
     Text<&RunOptions::romDir>},
    {"--default-romset", "NAME", "start NAME when no ROMSET is given", Text<&RunOptions::defaultRomSet>},
    {"--portable", nullptr, "keep the settings and every folder in the current folder",
     Flag<&RunOptions::portable>},
    {"--print-folders", nullptr, "say which settings file and folders are in use, and start nothing",
     Flag<&RunOptions::printFolders>},
    {"--help", nullptr, "show this help", Info<Result::Help>},
    {"-h", nullptr, "the same as --help", Info<Result::Help>},
    {"--version", nullptr, "show the version", Info<Result::Version>},
};

const CommandLineOption* FindOption(const std::string& name) {
    for (const CommandLineOption& option : kOptions)
        if (name == option.name) return &option;
    return nullptr;
}

// The values that name a file or a folder.
bool IsPathValue(const char* valueName) {
    return valueName && (std::strcmp(valueName, "FILE") == 0 || std::strcmp(valueName, "DIR") == 0);
}

std::string UsageLine(std::string left, const char* help) {
    left.insert(0, "  ");
    // "--default-romset NAME" is 21 characters, 23 with the indent, and two blanks bring it to
    // exactly 25. A longer left part would push its help text past the column.
    left.resize(std::max<size_t>(left.size() + 2, 25), ' ');  // the column of the help texts
    return left + help + "\n";
}

}  // namespace

std::span<const CommandLineOption> CommandLineOptions() { return kOptions; }

std::string UsageText(const char* program) {
    std::string text = std::string("usage: ") + program + " [options] [ROMSET]\n";
    // The romsets as registered (the shell completion offers these names).
    StartupRegistrations();
    std::string names;
    for (const RomSetTableEntry& entry : RomSetTable)
        if (entry.name) names += (names.empty() ? "" : ", ") + std::string(entry.name);
    // The joined text is a temporary that lasts until the end of this statement, long enough for
    // UsageLine to copy it.
    text += UsageLine("ROMSET", ("start this romset at once (" + names + ")").c_str());
    for (const CommandLineOption& option : kOptions)
        text += UsageLine(option.valueName ? std::string(option.name) + " " + option.valueName : option.name,
                          option.help);
    return text;
}

// Options are stored as they are read, so after any result but Run the structure may be partly
// filled. An option given twice keeps its last value.
CommandLineResult ParseCommandLine(const char* program, int argc, const char* const* argv,
                                   RunOptions& options, std::string& error,
                                   const std::string& pathsRelativeTo) {
    auto fail = [&](const std::string& reason) {
        error = std::string(program) + ": " + reason;
        return Result::Error;
    };
    OptionRules rules;
    rules.kindOf = [](const std::string& name) {
        const CommandLineOption* option = FindOption(name);
        if (!option) return OptionKind::Unknown;
        return option->valueName ? OptionKind::WithValue : OptionKind::Flag;
    };
    bool haveRomSet = false;
    for (const ParsedArgument& arg : ParseOptions(argc, argv, rules)) {
        switch (arg.kind) {
        case ParsedArgument::Kind::Positional:
            if (haveRomSet) return fail("more than one romset given: '" + arg.text + "'");
            options.romSet = arg.text;
            haveRomSet = true;
            continue;
        case ParsedArgument::Kind::Unknown:
            return fail("unknown option '" + arg.text + "'");
        case ParsedArgument::Kind::UnwantedValue:
            return fail("option " + arg.name + " takes no value");
        case ParsedArgument::Kind::MissingValue:
            return fail("option " + arg.name + " needs a value");
        case ParsedArgument::Kind::Option:
            // Leaves only the switch, to apply the option below; a romset has used continue to
            // reach the next argument.
            break;
        }
        // Not tested for null: kindOf has reported the names FindOption does not know as Unknown.
        const CommandLineOption* option = FindOption(arg.name);
        // An empty value, as in "--trace=", counts as missing; stored, it would look like an
        // option not given to the checks after the loop.
        if (option->valueName && arg.value.empty()) return fail("option " + arg.name + " needs a value");
        std::string value = arg.value;
        if (!pathsRelativeTo.empty() && IsPathValue(option->valueName) && value[0] != '/')
            value = pathsRelativeTo + "/" + value;
        std::string reason;
        Result result = option->apply(value, options, reason);
        // The reason carries on from the option's name: "--frames 0" gives "--frames needs a whole
        // number of frames from 1 up, not '0'".
        if (result == Result::Error) return fail(arg.name + " " + reason);
        // Help or Version ends the parse here, so a bad argument after it goes unreported, while
        // one before it has already failed.
        if (result != Result::Run) return result;
    }
    if (options.traceLast != 0 && options.trace.empty()) return fail("--trace-frames needs --trace FILE");
    // Slot 0 is a real slot, so the test is for 0 or more, not for nonzero.
    if (!options.playMovie.empty() && (!options.recordMovie.empty() || options.loadSlot >= 0))
        return fail("--play-movie starts the run where its movie starts: no --record-movie or --load-slot");
    // A movie names its romset, which comes before the default one.
    if (!haveRomSet && options.playMovie.empty()) options.romSet = options.defaultRomSet;
    return Result::Run;
}

int CommandLineExitStatus(const char* program, CommandLineResult result, const std::string& error) {
    switch (result) {
    case Result::Help:
        std::fputs(UsageText(program).c_str(), stdout);
        return 0;
    case Result::Version:
        std::printf("%s %s\n", program, VELKOR_VERSION);
        return 0;
    case Result::Error:
        std::fprintf(stderr, "%s\n%s", error.c_str(), UsageText(program).c_str());
        return 2;
    case Result::Run:
        break;
    }
    // Below the statuses returned above, so a caller leaves on 0 or more.
    return -1;
}
