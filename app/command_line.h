#pragma once
#include <string>

#include "app/app.h"

enum class CommandLineResult { Run, Help, Version, Error };

// velkor [options] [ROMSET]; on Error, `error` holds the one-line reason.
CommandLineResult ParseCommandLine(int argc, const char* const* argv, AppOptions& options,
                                   std::string& error);
const char* UsageText();
