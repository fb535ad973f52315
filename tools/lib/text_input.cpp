#include "text_input.h"

#include <cstring>
#include <fstream>
#include <vector>

#ifdef VOX_HAVE_LIBARCHIVE
#include <archive.h>
#endif

namespace voxtools {

namespace {

// Longer lines mean a file that is not text (or a damaged one): stop before memory runs out.
constexpr size_t kMaxLine = 1 << 20;

[[noreturn]] void Fail(const std::string& path, const std::string& what) {
  throw std::runtime_error(path + ": " + what);
}

// Splits a stream of bytes into lines; the subclass supplies the bytes.
class ChunkedLines : public LineSource {
 public:
  explicit ChunkedLines(std::string path) : path_(std::move(path)), buffer_(1 << 16) {}
  int line() const override { return line_no_; }

 protected:
  // Fills buffer with up to size bytes; 0 at the end. Throws std::runtime_error.
  virtual size_t Read(char* buffer, size_t size) = 0;
  const std::string path_;

 private:
  bool ReadLine(std::string& line) override {
    line.clear();
    bool any = false;  // a byte of this line was read: a last line may lack its newline
    while (true) {
      if (at_ == end_) {
        end_ = ended_ ? 0 : Read(buffer_.data(), buffer_.size());
        at_ = 0;
        if (end_ == 0) {
          ended_ = true;
          break;
        }
      }
      const char* from = buffer_.data() + at_;
      const void* newline = std::memchr(from, '\n', end_ - at_);
      const size_t n = newline ? static_cast<const char*>(newline) - from : end_ - at_;
      line.append(from, n);
      at_ += n + (newline ? 1 : 0);
      any = true;
      if (line.size() > kMaxLine)
        Fail(path_, "line " + std::to_string(line_no_ + 1) + " is too long for a text file");
      if (newline) break;
    }
    if (!any) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    ++line_no_;
    return true;
  }

  std::vector<char> buffer_;
  size_t at_ = 0, end_ = 0;
  bool ended_ = false;
  int line_no_ = 0;
};

#ifdef VOX_HAVE_LIBARCHIVE

// libarchive's "raw" format hands over the single stream inside whatever compression its
// filters recognise, and a plain file unchanged. Only the three filters stations use are
// enabled: libarchive runs external programs for some others, which a data file must never
// be able to trigger.
class ArchiveLines : public ChunkedLines {
 public:
  explicit ArchiveLines(const std::string& path) : ChunkedLines(path), a_(archive_read_new()) {
    if (a_ == nullptr) Fail(path, "out of memory");
    archive_read_support_filter_gzip(a_);
    archive_read_support_filter_compress(a_);
    archive_read_support_filter_bzip2(a_);
    archive_read_support_format_raw(a_);
    archive_read_support_format_empty(a_);
    if (archive_read_open_filename(a_, path.c_str(), 1 << 16) != ARCHIVE_OK) Failure();
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(a_, &entry);
    if (status == ARCHIVE_EOF) {
      empty_ = true;
    } else if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
      Failure();
    }
  }
  ~ArchiveLines() override { archive_read_free(a_); }

 private:
  size_t Read(char* buffer, size_t size) override {
    if (empty_) return 0;
    const la_ssize_t n = archive_read_data(a_, buffer, size);
    if (n < 0) Failure();
    return static_cast<size_t>(n);
  }
  [[noreturn]] void Failure() const {
    const char* why = archive_error_string(a_);
    Fail(path_, why ? why : "cannot read the file");
  }

  archive* a_;
  bool empty_ = false;
};

std::unique_ptr<LineSource> OpenChunked(const std::string& path) {
  return std::make_unique<ArchiveLines>(path);
}

#else

// The first bytes of the compressions we know, to name them when they cannot be read.
const char* CompressionOf(const unsigned char* b, size_t n) {
  if (n >= 2 && b[0] == 0x1f && b[1] == 0x8b) return "gzip";
  if (n >= 2 && b[0] == 0x1f && b[1] == 0x9d) return "Unix compress (.Z)";
  if (n >= 3 && b[0] == 'B' && b[1] == 'Z' && b[2] == 'h') return "bzip2";
  return nullptr;
}

class PlainLines : public ChunkedLines {
 public:
  explicit PlainLines(const std::string& path) : ChunkedLines(path), in_(path, std::ios::binary) {
    if (!in_) Fail(path, "cannot open the file");
    unsigned char head[3] = {};
    in_.read(reinterpret_cast<char*>(head), sizeof head);
    if (const char* kind = CompressionOf(head, static_cast<size_t>(in_.gcount())))
      Fail(path,
           std::string("the file is ") + kind + " compressed; this build reads only plain files");
    in_.clear();
    in_.seekg(0);
  }

 private:
  size_t Read(char* buffer, size_t size) override {
    in_.read(buffer, static_cast<std::streamsize>(size));
    if (in_.bad()) Fail(path_, "read error");
    return static_cast<size_t>(in_.gcount());
  }
  std::ifstream in_;
};

std::unique_ptr<LineSource> OpenChunked(const std::string& path) {
  return std::make_unique<PlainLines>(path);
}

#endif

}  // namespace

bool LineSource::GetLine(std::string& line) {
  if (put_back_) {
    line = std::move(*put_back_);
    put_back_.reset();
    return true;
  }
  return ReadLine(line);
}

void LineSource::PutBack(std::string line) {
  put_back_ = std::move(line);
}

std::unique_ptr<LineSource> OpenTextFile(const std::string& path) {
  {
    std::ifstream probe(path, std::ios::binary);
    if (!probe) Fail(path, "cannot open the file");
  }
  return OpenChunked(path);
}

}  // namespace voxtools
