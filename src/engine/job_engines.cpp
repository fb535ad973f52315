/*
 * Keeps the processing and static engines of one job in two slots, each paired with the parameter
 * names its last fill enumerated.
 */
#include "engine/job_engines.h"

#include "engine/engine_params.h"

namespace vox {

JobEngines::~JobEngines() {
  static_.reset();
  processing_.reset();
}

Status JobEngines::LoadEngine(EngineRole role, const std::string& path) {
  return LoadEngineInto(Slot(role), path);
}

std::unique_ptr<ParamBlock> JobEngines::CreateJobBlock(EngineRole role) {
  std::unique_ptr<ParamBlock> block;
  CreateParamBlock(block, engine(role));
  return block;
}

bool JobEngines::FillParameters(EngineRole role, const JobSection& section, ParamBlock& block) {
  // FillParams clears the role's name list before enumerating, so the list holds only the names
  // from the latest fill.
  return FillParams(engine(role), section, &block, &Names(role));
}

std::vector<std::string> JobEngines::ParameterNames(EngineRole role) {
  return Names(role);
}

}  // namespace vox
