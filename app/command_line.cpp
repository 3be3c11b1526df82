/*
 * Turns the argument vector into an AppOptions in one pass from left to right, with ParseNumber as
 * the strict check behind the numeric options. Each turn of the loop settles whether the argument
 * is a romset or an option, pairs an option with its value and then stores it. The first error, or
 * a help or version request, ends the pass at once; what was read before it is already in
 * `options`.
 */
#include "app/command_line.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// `out` is written only on success, so a rejected text leaves the option's earlier value alone.
// "12" gives 12; "12x" fails because strtol stops at the x, and "-" fails because no digit is read
// and `end` stays at the sign.
bool ParseNumber(const std::string& text, long low, long high, int& out) {
    // Digits as written: no blanks or plus sign in front (strtol would take them).
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-')) return false;
    // strtol reports a number too large for a long through errno and never clears it, so an error
    // left from earlier would reject a good number.
    errno = 0;
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    if (errno || *end || value < low || value > high) return false;
    out = static_cast<int>(value);
    return true;
}

}  // namespace

const char* UsageText() {
    return "usage: velkor [options] [ROMSET]\n"
           "  ROMSET                 start this romset at once (velkorbios, crysking, evosocc)\n"
           "  --headless             show no window and play audio to the dummy driver\n"
           "  --unthrottled          start with the speed throttle off\n"
           "  --frames N             leave after N emulated frames, as closing the window does\n"
           "  --load-slot N          load state slot N (0-9) before the first frame\n"
           "  --exit-save-slot N     save state slot N (0-9) at exit\n"
           "  --screenshot FILE      write the picture on screen as a 320x240 PNG at exit\n"
           "  --record-audio FILE    record the mixed sound as a 16-bit stereo 44,100 Hz WAV\n"
           "  --input FILE           scripted keys: \"FRAME KEY down|up\" per line\n"
           "  --help                 show this help\n"
           "  --version              show the version\n";
}

CommandLineResult ParseCommandLine(int argc, const char* const* argv, AppOptions& options,
                                   std::string& error) {
    // A flag of its own, not a test for an empty romSet, so that an empty argument also counts as
    // the one romset allowed.
    bool haveRomSet = false;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (!optionsEnded && arg == "--") {  // what follows is the romset, whatever it looks like
            optionsEnded = true;
            continue;
        }
        // A lone "-" and an empty argument are shorter than two characters and are taken as the
        // romset.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            if (haveRomSet) {
                error = "more than one romset given: '" + arg + "'";
                return CommandLineResult::Error;
            }
            options.romSet = arg;
            haveRomSet = true;
            continue;
        }
        std::string name = arg, value;
        bool inlineValue = false;
        // Only the first = splits, so --screenshot=a=b.png names the file a=b.png. An argument
        // with a single dash is not split.
        if (size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            inlineValue = true;
        }
        bool needsValue = name == "--frames" || name == "--load-slot" || name == "--exit-save-slot" ||
                          name == "--screenshot" || name == "--record-audio" || name == "--input";
        if (needsValue && !inlineValue) {
            if (i + 1 >= argc) {
                error = "option " + name + " needs a value";
                return CommandLineResult::Error;
            }
            // The next argument is taken as it stands, dash or not: --frames -5 reaches the range
            // check as "-5". Advancing i keeps the value from being read again as an argument.
            value = argv[++i];
        } else if (!needsValue && inlineValue) {
            error = "option " + name + " takes no value";
            return CommandLineResult::Error;
        }

        // Tested after the value checks, so --help=x is an error and not a request for help.
        if (name == "--help" || name == "-h") return CommandLineResult::Help;
        if (name == "--version") return CommandLineResult::Version;
        if (name == "--headless") {
            options.headless = true;
        } else if (name == "--unthrottled") {
            options.unthrottled = true;
        } else if (name == "--frames") {
            if (!ParseNumber(value, 1, 1000000000, options.frames)) {
                error = "--frames needs a whole number of frames from 1 up, not '" + value + "'";
                return CommandLineResult::Error;
            }
        } else if (name == "--load-slot" || name == "--exit-save-slot") {
            int& slot = name == "--load-slot" ? options.loadSlot : options.exitSaveSlot;
            if (!ParseNumber(value, 0, 9, slot)) {
                error = name + " needs a state slot from 0 to 9, not '" + value + "'";
                return CommandLineResult::Error;
            }
        } else if (name == "--screenshot" || name == "--record-audio" || name == "--input") {
            // An empty name comes from --input= or from an empty argument after the option.
            if (value.empty()) {
                error = "option " + name + " needs a file name";
                return CommandLineResult::Error;
            }
            (name == "--screenshot" ? options.screenshot
             : name == "--record-audio" ? options.recordAudio
                                        : options.inputScript) = value;
        } else {
            error = "unknown option '" + arg + "'";
            return CommandLineResult::Error;
        }
    }
    return CommandLineResult::Run;
}
