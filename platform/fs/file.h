// Files the system opens: its logs, lists and settings inside the prefix,
// and the programs whose digests it takes. Paths in Windows or host form
// (see HostPathOf).
//
// Share modes: every open takes a shared open-file-description lock on the
// whole file and an exclusive open takes the exclusive one, both without
// waiting. So an exclusive open fails with kErrorSharingViolation while any
// other File (in this process or another) has the file open, and any open
// fails while another holds it exclusively. A failed open never changes the
// file: truncation happens only once the lock is held. On a file system
// without such locks a shared open goes ahead unlocked and an exclusive
// one fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/base/status.h"

namespace platform {

enum class OpenMode {
  kRead,          // read an existing file
  kWrite,         // write; created when missing, contents kept when present
  kReadWrite,     // read and write an existing file
  kCreateAlways,  // write; created when missing, emptied when present
};

enum class SeekOrigin { kBegin, kCurrent, kEnd };

// One open file. Move-only; closes itself on destruction. One thread at a
// time may use an object; different objects are independent.
class File {
 public:
  // Flags for Open, combined with "|".
  static constexpr unsigned kBinary = 0;
  // Text mode: Write turns every "\n" into "\r\n" and reads turn "\r\n"
  // into "\n"; a "\r" not followed by "\n" is kept.
  static constexpr unsigned kText = 1;
  // No other open of the file while this one lasts. The exclusive lock can
  // only be taken through a descriptor open for writing, so an exclusive
  // kRead open needs write permission on the file (kErrorAccessDenied
  // without it); the File still refuses to write.
  static constexpr unsigned kExclusive = 2;

  // Reads in text mode and ReadLine go through a buffer of this many bytes.
  static constexpr std::size_t kBufferSize = 4096;

  File();
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens `path` (closing whatever this object had open), positioned at the
  // start. Files it creates get mode 0660 (the prefix's group's, nobody
  // else's). Failures: kErrorFileNotFound / kErrorPathNotFound,
  // kErrorAccessDenied (also for a folder), kErrorSharingViolation, or the
  // status of the host error.
  Status Open(std::string_view path, OpenMode mode, unsigned flags = kBinary);

  bool IsOpen() const { return fd_ >= 0; }

  // Reads up to `size` bytes, stopping early only at the end of the file;
  // *bytes_read gets the count (0 at the end). In text mode the count is
  // after "\r\n" became "\n". kErrorAccessDenied on a file not open for
  // reading; on a host error the bytes read before it are counted.
  Status Read(void* buffer, std::size_t size, std::size_t* bytes_read);

  // Reads exactly `size` bytes. False on a short read or an error, with
  // *bytes_read (when given) telling how many came.
  bool ReadExact(void* buffer, std::size_t size, std::size_t* bytes_read = nullptr);

  // Reads one line into *line without its "\n" (nor, in text mode, its
  // "\r\n"). False at the end of the file when nothing is left, or on an
  // error; a last line without "\n" is still returned.
  bool ReadLine(std::string* line);

  // Writes all of `data` or fails (kErrorAccessDenied on a file not open
  // for writing). In text mode "\n" goes out as "\r\n".
  Status Write(const void* data, std::size_t size);
  Status Write(std::string_view text) { return Write(text.data(), text.size()); }

  // Moves the position (in bytes of the file, also in text mode) and
  // reports the new one in *position when given.
  Status Seek(std::int64_t offset, SeekOrigin origin, std::uint64_t* position = nullptr);
  Status Tell(std::uint64_t* position);

  // The size in bytes and the modification time in milliseconds since
  // 1970-01-01 UTC.
  Status Size(std::uint64_t* size) const;
  Status ModificationTime(std::int64_t* unix_ms) const;
  // Sets the modification time, so that a file's date follows the process
  // clock (a test's fake clock included) rather than the host's.
  Status SetModificationTime(std::int64_t unix_ms);

  // Flushes the file's data and metadata to the disk.
  Status Sync();

  // Closes the file and releases its lock. Closing a closed File succeeds.
  Status Close();

 private:
  // Gives the descriptor's position back what the read buffer has taken in
  // advance, so that writes and seeks start where the caller stands.
  Status DropReadBuffer();
  // Refills the read buffer, keeping `keep` bytes already at its start.
  // Returns the number of new bytes, 0 at the end; -1 on an error.
  std::ptrdiff_t FillBuffer(std::size_t keep);
  Status ReadText(char* out, std::size_t size, std::size_t* bytes_read);

  int fd_ = -1;
  bool can_read_ = false;
  bool can_write_ = false;
  bool text_ = false;
  std::unique_ptr<char[]> buffer_;  // allocated on first buffered read
  std::size_t buffer_pos_ = 0;
  std::size_t buffer_len_ = 0;
};

// True when `path` names an existing regular file (links followed).
bool FileExists(std::string_view path);

// Removes the file `path`. kErrorFileNotFound when it is missing;
// kErrorAccessDenied for a folder.
Status DeleteFile(std::string_view path);

// Creates one folder with mode 02770 (the prefix's group's, set-group-id,
// nobody else's). kErrorAlreadyExists when it is there already,
// kErrorPathNotFound when its parent is missing.
Status CreateFolder(std::string_view path);

// Replaces the file `path` by `bytes` so that a crash leaves either the old
// or the new contents: writes a temporary file in the same folder, syncs
// it, renames it over the target and syncs the folder. On failure the old
// file is untouched and no temporary file stays behind. The new file gets
// mode 0660. Processes that have the old file open keep reading the old
// contents.
Status AtomicReplaceFile(std::string_view path, std::string_view bytes);

// The same for contents too large to hold in memory at once: Open starts a
// hidden temporary file in the target's folder, Write appends to it, and
// Commit syncs it, renames it over the target and syncs the folder. Until
// Commit succeeds the target is untouched; an object destroyed without a
// successful Commit removes its temporary file (a process killed before
// Commit leaves it behind, hidden, and the target whole). One thread at a
// time.
class AtomicFileWriter {
 public:
  AtomicFileWriter() = default;
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  Status Open(std::string_view path);
  Status Write(const void* data, std::size_t size);
  Status Write(std::string_view text) { return Write(text.data(), text.size()); }
  Status Commit();

 private:
  void Discard();

  int fd_ = -1;
  std::string temp_;
  std::string target_;
};

}  // namespace platform
