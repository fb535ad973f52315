/*
 * Gives tests private temporary folders, whole-file reads and writes, line splitting, job file
 * text, and a TMPDIR override that is restored when the override object goes. It also walks result
 * files frame by frame into records and pulls the text out of message records. ScratchDir and
 * TempDirEnv are scope-bound: the folder is removed and TMPDIR restored in their destructors, so a
 * TempDirEnv must not outlive the ScratchDir whose folder it uses.
 */
#include "support/scratch.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "vox/vox_sdk_results.h"

namespace fs = std::filesystem;

namespace vox::test {

namespace {

// (On Windows, tests/windows/posix_shims.h gives mkdtemp and a setenv of TMPDIR that sets
// the system's TMP and TEMP too.)
fs::path MakeUniqueFolder() {
  std::string pattern = (fs::temp_directory_path() / "vox-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place in the string's buffer, so pattern then holds the path of
  // the folder it created.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}
void SetTempFolder(const char* value) {
  if (value != nullptr)
    setenv("TMPDIR", value, 1);
  else
    unsetenv("TMPDIR");
}

}  // namespace

ScratchDir::ScratchDir() : path_(MakeUniqueFolder()) {}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // The error_code form keeps a failed removal from throwing out of a destructor.
  fs::remove_all(path_, ignored);
}

std::string ScratchDir::File(const std::string& name) const {
  return (path_ / name).string();
}

std::string WriteFile(const std::string& path, const std::string& text) {
  // Binary mode writes line ends exactly as given; trunc drops any earlier content.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return path;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  // A file that cannot be opened yields an empty string.
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // A final line without a line feed is still returned; an empty text gives no lines.
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> FileLines(const std::string& path) {
  return Lines(ReadFile(path));
}

std::string JobText(const std::string& name, const std::string& result_path,
                    const std::string& extra_lines) {
  return "[JOB]\nName=" + name + "\nResultPath=" + result_path + "\n" + extra_lines;
}

TempDirEnv::TempDirEnv(const ScratchDir& scratch, bool with_engine_folder)
    : temp_(scratch.path() / "tmp") {
  fs::create_directories(temp_);
  if (with_engine_folder) fs::create_directories(temp_ / "engine");
  // The old value is saved before it is overwritten; with none set, the destructor unsets TMPDIR.
  if (const char* old = std::getenv("TMPDIR")) previous_ = old;
  SetTempFolder(temp_.string().c_str());
}

TempDirEnv::~TempDirEnv() {
  SetTempFolder(previous_ ? previous_->c_str() : nullptr);
}

namespace {

std::vector<std::string> FilesWithPrefix(const fs::path& folder, const std::string& prefix) {
  std::vector<std::pair<fs::file_time_type, std::string>> found;
  std::error_code error;
  // The error_code form makes a missing folder yield an empty list instead of throwing.
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && name.rfind(prefix, 0) == 0)
      found.emplace_back(entry.last_write_time(), entry.path().string());
  }
  // Pairs sort by write time first, so equal times fall back to path order.
  std::sort(found.begin(), found.end());
  std::vector<std::string> paths;
  for (auto& f : found)
    paths.push_back(std::move(f.second));
  return paths;
}

}  // namespace

std::vector<std::string> TempDirEnv::EngineLogs() const {
  return FilesWithPrefix(engine_folder(), "OUT");
}

std::vector<std::string> TempDirEnv::EngineLogTexts() const {
  std::vector<std::string> texts;
  for (const std::string& path : EngineLogs()) {
    texts.push_back(ReadFile(path));
#ifdef _WIN32
    // The engine log is a text file: Windows writes each line feed as CR LF.
    std::erase(texts.back(), '\r');
#endif
  }
  return texts;
}

std::vector<std::string> TempDirEnv::TempFiles(const std::string& prefix) const {
  return FilesWithPrefix(temp_, prefix);
}

std::vector<ResultRecord> ReadResultRecords(const std::string& path) {
  return SplitResultRecords(ReadFile(path));
}

std::vector<ResultRecord> SplitResultRecords(const std::string& bytes, size_t* consumed) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  std::vector<ResultRecord> records;
  size_t at = 0;
  // A frame is a kind byte, a little-endian 16-bit total length, the payload, and the length
  // repeated at the end. Example: bytes 05 07 00 AA BB 07 00 give kind 5 with payload AA BB and
  // move at by 7.
  while (bytes.size() - at >= 5) {
    const size_t length = static_cast<size_t>(data[at + 1] | (data[at + 2] << 8));
    // A length below the 5-byte framing or running past the data ends the walk, leaving at at the
    // last whole frame.
    if (length < 5 || length > bytes.size() - at) break;
    if (static_cast<size_t>(data[at + length - 2] | (data[at + length - 1] << 8)) != length) break;
    records.push_back({data[at], std::vector<uint8_t>(data + at + 3, data + at + length - 2)});
    at += length;
  }
  if (consumed != nullptr) *consumed = at;
  return records;
}

std::string MessageText(const ResultRecord& record) {
  // Payload byte 8 holds the text length and the text starts at byte 9; with n = 3 the payload
  // needs at least 12 bytes.
  if (record.kind != 29 || record.payload.size() < 9) return {};
  const size_t n = record.payload[8];
  if (record.payload.size() < 9 + n) return {};
  return std::string(record.payload.begin() + 9, record.payload.begin() + 9 + n);
}

std::vector<std::string> MessageTexts(const std::string& path, int stored_type) {
  std::vector<std::string> texts;
  for (const ResultRecord& r : ReadResultRecords(path))
    if (r.kind == 29 && !r.payload.empty() &&
        (stored_type < 0 || (r.payload[0] & VOX_MSG_RECORD_TYPE_MASK) == unsigned(stored_type)))
      texts.push_back(MessageText(r));
  return texts;
}

}  // namespace vox::test
