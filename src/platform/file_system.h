// The file layer: every file the library opens, creates, maps, resizes, renames, removes or
// locks goes through the FileSystem in force, Files(). That is the OS's own (OsFiles(),
// implemented in posix/ and win32/) unless another one has been put in its place for a
// while: tests wrap the OS's to make chosen calls fail as a full disk, a refused rename or a
// folder that disappeared would, and so reach those paths in process on every OS.
//
// Paths are UTF-8 byte strings; the win32 implementation converts them to UTF-16 at the
// call. Failures set the system error (LastSystemError()).
//
// Thread safety: every FileSystem call may be made from any thread; a File or MappedFile is
// used by one owner at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace vox::platform {

enum class FileAccess { kRead, kWrite };
enum class FileCreation {
  kOpenExisting,  // fail when the file does not exist
  kOpenOrCreate,  // keep an existing file's content
  kCreateAlways,  // create, replacing (emptying) an existing file
};

// An open file. Sizes and offsets are 64-bit here; TBufFile narrows them.
class File {
 public:
  virtual ~File() = default;
  virtual int64_t Size() const = 0;  // -1 if unknown
  // Reads up to count bytes at the current offset; returns the number read, -1 on error.
  virtual int64_t Read(void* destination, size_t count) = 0;
  // Writes count bytes at the current offset; returns the number written, -1 on error. A
  // count short of the request means the rest was refused (a full disk).
  virtual int64_t Write(const void* source, size_t count) = 0;
  virtual bool Seek(int64_t offset) = 0;
  // Returns once the bytes written so far are on the disk, not only in the OS's cache.
  virtual bool Sync() = 0;
};

// A read-only view of a whole file.
class MappedFile {
 public:
  virtual ~MappedFile() = default;
  virtual const uint8_t* data() const = 0;
  virtual size_t size() const = 0;
};

// A claim on a path made by FileSystem::Claim; the claim ends, and its file goes, with the
// object (or with the process that holds it).
class PathClaim {
 public:
  virtual ~PathClaim() = default;
};

// What the buffer-size rule needs to know about the file system holding a path.
struct VolumeInfo {
  bool known = false;   // false when the volume cannot be queried
  bool remote = false;  // a network file system
  uint64_t cluster_bytes = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens a file; null on failure. hidden_temporary asks for the hidden and temporary
  // attributes where the OS has them. Other openers may read the file meanwhile.
  virtual std::unique_ptr<File> Open(const std::string& path, FileAccess access,
                                     FileCreation creation, bool hidden_temporary = false) = 0;
  // Maps the whole of a file opened here read-only; null when mapping is not possible (also
  // for an empty file).
  virtual std::unique_ptr<MappedFile> Map(File& file) = 0;
  // Takes an exclusive lock on a file opened here without waiting for it; false when another
  // opening of the file holds one, in this process or another. The lock goes with the file's
  // closing. Windows enforces it on every reader and writer; POSIX only on other lockers.
  virtual bool Lock(File& file) = 0;
  // Claims the file at path for this caller alone among all who claim it, in this process
  // or another: the file is created when missing and removed when the claim ends. Null when
  // the claim fails; held_elsewhere then says whether another claim holds the file (else the
  // system error says why the file could not be had).
  virtual std::unique_ptr<PathClaim> Claim(const std::string& path, bool& held_elsewhere) = 0;
  // Cuts (or extends with zeros) the file at path to size bytes.
  virtual bool Resize(const std::string& path, int64_t size) = 0;
  // Puts the file from in the place of to, replacing any file there in one step: a reader
  // finds the old file or the new one, never neither nor a mix. Both paths lie in the same
  // folder. The change reaches the disk when the file system writes its folder; it is not
  // forced there (a folder's sync costs milliseconds, more than a whole small job), as the
  // writers never forced their files to the disk either.
  virtual bool Rename(const std::string& from, const std::string& to) = 0;
  virtual bool Remove(const std::string& path) = 0;
  virtual bool Exists(const std::string& path) = 0;    // anything at the path
  virtual bool IsFolder(const std::string& path) = 0;  // a folder at the path
  // Creates a new, uniquely named empty file in folder (which ends with a separator) whose
  // name starts with prefix; returns its path, or empty on failure. On POSIX the name is the
  // prefix, hexadecimal digits and ".tmp", created exclusively; Windows keeps only the
  // first three characters of the prefix.
  virtual std::string CreateUniqueTempFile(const std::string& folder,
                                           const std::string& prefix) = 0;
  // Opens (creating or emptying) a text file for writing through the C runtime, for the
  // engine log: text mode where the C runtime translates line ends (CR LF on Windows).
  // Null on failure.
  virtual std::FILE* OpenTextFileForWriting(const std::string& path) = 0;
  virtual VolumeInfo QueryVolume(const std::string& path) = 0;
};

// The OS's file system, and the one in force.
FileSystem& OsFiles();
FileSystem& Files();

// The whole of a file opened through Files() in memory: mapped where the file system allows,
// else read into memory from its start, so that a refused mapping costs memory rather than
// the file's content. Null for an empty file or one that cannot be read whole.
std::unique_ptr<MappedFile> LoadWholeFile(File& file);

// Puts another file system in force for the object's lifetime, then the previous one back.
// Files opened before keep the file system that opened them. Installed while no job runs:
// the library's threads read Files() at every call.
class FileSystemReplacement {
 public:
  explicit FileSystemReplacement(FileSystem& replacement);
  ~FileSystemReplacement();
  FileSystemReplacement(const FileSystemReplacement&) = delete;
  FileSystemReplacement& operator=(const FileSystemReplacement&) = delete;

 private:
  FileSystem* previous_;
};

// A key for the file a path names, the same for two paths that name one file: symbolic links
// followed, "." and ".." resolved, a relative path taken against the current folder, letter
// case folded where the file system ignores it (Windows). An existing file is keyed by its
// identity on its volume (hard links compare equal too), a missing one by its resolved folder
// and its name. Empty for an empty path.
std::string FileKey(const std::string& path);

// The temporary folder, with a trailing separator: TMPDIR, else /tmp/ (on Windows the
// system's temporary path).
std::string TempFolder();
// The device that discards everything written to it.
const char* NullDevicePath();

}  // namespace vox::platform
