#pragma once
#include <string>

#include "session/run_options.h"

enum class CommandLineResult { Run, Help, Version, Error };

// velkor [options] [ROMSET]; on Error, `error` holds the one-line reason.
CommandLineResult ParseCommandLine(int argc, const char* const* argv, AppOptions& options,
                                   std::string& error);
const char* UsageText();
