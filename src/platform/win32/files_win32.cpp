// Win32 implementation of file_system.h: files, mapping, locks, volumes and temporary files.
#include <windows.h>

#include <cstdio>

#include "platform/file_system.h"
#include "platform/win32/win32_text.h"

namespace vox::platform {
namespace {

// Owns one handle from CreateFileW and closes it when destroyed; copying is deleted so that only
// one object ever closes that handle.
class Win32File final : public File {
 public:
  explicit Win32File(HANDLE handle) : handle_(handle) {}
  ~Win32File() override { CloseHandle(handle_); }
  Win32File(const Win32File&) = delete;
  Win32File& operator=(const Win32File&) = delete;

  HANDLE handle() const { return handle_; }

  // Returns -1 for anything that is not a disk file, such as a pipe or console, or when the size
  // query fails; Map relies on this to refuse such handles.
  int64_t Size() const override {
    LARGE_INTEGER size;
    if (GetFileType(handle_) != FILE_TYPE_DISK || !GetFileSizeEx(handle_, &size)) return -1;
    return size.QuadPart;
  }

  // One call moves at most 4 GiB - 1; larger counts go in pieces.
  int64_t Read(void* destination, size_t count) override {
    auto* bytes = static_cast<char*>(destination);
    size_t done = 0;
    while (done < count) {
      // Pieces are capped at 1 GiB: a 3 GiB request becomes three reads of 1 GiB each.
      DWORD piece = static_cast<DWORD>(count - done > 0x40000000 ? 0x40000000 : count - done);
      DWORD got = 0;
      if (!ReadFile(handle_, bytes + done, piece, &got, nullptr)) {
        return done > 0 ? static_cast<int64_t>(done) : -1;
      }
      done += got;
      // A read that returns fewer bytes than asked ends the loop. A failure after some bytes have
      // arrived returns the count read so far, so the caller sees a short count instead of -1.
      if (got < piece) break;  // end of file
    }
    return static_cast<int64_t>(done);
  }

  int64_t Write(const void* source, size_t count) override {
    const auto* bytes = static_cast<const char*>(source);
    size_t done = 0;
    while (done < count) {
      DWORD piece = static_cast<DWORD>(count - done > 0x40000000 ? 0x40000000 : count - done);
      DWORD put = 0;
      if (!WriteFile(handle_, bytes + done, piece, &put, nullptr)) {
        return done > 0 ? static_cast<int64_t>(done) : -1;
      }
      // A write that moves nothing stops the loop instead of spinning, and the short total tells
      // the caller.
      if (put == 0) break;
      done += put;
    }
    return static_cast<int64_t>(done);
  }

  bool Seek(int64_t offset) override {
    if (offset < 0) {
      // The error code is set by hand so that GetLastError explains the refusal, as it would for a
      // failed system call.
      SetLastError(ERROR_NEGATIVE_SEEK);
      return false;
    }
    LARGE_INTEGER target;
    target.QuadPart = offset;
    return SetFilePointerEx(handle_, target, nullptr, FILE_BEGIN) != 0;
  }

  bool Sync() override { return FlushFileBuffers(handle_) != 0; }

 private:
  HANDLE handle_;
};

// Owns both the mapping object and its view. The destructor unmaps the view first, then closes the
// mapping handle.
class Win32MappedFile final : public MappedFile {
 public:
  Win32MappedFile(HANDLE mapping, const void* view, size_t size)
      : mapping_(mapping), view_(view), size_(size) {}
  ~Win32MappedFile() override {
    UnmapViewOfFile(view_);
    CloseHandle(mapping_);
  }
  Win32MappedFile(const Win32MappedFile&) = delete;
  Win32MappedFile& operator=(const Win32MappedFile&) = delete;
  const uint8_t* data() const override { return static_cast<const uint8_t*>(view_); }
  size_t size() const override { return size_; }

