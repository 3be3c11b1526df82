#pragma once
#include <cstdio>

// Opening the files the program reads (ROM files and archives, states, NVRAM, mapping files,
// settings, input scripts): only a regular file is opened, and finding out never waits, so a
// FIFO, a device or a folder at the path is refused at once instead of blocking the program
// until something writes to it.
enum class OpenResult {
    Opened,
    Missing,     // nothing at the path (or a part of it is not a folder)
    NotRegular,  // something that is not a regular file
    Failed,      // errno says why
};

// A descriptor open for reading (the caller closes it), or -1 with the result saying why.
int OpenRegularFile(const char* path, OpenResult& result);
// The same as a stream for binary reading; null when it was not opened.
std::FILE* OpenRegularStream(const char* path, OpenResult& result);

// Words for the console line of a file that could not be opened or replaced.
constexpr const char* NOT_A_REGULAR_FILE = "not a regular file";
// Why an open failed: "no such file", NOT_A_REGULAR_FILE or errno's text.
const char* OpenFailureReason(OpenResult result);
