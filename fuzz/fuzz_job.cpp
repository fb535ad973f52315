// The job text: carriage returns removed, run variables substituted (with variables that
// refer to each other) and the result parsed into a job model through a binder that loads
// nothing but answers like an engine with a parameter block. Every input gets a leap-second
// table of its own, so that inputs do not depend on each other.
#include <cstdint>
#include <memory>
#include <string>

#include "job/engine_binder.h"
#include "job/job_model.h"
#include "job/job_parser.h"
#include "job/job_text.h"
#include "job/leap_seconds.h"

namespace {

class FakeBinder : public vox::EngineBinder {
 public:
  vox::Status LoadEngine(vox::EngineRole, const std::string& path) override {
    if (!path.empty() && path.back() != '/') return vox::Status::Ok();
    return vox::Status::Failure("not found");
  }
  std::unique_ptr<vox::ParamBlock> CreateJobBlock(vox::EngineRole) override {
    return vox::ParamBlock::Create(64);
  }
  bool FillParameters(vox::EngineRole, const vox::JobSection& section, vox::ParamBlock&) override {
    for (const char* name : {"Elevation", "StartPoint", "Mask", "Interval"})
      vox::EngineParameterValue(section, name);
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  vox::VarList vars;
  vars.Add("ROOT=/nonexistent/vox-fuzz");
  vars.Add("NAME=$(ROOT)/job");
  vars.Add("EMPTY");
  vox::RemoveCarriageReturns(text);
  static_cast<void>(vox::SubstituteVariables(text, vars));

  vox::JobParseInput in;
  in.job_folder = "/nonexistent/vox-fuzz/";
  in.module_path = "/nonexistent/vox-fuzz/lib/libvox.so";
  in.cpu_count = 2;
  FakeBinder binder;
  vox::LeapTable leaps;
  vox::JobModel model;
  static_cast<void>(vox::ParseJob(text, in, binder, leaps, model));
  return 0;
}
