// Building blocks of the double-difference estimators (internal to this library): the
// geometry of one epoch, the weights of correlated double differences, the ambiguity columns
// of a session and the accumulation of epochs into normal equations.
#pragma once

#include <map>
#include <span>
#include <utility>
#include <vector>

#include "double_difference.h"

namespace voxeng::dd {

// What one satellite contributes to one epoch after the geometry is computed.
struct SatGeometry {
  const DdSatellite* obs = nullptr;
  Vec3 unit_rover{};     // from the rover towards the satellite
  double computed = 0;   // (rho + tropo) rover minus base, m
  double elevation = 0;  // at the base
  bool HasPhase(Signal s = Signal::kL1) const;
  bool HasCode(bool iono_free) const;
  // Rover minus base, in metres: the code, and the phase of a signal.
  double Code(bool iono_free) const;
  double Phase(Signal s) const;
  // Metres per unit of the signal's ambiguity: its wavelength, or 1 (metres) ionosphere-free.
  double AmbiguityScale(Signal s) const;
  bool Slipped(Signal s) const;
};

// How much noisier than one frequency a combination is (1 for a single frequency).
double NoiseFactor(Signal s);
double CodeNoiseFactor(bool iono_free);

// The satellites of an epoch above the mask, with ranges from both receivers.
std::vector<SatGeometry> Geometry(const DdEpoch& e, const Vec3& base, const Vec3& rover,
                                  const DdOptions& o);

// Weight matrix of the double differences of `rows` against reference `ref`.
SymMatrix DdWeights(const std::vector<SatGeometry>& g, size_t ref, const std::vector<size_t>& rows,
                    double sigma);
// Design row of the rover position (and, when o.estimate_zenith, of the relative zenith delay
// as unknown 3) for satellite j against the reference.
std::vector<double> PositionRow(const SatGeometry& j, const SatGeometry& ref, size_t unknowns,
                                const DdOptions& o);
// The first ambiguity column: after the position and the zenith delay, when estimated.
inline size_t FirstAmbiguity(const DdOptions& o) {
  return o.estimate_zenith ? 4 : 3;
}

// The reference satellite of each system in a session, by system; the third frequency's by
// ReferenceKey (fewer satellites send it, and the first frequency's reference may not).
using References = std::map<int, int>;  // as BaselineSolution::references
inline int ReferenceKey(int system, Signal s) {
  constexpr int kThirdFrequencyKeys = 100;  // above every system
  return s == Signal::kL5 ? system + kThirdFrequencyKeys : system;
}
// Per system, the satellite with phase in most epochs above the mask (ties: the higher), and
// when o.signals hold the third frequency, its own reference by the same rule.
References PickReferences(std::span<const DdEpoch> epochs, const Vec3& base,
                          std::span<const Vec3> rovers, const DdOptions& o);
// The same from the session's geometry (see SessionGeometry), by the phase of `first`.
References PickReferences(const std::vector<std::vector<SatGeometry>>& geometry, Signal first);
// The index in g of the reference of `system`, with the phase of signal s (any signal when
// s is null); g.size() when the epoch lacks it.
size_t ReferenceIndex(const std::vector<SatGeometry>& g, const References& refs, int system,
                      const Signal* s = nullptr);

// Code double differences of one epoch, each system against its highest satellite; position
// unknowns are the first three.
void AddCodeBlock(NormalEquations& ne, const std::vector<SatGeometry>& g, size_t unknowns,
                  const DdOptions& o);
// Phase double differences of one epoch for every signal of o.signals; column[k * S + s] is
// the ambiguity column of g[k] and signal s (S signals), or -1. With `known`, an ambiguity
// whose known[column - first_known] is a number is taken as given and has no column (NaN:
// still unknown).
void AddPhaseBlock(NormalEquations& ne, const std::vector<SatGeometry>& g, const References& refs,
                   const std::vector<int>& column, size_t unknowns, const DdOptions& o,
                   const std::vector<double>* known = nullptr, size_t first_known = 0);
double VarianceFactor(const NormalEquations& ne, const std::vector<double>& x);

// Ambiguity bookkeeping of a session: one column per satellite arc and signal (a new arc
// starts when the satellite was missing from the previous epoch or lost lock).
class AmbiguityColumns {
 public:
  // Call for every epoch in order with its geometry; returns the column of each satellite and
  // signal, index k * signals.size() + s (-1 for references and satellites without that
  // phase). Columns count from `first`.
  std::vector<int> Assign(const std::vector<SatGeometry>& g, const References& refs,
                          const std::vector<Signal>& signals, size_t first);
  size_t count() const { return sat_of_column_.size(); }
  const std::vector<int>& sats() const { return sat_of_column_; }
  const std::vector<Signal>& signals() const { return signal_of_column_; }
  const std::vector<size_t>& epochs() const { return epochs_of_column_; }  // epochs per arc

 private:
  std::map<std::pair<int, int>, size_t> open_;  // (sat, signal) -> index of its current arc
  std::vector<int> sat_of_column_;
  std::vector<Signal> signal_of_column_;
  std::vector<size_t> epochs_of_column_;
};

// Geometry of every epoch (over the options' threads): satellites, and which of them the
// estimators can use, do not depend on the rover, so the columns of a session are assigned
// once from it.
std::vector<std::vector<SatGeometry>> SessionGeometry(std::span<const DdEpoch> epochs,
                                                      const Vec3& base,
                                                      std::span<const Vec3> rovers,
                                                      const DdOptions& o);

// The most chunks ForEpochChunks cuts: enough for any thread count the engines use, few
// enough that merging the chunks' sums is cheap.
inline constexpr size_t kEpochChunks = 16;

// Cuts epoch_count epochs into a fixed number of chunks (whatever the thread count) and runs
// body(chunk, from, to) for each over the options' threads; returns the chunk count.
size_t ForEpochChunks(size_t epoch_count, const DdOptions& o,
                      const std::function<void(size_t chunk, size_t from, size_t to)>& body);

// Sums per-epoch contributions into normal equations of `unknowns` unknowns over the options'
// threads. The epochs are cut into a fixed number of chunks summed in order, so the result
// does not depend on the number of threads.
NormalEquations AccumulateEpochs(size_t epoch_count, size_t unknowns, const DdOptions& o,
                                 const std::function<void(size_t epoch, NormalEquations& ne)>& add);

}  // namespace voxeng::dd
