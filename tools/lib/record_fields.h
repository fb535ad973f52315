// The fields of each result record kind: their names, their order and how each is to be
// read, written once for every tool that lists records field by field (voxdump's JSON and
// text, the Python package's record frames).
//
// A tool hands RecordFields::Describe an output of its own, with these members:
//   Put(key, value)                  a plain number or text, or an array of plain numbers
//   Single(key, float)               a single-precision value
//   Time(key, RecTime)               a time (calendar date and GPS seconds)
//   Word(key, uint32_t, digits)      an identifier or bit word (voxdump: hexadecimal)
//   Words(key, const uint32_t (&)[N], count)
//   Flags(key, value, names, digits) a flag word with its bits spelled out in names
//   Satellite(key, uint16_t)         a satellite code (group in bits 6-9, number below)
//   List(key, count, fill)           a list of objects: fill(item_output, index) for each
// so that each decides how a kind of value is shown and no tool keeps its own list of fields.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "result_reader.h"
#include "survey_report_engine_names.h"

namespace vox::tools {

// Bits spelled out, "|" between them.
std::string MessageTypeNames(uint32_t type);
std::string VectorFlagNames(uint32_t flags);
std::string FanFlagNames(uint32_t flags);
std::string RayFlagNames(uint32_t flags);
std::string PlotLineFlagNames(uint16_t flags);
std::string SatelliteFlagNames(uint16_t flags);

class RecordFields {
 public:
  // The record's fields after offset, kind and name (which the caller writes). Reads the
  // records of a file in order: a message that names one of our reference engines changes
  // the names of the engine's values in the vector results (rays) after it, and the plot
  // epochs take their lines' names from the line records before them.
  template <typename Out>
  void Describe(const Record& record, Out& out);

 private:
  template <typename Out>
  void Fields(const VectorRec& r, Out& out) const;
  template <typename Out>
  void Fields(const RayRec& r, Out& out) const;
  template <typename Out>
  void Fields(const PlotEpochRec& r, Out& out) const;
  void Remember(const MessageRec& r);
  void Remember(const PlotLineRec& r);
  std::string LineName(uint16_t stream_id, uint16_t index) const;

