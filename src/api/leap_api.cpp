// Exported leap-second functions: the process's table (run/process_leap_table.h).
#include "base/boundary_guard.h"
#include "run/process_leap_table.h"
#include "vox/vox_sdk_leap.h"

extern "C" {

VOX_API uint32_t VOX_CALL vox_GetLeapSeconds(const TimeMs* time) {
  return vox::Guarded(__func__, [&]() -> uint32_t {
    // A null time gives kLeapUnknown instead of being read through. Otherwise the answer comes
    // from the one table the whole process shares.
    if (time == nullptr) return vox::kLeapUnknown;
    return vox::ProcessLeapTable().Get(*time);
  });
}

VOX_API uint32_t VOX_CALL vox_GetLeapChanges(const TimeMs* first, const TimeMs* second) {
  return vox::Guarded(__func__, [&]() -> uint32_t {
    // If either bound is null the call returns 0 without consulting the table.
    if (first == nullptr || second == nullptr) return 0;
    return vox::ProcessLeapTable().Changes(*first, *second);
  });
}

VOX_API uint32_t VOX_CALL vox_SetLeapSeconds(const TimeMs* time, uint32_t leap_seconds) {
  return vox::Guarded(__func__, [&]() -> uint32_t {
    // The same null rule as vox_GetLeapSeconds applies here. Set's own result is passed back
    // unchanged.
    if (time == nullptr) return vox::kLeapUnknown;
    return vox::ProcessLeapTable().Set(*time, leap_seconds);
  });
}

}  // extern "C"
