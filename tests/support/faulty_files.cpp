/*
 * Stands in for the OS file system in tests: each call is counted per kind, checked against the
 * fault rules and, if it passes, handed to the OS file system. Files opened here come back wrapped
 * in FaultyFile, so their reads, writes and syncs go through the same counters, and writes are
 * clipped to the size limit using the offset the wrapper tracks itself. Calls naming a path first
 * check the list of removed folders, which is guarded by a mutex. Map and Lock unwrap the file
 * first so the OS calls get the file they opened.
 */
#include "support/faulty_files.h"

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/platform.h"

namespace vox::test {
namespace {

using platform::File;

// The system's error codes for the faults played here.
#ifdef _WIN32
constexpr uint32_t kDiskFull = 112;      // ERROR_DISK_FULL
constexpr uint32_t kPathNotFound = 3;    // ERROR_PATH_NOT_FOUND
constexpr uint32_t kAccessDenied = 5;    // ERROR_ACCESS_DENIED
constexpr uint32_t kDeviceFault = 30;    // ERROR_READ_FAULT
constexpr uint32_t kNoMemory = 8;        // ERROR_NOT_ENOUGH_MEMORY
constexpr uint32_t kLockViolation = 33;  // ERROR_LOCK_VIOLATION
#else
constexpr uint32_t kDiskFull = ENOSPC;
constexpr uint32_t kPathNotFound = ENOENT;
constexpr uint32_t kAccessDenied = EACCES;
constexpr uint32_t kDeviceFault = EIO;
constexpr uint32_t kNoMemory = ENOMEM;
constexpr uint32_t kLockViolation = EWOULDBLOCK;
#endif

// Turns backslashes into '/' so Windows-style and POSIX-style spellings of a path match the same
// entry in vanished_.
std::string Normalized(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// An OS file whose reads and writes pass the fault rules first; it keeps its own offset for
// the size limit.
class FaultyFile final : public File {
 public:
  // Takes ownership of the OS file; the FaultyFiles must outlive this wrapper, since every read
  // and write calls back into it.
  FaultyFile(FaultyFiles& files, std::unique_ptr<File> os) : files_(files), os_(std::move(os)) {}
  File& os() { return *os_; }

  int64_t Size() const override { return os_->Size(); }
  // A refused read sets the read fault's error and reaches no bytes. Only bytes actually read move
  // offset_; an end of file or an error leaves it unchanged.
  int64_t Read(void* destination, size_t count) override {
    if (files_.Refused(FileCall::kRead)) return -1;
    const int64_t got = os_->Read(destination, count);
    if (got > 0) offset_ += got;
    return got;
  }
  int64_t Write(const void* source, size_t count) override {
    if (files_.Refused(FileCall::kWrite)) return -1;
    // Example with a 100-byte limit at offset 90: a 20-byte write puts 10 bytes and returns 10. At
    // offset 100 room is 0 and the write fails with a full disk, while a zero-byte write still
    // reaches the OS.
    const size_t room = files_.Room(offset_, count);
    if (room == 0 && count != 0) {
      platform::SetLastSystemError(kDiskFull);
      return -1;
    }
    const int64_t put = os_->Write(source, room);
    if (put > 0) offset_ += put;
    // As on the OS, the refusal of the rest leaves the full disk's error behind.
    if (room < count) platform::SetLastSystemError(kDiskFull);
    return put;
  }
  // offset_ follows the OS only when the seek succeeds, so a failed seek leaves the size check at
  // the old position.
  bool Seek(int64_t offset) override {
    if (!os_->Seek(offset)) return false;
    offset_ = offset;
    return true;
  }
  bool Sync() override { return !files_.Refused(FileCall::kSync) && os_->Sync(); }

 private:
  FaultyFiles& files_;
  std::unique_ptr<File> os_;
  int64_t offset_ = 0;
};

// A file opened through FaultyFiles yields the OS file inside it; any other file passes through
// unchanged.
File& OsFileOf(File& file) {
  auto* faulty = dynamic_cast<FaultyFile*>(&file);
  return faulty != nullptr ? faulty->os() : file;
}

}  // namespace

// Open, create, rename and remove fall to the default, an access-denied error.
uint32_t ErrorOf(FileCall call) {
  switch (call) {
    case FileCall::kRead:
      return kDeviceFault;
    case FileCall::kWrite:
    case FileCall::kSync:
    case FileCall::kResize:
      return kDiskFull;
    case FileCall::kMap:
      return kNoMemory;
    case FileCall::kLock:
      return kLockViolation;
    default:
      return kAccessDenied;
  }
}

// Every threshold starts at INT_MAX, so no call is refused until Fail sets one.
FaultyFiles::FaultyFiles() : os_(platform::OsFiles()) {
  for (auto& from : fail_from_)
    from = INT_MAX;
}

// Example: after 3 writes, Fail(kWrite, 2) sets the threshold to 5. The writes counted as 3 and 4
// pass, and every write from the sixth on is refused.
void FaultyFiles::Fail(FileCall call, int after) {
  const auto i = static_cast<size_t>(call);
  fail_from_[i] = calls_[i] + after;
}

void FaultyFiles::LimitFileSize(int64_t bytes) {
  size_limit_ = bytes;
}

void FaultyFiles::RemoveFolder(const std::string& folder) {
  std::string prefix = Normalized(folder);
  // The trailing '/' keeps "a/b" from also removing "a/bc".
  if (prefix.empty() || prefix.back() != '/') prefix += '/';
  std::lock_guard lock(mutex_);
  vanished_.push_back(prefix);
}

int FaultyFiles::Count(FileCall call) const {
  return calls_[static_cast<size_t>(call)];
}

bool FaultyFiles::Refused(FileCall call) {
  const auto i = static_cast<size_t>(call);
  // The count goes up even when the call is refused, and the old count is compared, so Count
  // reports refused calls too.
  if (calls_[i]++ < fail_from_[i]) return false;
  platform::SetLastSystemError(ErrorOf(call));
  return true;
}

size_t FaultyFiles::Room(int64_t offset, size_t count) const {
  const int64_t limit = size_limit_;
  // A negative limit, the initial -1, means no limit.
  if (limit < 0) return count;
  if (offset >= limit) return 0;
  return static_cast<size_t>(std::min<int64_t>(limit - offset, static_cast<int64_t>(count)));
}

bool FaultyFiles::Vanished(const std::string& path) const {
  // Adding '/' makes the folder's own path match its prefix as well as everything under it.
  const std::string normalized = Normalized(path) + '/';  // the folder itself goes too
  std::lock_guard lock(mutex_);
  for (const std::string& folder : vanished_) {
    if (normalized.compare(0, folder.size(), folder) == 0) {
      platform::SetLastSystemError(kPathNotFound);
      return true;
    }
  }
  return false;
}

// A vanished path returns before Refused, so that call is not counted.
bool FaultyFiles::Fails(const std::string& path, FileCall call) {
  return Vanished(path) || Refused(call);
}

std::unique_ptr<File> FaultyFiles::Open(const std::string& path, platform::FileAccess access,
                                        platform::FileCreation creation, bool hidden_temporary) {
  const FileCall call =
      creation == platform::FileCreation::kOpenExisting ? FileCall::kOpen : FileCall::kCreate;
  if (Fails(path, call)) return nullptr;
  auto file = os_.Open(path, access, creation, hidden_temporary);
  if (file == nullptr) return nullptr;
  return std::make_unique<FaultyFile>(*this, std::move(file));
}

std::unique_ptr<platform::MappedFile> FaultyFiles::Map(File& file) {
  return Refused(FileCall::kMap) ? nullptr : os_.Map(OsFileOf(file));
}

bool FaultyFiles::Lock(File& file) {
  return !Refused(FileCall::kLock) && os_.Lock(OsFileOf(file));
}

// Counts one kCreate and then, if that passes, one kLock.
std::unique_ptr<platform::PathClaim> FaultyFiles::Claim(const std::string& path,
                                                        bool& held_elsewhere) {
  // Reset first so that a vanished folder or a refused create reports false, not held elsewhere.
  held_elsewhere = false;
  if (Fails(path, FileCall::kCreate)) return nullptr;
  held_elsewhere = Refused(FileCall::kLock);
  return held_elsewhere ? nullptr : os_.Claim(path, held_elsewhere);
}

bool FaultyFiles::Resize(const std::string& path, int64_t size) {
  return !Fails(path, FileCall::kResize) && os_.Resize(path, size);
}

bool FaultyFiles::Rename(const std::string& from, const std::string& to) {
  // The source is only checked for vanishing, so only the destination counts as a kRename call.
  return !Vanished(from) && !Fails(to, FileCall::kRename) && os_.Rename(from, to);
}

bool FaultyFiles::Remove(const std::string& path) {
  return !Fails(path, FileCall::kRemove) && os_.Remove(path);
}

bool FaultyFiles::Exists(const std::string& path) {
  return !Vanished(path) && os_.Exists(path);
}

bool FaultyFiles::IsFolder(const std::string& path) {
  return !Vanished(path) && os_.IsFolder(path);
}

std::string FaultyFiles::CreateUniqueTempFile(const std::string& folder,
                                              const std::string& prefix) {
  return Fails(folder, FileCall::kCreate) ? std::string()
                                          : os_.CreateUniqueTempFile(folder, prefix);
}

std::FILE* FaultyFiles::OpenTextFileForWriting(const std::string& path) {
  return Fails(path, FileCall::kCreate) ? nullptr : os_.OpenTextFileForWriting(path);
}

// Volume queries pass straight to the OS with no fault rules and no counting.
platform::VolumeInfo FaultyFiles::QueryVolume(const std::string& path) {
  return os_.QueryVolume(path);
}

}  // namespace vox::test
