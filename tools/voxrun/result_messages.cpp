/*
 * Reads the result file record by record through ResultStream and prints each message record whose
 * masked type is an error or a warning, counting it as it goes. Other records are skipped. A
 * damaged stream ends the loop, and its fault offset and reason are reported after the messages
 * already printed.
 */
#include "result_messages.h"

#include <fstream>
#include <optional>
#include <variant>

#include "result_reader.h"
#include "vox/vox_sdk_results.h"

namespace voxrun {

ResultMessageCount PrintResultMessages(const std::string& path, std::FILE* out) {
  ResultMessageCount count;
  std::ifstream in(path, std::ios::binary);
  // An unreadable file is noted on out and gives zero counts, so the caller's error check does not
  // fire.
  if (!in) {
    std::fprintf(out, "voxrun: the result file cannot be read for its messages\n");
    return count;
  }
  vox::tools::ResultStream stream(in);
  while (std::optional<vox::tools::Record> record = stream.Next()) {
    const auto* message = std::get_if<vox::tools::MessageRec>(&record->body);
    if (message == nullptr) continue;
    // Only the masked bits decide the kind; message types outside error and warning are neither
    // printed nor counted.
    const uint32_t type = message->type & VOX_MSG_RECORD_TYPE_MASK;
    if (type == VOX_MSG_RECORD_ERROR) {
      ++count.errors;
      std::fprintf(out, "error: %s\n", message->text.c_str());
    } else if (type == VOX_MSG_RECORD_WARNING) {
      ++count.warnings;
      std::fprintf(out, "warning: %s\n", message->text.c_str());
    }
  }
  // Messages before the fault have already been printed and counted, so a damaged file still
  // reports what could be read.
  if (stream.fault()) {
    std::fprintf(out, "voxrun: the result file is damaged at offset %llu: %s\n",
                 static_cast<unsigned long long>(stream.fault()->offset),
                 stream.fault()->what.c_str());
  }
  return count;
}

}  // namespace voxrun
