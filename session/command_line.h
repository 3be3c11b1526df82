#pragma once
#include <span>
#include <string>

#include "session/run_options.h"

enum class CommandLineResult { Run, Help, Version, Error };

// One option of "PROGRAM [options] [ROMSET]". The parser and the usage text are both made from
// the table of these, so every front end knows the same options.
struct CommandLineOption {
    const char* name;       // "--frames"
    const char* valueName;  // "N", "FILE", ... in the usage; null when the option takes no value
    const char* help;       // the rest of its usage line
    // Stores the option in `options`. Error (with the reason, which the parser puts after the
    // option's name) for a bad value; Help or Version for those.
    CommandLineResult (*apply)(const std::string& value, RunOptions& options, std::string& reason);
};

std::span<const CommandLineOption> CommandLineOptions();

// Read as platform/option_parser.h reads every command line of the project: a value follows
// its option as the next argument or after '=' ("--frames=5"); "--" ends the options. Without a ROMSET
// argument, options.romSet is the --default-romset value. On Error, `error` holds the one-line message,
// "PROGRAM: reason". With pathsRelativeTo, a relative FILE or DIR value is taken as one of that folder.
CommandLineResult ParseCommandLine(const char* program, int argc, const char* const* argv,
                                   RunOptions& options, std::string& error,
                                   const std::string& pathsRelativeTo = {});
// "usage: PROGRAM [options] [ROMSET]" and one line for each option.
std::string UsageText(const char* program);
// What a front end's main does with the parser's answer: Help and Version are printed to
// standard output and give status 0, an Error's line and the usage go to standard error and
// give 2; Run gives -1, for the main to go on.
int CommandLineExitStatus(const char* program, CommandLineResult result, const std::string& error);
