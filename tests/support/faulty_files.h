// A file system for tests that hands every call to the OS's and makes chosen ones fail the
// way a disk does: a full disk, a refused call, a folder that disappears. The library's
// answers to those faults are then checked in process, on every OS. It is the file system in
// force for its lifetime.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace vox::test {

enum class FileCall {
  kOpen,    // opening an existing file
  kCreate,  // every call that may create a file (also temporary files and text files)
  kRead,
  kWrite,
  kSync,
  kMap,
  kLock,
  kResize,
  kRename,
  kRemove,
  kCount
};

// The system error a refused call of this kind sets (a full disk for writes and the size limit).
uint32_t ErrorOf(FileCall call);

class FaultyFiles final : public platform::FileSystem {
 public:
  FaultyFiles();
  ~FaultyFiles() override = default;

  // The calls of this kind fail from the one after the next `after` on.
  void Fail(FileCall call, int after = 0);
  // No file grows beyond `bytes`, as on a full disk (or under a file-size limit): the write
  // that crosses the limit puts what fits and returns that short count, later ones fail.
  void LimitFileSize(int64_t bytes);
  // The folder disappears: nothing under it can be opened, created or found any more, while
  // files already open there keep taking writes, as on POSIX once the folder is removed.
  void RemoveFolder(const std::string& folder);
  // How many calls of this kind were made.
  int Count(FileCall call) const;

  // Counts the call; true (and the system error set) when it is to fail.
  bool Refused(FileCall call);
  // How many of count bytes written at offset fit under the size limit.
  size_t Room(int64_t offset, size_t count) const;

  std::unique_ptr<platform::File> Open(const std::string& path, platform::FileAccess access,
                                       platform::FileCreation creation,
                                       bool hidden_temporary) override;
  std::unique_ptr<platform::MappedFile> Map(platform::File& file) override;
  bool Lock(platform::File& file) override;
  // A refused claim (kLock) is one held elsewhere; a vanished folder or a refused create is not.
  std::unique_ptr<platform::PathClaim> Claim(const std::string& path,
                                             bool& held_elsewhere) override;
  bool Resize(const std::string& path, int64_t size) override;
  bool Rename(const std::string& from, const std::string& to) override;
  bool Remove(const std::string& path) override;
  bool Exists(const std::string& path) override;
  bool IsFolder(const std::string& path) override;
  std::string CreateUniqueTempFile(const std::string& folder, const std::string& prefix) override;
  std::FILE* OpenTextFileForWriting(const std::string& path) override;
  platform::VolumeInfo QueryVolume(const std::string& path) override;

 private:
  static constexpr size_t kCalls = static_cast<size_t>(FileCall::kCount);
  // True (and the system error set) for a path under a removed folder.
  bool Vanished(const std::string& path) const;
  // Vanished, or else refused.
  bool Fails(const std::string& path, FileCall call);

  platform::FileSystem& os_;
  std::array<std::atomic<int>, kCalls> calls_{};
  std::array<std::atomic<int>, kCalls> fail_from_{};
  std::atomic<int64_t> size_limit_{-1};
  mutable std::mutex mutex_;
  std::vector<std::string> vanished_;  // folders, with '/' separators and a trailing '/'
  platform::FileSystemReplacement installed_{*this};
};

}  // namespace vox::test
