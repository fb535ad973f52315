/*
 * Describes decoded records as insertion-ordered JSON and renders that JSON as voxdump's text
 * line. Describe writes offset, kind and name, then lets the persistent RecordFields member push
 * the record's fields through a JsonFields adapter. The adapter chooses each field's JSON form:
 * hex strings for words, null-safe numbers for floats, date objects for times and nested objects
 * for lists. TextLine walks the same object back, turning each form into compact text.
 */
#include "record_json.h"

#include <cstdio>

namespace vox::tools {
namespace {

std::string Hex(uint32_t v, int digits) {
  char text[16];
  // The width counts only the digits after 0x, so Hex(0x1F, 4) gives 0x001F, and a wider value
  // prints all of its digits.
  std::snprintf(text, sizeof text, "0x%0*X", digits, v);
  return text;
}

// Single-precision values shown with the digits they carry, not their widened double's.
Json F(float v) {
  char text[32];
  // %.7g keeps only the float's own digits: 0.1f widens to 0.10000000149..., but prints as 0.1 and
  // parses back as the double 0.1.
  std::snprintf(text, sizeof text, "%.7g", static_cast<double>(v));
  // Parsing with exceptions turned off makes text that is not JSON come back as discarded instead
  // of throwing.
  Json parsed = Json::parse(text, nullptr, false);
  return parsed.is_discarded() ? Json(nullptr) : parsed;  // nan and inf have no JSON form
}

std::string Satellite16(uint16_t code) {
  static const char kGroups[] = "GSRJEC??????????";
  char text[8];
  // Bits 6 to 9 pick a letter from the table and the low six bits give the number; for example,
  // code 69 gives table index 1 and number 5, printed as S05.
  std::snprintf(text, sizeof text, "%c%02u", kGroups[(code >> 6) & 0xF], code & 0x3F);
  return text;
}

// The output of RecordFields for voxdump: identifiers and flag words as hexadecimal text,
// flag words with their bits spelled out in "<field>_names", times as {date, gps_seconds}.
class JsonFields {
 public:
  explicit JsonFields(Json& j) : j_(j) {}

  template <typename T>
  void Put(const char* key, const T& value) {
    j_[key] = value;
  }
  template <typename T, size_t N>
  void Put(const char* key, const T (&values)[N]) {
    Json a = Json::array();
    for (const T& v : values)
      a.push_back(v);
    j_[key] = std::move(a);
  }
  void Single(const char* key, float v) { j_[key] = F(v); }
  void Time(const char* key, const RecTime& t) {
    j_[key] = Json{{"date", CalendarText(t)}, {"gps_seconds", t.gps_seconds()}};
  }
  void Word(const char* key, uint32_t v, int digits) { j_[key] = Hex(v, digits); }
  template <size_t N>
  void Words(const char* key, const uint32_t (&values)[N], size_t count) {
    Json a = Json::array();
    // Only the first count words are written, and never more than the array holds.
    for (size_t i = 0; i < count && i < N; ++i)
      a.push_back(Hex(values[i], 8));
    j_[key] = std::move(a);
  }
  void Flags(const char* key, uint32_t v, const std::string& names, int digits) {
    j_[key] = Hex(v, digits);
    j_[std::string(key) + "_names"] = names;
  }
  void Satellite(const char* key, uint16_t code) { j_[key] = Satellite16(code); }
  template <typename Fill>
  void List(const char* key, size_t count, Fill fill) {
    Json a = Json::array();
    for (size_t i = 0; i < count; ++i) {
      Json item;
      // Each list item gets its own JsonFields, so the fill callback writes into a fresh object.
      JsonFields out(item);
      fill(out, i);
      a.push_back(std::move(item));
    }
    j_[key] = std::move(a);
  }

 private:
  Json& j_;
};

}  // namespace

Json RecordDescriber::Describe(const Record& record) {
  // ordered_json keeps insertion order, so offset, kind and name lead the object and TextLine
  // prints the fields in the order RecordFields wrote them.
  Json j;
  j["offset"] = record.offset;
  j["kind"] = record.kind;
  j["name"] = KindName(record.kind);
  JsonFields out(j);
  fields_.Describe(record, out);
  return j;
}

namespace {

std::string Text(const std::string& key, const Json& v);

std::string TextValue(const Json& v) {
  if (v.is_object()) {
    // An object that has a date is taken to be a time written by JsonFields::Time.
    if (v.contains("date")) {
      char seconds[32];
      std::snprintf(seconds, sizeof seconds, "%.3f", v["gps_seconds"].get<double>());
      return v["date"].get<std::string>() + " (GPS " + seconds + " s)";
    }
    std::string out = "{";
    for (auto it = v.begin(); it != v.end(); ++it) {
      if (out.size() > 1) out += ' ';
      out += Text(it.key(), it.value());
    }
    return out + "}";
  }
  if (v.is_array()) {
    std::string out = "(";
    for (size_t i = 0; i < v.size(); ++i)
      out += (i ? ", " : "") + TextValue(v[i]);
    return out + ")";
  }
  if (v.is_string()) {
    const std::string s = v.get<std::string>();
    // Hex words print bare, while other strings keep their JSON quotes and escapes, with invalid
    // UTF-8 replaced.
    if (s.rfind("0x", 0) == 0) return s;
    return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  return v.dump();
}

std::string Text(const std::string& key, const Json& v) {
  // Flag names come out in brackets without their key. The size check keeps a key of exactly
  // _names printing in the normal key=value form.
  if (key.size() > 6 && key.compare(key.size() - 6, 6, "_names") == 0) {
    return "[" + v.get<std::string>() + "]";
  }
  return key + "=" + TextValue(v);
}

}  // namespace

std::string TextLine(const Json& d) {
  std::string out = "@" + std::to_string(d["offset"].get<uint64_t>()) + " " +
                    d["name"].get<std::string>() + "(" + std::to_string(d["kind"].get<int>()) + ")";
  for (auto it = d.begin(); it != d.end(); ++it) {
    if (it.key() == "offset" || it.key() == "kind" || it.key() == "name") continue;
    // No space goes before a _names entry, so the names attach to the flag word just before them,
    // as in flags=0x0003[...].
    out += (it.key().size() > 6 && it.key().ends_with("_names")) ? "" : " ";
    out += Text(it.key(), it.value());
  }
  return out;
}

}  // namespace vox::tools
