/*
 * Turns compact RINEX text back into RINEX lines, one epoch at a time. The constructor reads the
 * header at once and queues its RINEX part. ReadLine hands out queued lines and, when none are
 * left, calls DecodeEpoch. DecodeEpoch rebuilds the epoch line from its changed characters, then
 * either passes an event's header lines through or reads the clock line and the satellite lines
 * through DecodeSatellites and SatelliteLines. The previous epoch line, the clock arc and each
 * satellite's arcs and flags carry over between epochs, and the next epoch's differences and
 * changes are written against them, so epochs must be decoded in file order. Every header line,
 * including those inside events, goes through HeaderLine to keep the observation type counts that
 * say how many fields a satellite line holds.
 */
#include "compact_rinex.h"

#include <charconv>
#include <cstdio>
#include <stdexcept>

namespace voxtools {

namespace {

// An all-blank input gives an empty string; only spaces are stripped, not tabs.
std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// An all-blank string becomes empty, since npos + 1 wraps to 0.
void TrimRight(std::string& s) {
  s.erase(s.find_last_not_of(' ') + 1);
}

// The header label sits at offset 60, 20 characters long; a line of 60 characters or fewer has
// none.
std::string Label(const std::string& line) {
  return line.size() > 60 ? Trim(line.substr(60, 20)) : std::string();
}

// True only when the whole text is one integer: empty text, trailing characters or an out-of-range
// value fail, and from_chars takes no leading '+'.
bool ParseInt(const std::string& text, long long& value) {
  const char* end = text.data() + text.size();
  const auto [at, ec] = std::from_chars(text.data(), end, value);
  return !text.empty() && ec == std::errc() && at == end;
}

// Columns [at, at + n) as a number; -1 when blank or not a number.
long long NumberAt(const std::string& line, size_t at, size_t n) {
  long long v = -1;
  if (at >= line.size() || !ParseInt(Trim(line.substr(at, n)), v)) return -1;
  return v;
}

// Applies a line of changed characters: a blank keeps the old character, '&' writes a blank,
// anything else replaces it; a longer change extends the line.
void ApplyChanges(std::string& text, const std::string& changes) {
  // Example: text "ABC" with changes " &xD" becomes "A xD".
  if (text.size() < changes.size()) text.resize(changes.size(), ' ');
  for (size_t i = 0; i < changes.size(); ++i)
    if (changes[i] != ' ') text[i] = changes[i] == '&' ? ' ' : changes[i];
}

// An integer in units of the last of `decimals` digits, as a right-aligned fixed-point field.
std::string Fixed(long long value, int decimals, size_t width) {
  // scale is 10 to the power decimals; e.g. -12345 with 3 decimals gives "-12.345" and 5 gives
  // "0.005", then blanks pad the left up to width.
  unsigned long long scale = 1;
  for (int i = 0; i < decimals; ++i)
    scale *= 10;
  // Negating in unsigned arithmetic keeps the magnitude of the most negative long long
  // representable.
  const unsigned long long a = value < 0 ? 0ull - static_cast<unsigned long long>(value)
                                         : static_cast<unsigned long long>(value);
  char text[48];
  std::snprintf(text, sizeof text, "%s%llu.%0*llu", value < 0 ? "-" : "", a / scale, decimals,
                a % scale);
  std::string s = text;
  return s.size() < width ? std::string(width - s.size(), ' ') + s : s;
}

}  // namespace

bool IsCompactRinexStart(const std::string& first_line) {
  return Label(first_line) == "CRINEX VERS   / TYPE";
}

// Example: "3&1000" sets order 3 and value 1000; then "5" gives d1=5 and value 1005, then "2"
// gives d2=2, d1=7 and 1012. Once filled_ reaches order_, each new field replaces the highest
// difference.
bool CompactRinexDecoder::Arc::Next(const std::string& field, long long& value) {
  const size_t amp = field.find('&');
  if (amp != std::string::npos) {
    long long order = 0;
    if (!ParseInt(field.substr(0, amp), order) || order < 0 || order > kMaxOrder ||
        !ParseInt(field.substr(amp + 1), d_[0]))
      return false;
    order_ = static_cast<int>(order);
    filled_ = 0;
    value = d_[0];
    return true;
  }
  long long difference = 0;
  if (order_ < 0 || !ParseInt(field, difference)) return false;
  if (filled_ < order_) ++filled_;
  d_[filled_] = difference;
  // The sums run from the highest difference down to d_[0]; an overflowing sum makes the field
  // unreadable instead of wrapping.
  for (int j = filled_ - 1; j >= 0; --j)
    if (__builtin_add_overflow(d_[j], d_[j + 1], &d_[j])) return false;
  value = d_[0];
  return true;
}

CompactRinexDecoder::CompactRinexDecoder(std::unique_ptr<LineSource> in, std::string path)
    : in_(std::move(in)), path_(std::move(path)) {
  // Because the header is read here, constructing a decoder throws for input that is not compact
  // RINEX 1.0 or 3.0.
  ReadHeader();
}

void CompactRinexDecoder::Fail(const std::string& what) const {
  throw std::runtime_error(path_ + ":" + std::to_string(in_->line()) + ": " + what);
}

void CompactRinexDecoder::ReadHeader() {
  std::string line;
  if (!in_->GetLine(line) || !IsCompactRinexStart(line)) Fail("not a compact RINEX file");
  const std::string version = Trim(line.substr(0, 20));
  if (version == "3.0")
    v3_ = true;
  else if (version != "1.0")
    Fail("unsupported compact RINEX version " + version);
  // The two compact lines are checked but never queued; every later header line through END OF
  // HEADER is.
  if (!in_->GetLine(line) || Label(line) != "CRINEX PROG / DATE")
    Fail("CRINEX PROG / DATE expected");
  do {
    if (!in_->GetLine(line)) Fail("END OF HEADER missing");
    HeaderLine(line);
    out_.push_back(line);
  } while (Label(line) != "END OF HEADER");
}

// Only the number of observation types matters here: it says how many fields a satellite
// line holds. Continuation lines leave the number as it is.
void CompactRinexDecoder::HeaderLine(const std::string& line) {
  const std::string label = Label(line);
  // In RINEX 2 the count fills the first six columns; a continuation line has them blank, so
  // NumberAt gives -1 and the count stays.
  if (label == "# / TYPES OF OBSERV" && NumberAt(line, 0, 6) >= 0) {
    types_v2_ = static_cast<size_t>(NumberAt(line, 0, 6));
  } else if (label == "SYS / # / OBS TYPES" && !line.empty() && line[0] != ' ') {
    const long long n = NumberAt(line, 3, 3);
    if (n < 0) Fail("unreadable number of observation types");
    types_v3_[line[0]] = static_cast<size_t>(n);
  }
}

size_t CompactRinexDecoder::TypeCount(char system) const {
  // RINEX 2 has one count for every system; RINEX 3 fails on a system its header never declared.
  if (!v3_) return types_v2_;
  const auto it = types_v3_.find(system);
  if (it == types_v3_.end()) Fail(std::string("no observation types for system ") + system);
  return it->second;
}

bool CompactRinexDecoder::ReadLine(std::string& line) {
  // Returns false only when the input ends between epochs.
  while (out_.empty())
    if (!DecodeEpoch()) return false;
  line = std::move(out_.front());
  out_.pop_front();
  return true;
}

bool CompactRinexDecoder::DecodeEpoch() {
  std::string text;
  do {
    // Blank lines between epochs are skipped.
    if (!in_->GetLine(text)) return false;
  } while (text.empty());
  // A complete epoch line starts with '>' (3.0) or '&' (1.0); '&' reads as a blank then.
  if (v3_ && text[0] == '>') {
    epoch_line_ = text;
  } else {
    // In 1.0 a leading '&' rebuilds the line from nothing, so no character of the previous epoch
    // line survives; any other change line needs a previous line to change.
    if (text[0] == '&')
      epoch_line_.clear();
    else if (epoch_line_.empty())
      Fail("the first epoch line is not complete");
    ApplyChanges(epoch_line_, text);
  }
  TrimRight(epoch_line_);
  // The flag is one column at offset 31 (3.0) or 28 (1.0), and the count takes the three columns
  // after it.
  const size_t flag_at = v3_ ? 31 : 28;
  const long long flag = NumberAt(epoch_line_, flag_at, 1);
  const long long count = NumberAt(epoch_line_, flag_at + 1, 3);
  if (flag < 0 || count < 0) Fail("unreadable epoch line");
  // Flags 2 to 5 are followed by count header lines and no clock line; the RINEX line keeps the
  // epoch line only up to the end of its count.
  if (flag >= 2 && flag <= 5) {
    // An event: its header lines come as they are.
    out_.push_back(epoch_line_.substr(0, flag_at + 4));
    for (long long i = 0; i < count; ++i) {
      if (!in_->GetLine(text)) Fail("file ends inside an event record");
      HeaderLine(text);
      out_.push_back(text);
    }
    return true;
  }
  std::string clock;
  // Every other flag is followed by the clock line, which may be empty.
  if (!in_->GetLine(clock)) Fail("file ends after an epoch line");
  DecodeSatellites(epoch_line_, clock);
  return true;
}

void CompactRinexDecoder::DecodeSatellites(const std::string& epoch, const std::string& clock) {
  // head is where the count ends in the RINEX epoch line; list_at is where the three-character
  // satellite ids start in the compact line.
  const size_t head = v3_ ? 35 : 32, list_at = v3_ ? 41 : 32;
  const size_t count = static_cast<size_t>(NumberAt(epoch, head - 3, 3));
  // Example: 14 satellites in 3.0 need the line to reach offset 41 + 42 = 83.
  if (epoch.size() < list_at + 3 * count) Fail("satellite list cut short");
  std::string first = epoch.substr(0, head);
  first.resize(head, ' ');
  long long offset = 0;
  // An empty clock line ends the clock arc, so the next non-empty one must start a new arc with
  // "k&".
  const bool has_clock = !clock.empty();
  if (!has_clock)
    clock_.Reset();
  else if (!clock_.Next(clock, offset))
    Fail("unreadable receiver clock offset");
  std::vector<std::string> lines;
  if (v3_) {
    // RINEX 3 writes the offset in seconds with 12 decimals after six blanks, and names the
    // satellites on their own lines instead.
    if (has_clock) first += std::string(6, ' ') + Fixed(offset, 12, 15);
    lines.push_back(first);
  } else {
    // RINEX 2 lists twelve satellites a line, the clock offset at the end of the first.
    for (size_t i = 0; i == 0 || i < count; i += 12) {
      // Example: 14 satellites give a first line of 12 ids and a second of 2; with none, the first
      // line is still written.
      std::string l = i == 0 ? first : std::string(32, ' ');
      l += epoch.substr(list_at + 3 * i, 3 * std::min<size_t>(12, count - i));
      if (i == 0 && has_clock) l.resize(68, ' '), l += Fixed(offset, 9, 12);
      lines.push_back(l);
    }
  }
  // A satellite keeps its arcs and flags only when the previous epoch had it too; one absent now
  // is dropped, so when it returns it starts anew.
  std::map<std::string, Satellite> next;
  for (size_t i = 0; i < count; ++i) {
    const std::string id = epoch.substr(list_at + 3 * i, 3);
    std::string data;
    if (!in_->GetLine(data)) Fail("file ends inside an epoch");
    Satellite& sat = next[id];
    const auto previous = satellites_.find(id);
    if (previous != satellites_.end()) sat = std::move(previous->second);
    SatelliteLines(id, data, sat, lines);
  }
  satellites_ = std::move(next);
  // Lines are queued only after the whole epoch has been decoded.
  for (std::string& l : lines)
    out_.push_back(std::move(l));
}

// The RINEX line of one satellite (version 3), or its lines of five values (version 2).
void CompactRinexDecoder::SatelliteLines(const std::string& id, const std::string& data,
                                         Satellite& sat, std::vector<std::string>& lines) {
  // A blank system letter in a RINEX 2 id is read as GPS.
  const size_t n = TypeCount(id[0] == ' ' ? 'G' : id[0]);
  // A changed type count restarts every arc of the satellite.
  if (sat.arcs.size() != n) sat.arcs.assign(n, Arc{});
  // Fourteen blanks stand for a missing value.
  std::vector<std::string> fields(n, std::string(14, ' '));
  size_t at = 0;
  for (size_t i = 0; i < n; ++i) {
    if (at >= data.size()) {
      sat.arcs[i].Reset();
      continue;
    }
    // Fields are split on single blanks, so two blanks in a row make an empty field, and a line
    // that ends early leaves the remaining observations missing.
    size_t end = data.find(' ', at);
    if (end == std::string::npos) end = data.size();
    const std::string field = data.substr(at, end - at);
    at = end + 1;
    long long value = 0;
    if (field.empty())
      sat.arcs[i].Reset();
    else if (!sat.arcs[i].Next(field, value))
      Fail("unreadable observation of " + id);
    else
      fields[i] = Fixed(value, 3, 14);
  }
  // The text after the last field changes the flags, two characters per observation at 2i and
  // 2i+1.
  if (at < data.size()) ApplyChanges(sat.flags, data.substr(at));
  std::string rinex = v3_ ? id : std::string();
  for (size_t i = 0; i < n; ++i) {
    // RINEX 2 writes five observations a line.
    if (!v3_ && i > 0 && i % 5 == 0) {
      TrimRight(rinex);
      lines.push_back(std::move(rinex));
      rinex.clear();
    }
    rinex += fields[i];
    // A missing value has blank flags; the flags kept for the satellite stay as they are,
    // since the next changes are written against them.
    const bool present = fields[i][13] != ' ';
    // Fixed always ends in a digit, so a blank last column marks a missing value.
    rinex += present && 2 * i < sat.flags.size() ? sat.flags[2 * i] : ' ';
    rinex += present && 2 * i + 1 < sat.flags.size() ? sat.flags[2 * i + 1] : ' ';
  }
  TrimRight(rinex);
  lines.push_back(std::move(rinex));
}

}  // namespace voxtools
