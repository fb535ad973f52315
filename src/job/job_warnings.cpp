/*
 * Checks a prepared job text line by line against the keys the parser reads, turning what it would
 * ignore or misread into JobWarnings with their line numbers. CheckJobText splits the text into
 * lines and feeds headers, key lines and key-less lines to one TextChecker. The checker tracks the
 * current section kind, the keys seen in it, every header seen and the numbered headers per
 * prefix. After the last line, Counts compares those numbers against the [JOB] counts.
 * kSectionKinds is the single table that both the checker and KnownJobKeys read, and AddJobWarning
 * caps the list.
 */
#include "job/job_warnings.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <map>
#include <set>

#include "job/job_keys.h"
#include "job/job_section.h"

namespace vox {

namespace {

// How a value is checked: kText never, kWhole as an optional '-' and decimal digits, kNumber by
// how far ParseDouble reads.
enum class ValueKind { kText, kWhole, kNumber };

struct KnownKey {
  const char* name;
  ValueKind kind;
};

constexpr ValueKind T = ValueKind::kText;
constexpr ValueKind W = ValueKind::kWhole;
constexpr ValueKind N = ValueKind::kNumber;

// The keys the parser looks up in each kind of section (job_parser.cpp, job_sections.cpp,
// job_links.cpp); a change there belongs here too.
constexpr KnownKey kJobKeys[] = {
    {"Name", T},
    {"RawfiltPath", T},
    {"ResultVersion", W},
    {"ResultPath", T},
    {"AutoIncrementResultPath", W},
    {"RunRawFilterOnly", W},
    {"Type", W},
    {"Multisite", W},
    {"MaxExtraBases", W},
    {"EnginePath", T},
    {"NumFiles", W},
    {"NumPoints", W},
    {"NumOccups", W},
    {"NumVectors", W},
    {"NumFans", W},
    {"NumAntennas", W},
    {"NumReceivers", W},
    {"ProcessControlFlags", W},
    {"NumCPUs", W},
    {"Start", T},
    {"End", T},
    {"EnableReoccupations", W},
    {"OmitSV", T},
};
// Other [STATIC] keys pass only when one of the loaded engines names them, since this kind is
// flagged for engine keys.
constexpr KnownKey kStaticKeys[] = {{"EnginePath", T}};
constexpr KnownKey kFileKeys[] = {{"Name", T}, {"Temp", W}, {"Smooth", W}};
constexpr KnownKey kPointKeys[] = {{"Name", T}, {"PosX", N},   {"PosY", N},
                                   {"PosZ", N}, {"PosRms", N}, {"Type", W}};
constexpr KnownKey kAntennaKeys[] = {
    {"Name", T},          {"OffsetL2_E", N},    {"OffsetL2_N", N},    {"OffsetL2_U", N},
    {"DirPat_GPS_L1", T}, {"DirPat_GPS_L2", T}, {"DirPat_GPS_L5", T}, {"DirPat_GPS_L6", T},
    {"DirPat_GLN_G1", T}, {"DirPat_GLN_G2", T}, {"DirPat_GLN_G3", T}, {"DirPat_BDS_B1", T},
    {"DirPat_BDS_B2", T}, {"DirPat_BDS_B3", T}};
constexpr KnownKey kReceiverKeys[] = {{"Vendor", T}, {"Name", T}, {"SN", T}};
constexpr KnownKey kOccupKeys[] = {
    {"Start", T},       {"End", T},        {"File", W},       {"Antenna", W},
    {"Receiver", W},    {"Point", W},      {"Name", T},       {"EpochGap", W},
    {"OffsetL1_E", N},  {"OffsetL1_N", N}, {"OffsetL1_U", N}, {"MeteoHeight", N},
    {"Temperature", N}, {"Humidity", N},   {"Pressure", N},   {"GGAPath", T}};
constexpr KnownKey kVectorKeys[] = {{"Points", T}, {"Occup", T}};
constexpr KnownKey kFanKeys[] = {{"Point", W}, {"Rover", W}, {"Occup", T}, {"GGAPath", T}};

struct SectionKind {
  const char* name;  // a whole name, or a prefix ending in ':' followed by the number
  const KnownKey* keys;
  size_t key_count;
  bool engine_keys;  // the engines' parameters are read from it as well
};

#define VOX_KEYS(table) table, std::size(table)
// Only [JOB], [STATIC], [VECTOR:n] and [FAN:n] also accept engine parameter names; a header
// matching no entry gives a null kind, and the lines under it are not checked.
const SectionKind kSectionKinds[] = {
    {"JOB", VOX_KEYS(kJobKeys), true},           {"STATIC", VOX_KEYS(kStaticKeys), true},
    {"FILE:", VOX_KEYS(kFileKeys), false},       {"POINT:", VOX_KEYS(kPointKeys), false},
    {"ANTENNA:", VOX_KEYS(kAntennaKeys), false}, {"RECEIVER:", VOX_KEYS(kReceiverKeys), false},
    {"OCCUP:", VOX_KEYS(kOccupKeys), false},     {"VECTOR:", VOX_KEYS(kVectorKeys), true},
    {"FAN:", VOX_KEYS(kFanKeys), true},
};
#undef VOX_KEYS

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back()))
    text.remove_suffix(1);
  return text;
}

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// Edit distance ignoring case: the typing slips a suggestion should forgive.
size_t Distance(std::string_view a, std::string_view b) {
  // One row of the edit-distance table suffices: diagonal keeps the previous row's value at j - 1
  // before it is overwritten. Example: "NumCPU" against "NumCPUs" gives 1, and "resultpath"
  // against "ResultPath" gives 0.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j)
    row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      const size_t change = diagonal + (Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1);
      row[j] = std::min({change, row[j - 1] + 1, above + 1});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The section kind of a header's name, and whether the name is one the parser can find
// (a numbered name with its number written plainly).
const SectionKind* KindOf(std::string_view name, int32_t& number) {
  // number comes back as 0 for whole names and as the section number for plain numbered names. It
  // is -1 for a number not written canonically, such as "POINT:04", "POINT:0" or a bare "POINT:".
  // An unknown name gives null.
  number = 0;
  for (const SectionKind& kind : kSectionKinds) {
    const std::string_view kind_name(kind.name);
    if (kind_name.back() != ':') {
      if (name == kind_name) return &kind;
      continue;
    }
    if (!name.starts_with(kind_name)) continue;
    const std::string_view digits = name.substr(kind_name.size());
    number = ParseIntDigits(digits);
    if (std::to_string(number) != digits || number < 1) number = -1;  // never looked up
    return &kind;
  }
  return nullptr;
}

std::string NumberText(double value) {
  char buffer[32];
  // The shortest text that reads back as the same double, e.g. 1.5 gives "1.5".
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// The text of a number the reader took only part of, or empty when it took all of it.
std::string CheckNumber(std::string_view key, std::string_view value, ValueKind kind,
                        const std::string& section) {
  // Blanks after a number change nothing; before a whole number they make it 0.
  while (!value.empty() && IsBlank(value.back()))
    value.remove_suffix(1);
  // An empty or all-blank value draws no warning.
  if (value.empty()) return {};
  size_t used = 0;
  std::string read_as;
  if (kind == ValueKind::kWhole) {
    // used counts the '-' and digits this check itself accepts; a '-' with no digit after it
    // counts as nothing.
    used = value[0] == '-' ? 1 : 0;
    const size_t first_digit = used;
    while (used < value.size() && value[used] >= '0' && value[used] <= '9')
      ++used;
    if (used == first_digit) used = 0;
    read_as = std::to_string(ParseIntDigits(value));
  } else {
    read_as = NumberText(ParseDouble(value, &used));
  }
  if (used == value.size()) return {};
  std::string text =
      std::string(key) + "=" + std::string(value) + " in [" + section + "] is read as " + read_as;
  // Examples: " 5" for a whole key finds no number, "3.5" for a whole key stops at '.', and a
  // number-key value where the reader stopped at ',' asks for a decimal point.
  if (used == 0) return text + "; no number found";
  if (kind == ValueKind::kNumber && value[used] == ',') return text + "; decimal point expected";
  if (kind == ValueKind::kWhole && value[used] == '.') return text + "; whole number expected";
  return text + "; the text after the number is ignored";
}

// CheckJobText feeds it one line at a time in text order (Header, KeyLine or LineWithoutKey), then
// calls Counts once. It holds references to the engine key list and the warning list, which must
// outlive it.
class TextChecker {
 public:
  TextChecker(const std::vector<std::string>& engine_keys, std::vector<JobWarning>& warnings)
      : engine_keys_(engine_keys), warnings_(warnings) {}

  void Header(uint32_t line, std::string_view name) {
    int32_t number = 0;
    kind_ = KindOf(name, number);
    seen_keys_.clear();
    section_.assign(name);
    // emplace keeps the first header's line, which the message then quotes.
    const bool repeated = !seen_sections_.emplace(section_, line).second;
    if (repeated) {
      Add(line, "[" + section_ + "] appears again; only the one at line " +
                    std::to_string(seen_sections_[section_]) + " is read");
      // A repeated header also stays out of numbered_, so it cannot count as present twice.
      kind_ = nullptr;  // its keys are never read
    }
    if (kind_ != nullptr && std::string_view(kind_->name).ends_with(':'))
      numbered_[kind_->name].emplace_back(number, line);
  }

  void KeyLine(uint32_t line, std::string_view key, std::string_view value) {
    if (kind_ == nullptr) return;
    const std::string_view trimmed = TrimBlanks(key);
    // Checks run in this order, and each one that warns ends the line: blanks around the key,
    // unknown key, repeated key, then the number check.
    if (trimmed.size() != key.size()) {
      BlankedKey(line, key, trimmed);
      return;
    }
    const KnownKey* known = Find(key);
    if (known == nullptr && !IsEngineKey(key)) {
      UnknownKey(line, key);
      return;
    }
    // seen_keys_ is cleared at each header, so repeats are only looked for within one section.
    const auto [previous, first] = seen_keys_.emplace(std::string(key), line);
    if (!first) {
      Add(line, std::string(key) + " is given again in [" + section_ + "]; only line " +
                    std::to_string(previous->second) + " is read");
      return;
    }
    // Only the first line of each [JOB] key is kept; Counts points its warning there.
    if (std::string_view(kind_->name) == "JOB") job_key_lines_[std::string(key)] = line;
    // Engine parameters have no KnownKey, so they are not checked as numbers.
    if (known != nullptr && known->kind != ValueKind::kText) {
      std::string text = CheckNumber(key, value, known->kind, section_);
      if (!text.empty()) Add(line, std::move(text));
    }
  }

  void LineWithoutKey(uint32_t line) {
    if (kind_ != nullptr) Add(line, "line in [" + section_ + "] without '=' is ignored");
  }

  // Example: NumPoints=3 with [POINT:1], [POINT:3] and [POINT:5] warns that [POINT:5] is not read.
  // It then warns that 1 section is absent, the first [POINT:2]. A non-canonical header prints as
  // "[POINT:...]".
  void Counts(const std::vector<SectionCount>& counts) {
    for (const SectionCount& count : counts) {
      const auto& present = numbered_[count.prefix];
      std::set<int32_t> numbers;
      for (const auto& [number, line] : present) {
        if (number >= 1 && number <= count.count) {
          numbers.insert(number);
        } else {
          Add(line, "[" + std::string(count.prefix) +
                        (number < 0 ? "..." : std::to_string(number)) +
                        "] is not read: " + count.key + " is " + std::to_string(count.count));
        }
      }
      const int32_t missing = count.count - static_cast<int32_t>(numbers.size());
      if (missing <= 0) continue;
      int32_t first = 1;
      // numbers holds only values 1..count and fewer than count of them, so this stops at the
      // first gap.
      while (numbers.count(first) != 0)
        ++first;
      const auto key_line = job_key_lines_.find(count.key);
      Add(key_line == job_key_lines_.end() ? 0 : key_line->second,
          std::string(count.key) + "=" + std::to_string(count.count) + " but " +
              std::to_string(missing) + " of its sections are missing, the first [" + count.prefix +
              std::to_string(first) + "]");
    }
  }

 private:
  void Add(uint32_t line, std::string text) { AddJobWarning(warnings_, line, std::move(text)); }

  // Exact, case-sensitive match; a case slip comes out as an unknown key with a suggestion.
  const KnownKey* Find(std::string_view key) const {
    for (size_t i = 0; i < kind_->key_count; ++i)
      if (key == kind_->keys[i].name) return &kind_->keys[i];
    return nullptr;
  }

  bool IsEngineKey(std::string_view key) const {
    return kind_->engine_keys &&
           std::find(engine_keys_.begin(), engine_keys_.end(), key) != engine_keys_.end();
  }

  // The known key closest to key, when it is close enough to be what was meant.
  std::string Closest(std::string_view key) const {
    std::string best;
    // Accepts a distance of up to 1 for keys under 6 characters and up to 2 from 6 on, so "Nme"
    // can suggest "Name". On a tie the strict comparison keeps the first candidate, and table keys
    // are tried before engine keys.
    size_t best_distance = std::min<size_t>(2, std::max<size_t>(1, key.size() / 3)) + 1;
    auto consider = [&](std::string_view candidate) {
      const size_t distance = Distance(key, candidate);
      if (distance < best_distance) {
        best_distance = distance;
        best.assign(candidate);
      }
    };
    for (size_t i = 0; i < kind_->key_count; ++i)
      consider(kind_->keys[i].name);
    if (kind_->engine_keys)
      for (const std::string& name : engine_keys_)
        consider(name);
    return best;
  }

  void UnknownKey(uint32_t line, std::string_view key) {
    const std::string closest = Closest(key);
    // Without the engines' names a key of an engine section may be theirs.
    if (closest.empty() && kind_->engine_keys && engine_keys_.empty()) return;
    std::string text = "unknown key " + std::string(key) + " in [" + section_ + "] is ignored";
    if (!closest.empty()) text += "; did you mean " + closest + "?";
    Add(line, text);
  }

  void BlankedKey(uint32_t line, std::string_view key, std::string_view trimmed) {
    std::string text = "key \"" + std::string(key) + "\" in [" + section_ +
                       "] is ignored: a key has no blanks around it";
    if (trimmed == "ResultPath")
      text +=
          "; without ResultPath the result path is the job's folder, which cannot be "
          "opened as the result file";
    Add(line, text);
  }

  const std::vector<std::string>& engine_keys_;
  std::vector<JobWarning>& warnings_;
  const SectionKind* kind_ = nullptr;
  std::string section_;
  std::map<std::string, uint32_t> seen_sections_;
  std::map<std::string, uint32_t> seen_keys_;
  std::map<std::string, uint32_t> job_key_lines_;
  // Per prefix, the (number, header line) pairs in text order; number is -1 for a non-canonical
  // header.
  std::map<std::string, std::vector<std::pair<int32_t, uint32_t>>> numbered_;
};

}  // namespace

std::string JobWarningMessage(const std::string& job_file, const JobWarning& warning) {
  return job_file + " line " + std::to_string(warning.line) + ": " + warning.text;
}

uint32_t LineAt(std::string_view text, size_t offset) {
  // Line numbers start at 1; the byte at offset itself is not counted, so an offset on a line feed
  // belongs to the line that feed ends.
  offset = std::min(offset, text.size());
  return 1 + static_cast<uint32_t>(std::count(text.begin(), text.begin() + offset, '\n'));
}

void AddJobWarning(std::vector<JobWarning>& warnings, uint32_t line, std::string text) {
  // The list grows to at most kMaxJobWarnings entries plus one closing note; later warnings are
  // dropped.
  if (warnings.size() > kMaxJobWarnings) return;
  if (warnings.size() == kMaxJobWarnings) {
    warnings.push_back(JobWarning{line, "more warnings follow; fix these first"});
    return;
  }
  warnings.push_back(JobWarning{line, std::move(text)});
}

std::vector<SectionKey> KnownJobKeys() {
  std::vector<SectionKey> keys;
  // Numbered sections are listed by their prefix with ':', in table order.
  for (const SectionKind& kind : kSectionKinds)
    for (size_t i = 0; i < kind.key_count; ++i)
      keys.push_back({kind.name, kind.keys[i].name});
  return keys;
}

void CheckJobText(std::string_view text, const std::vector<std::string>& engine_keys,
                  const std::vector<SectionCount>& counts, std::vector<JobWarning>& warnings) {
  TextChecker checker(engine_keys, warnings);
  uint32_t line = 0;
  // Once the limit is reached the rest is not worth reading: a huge generated file could
  // otherwise cost a key search per line.
  for (size_t begin = 0; begin < text.size() && warnings.size() <= kMaxJobWarnings;) {
    ++line;
    // A last line without a line feed ends at the text's end; begin then passes the size and the
    // loop ends.
    const size_t end = std::min(text.find('\n', begin), text.size());
    std::string_view content = text.substr(begin, end - begin);
    const bool last_without_feed = end == text.size();
    begin = end + 1;
    // Only a ';' in the first column makes a comment line; with a blank before it, the line is
    // read as a key line or a key-less line.
    if (content.empty() || content[0] == ';') continue;
    if (content[0] == '[') {
      const size_t close = content.find(']');
      // The name is everything between '[' and the first ']', blanks included; a header with no
      // ']' gives an empty name, which matches no kind.
      checker.Header(line, content.substr(1, close == std::string_view::npos ? 0 : close - 1));
      continue;
    }
    const size_t equals = content.find('=');
    if (equals == std::string_view::npos) {
      if (!TrimBlanks(content).empty()) checker.LineWithoutKey(line);
      continue;
    }
    std::string_view value = content.substr(equals + 1);
    // The reader cuts a value at ';' except on a last line without a line feed.
    if (!last_without_feed) value = value.substr(0, value.find(';'));
    // The key keeps any blanks around it, which KeyLine reports.
    checker.KeyLine(line, content.substr(0, equals), value);
  }
  checker.Counts(counts);
}

}  // namespace vox
