#pragma once
#include <cstdint>
#include <string>

// Writes a picture as a PNG file, so that its bytes depend on this code and zlib only:
//   signature  89 50 4E 47 0D 0A 1A 0A
//   chunks     each a 32-bit big-endian data length, a 4-letter type, the data, and the CRC-32
//              of type and data:
//     IHDR     32-bit width, 32-bit height, bit depth 8, colour type 2 (RGB), compression 0,
//              filter method 0, no interlace
//     IDAT     one or more, together the zlib stream of the rows: each row a filter byte 0
//              (none), then R, G, B of every pixel
//     IEND     no data
// `pixels` holds width x height pixels 0xAARRGGBB, row by row; alpha is not written. The file
// replaces an old one only once complete. False when width or height is below 1 or the file
// cannot be written (failure then says why; an old file is kept).
bool WritePngFile(const char* path, int width, int height, const uint32_t* pixels,
                  std::string* failure = nullptr);
