#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "video/blitter.h"

// A drawing record as a viewer shows it: each field as the drawing engine reads it.
struct RecordField {
    std::string name;
    std::string value;
};

// The flag names of a record's first word, in bit order ("DRAW TEXTURED SET_TEXTURE").
std::string DrawFlagNames(uint16_t flags);
// One line for a list of records: what it does and where.
std::string DrawRecordSummary(const DrawCommand& record);
// Every field; those that the record's flags leave unread say so.
std::vector<RecordField> DescribeDrawRecord(const DrawCommand& record);
