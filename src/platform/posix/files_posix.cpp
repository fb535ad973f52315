// POSIX implementation of file_system.h: files, mapping, locks, volumes and temporary files.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/file_system.h"

namespace vox::platform {
namespace {

class PosixFile final : public File {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override { ::close(fd_); }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  int fd() const { return fd_; }

  int64_t Size() const override {
    struct stat st;
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<int64_t>(st.st_size);
  }

  int64_t Read(void* destination, size_t count) override {
    for (;;) {
      ssize_t got = ::read(fd_, destination, count);
      if (got >= 0) return got;
      if (errno != EINTR) return -1;
    }
  }

  // Keeps writing until everything is out or the OS refuses; a partial write followed by a
  // refusal reports the part that was written so the caller sees a short count.
  int64_t Write(const void* source, size_t count) override {
    const char* bytes = static_cast<const char*>(source);
    size_t done = 0;
    while (done < count) {
      ssize_t put = ::write(fd_, bytes + done, count - done);
      if (put < 0) {
        if (errno == EINTR) continue;
        return done > 0 ? static_cast<int64_t>(done) : -1;
      }
      if (put == 0) break;
      done += static_cast<size_t>(put);
    }
    return static_cast<int64_t>(done);
  }

  bool Seek(int64_t offset) override {
    if (offset < 0) {
      errno = EINVAL;
      return false;
    }
    return ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) != static_cast<off_t>(-1);
  }

  bool Sync() override { return ::fsync(fd_) == 0; }

 private:
  int fd_;
};

class PosixMappedFile final : public MappedFile {
 public:
  PosixMappedFile(void* view, size_t size) : view_(view), size_(size) {}
  ~PosixMappedFile() override { ::munmap(view_, size_); }
  PosixMappedFile(const PosixMappedFile&) = delete;
  PosixMappedFile& operator=(const PosixMappedFile&) = delete;
  const uint8_t* data() const override { return static_cast<const uint8_t*>(view_); }
  size_t size() const override { return size_; }