 private:
  HANDLE mapping_;
  const void* view_;
  size_t size_;
};

// The root of the volume that holds path: "\\server\share\" for a network path, "X:\" for a
// path with a drive, else the current directory's drive.
std::wstring VolumeRoot(const std::wstring& path) {
  // Two leading slashes mark a network path: "\\srv\share\dir\f" gives "\\srv\share\", and "\\srv"
  // alone gives "\\srv\".
  if (path.size() >= 2 && (path[0] == L'\\' || path[0] == L'/') &&
      (path[1] == L'\\' || path[1] == L'/')) {
    size_t server_end = path.find_first_of(L"\\/", 2);
    if (server_end == std::wstring::npos) return path + L"\\";
    size_t share_end = path.find_first_of(L"\\/", server_end + 1);
    return path.substr(0, share_end == std::wstring::npos ? path.size() : share_end) + L"\\";
  }
  // "C:\dir\f" and "C:f" both give "C:\".
  if (path.size() >= 2 && path[1] == L':') return path.substr(0, 2) + L"\\";
  wchar_t current[MAX_PATH];
  // A relative path uses the current directory's drive. A current directory on a network share, or
  // one that does not fit in MAX_PATH, gives an empty root, which QueryVolume reports as unknown.
  DWORD length = GetCurrentDirectoryW(MAX_PATH, current);
  if (length >= 2 && length < MAX_PATH && current[1] == L':') {
    return std::wstring(current, 2) + L"\\";
  }
  return {};
}

// Returns INVALID_FILE_ATTRIBUTES when the path is missing or cannot be queried; Exists and
// IsFolder test for that value.
DWORD Attributes(const std::string& path) {
  return GetFileAttributesW(win32::WideFromUtf8(path).c_str());
}

std::wstring Wide(const std::string& path) {
  return win32::WideFromUtf8(path);
}

// A claim is an opening that shares the file with no one, deleted by the system when it
// closes, also when the process dies.
class Win32Claim final : public PathClaim {
 public:
  explicit Win32Claim(HANDLE handle) : handle_(handle) {}
  ~Win32Claim() override { CloseHandle(handle_); }
  Win32Claim(const Win32Claim&) = delete;
  Win32Claim& operator=(const Win32Claim&) = delete;

