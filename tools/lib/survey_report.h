// The survey report of a result file: read it (with its job file when given) into the model of
// survey_report_model.h, then print it as text for a surveyor, as JSON, or as the exchange
// files other tools read: position files (.pos), CSV, GeoJSON and KML.
//
// Reads the result format through result_reader.h only, one record at a time: a result file of
// any size is read in bounded memory apart from the rays it holds.
#pragma once

#include <ostream>
#include <string>

#include "survey_report_engine_names.h"
#include "survey_report_model.h"

namespace vox::tools::report {

// How reading a result file ended.
enum class ReadStatus {
  kWhole,          // up to its end record
  kDamaged,        // a damaged record, or no end record: the report holds what came before
  kNotResultFile,  // empty, or it does not begin with a result file's header
  kUnreadable,     // missing, a folder, no permission
  kJobUnreadable,  // the result was read, the job file given with it could not be
};

// Reads the result file, and the job file when job_path is not empty, into `report`. `why`
// says what went wrong (naming the file) for every status but kWhole.
ReadStatus ReadReport(const std::string& result_path, const std::string& job_path,
                      SurveyReport& report, std::string& why);

// The formats, each written whole to `out`.
void WriteText(const SurveyReport& report, std::ostream& out);
void WriteJson(const SurveyReport& report, std::ostream& out);
void WritePos(const SurveyReport& report, std::ostream& out);
void WriteCsv(const SurveyReport& report, std::ostream& out);
void WriteGeoJson(const SurveyReport& report, std::ostream& out);
void WriteKml(const SurveyReport& report, std::ostream& out);

// Reads the result file (and the job file when job_path is not empty), prints the text
// report to `text`, and writes out_stem + ".txt", ".json", ".pos", ".csv", ".geojson",
// ".kml". Returns an empty string on success, else the reason (naming the file). A damaged
// or cut result file still gives the report and its files, of what was read before the fault,
// and the reason.
std::string WriteAll(const std::string& result_path, const std::string& job_path,
                     const std::string& out_stem, std::ostream& text);

}  // namespace vox::tools::report