 private:
  void* view_;
  size_t size_;
};

// Magic numbers (statfs f_type) of file systems whose data lives on another machine.
bool IsRemoteFileSystem(unsigned long type) {
  switch (type) {
    case 0x6969UL:      // NFS
    case 0x517BUL:      // SMB
    case 0xFF534D42UL:  // CIFS
    case 0xFE534D42UL:  // SMB2
    case 0x01021997UL:  // 9p
    case 0x564CUL:      // NCP
    case 0x73757245UL:  // Coda
    case 0x5346414FUL:  // OpenAFS
    case 0x6B414653UL:  // kAFS
    case 0x00C36400UL:  // Ceph
    case 0x0BD00BD0UL:  // Lustre
    case 0x47504653UL:  // GPFS
      return true;
    default:
      return false;
  }
}

bool QueryOne(const std::string& path, VolumeInfo& info) {
  struct statfs fs;
  struct statvfs vfs;
  if (::statfs(path.c_str(), &fs) != 0 || ::statvfs(path.c_str(), &vfs) != 0) return false;
  info.known = true;
  info.remote = IsRemoteFileSystem(static_cast<unsigned long>(fs.f_type));
  uint64_t cluster = vfs.f_frsize != 0 ? vfs.f_frsize : vfs.f_bsize;
  if (cluster == 0) cluster = static_cast<uint64_t>(fs.f_bsize);
  info.cluster_bytes = cluster;
  return true;
}

std::string ParentFolder(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Opens path with flags, retrying when a signal interrupts the call.
int OpenRetrying(const char* path, int flags, mode_t permissions) {
  int fd;
  do {
    fd = ::open(path, flags, permissions);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// A claim holds an flock on its file; it removes the file before it lets go, so that a later
// claimer never locks a file that is about to vanish under it (see Claim).
class PosixClaim final : public PathClaim {
 public:
  PosixClaim(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixClaim() override {
    ::unlink(path_.c_str());
    ::close(fd_);
  }
  PosixClaim(const PosixClaim&) = delete;
  PosixClaim& operator=(const PosixClaim&) = delete;

 private:
  int fd_;
  std::string path_;
};

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

class PosixFileSystem final : public FileSystem {
 public:
  std::unique_ptr<File> Open(const std::string& path, FileAccess access, FileCreation creation,
                             bool /*hidden_temporary: POSIX has no such attributes*/) override {
    int flags = O_CLOEXEC | (access == FileAccess::kRead ? O_RDONLY : O_WRONLY);
    if (creation == FileCreation::kOpenOrCreate) flags |= O_CREAT;
    if (creation == FileCreation::kCreateAlways) flags |= O_CREAT | O_TRUNC;
    const int fd = OpenRetrying(path.c_str(), flags, 0666);
    if (fd < 0) return nullptr;
    // A folder opens for reading on POSIX but is no file for us.
    struct stat st;
    int error = 0;
    if (::fstat(fd, &st) != 0)
      error = errno;
    else if (S_ISDIR(st.st_mode))
      error = EISDIR;
    if (error != 0) {
      ::close(fd);
      errno = error;
      return nullptr;
    }
    return std::make_unique<PosixFile>(fd);
  }

  std::unique_ptr<MappedFile> Map(File& file) override {
    auto* posix = dynamic_cast<PosixFile*>(&file);
    if (posix == nullptr) return nullptr;
    const int64_t size = posix->Size();
    if (size <= 0 || static_cast<uint64_t>(size) > SIZE_MAX) return nullptr;
    void* view = ::mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_PRIVATE, posix->fd(), 0);
    if (view == MAP_FAILED) return nullptr;
    return std::make_unique<PosixMappedFile>(view, static_cast<size_t>(size));
  }

  // flock, not fcntl: an fcntl lock belongs to the process and is lost when any of its
  // descriptors of the file closes, and it does not keep two openings in one process apart.
  bool Lock(File& file) override {
    auto* posix = dynamic_cast<PosixFile*>(&file);
    if (posix == nullptr) {
      errno = EBADF;
      return false;
    }
    for (;;) {
      if (::flock(posix->fd(), LOCK_EX | LOCK_NB) == 0) return true;
      if (errno != EINTR) return false;
    }
  }

  std::unique_ptr<PathClaim> Claim(const std::string& path, bool& held_elsewhere) override {
    held_elsewhere = false;
    // A claimer that opened the file just before its holder removed it gets the lock on a
    // file without a name, while the name may already belong to a newer claim: only a lock
    // on the file the path still names counts, else the claimer tries again.
    for (int attempt = 0; attempt < 1000; ++attempt) {
      const int fd = OpenRetrying(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
      if (fd < 0) return nullptr;
      int locked;
      do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
      } while (locked != 0 && errno == EINTR);
      if (locked != 0) {
        const int error = errno;
        ::close(fd);
        held_elsewhere = error == EWOULDBLOCK;
        errno = error;
        return nullptr;
      }
      struct stat held, named;
      if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && SameFile(held, named))
        return std::make_unique<PosixClaim>(fd, path);
      ::close(fd);
    }
    held_elsewhere = true;  // claimed and given up faster than we could look, every time
    errno = EWOULDBLOCK;
    return nullptr;
  }

  bool Resize(const std::string& path, int64_t size) override {
    return size >= 0 && ::truncate(path.c_str(), static_cast<off_t>(size)) == 0;
  }

  bool Rename(const std::string& from, const std::string& to) override {
    return ::rename(from.c_str(), to.c_str()) == 0;
  }

  bool Remove(const std::string& path) override { return ::unlink(path.c_str()) == 0; }

  bool Exists(const std::string& path) override {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
  }

  bool IsFolder(const std::string& path) override {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }

  std::string CreateUniqueTempFile(const std::string& folder, const std::string& prefix) override {
    static std::atomic<uint32_t> counter{0};
    std::string base = folder;
    if (!base.empty() && base.back() != '/') base += '/';
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    const uint32_t seed = static_cast<uint32_t>(::getpid()) * 2654435761u ^
                          static_cast<uint32_t>(now.tv_nsec) ^ static_cast<uint32_t>(now.tv_sec);
    for (int attempt = 0; attempt < 100000; ++attempt) {
      const uint32_t number = seed + counter.fetch_add(1, std::memory_order_relaxed) * 0x9E3779B9u;
      char digits[9];
      std::snprintf(digits, sizeof digits, "%X", number);
      const std::string path = base + prefix + digits + ".tmp";
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd >= 0) {
        ::close(fd);
        return path;
      }
      if (errno != EEXIST && errno != EINTR) return std::string();
    }
    return std::string();
  }

  std::FILE* OpenTextFileForWriting(const std::string& path) override {
    return std::fopen(path.c_str(), "w");  // no line-end translation on POSIX
  }

  // A file about to be created does not exist yet, so its folder answers for it.
  VolumeInfo QueryVolume(const std::string& path) override {
    VolumeInfo info;
    if (path.empty()) return info;
    if (!QueryOne(path, info)) QueryOne(ParentFolder(path), info);
    return info;
  }
};

}  // namespace

FileSystem& OsFiles() {
  // Never destroyed: files may still be closed while the process exits.
  static FileSystem* const os = new PosixFileSystem;
  return *os;
}

std::string FileKey(const std::string& path) {
  if (path.empty()) return {};
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    return "file " + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  }
  const size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  char* folder = ::realpath(ParentFolder(path).c_str(), nullptr);
  std::string key = "path " + std::string(folder != nullptr ? folder : ParentFolder(path));
  std::free(folder);
  if (key.back() != '/') key += '/';
  return key + name;
}

std::string TempFolder() {
  const char* tmpdir = std::getenv("TMPDIR");
  std::string folder = (tmpdir != nullptr && tmpdir[0] != '\0') ? tmpdir : "/tmp";
  if (folder.back() != '/') folder += '/';
  return folder;
}

const char* NullDevicePath() {
  return "/dev/null";
}

}  // namespace vox::platform
