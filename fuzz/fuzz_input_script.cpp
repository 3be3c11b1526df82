// Arbitrary bytes as an --input script: a script is either refused whole (with a console
// line) or handed out as key events, each once, none with key code 0, and no more of them
// than the file has lines.
#include <algorithm>
#include <cstdint>

#include "fuzz_support.h"
#include "session/input_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::EnterScratchFolder();
    fuzz::WriteBytes("keys.txt", data, size);
    InputScript script;
    if (!script.Load("keys.txt")) return 0;
    const size_t lines = static_cast<size_t>(std::count(data, data + size, '\n')) + 1;
    size_t handed = 0;
    for (int64_t frame : {int64_t{1}, int64_t{2}, int64_t{50}, int64_t{1} << 40, INT64_MAX, INT64_MAX}) {
        script.Apply(frame, [&handed](uint8_t key, bool) {
            if (key == 0) abort();
            ++handed;
        });
    }
    if (handed > lines) abort();
    return 0;
}
