// Exported occupation, antenna, receiver and raw-file functions: they find the current task,
// check their arguments and write their trace lines; the records are built in the job room.
#include <cstring>
#include <new>

#include "base/boundary_guard.h"
#include "base/engine_log.h"
#include "job/navigation_mean.h"
#include "job/occupation_records.h"
#include "job/record_text.h"
#include "platform/platform.h"
#include "run/current_task.h"
#include "run/task.h"
#include "vox/vox_sdk_streams.h"

namespace {

// Returns the current task's job, or null when no task is current. The streams and lookups below
// all go through it.
vox::JobModel* Job() {
  vox::TTask* task = vox::CurrentTask();
  return task != nullptr ? &task->job : nullptr;
}

// Copies all nine members one by one from the SDK record into vox::NavCoord. ToRecord below is the
// exact reverse.
vox::NavCoord FromRecord(const vox_NavCoordData& r) {
  vox::NavCoord c;
  c.x = r.x;
  c.y = r.y;
  c.z = r.z;
  c.sx = r.sx;
  c.sy = r.sy;
  c.sz = r.sz;
  c.rxy = r.rxy;
  c.rxz = r.rxz;
  c.ryz = r.ryz;
  return c;
}

void ToRecord(const vox::NavCoord& c, vox_NavCoordData& r) {
  r.x = c.x;
  r.y = c.y;
  r.z = c.z;
  r.sx = c.sx;
  r.sy = c.sy;
  r.sz = c.sz;
  r.rxy = c.rxy;
  r.rxz = c.rxz;
  r.ryz = c.ryz;
}

// The step of both occupation streams; the fill's own result is not passed on.
template <typename Record>
int32_t NextOccupation(void* stream, Record* out) {
  // The job is needed only to pass to the fill. Without a task, the stream still yields nothing.
  const vox::JobModel* job = Job();
  if (stream == nullptr || out == nullptr || job == nullptr) return 0;
  vox::TOccupItem* occupation = static_cast<vox::OccupationCursor*>(stream)->Next();
  if (occupation == nullptr) return 0;
  // The record type picks the fill at compile time. vox_OccupationData takes the basic fill, and
  // every other record type takes the Ex fill.
  if constexpr (std::is_same_v<Record, vox_OccupationData>) {
    vox::FillOccupationData(*job, *occupation, *out);
  } else {
    vox::FillOccupationDataEx(*job, *occupation, *out);
  }
  return 1;
}

// Unlike NextOccupation, this one returns the fill's own success as 1 or 0.
template <typename Record>
int32_t OccupationData(Record* record) {
  if (record == nullptr) return 0;
  // The record is both input and output: its id is read once here, before the fill overwrites the
  // record.
  const uint32_t id = record->id;
  // The trace is written before the task check, so even a lookup that fails leaves its line in the
  // trace.
  vox::Trace("get occupation data #%08X\n", id);
  const vox::JobModel* job = Job();
  if (job == nullptr) return 0;
  const vox::TOccupItem* occupation = job->FindOccup(id);
  if (occupation == nullptr) return 0;
  if constexpr (std::is_same_v<Record, vox_OccupationData>) {
    return vox::FillOccupationData(*job, *occupation, *record) ? 1 : 0;
  } else {
    return vox::FillOccupationDataEx(*job, *occupation, *record) ? 1 : 0;
  }
}

// Both antenna lookups: the record zeroed, then filled when the job has the antenna.
template <typename Record>
int32_t AntennaType(uint32_t antenna_id, Record* out) {
  if (out == nullptr) return 0;
  // Zeroing comes first, so a 0 return leaves an all-zero record rather than stale host data. For
  // example, an unknown antenna id gives 0 and an empty record.
  std::memset(out, 0, sizeof(*out));
  const vox::JobModel* job = Job();
  const vox::TAntennItem* antenna = job != nullptr ? job->FindAntenna(antenna_id) : nullptr;
  if (antenna == nullptr) return 0;
  if constexpr (std::is_same_v<Record, vox_AntennaData>) {
    vox::FillAntennaData(*antenna, *out);
  } else {
    vox::FillAntennaDataEx(*antenna, *out);
  }
  return 1;
}

}  // namespace

