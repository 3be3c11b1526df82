/*
 * Builds a zip archive with minizip, whose file callbacks are pointed at a ReplacementFile. Begin
 * must come first, then AddEntry per entry, then Commit, which finishes the archive before it
 * commits the file. Each failing step records its reason in that file, and AddEntry refuses
 * further entries once it reports failure.
 */
#include "core/zip_writer.h"

#include <zip.h>

#include <cstring>

namespace {

// minizip writes through these onto the replacement file (which the opaque pointer is).
ReplacementFile& File(voidpf stream) { return *static_cast<ReplacementFile*>(stream); }

voidpf WriterOpen(voidpf opaque, const void*, int) { return opaque; }
uLong WriterRead(voidpf, voidpf, void*, uLong) { return 0; }
// All or nothing: minizip takes a count other than size as a write error.
uLong WriterWrite(voidpf, voidpf stream, const void* data, uLong size) {
    return File(stream).Write(data, size) ? size : 0;
}
ZPOS64_T WriterTell(voidpf, voidpf stream) { return File(stream).Position(); }
long WriterSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    ReplacementFile& file = File(stream);
    const uint64_t position = file.Position();
    uint64_t target = offset;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR) target = position + offset;
    if (origin == ZLIB_FILEFUNC_SEEK_END) return -1;  // minizip does not ask it of a new archive
    // A position of UINT64_MAX fails the seek before a target computed from it can be used.
    return position != UINT64_MAX && file.Seek(target) ? 0 : -1;
}
int WriterClose(voidpf, voidpf) { return 0; }  // Commit closes the file
int WriterError(voidpf, voidpf stream) { return File(stream).Failed() ? 1 : 0; }

}  // namespace

ZipWriter::~ZipWriter() { Abandon(); }

bool ZipWriter::Begin(const char* path) {
    Abandon();
    if (!file.Begin(path)) return false;
    zlib_filefunc64_def functions = {WriterOpen, WriterRead,  WriterWrite, WriterTell,
                                     WriterSeek, WriterClose, WriterError, &file};
    // The path reaches only WriterOpen, which ignores it, since the file is already begun.
    zip = zipOpen2_64(path, APPEND_STATUS_CREATE, nullptr, &functions);
    if (!zip) {
        file.Fail("cannot start the archive");
        return false;
    }
    return true;
}

bool ZipWriter::AddEntry(const char* name, const void* data, uint32_t size) {
    if (!zip || file.Failed()) return false;
    if (!name || (!data && size)) {
        file.Fail("bad entry");
        return false;
    }
    zip_fileinfo info;
    // minizip reads the date and attributes from here, so stack leftovers would end up in the
    // entry.
    std::memset(&info, 0, sizeof info);
    if (zipOpenNewFileInZip(zip, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                            Z_DEFAULT_COMPRESSION) != ZIP_OK) {
        file.Fail("cannot start an entry");
        return false;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint32_t done = 0;
    while (done < size && !file.Failed()) {
        // minizip takes an unsigned length and returns an int, so a size of 0x90000000 goes as
        // 0x40000000, 0x40000000 and 0x10000000.
        const uint32_t part = size - done > 0x40000000u ? 0x40000000u : size - done;
        if (zipWriteInFileInZip(zip, bytes + done, part) != ZIP_OK) file.Fail("cannot write an entry");
        done += part;
    }
    // Runs after a failed write too, so the entry is not left open.
    if (zipCloseFileInZip(zip) != ZIP_OK) file.Fail("cannot finish an entry");
    return !file.Failed();
}

bool ZipWriter::Commit() {
    if (!zip) {
        file.Fail("not written");
        return false;
    }
    const int closed = zipClose(zip, nullptr);
    // zipClose frees the handle even when it fails; clearing it keeps Abandon from closing it
    // twice.
    zip = nullptr;
    if (closed != ZIP_OK) file.Fail("cannot finish the archive");
    return file.Commit();
}

void ZipWriter::Abandon() {
    // Closing still writes through the callbacks, so it has to precede file.Abandon.
    if (zip) zipClose(zip, nullptr);
    zip = nullptr;
    file.Abandon();
}
