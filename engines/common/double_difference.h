// Double differences between two receivers (base and rover) and two satellites: receiver and
// satellite clocks cancel, and on short baselines so do most of the atmosphere. Code double
// differences give a baseline to decimetres in one epoch; carrier phase double differences
// with their ambiguities give it to millimetres once the ambiguities are known.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "combinations.h"
#include "geodesy.h"
#include "least_squares.h"
#include "vox/vox_sdk_fields.h"

namespace voxeng {

struct Broadcast;  // broadcast.h

// One satellite seen by both receivers in one epoch. The first frequency is L1 (or the
// constellation's band nearest it), the second L2 (or its second band).
struct DdSatellite {
  int sat = 0;                                // caller's identifier, stable across epochs
  const vox_GpsOrbitParams* orbit = nullptr;  // broadcast ephemeris valid at the epoch
  double base_code = 0, rover_code = 0;       // m
  double base_phase = 0, rover_phase = 0;     // cycles, 0 when absent
  bool slip = false;  // either receiver lost the phase count here: a new ambiguity starts
  double base_code2 = 0, rover_code2 = 0;    // m, second frequency, 0 when absent
  double base_phase2 = 0, rover_phase2 = 0;  // cycles, second frequency, 0 when absent
  bool slip2 = false;
  // The third frequency, where both receivers track it (0 when absent). Receivers flag no
  // loss of lock of their own for it: a loss on either other frequency starts it anew.
  double base_code3 = 0, rover_code3 = 0;    // m
  double base_phase3 = 0, rover_phase3 = 0;  // cycles
  bool slip3 = false;
  // Satellites are differenced only against a reference of their own system: receivers
  // delay the signals of each constellation differently.
  int system = 0;
  double wavelength = kL1Wavelength, wavelength2 = kL2Wavelength;  // m
  double wavelength3 = kL5Wavelength;                              // m
  // Satellites of the other systems come with their ephemeris of any system instead of orbit.
  const Broadcast* broadcast = nullptr;
};

struct DdEpoch {
  double t_base = 0;  // receive time tags (GPS seconds since the time origin)
  double t_rover = 0;
  std::vector<DdSatellite> sats;
};

// The phase observables an estimator uses: each frequency with integer ambiguities (kL5: the
// third, GPS/QZSS L5, Galileo E5b), or the ionosphere-free combination of the first two,
// whose ambiguities are not integers.
enum class Signal { kL1 = 0, kL2 = 1, kIonoFree = 2, kL5 = 3 };

// Runs body(0) .. body(count - 1), possibly on several threads; returns when all are done.
using ParallelFor = std::function<void(size_t count, const std::function<void(size_t)>& body)>;
// Told the number of epochs each pass of an estimator has just handled (from the thread that
// handled them): the engines turn the sum into their progress.
using EpochsDone = std::function<void(size_t epochs)>;

struct DdOptions {
  double elevation_mask = 15.0 * kDeg;
  double code_sigma = 0.5;     // m, one receiver, zenith
  double phase_sigma = 0.003;  // m, one receiver, zenith
  std::vector<Signal> signals = {Signal::kL1};
  bool iono_free_code = false;            // code on the ionosphere-free combination
  bool fix_integers = true;               // false: float ambiguities only
  bool troposphere = true;                // model the (small) difference of the two delays
  bool estimate_zenith = false;           // a relative zenith delay of the rover as unknown 3
  int iterations = 4;                     // relinearisations of the rover position
  const ParallelFor* parallel = nullptr;  // epoch work over threads; null: the caller's
  const EpochsDone* progress = nullptr;   // null: nobody counts
};

// Beyond this length the ionosphere no longer cancels between the receivers.
inline constexpr double kLongBaseline = 20000.0;  // m

// True when most satellite observations carry both frequencies at both receivers.
bool MostlyDualFrequency(const std::vector<DdEpoch>& epochs);
// True when any satellite observation carries the third frequency's phase at both receivers.
bool AnyThirdFrequency(const std::vector<DdEpoch>& epochs);

// Sets options' signals: both frequencies with integer ambiguities where the data has them;
// when `no_cancel` says why the ionosphere does not cancel between the receivers (a baseline
// longer than kLongBaseline, or an ionosphere difference that moves, see iono_check.h), the
// ionosphere-free combination, whose ambiguities are not integers, so the solution stays
// float. Returns why it may not be fixed ("" when it may).
std::string ChooseSignals(bool dual, const std::string& no_cancel, DdOptions& options);

// Joins the third frequency to options that fix the first two with integers, for a session
// that did not fix with two: its integers tie the other two together (their differences are
// wide lanes of 0.75 m to 5.9 m), which can decide a search that two frequencies leave open.
// False (options unchanged) when the options are not those of two frequencies.
bool JoinThirdFrequency(DdOptions& options);

struct BaselineSolution {
  bool ok = false;
  Vec3 rover{};             // ECEF, m
  SymMatrix covariance{3};  // m^2, scaled by the variance factor
  double sigma0 = 0;
  size_t observations = 0;  // double differences used
  // Carrier-phase solutions only:
  std::map<int, int> references;      // the reference satellite of each system
  std::vector<Signal> signals;        // whose ambiguities these are
  std::vector<int> ambiguity_sats;    // the satellite of each ambiguity (reference excluded)
  std::vector<double> ambiguities;    // float values, or the integers when fixed (cycles)
  std::vector<bool> ambiguity_fixed;  // per ambiguity: held at its integer
  int reference_sat = 0;              // of the first system
  bool fixed = false;
  double ratio = 0;           // second-best over best integer candidate
  size_t fixed_count = 0;     // ambiguities fixed (a reliable subset may be all there is)
  std::string why_not_fixed;  // empty when fixed
  // A fix of several frequencies whose position then came from L1 alone keeps what the
  // joint fix found (its signals, and per column of that session the integer or NaN), so
  // that a long baseline can take its position from L1 and L2 together later.
  std::vector<Signal> joint_signals;
  std::vector<double> joint_integers;
};

// Rover position from code double differences over all epochs (static: one position for
// all; pass a single epoch for a kinematic position).
BaselineSolution SolveCodeBaseline(std::span<const DdEpoch> epochs, const Vec3& base,
                                   const Vec3& rover_approx, const DdOptions& options = {});

// Static rover position from carrier-phase double differences of options.signals (with code
// double differences holding the ambiguities until the geometry has changed enough), float
// ambiguities, then an integer fix (see ambiguity_fix.h) accepted only when it is sound: the
// ratio reaches `min_ratio`, the fixed residuals agree with the float ones, and enough
// satellites and epochs support it. Otherwise the float solution, with why_not_fixed saying
// why. Ionosphere-free ambiguities are never fixed.
BaselineSolution SolvePhaseBaseline(std::span<const DdEpoch> epochs, const Vec3& base,
                                    const Vec3& rover_approx, const DdOptions& options = {},
                                    double min_ratio = 3.0);

// A moving rover from carrier-phase double differences of options.signals: one position per epoch,
// one ambiguity per satellite arc, solved together (the positions are eliminated epoch by epoch, so
// the cost grows linearly with the epochs), then fixed to integers when the ratio reaches
// `min_ratio`. Epochs without the reference satellite get no position.
struct KinematicSolution {
  bool ok = false;
  bool fixed = false;
  double ratio = 0;
  int reference_sat = 0;
  std::string why_not_fixed;  // empty when fixed
  std::vector<int> ambiguity_sats;
  std::vector<double> ambiguities;
  std::vector<bool> epoch_ok;         // per input epoch
  std::vector<Vec3> rover;            // per input epoch
  std::vector<SymMatrix> covariance;  // per input epoch, 3 x 3, m^2 (a-priori weights)
};
KinematicSolution SolveKinematicPhase(std::span<const DdEpoch> epochs, const Vec3& base,
                                      std::span<const Vec3> rover_approx,
                                      const DdOptions& options = {}, double min_ratio = 3.0);

}  // namespace voxeng
