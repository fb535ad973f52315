// The keys the job reader looks up, for the job-file reference and its test: the same table
// the job-file warnings check every line against (job_warnings.cpp).
#pragma once

#include <string>
#include <vector>

namespace vox {

// A key by its section: "JOB", "STATIC", or a numbered section by its prefix ("FILE:",
// "OCCUP:" and so on).
struct SectionKey {
  std::string section;
  std::string key;
};
std::vector<SectionKey> KnownJobKeys();

}  // namespace vox
