/*
 * Gathers the job's inputs and outputs as named file keys, then fails on the first output whose
 * key matches an input or a later output.
 */
#include "run/output_paths.h"

#include <vector>

#include "platform/platform.h"

namespace vox {
namespace {

struct NamedFile {
  std::string what;  // "raw filter '/x/filter.so'"
  std::string key;   // platform::FileKey of its path
};

// Empty paths are skipped, so an unset output or input never matches anything.
void Add(std::vector<NamedFile>& files, std::string what, const std::string& path) {
  if (!path.empty()) files.push_back({what + " '" + path + "'", platform::FileKey(path)});
}

// The section name of an item: its tag's section and its number.
std::string Section(const char* name, uint32_t id, uint32_t tag) {
  // For example, an item whose id is kFileTag + 3 gives "FILE:3".
  return std::string(name) + ":" + std::to_string(id - tag);
}

}  // namespace

Status CheckOutputPaths(const JobModel& job, const std::string& job_path) {
  std::vector<NamedFile> inputs;
  Add(inputs, "job file", job_path);
  for (const TChainItem& file : job.files)
    Add(inputs, "data file of " + Section("FILE", file.id, kFileTag), file.path);
  Add(inputs, "engine", job.engine_path);
  Add(inputs, "static engine", job.static_engine_path);
  Add(inputs, "raw filter", job.raw_filter_path);

  std::vector<NamedFile> outputs;
  Add(outputs, "result file", job.result_path);
  for (const TOccupItem& occupation : job.occupations)
    Add(outputs, "NMEA output of " + Section("OCCUP", occupation.id, kOccupTag),
        occupation.nmea_path);
  for (const TFanItem& fan : job.fans)
    Add(outputs, "NMEA output of " + Section("FAN", fan.id, kFanTag), fan.nmea_path);
  // The result file's companions overwrite and remove what they find as well.
  if (!job.result_path.empty()) {
    // A result path "/r/a.res" also claims "/r/a.res.tmp" and "/r/a.res.lock", so an NMEA path
    // with either name fails.
    Add(outputs, "temporary result file", job.result_path + ".tmp");
    Add(outputs, "result lock file", job.result_path + ".lock");
  }

  // Outputs are checked against inputs before each other, and j starts after i, so each pair is
  // compared once. A result path equal to an NMEA path reports the NMEA output as the same file as
  // the result file.
  for (size_t i = 0; i < outputs.size(); ++i) {
    for (const NamedFile& input : inputs) {
      if (outputs[i].key == input.key)
        return Status::Failure(outputs[i].what + " would overwrite the " + input.what);
    }
    for (size_t j = i + 1; j < outputs.size(); ++j) {
      if (outputs[i].key == outputs[j].key)
        return Status::Failure(outputs[j].what + " is the same file as the " + outputs[i].what);
    }
  }
  return Status::Ok();
}

}  // namespace vox
