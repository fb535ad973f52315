/*
 * Sends file calls to a process-wide file system that a scoped replacement can swap in, and loads
 * whole files through it. Files() reads the atomic pointer that FileSystemReplacement exchanges on
 * construction and restores on destruction. LoadWholeFile first asks the file system in force to
 * map the file, and otherwise reads the file into a heap buffer wrapped as a MappedFile.
 */
#include "platform/file_system.h"

#include <atomic>
#include <new>

namespace vox::platform {
namespace {

// Null while the OS's file system is in force.
std::atomic<FileSystem*> g_replacement{nullptr};

// A file's bytes read into memory, for a file system that would not map it.
class LoadedFile final : public MappedFile {
 public:
  LoadedFile(std::unique_ptr<uint8_t[]> bytes, size_t size)
      : bytes_(std::move(bytes)), size_(size) {}
  const uint8_t* data() const override { return bytes_.get(); }
  size_t size() const override { return size_; }

 private:
  std::unique_ptr<uint8_t[]> bytes_;
  size_t size_;
};

}  // namespace

FileSystem& Files() {
  FileSystem* replacement = g_replacement.load(std::memory_order_acquire);
  return replacement != nullptr ? *replacement : OsFiles();
}

std::unique_ptr<MappedFile> LoadWholeFile(File& file) {
  if (auto view = Files().Map(file)) return view;
  const int64_t size = file.Size();
  // Rejects three cases: an empty file, an unknown size (-1) and a size beyond size_t. It also
  // rejects a failed rewind, because Read starts at the current offset.
  if (size <= 0 || static_cast<uint64_t>(size) > SIZE_MAX || !file.Seek(0)) return nullptr;
  const auto count = static_cast<size_t>(size);
  // With nothrow, an allocation too large for memory gives null instead of throwing.
  std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[count]);
  // A short read counts as failure, so the result never holds part of a file.
  if (bytes == nullptr || file.Read(bytes.get(), count) != size) return nullptr;
  return std::make_unique<LoadedFile>(std::move(bytes), count);
}

FileSystemReplacement::FileSystemReplacement(FileSystem& replacement)
    : previous_(g_replacement.exchange(&replacement, std::memory_order_acq_rel)) {}

FileSystemReplacement::~FileSystemReplacement() {
  g_replacement.store(previous_, std::memory_order_release);
}

}  // namespace vox::platform