extern "C" {

VOX_API void* VOX_CALL vox_OpenSolOccupStream(void) {
  return vox::Guarded(__func__, [&]() -> void* {
    // Tracing comes before any check, so a failed open is still recorded.
    vox::Trace("open occupation stream\n");
    const vox::JobModel* job = Job();
    if (job == nullptr || job->occupations.empty()) return nullptr;
    // Null is returned when there is no task, when the occupation list is empty, or when the
    // nothrow allocation fails.
    return new (std::nothrow) vox::OccupationCursor(job->occupations.head());
  });
}

VOX_API int32_t VOX_CALL vox_GetNextSolOccup(void* stream, vox_OccupationData* out) {
  return vox::Guarded(__func__, [&]() -> int32_t { return NextOccupation(stream, out); });
}

VOX_API int32_t VOX_CALL vox_GetNextSolOccupEx(void* stream, vox_OccupationDataEx* out) {
  return vox::Guarded(__func__, [&]() -> int32_t { return NextOccupation(stream, out); });
}

VOX_API int32_t VOX_CALL vox_CloseSolOccupStream(void* stream) {
  return vox::Guarded(__func__, [&]() -> int32_t {
    vox::Trace("close occupation stream\n");
    delete static_cast<vox::OccupationCursor*>(stream);
    return 1;
  });
}

VOX_API void* VOX_CALL vox_OpenROccupStream(uint32_t item_id, uint32_t selector) {
  return vox::Guarded(__func__, [&]() -> void* {
    const vox::JobModel* job = Job();
    if (job == nullptr) return nullptr;
    // The chain is chosen by both item_id and selector. A null head means there is nothing to
    // walk, so no stream is made.
    vox::TROccupItem* head = vox::LinkedOccupations(*job, item_id, selector);
    if (head == nullptr) return nullptr;
    return new (std::nothrow) vox::LinkedOccupationCursor(head);
  });
}

VOX_API int32_t VOX_CALL vox_GetNextROccup(void* stream, vox_ROccupData* out) {
  return vox::Guarded(__func__, [&]() -> int32_t {
    if (stream == nullptr || out == nullptr) return 0;
    const vox::TROccupItem* link = static_cast<vox::LinkedOccupationCursor*>(stream)->Next();
    if (link == nullptr) return 0;
    // A link without an occupation still counts as a step: it returns 1 and leaves out unchanged,
    // so the caller cannot tell it from a filled record by the return value.
    if (link->occupation != nullptr) vox::FillLinkedOccupation(*link->occupation, *out);
    return 1;
  });
}

VOX_API int32_t VOX_CALL vox_CloseROccupStream(void* stream) {
  return vox::Guarded(__func__, [&]() -> int32_t {
    delete static_cast<vox::LinkedOccupationCursor*>(stream);
    return 1;
  });
}

VOX_API int32_t VOX_CALL vox_GetOccupationData(vox_OccupationData* record) {
  return vox::Guarded(__func__, [&]() -> int32_t { return OccupationData(record); });
}

VOX_API int32_t VOX_CALL vox_GetOccupationDataEx(vox_OccupationDataEx* record) {
  return vox::Guarded(__func__, [&]() -> int32_t { return OccupationData(record); });
}

VOX_API int32_t VOX_CALL vox_GetAntennaType(uint32_t antenna_id, vox_AntennaData* out) {
  // The lambda has no explicit return type and deduces int32_t from AntennaType.
  return vox::Guarded(__func__, [&] { return AntennaType(antenna_id, out); });
}

VOX_API int32_t VOX_CALL vox_GetAntennaTypeEx(uint32_t antenna_id, vox_AntennaDataEx* out) {
  return vox::Guarded(__func__, [&] { return AntennaType(antenna_id, out); });
}

VOX_API int32_t VOX_CALL vox_GetReceiverData(uint32_t receiver_id, vox_ReceiverData* out) {
  return vox::Guarded(__func__, [&]() -> int32_t {
    if (out == nullptr) return 0;
    const vox::JobModel* job = Job();
    const vox::TReceiverItem* receiver = job != nullptr ? job->FindReceiver(receiver_id) : nullptr;
    if (receiver == nullptr) return 0;
    // The id is handed to the fill separately from the receiver item it was used to find.
    vox::FillReceiverData(receiver_id, *receiver, *out);
    return 1;
  });
}

VOX_API int32_t VOX_CALL vox_GetTrackData(vox_TrackData* record) {
  return vox::Guarded(__func__, [&]() -> int32_t {
    if (record == nullptr) return 0;
    const vox::JobModel* job = Job();
    const vox::TChainItem* file = job != nullptr ? job->FindFile(record->id) : nullptr;
    if (file == nullptr) return 0;
    // Only the file name field is written. The other fields of the record keep whatever the host
    // put there.
    vox::CopyRecordText(record->file_name, file->file_name);
    return 1;
  });
}

VOX_API int32_t VOX_CALL vox_GetNavCoord(uint32_t occupation_id, vox_NavCoordData* out) {
  return vox::Guarded(__func__, [&]() -> int32_t {
    const vox::platform::QuietFloatingPoint quiet;
    // This trace also comes before the null checks, so a null out still leaves a line.
    vox::Trace("get occupation coord #%08X\n", occupation_id);
    vox::TTask* task = vox::CurrentTask();
    if (out == nullptr || task == nullptr) return 0;
    const vox::TOccupItem* occupation = task->job.FindOccup(occupation_id);
    if (occupation == nullptr) return 0;
    // The read happens under the task's solution lock, so it is serialized with other threads that
    // store results. An empty optional gives 0 and leaves out untouched.
    const std::optional<vox::NavCoord> coord = vox::GetNavCoord(*occupation, task->solution_lock);
    if (!coord) return 0;
    ToRecord(*coord, *out);
    return 1;
  });
}

VOX_API int32_t VOX_CALL vox_SetNavCoord(uint32_t occupation_id, const vox_NavCoordData* in) {
  return vox::Guarded(__func__, [&]() -> int32_t {
    const vox::platform::QuietFloatingPoint quiet;
    // The input is checked before tracing, unlike in vox_GetNavCoord, so a null input leaves no
    // trace line.
    if (in == nullptr) return 0;
    vox::Trace("set occupation coord #%08X\n", occupation_id);
    vox::TTask* task = vox::CurrentTask();
    if (task == nullptr) return 0;
    vox::TOccupItem* occupation = task->job.FindOccup(occupation_id);
    if (occupation == nullptr) return 0;
    // The record is converted before SetNavCoord takes the lock. SetNavCoord's true or false
    // becomes 1 or 0.
    return vox::SetNavCoord(*occupation, FromRecord(*in), task->solution_lock) ? 1 : 0;
  });
}

}  // extern "C"
