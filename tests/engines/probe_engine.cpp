// The probe engine: a complete engine built on the public SDK alone that walks every stream
// over the job's occupations, points, vectors and fans, stores navigation coordinates, runs
// threads of its own, reports progress and messages, and writes everything it read to a text
// file that the tests compare against the job.
//
// Its parameters come from the job's [JOB] section (or a vector's or fan's section):
//   ProbeOut=<path>        the file it writes (nothing is written without it)
//   ProbeThreads=<n>       threads of its own, each registered with vox_InitNewThread
//   ProbeSlowMs=<ms>       sleep this long in each of 20 work steps
//   ProbeHonourBreak=1     stop the work steps once _eng_BreakProcess was called
//   ProbeResults, ProbeEphemeris, ProbeEpochs: the optional modes of probe_modes.h
//   ProbeFault=<mode>      misbehave instead, right after the start: "throw" a C++ exception,
//                          "crash" on a null pointer, "hang" (report progress until
//                          _eng_BreakProcess) or "write" ProbeMessages messages of 200 bytes
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "probe_modes.h"
#include "probe_output.h"
#include "test_engine.h"

namespace {

#pragma pack(push, 1)
// Packed so the parameter header comes first at offset 0 with no padding anywhere: _eng_SetParam
// casts the ParameterBlock pointer it receives straight to a ProbeBlock, and
// _eng_GetParamBlockSize reports exactly sizeof(ProbeBlock).
struct ProbeBlock {
  ParameterBlock header;
  char out[256];
  int32_t threads;
  int32_t slow_ms;
  int32_t honour_break;
  int32_t results;
  int32_t epochs;
  char ephemeris[128];
  char fault[16];
  int32_t messages;
};
#pragma pack(pop)

// Written by _eng_BreakProcess and read by the work-step and hang loops, which can run on
// different threads, so it is atomic; _eng_ProcessGroup clears it at the start of each group.
std::atomic<bool> g_break{false};

// An empty block, ready to be filled by vox_Get...Property.
ProbeBlock EmptyBlock() {
  ProbeBlock block;
  // Zeroing leaves every text field an empty string and every number 0, which _eng_ProcessGroup
  // reads as "mode off" for any property that is never filled.
  std::memset(&block, 0, sizeof(block));
  // The same size _eng_GetParamBlockSize reports, and the minimum _eng_SetParam requires before it
  // writes into a block.
  block.header.allocated = sizeof(block);
  return block;
}

using probe::Output;

void WalkSolution(Output& out) {
  // Both records are zeroed first, so any field the calls leave alone prints as 0 instead of stack
  // garbage.
  vox_SolutionData data;
  std::memset(&data, 0, sizeof(data));
  vox_GetSolutionData(&data);
  vox_SolutionDataEx ex;
  std::memset(&ex, 0, sizeof(ex));
  vox_GetSolutionDataEx(&ex);
  uint32_t solution = 0;
  vox_GetSolutionByVector(0, &solution);
  out.Line("solution kind=%u name=%s extra=%u type=%u one=%u", data.job_kind, data.job_name,
           ex.max_extra_bases, vox_GetSolutionType(), solution);
}

void WalkAntenna(Output& out, uint32_t id) {
  vox_AntennaDataEx antenna;
  // A lookup that returns 0 prints nothing for this antenna.
  if (vox_GetAntennaTypeEx(id, &antenna) == 0) return;
  out.Line("antenna id=%08X slots=%u mask=%08X", antenna.id, antenna.slot_count,
           antenna.pattern_mask);
}

void WalkOccupations(Output& out) {
  void* stream = vox_OpenSolOccupStream();
  if (stream == nullptr) return out.Line("occupations none");
  vox_OccupationDataEx record;
  for (;;) {
    // The record is reused on every pass, so it is cleared and its mask set again; otherwise one
    // occupation's fields could carry over into the next.
    std::memset(&record, 0, sizeof(record));
    record.mask =
        VOX_OCC_NAME | VOX_OCC_ANTENNA | VOX_OCC_METEO | VOX_OCC_SIGNALS | VOX_OCC_SAT_STATES;
    if (vox_GetNextSolOccupEx(stream, &record) == 0) break;
    out.Line(
        "occupation id=%08X point=%08X file=%08X receiver=%08X epochs=%u interval=%u "
        "mask=%08X name=%s",
        record.occupation_id, record.point_id, record.file_id, record.receiver_id,
        record.epoch_count, record.epoch_interval_ms, record.mask, record.name);
    // GLONASS 6 and 7, and GALILEO 11, from the state tables (two bits per satellite).
    const uint32_t glonass = record.sat_states[1][0];
    // Row 1 holds GLONASS and row 3 GALILEO; with two bits per satellite, satellite n sits at bit
    // 2n, so R6 is at shift 12, R7 at 14 and E11 at 22.
    const uint32_t galileo = record.sat_states[3][0];
    out.Line("states id=%08X R6=%u R7=%u E11=%u", record.occupation_id, (glonass >> 12) & 3,
             (glonass >> 14) & 3, (galileo >> 22) & 3);
    // The same occupation by identifier, plain form.
    vox_OccupationData plain;
    std::memset(&plain, 0, sizeof(plain));
    // Only the id and a name-only mask go in; the call's result is printed next to the name, so a
    // failed lookup shows up in the report.
    plain.id = record.occupation_id;
    plain.mask = VOX_OCC_NAME;
    const int32_t found = vox_GetOccupationData(&plain);
    out.Line("occupation_plain id=%08X result=%d name=%s", plain.id, found, plain.name);
    if (record.antenna.id != 0) WalkAntenna(out, record.antenna.id);
    if (record.receiver_id != 0) {
      vox_ReceiverData receiver;
      // The receiver line appears only when the lookup returns non-zero.
      if (vox_GetReceiverData(record.receiver_id, &receiver) != 0)
        out.Line("receiver id=%08X vendor=%s name=%s serial=%s", receiver.id, receiver.vendor,
                 receiver.name, receiver.serial);
    }
    if (record.file_id != 0) {
      vox_TrackData track;
      // The id is the only input; file_name is printed only when the call reports success.
      track.id = record.file_id;
      if (vox_GetTrackData(&track) != 0)
        out.Line("track id=%08X name=%s", track.id, track.file_name);
    }
  }
  vox_CloseSolOccupStream(stream);
}

void WalkSites(Output& out, const char* label) {
  void* stream = vox_OpenPointStream();
  if (stream == nullptr) return out.Line("points none");
  // Each call returns the next point id, and 0 ends the walk.
  for (uint32_t id = vox_GetPointId(stream); id != 0; id = vox_GetPointId(stream)) {
    vox_SiteData site;
    std::memset(&site, 0, sizeof(site));
    site.id = id;
    const int32_t result = vox_GetSiteData(&site);
    out.Line("%s id=%08X result=%d type=%u count=%u x=%.4f y=%.4f z=%.4f rms=%.4f name=%s", label,
             site.id, result, site.site_type, site.occupation_count, site.x, site.y, site.z,
             site.rms, site.name);
  }
  vox_ClosePointStream(stream);
}

// Builds a comma-separated list of 8-digit hex occupation ids, for example "0000000A,0000000B". A
// stream that fails to open gives "-", and an open stream with no records gives an empty string.
// Vectors pass selector 1, fans 0.
std::string LinkedOccupations(uint32_t id, uint32_t selector) {
  std::string list;
  void* stream = vox_OpenROccupStream(id, selector);
  if (stream == nullptr) return "-";
  vox_ROccupData record;
  while (vox_GetNextROccup(stream, &record) != 0) {
    char text[16];
    // At most a comma, eight hex digits and the terminator, which is 10 bytes, well inside 16.
    std::snprintf(text, sizeof(text), "%s%08X", list.empty() ? "" : ",", record.occupation_id);
    list += text;
  }
  vox_CloseROccupStream(stream);
  return list;
}

void WalkVectors(Output& out, const ProbeBlock& job_block) {
  void* stream = vox_OpenVectorStream();
  if (stream == nullptr) return out.Line("vectors none");
  vox_VectorData record;
  while (vox_GetNextVector(stream, &record) != 0) {
    vox_VectorData again;
    std::memset(&again, 0, sizeof(again));
    again.id = vox_ItemNumber(VOX_TAG_VECTOR, record.id);  // the bare number finds it too
    const int32_t found = vox_GetVectorData(&again);
    // A fresh zeroed block per vector, compared against the job's block so the report shows
    // whether this vector's section differs from [JOB].
    ProbeBlock property = EmptyBlock();
    vox_GetVectorProperty(record.id, &property.header);
    out.Line("vector id=%08X points=%08X,%08X names=%s,%s again=%d occups=%s size=%u same=%d",
             record.id, record.first_point_id, record.second_point_id, record.first_point_name,
             record.second_point_name, found, LinkedOccupations(record.id, 1).c_str(),
             property.header.size, vox_CompareVectorProperty(&property.header, &job_block.header));
  }
  vox_CloseVectorStream(stream);
}

void WalkFans(Output& out) {
  void* stream = vox_OpenFanStream();
  if (stream == nullptr) return out.Line("fans none");
  vox_FanData record;
  while (vox_GetNextFan(stream, &record) != 0) {
    ProbeBlock property = EmptyBlock();
    const int32_t has_property = vox_GetFanProperty(record.id, &property.header);
    TRayStream* rays = vox_OpenRayStream(record.id, 0);
    // Mode 0 is opened and kept; read_refused prints 1 when opening mode 1 returns null.
    const bool refused = vox_OpenRayStream(record.id, 1) == nullptr;
    out.Line(
        "fan id=%08X base=%08X rover=%08X base_name=%s rover_name=%s occups=%s "
        "property=%d rays=%d read_refused=%d",
        record.id, record.base_point_id, record.rover_file_id, record.base_point_name,
        record.rover_file_name, LinkedOccupations(record.id, 0).c_str(), has_property,
        rays != nullptr, refused);
    vox_CloseRayStream(rays);
  }
  vox_CloseFanStream(stream);
}

// Every occupation gets navigation coordinates at x = its number, sigma 1 m.
void StoreNavCoords(Output& out) {
  // Each occupation gets x equal to its item number and a sigma of 1 on every axis, and is read
  // back at once. The report shows set, get and the returned x, and the following site_after walk
  // shows what the points look like afterwards.
  void* stream = vox_OpenSolOccupStream();
  if (stream == nullptr) return;
  vox_OccupationData record;
  for (;;) {
    // With mask 0 no optional parts are asked for; it is reset on each pass because the record is
    // reused.
    record.mask = 0;
    if (vox_GetNextSolOccup(stream, &record) == 0) break;
    vox_NavCoordData coord;
    std::memset(&coord, 0, sizeof(coord));
    coord.x = vox_ItemNumber(VOX_TAG_OCCUPATION, record.occupation_id);
    coord.sx = coord.sy = coord.sz = 1.0f;
    const int32_t set = vox_SetNavCoord(record.occupation_id, &coord);
    vox_NavCoordData back;
    const int32_t got = vox_GetNavCoord(record.occupation_id, &back);
    out.Line("navcoord id=%08X set=%d get=%d x=%.1f", record.occupation_id, set, got, back.x);
  }
  vox_CloseSolOccupStream(stream);
}

void RunThreads(Output& out, const vox_ThreadContext* context, int32_t count) {
  std::vector<std::thread> threads;
  // Sized before any thread starts, so the vector never reallocates and each thread's reference to
  // its own element stays valid.
  std::vector<vox_ThreadContext> contexts(static_cast<size_t>(count));
  for (int32_t k = 0; k < count; ++k) {
    threads.emplace_back([&out, &contexts, context, k] {
      vox_ThreadContext& own = contexts[static_cast<size_t>(k)];
      own = *context;
      const uint32_t init = vox_InitNewThread(&own);
      // Shows whether vox_InitNewThread gave the thread a writer different from the task's.
      const bool own_writer = own.writer != context->writer;
      own.progress(own.writer, 50);
      char text[32];
      std::snprintf(text, sizeof(text), "probe thread %d", k);
      own.message(own.writer, VOX_MSG_INFO, text);
      void* points = vox_OpenPointStream();  // streams work from any thread
      const uint32_t first_point = vox_GetPointId(points);
      vox_ClosePointStream(points);
      const uint32_t released = vox_DeleteThread(&own);
      out.Line("thread init=%u own_writer=%d flags=%08X first_point=%08X delete=%u", init,
               own_writer, own.flags & VOX_CONTEXT_OWN_THREAD, first_point, released);
    });
  }
  // Every lambda captures out and contexts by reference, so all threads must finish before this
  // function returns.
  for (std::thread& t : threads)
    t.join();
}

// The work steps: progress reports (which let vox run its break check) and optional sleeps.
void WorkSteps(Output& out, const vox_ThreadContext* context, const ProbeBlock& block) {
  // Twenty steps of 5 report progress 5, 10, ... 100.
  for (int step = 1; step <= 20; ++step) {
    if (block.slow_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(block.slow_ms));
    const uint32_t flags = context->progress(context->writer, step * 5);
    // The break is checked after the step's progress report, so "honoured at step k" means k
    // reports were made; without ProbeHonourBreak the break is ignored.
    if (block.honour_break != 0 && g_break.load()) {
      out.Line("break honoured at step %d", step);
      return;
    }
    // Only the last step's flags are printed.
    if (step == 20) out.Line("steps done flags=%08X", flags);
  }
}

uint32_t Misbehave(const vox_ThreadContext* context, const ProbeBlock& block) {
  // Modes are compared in turn; an unknown mode matches none of them and the group just returns 0.
  const std::string mode = block.fault;
  if (mode == "throw") throw std::runtime_error("probe: asked to throw");
  if (mode == "crash") test_engine::WriteThroughNull();
  if (mode == "hang") {
    // Bounded only so that a broken break cannot hold the test suite for ever.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Progress rises by 1 every 2 ms up to 90 and then stays at 90 until a break or the 60 s
    // limit.
    for (int percent = 0; !g_break.load() && std::chrono::steady_clock::now() < give_up;) {
      context->progress(context->writer, percent < 90 ? ++percent : percent);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    context->message(context->writer, VOX_MSG_INFO,
                     g_break.load() ? "probe: broken" : "probe: gave up");
  }
  // "%-199d|" left-justifies the index in 199 characters and adds '|', so each message is 200
  // characters plus the terminator.
  char text[201];
  // Only "write" sends messages, ProbeMessages of them; for any other mode the loop runs zero
  // times.
  for (int i = 0; mode == "write" && i < block.messages; ++i) {
    std::snprintf(text, sizeof text, "%-199d|", i);
    context->message(context->writer, VOX_MSG_INFO, text);
  }
  return 0;
}

template <size_t N>
void SetText(char (&field)[N], const char* value) {
  // snprintf cuts a value longer than the field to N-1 characters and always terminates it.
  std::snprintf(field, sizeof(field), "%s", value);
}

}  // namespace

TEST_ENGINE_REQUIRED_FUNCTIONS(VOX_ENGINE_INTERFACE_VERSION)

VOX_ENGINE_EXPORT uint32_t VOX_CALL _eng_GetParamBlockSize(void) {
  return sizeof(ProbeBlock);
}

VOX_ENGINE_EXPORT uint32_t VOX_CALL _eng_InitParamBlock(ParameterBlock* block) {
  // Nothing else is initialised here; defaults come from the zeroed blocks that EmptyBlock builds.
  block->size = block->allocated;
  return 0;
}

VOX_ENGINE_EXPORT uint32_t VOX_CALL _eng_EnumParamName(vox_EnumParamCallback callback,
                                                       void* context) {
  // Every name goes out with 0 as its second argument, and the callback's return value is ignored.
  for (const char* name :
       {"ProbeOut", "ProbeThreads", "ProbeSlowMs", "ProbeHonourBreak", "ProbeResults",
        "ProbeEphemeris", "ProbeEpochs", "ProbeFault", "ProbeMessages"})
    callback(context, 0, name);
  return 0;
}

VOX_ENGINE_EXPORT uint32_t VOX_CALL _eng_SetParam(ParameterBlock* header, const char* name,
                                                  const char* value) {
  // A block smaller than ProbeBlock is left untouched, so the cast below never writes past what
  // was allocated; the function returns 0 in both cases.
  if (header->allocated < sizeof(ProbeBlock)) return 0;
  ProbeBlock* block = reinterpret_cast<ProbeBlock*>(header);
  // Each name is compared on its own and unknown names change nothing. atoi turns non-numeric text
  // into 0, which switches that mode off.
  if (std::strcmp(name, "ProbeOut") == 0) SetText(block->out, value);
  if (std::strcmp(name, "ProbeThreads") == 0) block->threads = std::atoi(value);
  if (std::strcmp(name, "ProbeSlowMs") == 0) block->slow_ms = std::atoi(value);
  if (std::strcmp(name, "ProbeHonourBreak") == 0) block->honour_break = std::atoi(value);
  if (std::strcmp(name, "ProbeResults") == 0) block->results = std::atoi(value);
  if (std::strcmp(name, "ProbeEpochs") == 0) block->epochs = std::atoi(value);
  if (std::strcmp(name, "ProbeEphemeris") == 0) SetText(block->ephemeris, value);
  if (std::strcmp(name, "ProbeFault") == 0) SetText(block->fault, value);
  if (std::strcmp(name, "ProbeMessages") == 0) block->messages = std::atoi(value);
  return 0;
}

VOX_ENGINE_EXPORT uint32_t VOX_CALL _eng_BreakProcess(void) {
  // Only sets the flag; it takes effect in WorkSteps when ProbeHonourBreak is set, and in the
  // "hang" fault.
  g_break.store(true);
  return 0;
}

VOX_ENGINE_EXPORT uint32_t VOX_CALL _eng_ProcessGroup(vox_ThreadContext* context) {
  // Clears any break left over from an earlier group, so it cannot cut this one short.
  g_break.store(false);
  ProbeBlock block = EmptyBlock();
  // The job's properties go into a fresh block; properties that are absent stay zero and their
  // modes stay off.
  vox_GetSolutionProperty(0, &block.header);

  Output out(block.out);
  out.Line("start id=%u flags=%08X", context->id, context->flags);
  context->message(context->writer, VOX_MSG_INFO, "probe: start");
  // A fault skips every walk. Misbehave's return value, or its exception, becomes the result of
  // the group.
  if (block.fault[0] != '\0') return Misbehave(context, block);
  WalkSolution(out);
  WalkOccupations(out);
  // The sites are walked before and after StoreNavCoords, so the report shows both states.
  WalkSites(out, "site");
  WalkVectors(out, block);
  WalkFans(out);
  StoreNavCoords(out);
  WalkSites(out, "site_after");
  if (block.threads > 0) RunThreads(out, context, block.threads);
  if (block.results != 0) probe::StoreResults(out, context, block.results);
  if (block.ephemeris[0] != '\0') probe::ReadEphemerides(out, block.ephemeris);
  if (block.epochs != 0) probe::ReadEpochs(out);
  // The work steps run last, so a break that arrives during slow steps comes after all the reading
  // is already in the report.
  WorkSteps(out, context, block);
  context->message(context->writer, VOX_MSG_INFO, "probe: end");
  out.Line("end");
  return 0;
}
