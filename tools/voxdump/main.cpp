// voxdump: prints the records of a result file (or of an engine thread's temporary file),
// one per line, with the record kinds named and their fields decoded. The file is read one
// record at a time, so any input, however large or endless, is read in bounded memory. A file
// that is cut short or corrupt is printed up to the fault, followed by where the fault is.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <variant>

#include <CLI/CLI.hpp>

#include "record_json.h"
#include "result_reader.h"

namespace {

// voxdump's exit codes (listed in --help and the README).
enum ExitCode {
  kWhole = 0,          // read up to its end record
  kDamaged = 2,        // a record is damaged, or the file ends without its end record
  kNotResultFile = 3,  // empty, or it does not begin with a result file's header
  kUnreadable = 4,     // missing, a folder, or it cannot be opened
  kUsage = 64,         // bad options or arguments
};

const char* kExitCodes =
    "Exit codes:\n"
    "   0  the file was read up to its end record\n"
    "   2  the file is damaged or cut short (no end record): the records before the fault\n"
    "      are printed, then where the fault is\n"
    "   3  not a result file: empty, or it does not begin with a result file's header\n"
    "   4  the file cannot be read: missing, a folder, or no permission\n"
    "  64  usage error: bad options or arguments";

int Refuse(const std::string& path, const std::string& why, int code) {
  std::fprintf(stderr, "voxdump: %s: %s\n", path.c_str(), why.c_str());
  return code;
}

bool IsResultHeader(const vox::tools::Record& record) {
  const auto* header = std::get_if<vox::tools::HeaderRec>(&record.body);
  return header != nullptr && header->magic == "$YRB";
}

std::string Dump(const vox::tools::Json& j) {
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Print the records of a vox result file", "voxdump"};
  app.footer(kExitCodes);
  std::string path;
  bool json = false;
  std::optional<int> kind;
  app.add_option("RESULTFILE", path, "result file or thread file")->required();
  app.add_flag("--json", json, "one JSON object per record");
  app.add_option("--kind", kind, "print only records of this kind")->check(CLI::Range(0, 255));
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? kWhole : kUsage;  // --help ends well
  }

  std::error_code error;
  if (std::filesystem::is_directory(path, error))
    return Refuse(path, "is a folder, not a result file", kUnreadable);
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return Refuse(path, std::string("cannot be opened: ") + std::strerror(errno), kUnreadable);

  vox::tools::ResultStream stream(in);
  std::optional<vox::tools::Record> record = stream.Next();
  // Nothing is printed for a file that does not even begin like a result file: whatever
  // follows would be noise read as records.
  if (!record && !stream.fault())
    return Refuse(path, "empty file, not a result file", kNotResultFile);
  if (!record || !IsResultHeader(*record))
    return Refuse(path, "not a result file (it does not begin with a result file's header)",
                  kNotResultFile);

  vox::tools::RecordDescriber describer;
  bool ended = false;
  for (; record; record = stream.Next()) {
    // Every record is described, also when filtered out, so plot epochs know their lines.
    const vox::tools::Json d = describer.Describe(*record);
    ended = std::holds_alternative<vox::tools::EndRec>(record->body);
    if (kind && *kind != record->kind) continue;
    std::cout << (json ? Dump(d) : vox::tools::TextLine(d)) << '\n';
  }
  std::optional<vox::tools::ReadFault> fault = stream.fault();
  if (!fault && ended) return kWhole;
  if (!fault) {
    fault = vox::tools::ReadFault{stream.offset(),
                                  "an end record, found the end of the file: it is cut short"};
  }
  if (json) {
    std::cout << Dump({{"fault", {{"offset", fault->offset}, {"expected", fault->what}}}}) << '\n';
  } else {
    std::cout << "fault at offset " << fault->offset << ": expected " << fault->what << '\n';
  }
  std::cout.flush();
  std::fprintf(stderr, "voxdump: %s: fault at offset %llu: %s\n", path.c_str(),
               static_cast<unsigned long long>(fault->offset), fault->what.c_str());
  return kDamaged;
}
