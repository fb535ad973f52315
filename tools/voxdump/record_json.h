// Turns decoded result records into ordered JSON objects (the --json output) and into the
// one-line text form of voxdump.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "record_fields.h"

namespace vox::tools {

using Json = nlohmann::ordered_json;

class RecordDescriber {
 public:
  // The record as a JSON object: offset, kind, name, then its fields (record_fields.h).
  // Times are objects with "date" and "gps_seconds"; identifiers and flag words are
  // hexadecimal strings, flag words come with their bits spelled out in "<field>_names";
  // single-precision values have the digits they carry. The records of a file are described
  // in order (see RecordFields).
  Json Describe(const Record& record);

 private:
  RecordFields fields_;
};

// One line of text: "@offset name(kind) key=value ...".
std::string TextLine(const Json& described);

}  // namespace vox::tools
