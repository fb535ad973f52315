/*
 * Matches the epochs of a base and a rover receiver whose tags differ by a few milliseconds,
 * builds a double-difference epoch from each matched pair, and thins one receiver's epochs to a
 * coarser interval. Pairing and thinning both take their tolerance from ToleranceOf. Both scan the
 * epochs in order, so they expect epochs sorted by time. NominalIntervalMs gives the interval that
 * sets the tolerance and decides whether thinning is needed.
 */
#include "epoch_pairing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "broadcast.h"

namespace voxeng::io {

namespace {

// A tenth of the interval, capped at kMaxPairingMs, with a non-positive interval getting the cap.
// For example, 200 ms gives 20, 1000 ms gives 100 and 5000 ms gives min(100, 500) = 100.
int64_t ToleranceOf(int64_t interval_ms) {
  return interval_ms > 0 ? std::min(kMaxPairingMs, interval_ms / 10) : kMaxPairingMs;
}

// Keeps only the satellites both receivers saw, taking the first rover satellite with the same prn
// and id. A satellite with a prn uses only the GPS orbit lookup, and one without uses only the
// other systems' lookup; it is dropped when that lookup gives nothing. L1 phase and
// second-frequency values are zeroed unless both receivers have them, and third-frequency values
// are set only when both receivers have code and phase there.
DdEpoch Join(const EpochObs& b, const EpochObs& r, const OrbitLookup& orbit,
             const BroadcastLookup& other) {
  DdEpoch dd;
  dd.t_base = b.t;
  dd.t_rover = r.t;
  for (const SatObs& sb : b.sats) {
    const auto sr = std::find_if(r.sats.begin(), r.sats.end(),
                                 [&](const SatObs& s) { return s.prn == sb.prn && s.id == sb.id; });
    if (sr == r.sats.end()) continue;
    const vox_GpsOrbitParams* o = sb.prn != 0 ? orbit(sb.prn, b.t) : nullptr;
    const Broadcast* any = sb.prn == 0 && other ? other(sb.id, b.t) : nullptr;
    if (o == nullptr && any == nullptr) continue;
    const bool phase = sb.l1 != 0 && sr->l1 != 0;
    const bool code2 = sb.p2 != 0 && sr->p2 != 0;
    const bool phase2 = sb.l2 != 0 && sr->l2 != 0;
    DdSatellite s{
        sb.prn != 0 ? sb.prn : sb.id, o, sb.p1, sr->p1, phase ? sb.l1 : 0.0, phase ? sr->l1 : 0.0,
        sb.slip || sr->slip};
    if (any != nullptr) {
      // Each system's own two frequencies; its satellites are differenced among themselves.
      s.broadcast = any;
      s.system = sb.system;
      s.wavelength = VOX_SPEED_OF_LIGHT / FirstFrequency(any->system);
      s.wavelength2 = VOX_SPEED_OF_LIGHT / SecondFrequency(any->system);
      s.wavelength3 = VOX_SPEED_OF_LIGHT / ThirdFrequency(any->system);
    }
    // BeiDou's third band carries B2I on the second generation of satellites and B2b on the
    // third: double differences across the two need not be integers, so it stays out.
    if (sb.l3 != 0 && sr->l3 != 0 && sb.p3 != 0 && sr->p3 != 0 &&
        sb.system != static_cast<int>(Gnss::kBeidou)) {
      s.base_code3 = sb.p3;
      s.rover_code3 = sr->p3;
      s.base_phase3 = sb.l3;
      s.rover_phase3 = sr->l3;
      // A slip on the first or second frequency of either receiver also marks the third frequency
      // as slipped.
      s.slip3 = s.slip || sb.slip2 || sr->slip2;
    }
    s.base_code2 = code2 ? sb.p2 : 0.0;
    s.rover_code2 = code2 ? sr->p2 : 0.0;
    s.base_phase2 = phase2 ? sb.l2 : 0.0;
    s.rover_phase2 = phase2 ? sr->l2 : 0.0;
    s.slip2 = sb.slip2 || sr->slip2;
    dd.sats.push_back(s);
  }
  return dd;
}

}  // namespace

int64_t DiffMs(const TimeMs& a, const TimeMs& b) {
  // Widened to 64 bits before subtracting, so an earlier a gives a negative result instead of
  // wrapping. For a = 30.003 s and b = 29.996 s: (30 - 29) * 1000 + (3 - 996) = 7.
  return (int64_t{a.seconds} - int64_t{b.seconds}) * 1000 + (int64_t{a.ms} - int64_t{b.ms});
}

TimeMs ShiftMs(const TimeMs& t, int64_t ms) {
  // Times before the origin clamp to zero rather than wrap in the unsigned fields.
  const int64_t total = std::max<int64_t>(0, int64_t{t.seconds} * 1000 + t.ms + ms);
  return TimeMs{static_cast<uint32_t>(total / 1000), static_cast<uint16_t>(total % 1000)};
}

int64_t NominalIntervalMs(const std::vector<EpochObs>& epochs) {
  std::vector<int64_t> steps;
  for (size_t k = 1; k < epochs.size(); ++k)
    if (const int64_t d = DiffMs(epochs[k].time, epochs[k - 1].time); d > 0) steps.push_back(d);
  if (steps.empty()) return 0;
  // Zero and negative steps (repeated or out-of-order tags) are left out. With an even count, the
  // upper of the two middle steps is taken. Steps of 1000, 1000 and 5000 give 1000, so one gap
  // does not move the result.
  std::nth_element(steps.begin(), steps.begin() + steps.size() / 2, steps.end());
  return steps[steps.size() / 2];
}

int64_t PairingToleranceMs(const std::vector<EpochObs>& base, const std::vector<EpochObs>& rover) {
  const int64_t a = NominalIntervalMs(base), b = NominalIntervalMs(rover);
  // Takes the smaller interval that is known; with neither known, ToleranceOf(0) gives
  // kMaxPairingMs.
  const int64_t smaller = a == 0 ? b : b == 0 ? a : std::min(a, b);
  return ToleranceOf(smaller);
}

std::vector<DdEpoch> PairEpochs(const std::vector<EpochObs>& base,
                                const std::vector<EpochObs>& rover, const OrbitLookup& orbit,
                                int64_t tolerance_ms, const BroadcastLookup& other) {
  std::vector<DdEpoch> out;
  size_t j = 0;  // rover epochs before j are paired or too early for every base epoch left
  for (size_t i = 0; i < base.size(); ++i) {
    const TimeMs& tb = base[i].time;
    // Both lists must be in time order, because j only moves forward.
    while (j < rover.size() && DiffMs(rover[j].time, tb) < -tolerance_ms)
      ++j;
    if (j == rover.size()) break;
    size_t k = j;
    // Walks forward while the next rover epoch is strictly nearer the base tag, so on a tie the
    // earlier one stays.
    while (k + 1 < rover.size() &&
           std::llabs(DiffMs(rover[k + 1].time, tb)) < std::llabs(DiffMs(rover[k].time, tb)))
      ++k;
    const int64_t offset = std::llabs(DiffMs(rover[k].time, tb));
    // The base epoch goes unpaired here. With tolerance 100, base epochs at 0 and 1000 and a rover
    // epoch at 995: base 0 sees offset 995 and is skipped, and base 1000 pairs at offset 5.
    if (offset > tolerance_ms) continue;
    // The next base epoch may lie nearer this rover epoch (irregular data): it takes it.
    if (i + 1 < base.size() && std::llabs(DiffMs(rover[k].time, base[i + 1].time)) < offset)
      continue;
    out.push_back(Join(base[i], rover[k], orbit, other));
    // Moves past the rover epoch just used, so no rover epoch pairs twice.
    j = k + 1;
  }
  return out;
}

std::vector<EpochObs> ThinEpochs(std::vector<EpochObs> epochs, uint32_t interval_ms,
                                 uint32_t origin_seconds) {
  const int64_t interval = interval_ms;
  // Data already at about the interval (its tags drift) or coarser keeps every epoch.
  if (interval == 0 || interval * 10 <= NominalIntervalMs(epochs) * 11) return epochs;
  const int64_t tolerance = ToleranceOf(interval);
  const TimeMs origin{origin_seconds, 0};
  std::vector<EpochObs> out;
  bool any = false;
  int64_t last_slot = 0;
  int64_t last_offset = 0;
  for (EpochObs& e : epochs) {
    const int64_t since = DiffMs(e.time, origin);
    // Milliseconds stay exact in a double; floor keeps epochs before the origin right too.
    const auto slot = static_cast<int64_t>(std::floor(double(since) / double(interval) + 0.5));
    // Measures the distance to the nearest multiple. With interval 5000, an epoch at 10003 ms gets
    // slot 2 and offset 3, within tolerance 100. One at 12500 ms gets slot 3 and offset 2500, and
    // is dropped.
    const int64_t offset = std::llabs(since - slot * interval);
    if (offset > tolerance) continue;
    // Time order keeps all epochs of one slot together, so only the last kept slot is compared. A
    // nearer epoch replaces it, and a tie keeps the earlier one.
    if (any && slot == last_slot) {
      if (offset < last_offset) {
        out.back() = std::move(e);
        last_offset = offset;
      }
      continue;
    }
    out.push_back(std::move(e));
    any = true;
    last_slot = slot;
    last_offset = offset;
  }
  return out;
}

}  // namespace voxeng::io
