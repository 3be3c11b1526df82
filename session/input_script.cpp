/*
 * Reads a text script of timed key events and replays it against a frame counter. Load takes the
 * file line by line, has ParseLine split and check each one, and gathers the events in a local
 * list that becomes the script only when the whole file was good. It sorts them by frame, which
 * Apply relies on: between loads its cursor `next` only moves forward, and it stops at the first
 * event still in the future.
 */
#include "session/input_script.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/console.h"
#include "platform/regular_file.h"

namespace {

// A whole token as an unsigned number, decimal or 0x hex.
bool ParseNumber(const char* token, int base, unsigned long long limit, unsigned long long* value) {
    // strtoull alone would take signs and leading blanks.
    const unsigned char first = static_cast<unsigned char>(token[0]);
    if (base == 16 ? !std::isxdigit(first) : !std::isdigit(first)) return false;
    char* end = nullptr;
    // strtoull reports overflow through errno but never clears it, so an older error would
    // otherwise refuse a good number.
    errno = 0;
    unsigned long long v = std::strtoull(token, &end, base);
    if (errno != 0 || *end != '\0' || v > limit) return false;
    *value = v;
    return true;
}

bool ParseKey(const char* token, uint8_t* key) {
    unsigned long long v = 0;
    bool hex = token[0] == '0' && (token[1] == 'x' || token[1] == 'X');
    // The 0x is skipped before the digits are checked: "0x1E" and "30" both give 30, while a bare
    // "0x" is refused.
    if (hex ? !(token[2] && ParseNumber(token + 2, 16, 255, &v)) : !ParseNumber(token, 10, 255, &v))
        return false;
    if (v == 0) return false;  // code 0 is no key
    *key = static_cast<uint8_t>(v);
    return true;
}

// "FRAME KEY down|up" with nothing else on the line but a comment.
bool ParseLine(char* line, bool* empty, int64_t* frameOut, uint8_t* key, bool* pressed) {
    if (char* hash = std::strchr(line, '#')) *hash = '\0';
    const char* tokens[4] = {};
    int count = 0;
    // strtok cuts the line in place, so the tokens point into the caller's buffer. With \r among
    // the separators, CRLF line ends need no care of their own.
    for (char* token = std::strtok(line, " \t\r\n\v\f"); token; token = std::strtok(nullptr, " \t\r\n\v\f")) {
        if (count == 4) return false;
        tokens[count++] = token;
    }
    *empty = count == 0;
    if (count == 0) return true;
    if (count != 3) return false;
    unsigned long long frame = 0;
    // Frames count from 1; the upper limit keeps the value within int64_t for the cast below.
    if (!ParseNumber(tokens[0], 10, 1ULL << 62, &frame) || frame == 0) return false;
    if (!ParseKey(tokens[1], key)) return false;
    if (strcasecmp(tokens[2], "down") == 0)
        *pressed = true;
    else if (strcasecmp(tokens[2], "up") == 0)
        *pressed = false;
    else
        return false;
    *frameOut = static_cast<int64_t>(frame);
    return true;
}

}  // namespace

bool InputScript::Load(const char* path, Console& console) {
    events.clear();
    next = 0;
    OpenResult result;
    std::FILE* file = OpenRegularStream(path, result);
    if (!file) {
        if (result == OpenResult::Missing)
            console.ConsoleMessage("Unable to read the input script %s", path);
        else
            console.ConsoleMessage("Unable to read the input script %s: %s", path, OpenFailureReason(result));
        return false;
    }
    std::vector<Event> loaded;
    std::vector<char> line;
    int lineNumber = 0;
    bool ok = true;
    for (int c = 0; ok && c != EOF;) {
        line.clear();
        while ((c = std::fgetc(file)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
        // The end of the file right after a newline is not another line, but a last line without a
        // newline is still parsed.
        if (c == EOF && line.empty()) break;
        ++lineNumber;
        // A NUL inside a line would hide the rest of it from the parser.
        bool clean = std::find(line.begin(), line.end(), '\0') == line.end();
        line.push_back('\0');
        bool empty = false;
        Event event{};
        if (!clean || !ParseLine(line.data(), &empty, &event.frame, &event.key, &event.pressed)) {
            console.ConsoleMessage("%s:%d: expected \"FRAME KEY down\" or \"FRAME KEY up\"", path,
                                   lineNumber);
            ok = false;
        } else if (!empty) {
            loaded.push_back(event);
        }
    }
    // fgetc returns EOF for a read error too, and a script cut short by one must not pass as
    // whole.
    if (ok && std::ferror(file)) {
        console.ConsoleMessage("Unable to read the input script %s", path);
        ok = false;
    }
    std::fclose(file);
    if (!ok) return false;
    // Events of one frame keep the order of the file.
    std::stable_sort(loaded.begin(), loaded.end(),
                     [](const Event& a, const Event& b) { return a.frame < b.frame; });
    events = std::move(loaded);
    return true;
}

// With events at frames 1, 5 and 5, Apply(4) hands over the first and Apply(5) the other two; a
// second Apply(5) does nothing.
void InputScript::Apply(int64_t frame, const std::function<void(uint8_t key, bool pressed)>& press) {
    // Frames are counted upwards; an event whose frame has passed unseen still applies.
    while (next < events.size() && events[next].frame <= frame) {
        const Event& event = events[next++];
        press(event.key, event.pressed);
    }
}