 private:
  HANDLE handle_;
};

class Win32FileSystem final : public FileSystem {
 public:
  std::unique_ptr<File> Open(const std::string& path, FileAccess access, FileCreation creation,
                             bool hidden_temporary) override {
    // OPEN_EXISTING fails on a missing file, OPEN_ALWAYS creates one if needed, and CREATE_ALWAYS
    // also empties an existing file.
    DWORD disposition = OPEN_EXISTING;
    if (creation == FileCreation::kOpenOrCreate) disposition = OPEN_ALWAYS;
    if (creation == FileCreation::kCreateAlways) disposition = CREATE_ALWAYS;
    const DWORD attributes =
        hidden_temporary ? FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY : FILE_ATTRIBUTE_NORMAL;
    // With FILE_SHARE_READ, other openers may read the file while this handle is open but may not
    // write to it or delete it.
    HANDLE handle =
        CreateFileW(Wide(path).c_str(), access == FileAccess::kRead ? GENERIC_READ : GENERIC_WRITE,
                    FILE_SHARE_READ, nullptr, disposition, attributes, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<Win32File>(handle);
  }

  std::unique_ptr<MappedFile> Map(File& file) override {
    auto* win = dynamic_cast<Win32File*>(&file);
    if (win == nullptr) return nullptr;
    const int64_t size = win->Size();
    // An empty file cannot be mapped, and a size beyond SIZE_MAX would not fit the address space;
    // both return null.
    if (size <= 0 || static_cast<uint64_t>(size) > SIZE_MAX) return nullptr;
    // Sizes of 0 and 0 map the whole file at its current length.
    HANDLE mapping = CreateFileMappingW(win->handle(), nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (mapping == nullptr) return nullptr;
    const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    if (view == nullptr) {
      // No object owns the mapping yet, so it is closed here.
      CloseHandle(mapping);
      return nullptr;
    }
    return std::make_unique<Win32MappedFile>(mapping, view, static_cast<size_t>(size));
  }

  bool Lock(File& file) override {
    auto* win = dynamic_cast<Win32File*>(&file);
    if (win == nullptr) {
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    // The zeroed OVERLAPPED starts the range at offset 0, and MAXDWORD for both length halves
    // covers every byte, including bytes past the current end. With FAIL_IMMEDIATELY, a lock held
    // elsewhere returns false at once instead of waiting.
    OVERLAPPED from_start = {};
    return LockFileEx(win->handle(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                      MAXDWORD, MAXDWORD, &from_start) != 0;
  }

  std::unique_ptr<PathClaim> Claim(const std::string& path, bool& held_elsewhere) override {
    // Share mode 0 makes any other opening of the path fail with a sharing violation while this
    // handle lives. DELETE access is required by FILE_FLAG_DELETE_ON_CLOSE, and OPEN_ALWAYS
    // creates the file when it is missing.
    HANDLE handle =
        CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    // The error is read right after CreateFileW, before any other call can replace it.
    const DWORD error = GetLastError();
    held_elsewhere = handle == INVALID_HANDLE_VALUE && error == ERROR_SHARING_VIOLATION;
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<Win32Claim>(handle);
  }

  bool Resize(const std::string& path, int64_t size) override {
    if (size < 0) {
      SetLastError(ERROR_NEGATIVE_SEEK);
      return false;
    }
    HANDLE handle = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER end;
    end.QuadPart = size;
    // SetEndOfFile cuts or extends the file to the pointer position, so one path handles both
    // shrinking and growing.
    const bool resized = SetFilePointerEx(handle, end, nullptr, FILE_BEGIN) && SetEndOfFile(handle);
    // The failing step's error is saved and then restored after CloseHandle, so the caller sees
    // that error and not CloseHandle's.
    const DWORD error = GetLastError();
    CloseHandle(handle);
    SetLastError(error);
    return resized;
  }

  bool Rename(const std::string& from, const std::string& to) override {
    // The move replaces an existing target and returns only after it has been flushed to disk.
    return MoveFileExW(Wide(from).c_str(), Wide(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  }

  bool Remove(const std::string& path) override { return DeleteFileW(Wide(path).c_str()) != 0; }

  bool Exists(const std::string& path) override {
    return Attributes(path) != INVALID_FILE_ATTRIBUTES;
  }

  bool IsFolder(const std::string& path) override {
    const DWORD attributes = Attributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }

  // The system makes the name from the first three characters of the prefix, hexadecimal
  // digits and ".tmp", and creates the file.
  std::string CreateUniqueTempFile(const std::string& folder, const std::string& prefix) override {
    wchar_t name[MAX_PATH];
    // A unique value of 0 makes the system pick the number itself and create the empty file; a
    // return of 0 means failure, which gives an empty string.
    if (GetTempFileNameW(Wide(folder).c_str(), Wide(prefix).c_str(), 0, name) == 0) return {};
    return win32::Utf8FromWide(name);
  }

  // The path is UTF-8 like every path here, so it goes through the wide-character open (the
  // narrow one would read it in the ANSI code page).
  std::FILE* OpenTextFileForWriting(const std::string& path) override {
    return _wfopen(Wide(path).c_str(), L"wt");
  }

  VolumeInfo QueryVolume(const std::string& path) override {
    VolumeInfo info;
    if (path.empty()) return info;
    const std::wstring root = VolumeRoot(Wide(path));
    if (root.empty()) return info;
    // A network drive is reported as remote without a cluster size, so cluster_bytes keeps its
    // default.
    if (GetDriveTypeW(root.c_str()) == DRIVE_REMOTE) {
      info.known = true;
      info.remote = true;
      return info;
    }
    DWORD sectors_per_cluster = 0, bytes_per_sector = 0, free_clusters = 0, clusters = 0;
    if (!GetDiskFreeSpaceW(root.c_str(), &sectors_per_cluster, &bytes_per_sector, &free_clusters,
                           &clusters)) {
      return info;
    }
    info.known = true;
    // For example, 8 sectors per cluster × 512 bytes per sector gives 4096.
    info.cluster_bytes = static_cast<uint64_t>(sectors_per_cluster) * bytes_per_sector;
    return info;
  }
};

}  // namespace

FileSystem& OsFiles() {
  // Never destroyed: files may still be closed while the process exits.
  static FileSystem* const os = new Win32FileSystem;
  return *os;
}

std::string FileKey(const std::string& path) {
  if (path.empty()) return {};
  // Access 0 asks only for metadata, and the wide share mode avoids clashing with other openers.
  // FILE_FLAG_BACKUP_SEMANTICS lets folders open as well.
  HANDLE handle =
      CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    if (known) {
      char key[64];
      // The key is the volume serial plus the 64-bit file index in hex, so two paths that reach
      // the same file give the same key.
      std::snprintf(key, sizeof key, "file %08lX:%08lX%08lX",
                    static_cast<unsigned long>(info.dwVolumeSerialNumber),
                    static_cast<unsigned long>(info.nFileIndexHigh),
                    static_cast<unsigned long>(info.nFileIndexLow));
      return key;
    }
  }
  // A missing file: its full path, in one letter case, as the file system compares names.
  std::wstring full(32768, L'\0');
  const DWORD length =
      GetFullPathNameW(Wide(path).c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  // A length of 0 means failure. A length at or above the buffer size means the result did not
  // fit, and then the raw path is used as given.
  if (length == 0 || length >= full.size()) return "path " + path;
  full.resize(length);
  // Upper-casing makes "c:\a.txt" and "C:\A.TXT" give the same key.
  CharUpperBuffW(full.data(), length);
  return "path " + win32::Utf8FromWide(full);
}

std::string TempFolder() {
  wchar_t buffer[MAX_PATH + 2];
  DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
  // A length of 0 is a failure, and a length above the buffer is the size that would have been
  // needed. Either case falls back to the current directory.
  if (length == 0 || length > MAX_PATH + 1) return ".\\";
  std::string folder = win32::Utf8FromWide(std::wstring_view(buffer, length));
  if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
  return folder;
}

const char* NullDevicePath() {
  // "nul" names the Windows null device and opens like a file name.
  return "nul";
}

}  // namespace vox::platform
