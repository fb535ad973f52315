// The decoder of compact (Hatanaka-compressed) RINEX observation files: compact format 1.0
// (RINEX 2 inside) and 3.0 (RINEX 3 and 4 inside), as permanent stations publish them
// (.YYd, .crx, usually also gzip or Unix compressed). It gives back the RINEX text line by
// line, so the RINEX readers read a compact file as they read a plain one.
//
// How the compact form works, in short: the header is the RINEX header after two lines of
// its own. Each epoch line is written as the characters that changed since the previous
// epoch line (a blank keeps the old character, '&' stands for a blank), followed by every
// satellite of the epoch on that same line. A line with the receiver clock offset follows.
// Then one line per satellite: its observations as integers in units of the last RINEX
// digit, each either "k&value" (a new arc of differences of order k starting at value) or
// the k-th difference to the satellite's previous epochs; an empty field is a missing
// value. The loss-of-lock and signal-strength characters of the satellite close the line,
// again as changed characters only. A satellite absent from the previous epoch starts anew.
//
// Faults of the compact text throw std::runtime_error with the file name and the line
// number in the compact file.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "text_input.h"

namespace voxtools {

// True when the line is the first line of a compact RINEX file.
bool IsCompactRinexStart(const std::string& first_line);

class CompactRinexDecoder : public LineSource {
 public:
  // Reads from in, whose next line is the compact file's first line; path names the file in
  // messages.
  CompactRinexDecoder(std::unique_ptr<LineSource> in, std::string path);
  // The line of the compact file read last: the decoder reads a whole epoch at a time, so
  // this is the last line of the epoch the returned line belongs to.
  int line() const override { return in_->line(); }

  // A value whose differences are kept up to some order, as the compact form writes them.
  class Arc {
   public:
    // The value of a field ("k&v" starts an arc, a number continues it); false for a
    // difference without an arc to continue, or an order beyond what the format allows.
    bool Next(const std::string& field, long long& value);
    void Reset() { order_ = -1; }

   private:
    static constexpr int kMaxOrder = 9;
    int order_ = -1;  // -1: no arc
    int filled_ = 0;  // differences known so far (up to order_)
    long long d_[kMaxOrder + 1] = {};
  };

 private:
  struct Satellite {
    std::vector<Arc> arcs;
    std::string flags;
  };

  bool ReadLine(std::string& line) override;
  [[noreturn]] void Fail(const std::string& what) const;
  void ReadHeader();
  void HeaderLine(const std::string& line);
  bool DecodeEpoch();
  void DecodeSatellites(const std::string& epoch_line, const std::string& clock);
  void SatelliteLines(const std::string& id, const std::string& data, Satellite& sat,
                      std::vector<std::string>& lines);
  size_t TypeCount(char system) const;

  std::unique_ptr<LineSource> in_;
  std::string path_;
  bool v3_ = false;  // compact 3.0 (RINEX 3 and 4 inside); else 1.0 (RINEX 2)
  std::deque<std::string> out_;
  std::string epoch_line_;  // the previous epoch line, as decoded
  Arc clock_;
  std::map<std::string, Satellite> satellites_;  // those of the previous epoch
  size_t types_v2_ = 0;
  std::map<char, size_t> types_v3_;
};

}  // namespace voxtools
