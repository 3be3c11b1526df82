// Writes the assembler include file of the board's register addresses (board/board_symbols.h)
// to the file named on the command line.
#include <cstdio>

#include "board/board_symbols.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_hw_inc FILE\n");
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out,
                 "; The board's register addresses, written by the build from the emulator's own\n"
                 "; constants (board/board_symbols.cpp).\n");
    for (const BoardSymbol& s : BoardSymbols()) {
        int column = std::fprintf(out, "%-15s = 0x%08X", s.name, s.value);
        if (*s.comment) std::fprintf(out, "%*s; %s", column < 36 ? 36 - column : 1, "", s.comment);
        std::fputc('\n', out);
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
