// WriteAll: the report printed and written into every format at once (voxprocess, and
// voxreport's users who want all files).
#include <cerrno>
#include <cstring>
#include <fstream>

#include "survey_report.h"

namespace vox::tools::report {
namespace {

using Writer = void (*)(const SurveyReport&, std::ostream&);

// The file is truncated and opened in binary so that line ends are written as given. The stream is
// checked again after close so that a failed write is reported; an empty string means success.
std::string WriteFile(const std::string& path, const SurveyReport& report, Writer write) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return path + ": cannot be written: " + std::strerror(errno);
  write(report, out);
  out.close();
  if (!out) return path + ": could not be written whole";
  return "";
}

}  // namespace

std::string WriteAll(const std::string& result_path, const std::string& job_path,
                     const std::string& out_stem, std::ostream& text) {
  SurveyReport report;
  std::string why;
  const ReadStatus status = ReadReport(result_path, job_path, report, why);
  // Every other status still gives a report worth writing; `why` keeps its message and is returned
  // once all files are written. Files that were written before a failing one are left in place.
  if (status == ReadStatus::kNotResultFile || status == ReadStatus::kUnreadable) return why;
  WriteText(report, text);
  static const std::pair<const char*, Writer> kFormats[] = {
      {".txt", WriteText}, {".json", WriteJson},       {".pos", WritePos},
      {".csv", WriteCsv},  {".geojson", WriteGeoJson}, {".kml", WriteKml}};
  for (const auto& [extension, write] : kFormats) {
    const std::string problem = WriteFile(out_stem + extension, report, write);
    if (!problem.empty()) return problem;
  }
  return why;
}

}  // namespace vox::tools::report
