/*
 * Streams stereo sound into a WAV file whose header is brought up to date after each append. Open
 * and Resume leave the descriptor positioned where the next sample belongs, and Append interleaves
 * the two channels there, raises dataBytes and has WriteSizes patch the header. dataBytes counts
 * only appends written in full, so Fail can use it as the length to cut back to. A negative fd
 * means no recording is open, and Append then does nothing.
 */
#include "session/wav_recorder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/regular_file.h"

namespace {

constexpr uint32_t HEADER_BYTES = 44;
// The RIFF size field is 32 bits; stop adding frames before it would overflow.
constexpr uint32_t MAX_DATA_BYTES = 0xFFFFFFFFu - HEADER_BYTES;

void Put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* p, uint32_t v) {
    Put16(p, v & 0xFFFF);
    Put16(p + 2, v >> 16);
}

}  // namespace

bool WavRecorder::Open(const char* path, uint32_t sampleRate) {
    Close();
    dataBytes = 0;
    full = false;
    writeError = 0;
    fd = OpenOutputFile(path, O_WRONLY | O_CREAT | O_TRUNC);
    if (fd < 0) return false;
    // A pipe refuses lseek, which later turns off the size rewrites and the truncation.
    seekable = lseek(fd, 0, SEEK_CUR) >= 0;
    uint8_t header[HEADER_BYTES] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    Put32(header + 4, HEADER_BYTES - 8);
    Put32(header + 16, 16);
    Put16(header + 20, 1);
    Put16(header + 22, 2);
    Put32(header + 24, sampleRate);
    Put32(header + 28, sampleRate * 4);
    Put16(header + 32, 4);
    Put16(header + 34, 16);
    std::copy_n("data", 4, header + 36);
    Put32(header + 40, 0);
    if (WriteAll(header, HEADER_BYTES)) return true;
    Fail(errno);
    return false;
}

bool WavRecorder::Resume(const char* path, uint32_t sampleRate) {
    Close();
    full = false;
    writeError = 0;
    // Without O_CREAT or O_TRUNC a missing file fails here and an existing one keeps its contents
    // for the check below.
    fd = OpenOutputFile(path, O_RDWR);
    if (fd < 0) return Open(path, sampleRate);
    uint8_t header[HEADER_BYTES];
    struct stat info;
    const bool ours =
        fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= static_cast<off_t>(HEADER_BYTES) &&
        pread(fd, header, HEADER_BYTES, 0) == static_cast<ssize_t>(HEADER_BYTES) &&
        std::equal(header, header + 4, "RIFF") && std::equal(header + 8, header + 16, "WAVEfmt ") &&
        std::equal(header + 36, header + 40, "data") && header[22] == 2 && header[34] == 16 &&
        (uint32_t{header[24]} | uint32_t{header[25]} << 8 | uint32_t{header[26]} << 16 |
         uint32_t{header[27]} << 24) == sampleRate;
    if (!ours) {
        Close();
        return Open(path, sampleRate);
    }
    // Whole stereo samples only: a torn tail is cut off, so the next frame follows the last whole one.
    const uint64_t data =
        std::min<uint64_t>(static_cast<uint64_t>(info.st_size) - HEADER_BYTES, MAX_DATA_BYTES) & ~uint64_t{3};
    // For a 1051-byte file, 1007 bytes follow the header, 1004 are kept and the file is cut to
    // 1048. The seek is needed because pread left the offset at 0, where Append would overwrite
    // the header.
    if (ftruncate(fd, static_cast<off_t>(HEADER_BYTES + data)) != 0 ||
        lseek(fd, 0, SEEK_END) != static_cast<off_t>(HEADER_BYTES + data)) {
        const int error = errno;
        Close();
        errno = error;
        return false;
    }
    seekable = true;
    dataBytes = static_cast<uint32_t>(data);
    if (WriteSizes()) return true;
    Fail(errno);
    return false;
}

void WavRecorder::Append(const int16_t* left, const int16_t* right, int32_t samples) {
    if (fd < 0 || full || samples <= 0) return;
    // Subtracting from the limit keeps dataBytes out of a sum that could wrap. The frame is
    // dropped whole, and full keeps later, shorter ones from following the gap.
    if (dataBytes > MAX_DATA_BYTES - static_cast<uint32_t>(samples) * 4) {
        full = true;
        return;
    }
    uint8_t block[4096];
    for (int32_t done = 0; done < samples;) {
        // The block holds 1024 stereo samples, so 2500 go out as 1024, 1024 and 452.
        const int32_t chunk = std::min<int32_t>(samples - done, sizeof block / 4);
        for (int32_t i = 0; i < chunk; ++i) {
            Put16(block + 4 * i, static_cast<uint16_t>(left[done + i]));
            Put16(block + 4 * i + 2, static_cast<uint16_t>(right[done + i]));
        }
        if (!WriteAll(block, static_cast<size_t>(chunk) * 4)) {
            Fail(errno);
            return;
        }
        done += chunk;
    }
    // Counted only after the last chunk, so a failure midway also cuts off this call's earlier
    // chunks.
    dataBytes += static_cast<uint32_t>(samples) * 4;
    if (!WriteSizes()) Fail(errno);
}

bool WavRecorder::WriteAll(const uint8_t* bytes, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of zero bytes sets no errno, so Fail is given a reason here.
            if (n == 0) errno = EIO;
            return false;
        }
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The recording ends here: what a frame wrote in part is cut off, the sizes count the frames
// written whole, and nothing more is written.
void WavRecorder::Fail(int error) {
    // The first error is kept.
    if (!writeError) writeError = error ? error : EIO;
    if (fd < 0) return;
    if (seekable && ftruncate(fd, static_cast<off_t>(HEADER_BYTES + dataBytes)) == 0) WriteSizes();
    close(fd);
    fd = -1;
}

const char* WavRecorder::Failure() const { return writeError ? std::strerror(writeError) : nullptr; }

// The RIFF size first, then the data size (a run killed between the two leaves the data size
// one frame behind, never ahead of the data).
bool WavRecorder::WriteSizes() {
    if (!seekable || fd < 0) return true;
    uint8_t size[4];
    // After 735 samples the data size is 2940 and the RIFF size 2976. pwrite leaves the file
    // offset at the end for the next Append.
    Put32(size, HEADER_BYTES - 8 + dataBytes);
    if (pwrite(fd, size, 4, 4) != 4) return false;
    Put32(size, dataBytes);
    return pwrite(fd, size, 4, 40) == 4;
}

void WavRecorder::Close() {
    if (fd < 0) return;
    if (!WriteSizes()) {
        // Fail closes the descriptor itself, hence the return before the close below.
        Fail(errno);
        return;
    }
    if (close(fd) != 0 && !writeError) writeError = errno;
    fd = -1;
}