  std::map<std::pair<uint16_t, uint16_t>, std::string> v101_names_;  // (stream, line)
  bool vector_values_ = false, ray_values_ = false;                  // named by a reference engine
};

template <typename Out>
void SpanFieldsOf(const SpanFields& s, Out& out) {
  out.Time("span_start", s.start);
  out.Time("span_end", s.end);
  out.Put("span_value1", s.value1);
  out.Put("span_value2", s.value2);
  out.Single("span_float", s.value);
  out.Put("span_name", s.name);
}

template <typename Out>
void RecordFields::Fields(const VectorRec& r, Out& out) const {
  out.Word("vector", r.number, 8);
  out.Flags("flags", r.flags, VectorFlagNames(r.flags), 8);
  out.Put("base", r.base);
  out.Put("baseline", r.baseline);
  if (vector_values_) {  // what our reference engines store there
    out.Put("double_differences", r.values_80[0]);
    out.Put("common_epochs", r.values_80[1]);
    out.Put("reference_satellite", r.values_80[2]);
    out.Put("ambiguities", r.values_80[3]);
    out.Single("rms", r.value_96);
    out.Single("ratio", r.value_100);
    out.Word("base_occupation", r.values_32[0], 8);
    out.Word("rover_occupation", r.values_32[1], 8);
    out.Put("first_common_epoch", r.values_32[2]);
    out.Put("last_common_epoch", r.values_32[3]);
    out.Single("sigma0", r.value_48);
    out.Single("base_rms", r.value_52);
  } else {  // under the SDK's names of the vector result
    out.Put("stored_a", r.values_80);
    out.Single("stored_b", r.value_96);
    out.Single("stored_c", r.value_100);
    out.Put("stored_d", r.values_32);
    out.Single("stored_e", r.value_48);
    out.Single("stored_f", r.value_52);
  }
  if (r.has_span) {
    out.Word("from_point", r.from_point, 8);
    out.Word("to_point", r.to_point, 8);
    SpanFieldsOf(r.span, out);
  }
  if (r.has_extra) {
    out.Put("extra_marker", r.extra_marker);
    out.Single("extra", r.extra);
  }
}

template <typename Out>
void RecordFields::Fields(const RayRec& r, Out& out) const {
  out.Word("fan", r.fan, 8);
  out.Flags("flags", r.flags, RayFlagNames(r.flags), 8);
  out.Time("time", r.time);
  out.Put("offset_xyz", r.offset);
  if (ray_values_) {
    out.Put("double_differences", r.values[0]);
    out.Put("reference_satellite", r.values[1]);
    out.Put("position_rms_mm", r.values[2]);
  } else {
    out.Words("values", r.values, 3);
  }
  out.Single("hdop", r.hdop);
  out.Put("satellites", r.satellites);
}

template <typename Out>
void RecordFields::Fields(const PlotEpochRec& r, Out& out) const {
  out.Time("time", r.time);
  out.Put("stream", r.stream_id);
  out.Put("count", static_cast<uint64_t>(r.values.size()));
  out.List("values", r.values.size(), [&](auto& e, size_t i) {
    const PlotValue& v = r.values[i];
    if (r.v101) {
      e.Put("line", v.index);
      e.Put("line_name", LineName(r.stream_id, v.index));
    } else {
      e.Flags("line_flags", v.flags, PlotLineFlagNames(v.flags), 4);
      e.Put("sat_a", v.sat_a);
      e.Put("sat_b", v.sat_b);
    }
    e.Single("value", v.value);
  });
}

template <typename Out>
void RecordFields::Describe(const Record& record, Out& out) {
  std::visit(
      [&](const auto& r) {
        using T = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<T, HeaderRec>) {
          out.Put("magic", r.magic);
          out.Put("format", r.format);
        } else if constexpr (std::is_same_v<T, MessageRec>) {
          out.Flags("type", r.type, MessageTypeNames(r.type), 2);
          out.Put("depth", r.depth);
          out.Put("text", r.text);
          Remember(r);
        } else if constexpr (std::is_same_v<T, SolutionStartRec>) {
          out.Put("solution_type", r.type);
          out.Word("solution_flags", r.flags, 8);
        } else if constexpr (std::is_same_v<T, VectorRec> || std::is_same_v<T, RayRec> ||
                             std::is_same_v<T, PlotEpochRec>) {
          Fields(r, out);
        } else if constexpr (std::is_same_v<T, OccupationRec>) {
          out.Word("occupation", r.occupation, 8);
          out.Word("point", r.point, 8);
          out.Word("antenna", r.antenna, 8);
          out.Time("first_epoch", r.first);
          out.Time("last_epoch", r.last);
          out.Put("epochs", r.epochs);
          out.Put("l1_offsets", r.l1_offsets);
          out.Put("l2_offsets", r.l2_offsets);
          out.Put("nav", r.nav);
          out.Put("nav_sigma", r.nav_sigma);
          out.Put("point_name", r.point_name);
          out.Put("receiver", r.receiver);
          out.Put("antenna_name", r.antenna_name);
        } else if constexpr (std::is_same_v<T, FanRec>) {
          out.Word("fan", r.number, 8);
          out.Flags("flags", r.flags, FanFlagNames(r.flags), 8);
          out.Put("position", r.position);
          if (r.has_span) {
            out.Word("fan_id", r.fan_id, 8);
            SpanFieldsOf(r.span, out);
          }
        } else if constexpr (std::is_same_v<T, PlotLineRec>) {
          if (r.v101) {
            out.Put("stream", r.stream_id);
            out.Flags("line_flags", r.flags, PlotLineFlagNames(r.flags), 4);
            out.Satellite("sat_a", r.sat_a);
            out.Satellite("sat_b", r.sat_b);
          } else {
            out.Put("value", r.value);
          }
          out.Put("line", r.index);
          out.Put("line_name", r.name);
          Remember(r);
        } else if constexpr (std::is_same_v<T, SatelliteRec>) {
          out.Flags("flags", r.flags, SatelliteFlagNames(r.flags), 4);
          out.Put("plot_counter", r.plot_counter);
          // The wide kinds hold satellite codes, the others a byte each.
          const bool wide = record.kind == 52 || record.kind == 55;
          if (wide) {
            out.Satellite("code_a", r.code_a);
            out.Satellite("code_b", r.code_b);
          } else {
            out.Word("code_a", r.code_a, 2);
            out.Word("code_b", r.code_b, 2);
          }
          if (r.timed) {
            out.Time("time1", r.time1);
            out.Time("time2", r.time2);
            out.Put("value", r.value);
            out.Single("value_f", r.value_f);
            out.Words("values", r.values, std::extent_v<decltype(r.values)>);
          } else {
            out.Words("values", r.values, 3);
          }
        } else if constexpr (std::is_same_v<T, UnknownRec>) {
          out.Put("payload_bytes", static_cast<uint64_t>(r.payload.size()));
        }
      },
      record.body);
}

}  // namespace vox::tools
