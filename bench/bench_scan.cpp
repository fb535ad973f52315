// Scan throughput: a one-day 1 Hz raw file (36 satellites of four systems, three signals
// each, tag-51 epochs) scanned by the library, side by side with a plain sequential read of
// the same bytes (map the file, sum its words). Prints MB/s and epochs/s of both and their
// ratio. Times are the thread's CPU time (see bench_common.h). Then the epoch stream over the same
// file (every epoch and every satellite record of one occupation), against the same plain read.
//
// Usage: vox_bench_scan [--keep PATH] [--rounds N]
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_common.h"
#include "job/items.h"
#include "raw/ephemeris_store.h"
#include "raw/epoch_stream.h"
#include "raw/meteo_track.h"
#include "raw/precise_store.h"
#include "raw/scan.h"
#include "raw_writer.h"

namespace {

using Clock = std::chrono::steady_clock;
// One epoch per second for a day. main returns 1 unless the last scan counted exactly this many.
constexpr uint32_t kEpochs = 86400;
constexpr uint32_t kDay = 12000;

// 12 GPS, 8 GLONASS, 8 GALILEO, 8 BDS, each with three signals (code and phase).
std::vector<voxtools::RawSatellite> Satellites(uint32_t epoch) {
  using voxtools::RawSignal;
  // A system letter, its satellite count and the codes of its three signals.
  struct Sys {
    char letter;
    unsigned count;
    uint8_t signals[3];
  };
  // 12 + 8 + 8 + 8 = 36 satellites, so each epoch carries 108 signals.
  const Sys systems[] = {{'G', 12, {16, 20, 36}},
                         {'R', 8, {16, 17, 34}},
                         {'E', 8, {18, 82, 98}},
                         {'C', 8, {33, 34, 114}}};
  std::vector<voxtools::RawSatellite> sats;
  for (const Sys& s : systems) {
    for (unsigned n = 1; n <= s.count; ++n) {
      voxtools::RawSatellite sat{voxtools::SatCode51(s.letter, n), 40, 1, {}};
      for (int k = 0; k < 3; ++k) {
        // The range grows 0.8 per epoch and is offset 1000 per satellite number and 1 per signal,
        // so no two records repeat. For example, G3 at epoch 10 with k = 2 gives 2.0e7 + 3000 + 8
        // + 2 = 20003010.
        const double range = 2.0e7 + n * 1000.0 + epoch * 0.8 + k;
        sat.signals.push_back(RawSignal::Tag51(s.signals[k], range, range / 0.19 + 0.25 * k));
      }
      sats.push_back(std::move(sat));
    }
  }
  return sats;
}

// Builds the whole file in memory before saving it. main times this with the wall clock and keeps
// it out of the measured rounds.
void WriteDay(const std::string& path) {
  voxtools::RawWriter w;
  w.Header().Receiver("bench", "", "0001", "Bench", "1.0").TimeRef("GPS", {0, kDay}, {}, 18);
  // Each epoch is tagged 51, and its time steps by 1000 per epoch.
  for (uint32_t e = 0; e < kEpochs; ++e)
    w.Epoch(51, e * 1000, Satellites(e));
  w.EndOfData();
  w.Save(path);
}

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// The plain read: map the whole file and sum it as 64-bit words.
double PlainRead(const std::string& path, uint64_t& sum) {
  // The CPU time includes open, fstat, mmap with its page faults, and munmap, so the baseline pays
  // the same file costs a real reader does.
  const double start = voxbench::ThreadCpuSeconds();
  const int fd = ::open(path.c_str(), O_RDONLY);
  struct stat st {};
  ::fstat(fd, &st);
  const size_t size = static_cast<size_t>(st.st_size);
  void* view = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  const auto* p = static_cast<const uint8_t*>(view);
  uint64_t s = 0;
  size_t i = 0;
  // memcpy reads each word without alignment assumptions. The tail loop adds any bytes left over:
  // a 20-byte file gives two words and then 4 single bytes.
  for (; i + 8 <= size; i += 8) {
    uint64_t v;
    std::memcpy(&v, p + i, 8);
    s += v;
  }
  for (; i < size; ++i)
    s += p[i];
  ::munmap(view, size);
  ::close(fd);
  // The sum leaves the function and is printed as a checksum, so the reading loop cannot be
  // optimised away.
  sum = s;
  return voxbench::ThreadCpuSeconds() - start;
}

// A log sink that drops every message, so logging adds nothing to the measured time.
void Discard(void*, const char*) {}

// Each call builds fresh ephemeris, precise and meteo stores, so every round pays for filling them
// as well as for the scan.
double Scan(const std::string& path, uint32_t& epochs) {
  const double start = voxbench::ThreadCpuSeconds();
  vox::TChainItem file(1, path, false, false);
  vox::EphemerisStore eph;
  vox::PreciseStore precise;
  vox::MeteoTrackList meteo;
  vox::ScanSinks sinks;
  sinks.ephemerides = &eph;
  sinks.precise = &precise;
  sinks.meteo = &meteo;
  sinks.log = {&Discard, nullptr};
  const int status = vox::ScanFile(file, sinks);
  // The time is taken before the status is checked and printed, so the report stays out of the
  // measurement.
  const double s = voxbench::ThreadCpuSeconds() - start;
  // An incomplete scan is reported but still timed; its epoch count then decides main's exit code.
  if (status != vox::kScanComplete) std::fprintf(stderr, "scan status %d\n", status);
  epochs = file.epoch_count;
  return s;
}

// The whole day through the epoch stream of one occupation over the file: every epoch and
// every satellite record. Returns the satellite records read.
struct StreamRun {
  double seconds = 0;
  uint64_t epochs = 0;
  uint64_t satellites = 0;
};

// The constructor scans the file once, with only a log sink and outside any timing, so that Read
// measures only the epoch stream.
class DayStream {
 public:
  // file_ is declared before occupation_, so it is already built when SetFile receives its
  // address.
  explicit DayStream(const std::string& path) : file_(1, path, false, false), occupation_(1) {
    occupation_.SetFile(&file_);
    vox::ScanSinks sinks;
    sinks.log = {&Discard, nullptr};
    status_ = vox::ScanFile(file_, sinks);
  }
  // main falls back to an "n/a" row when the constructor's scan did not complete.
  bool usable() const { return status_ == vox::kScanComplete; }

  StreamRun Read() {
    StreamRun run;
    const double start = voxbench::ThreadCpuSeconds();
    vox::LeapTable leaps;
    // When Open returns no stream, the loop condition below reads nothing and the run reports zero
    // epochs.
    auto stream = vox::EpochStream::Open(occupation_, leaps, 0, nullptr, nullptr);
    vox_EpochData epoch{};
    vox_EpochSatData sat{};
    double sum = 0;
    // Find with nullptr positions the stream on the first epoch, and GetNext advances it. The
    // inner loop drains every satellite record of the current epoch before moving on.
    for (bool ok = stream && stream->Find(nullptr, epoch); ok; ok = stream->GetNext(epoch)) {
      ++run.epochs;
      while (stream->GetSatellite(sat)) {
        ++run.satellites;
        sum += sat.values[0];
      }
    }
    run.seconds = voxbench::ThreadCpuSeconds() - start;
    // The sum of the first values goes into a volatile member, so the satellite reads are kept.
    sink_ = sum;
    return run;
  }

 private:
  vox::TChainItem file_;
  vox::TOccupItem occupation_;
  int status_ = 0;
  volatile double sink_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  std::string keep;
  int rounds = 5;
  // Options are read in pairs, so a trailing option without a value is ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--keep") == 0) keep = argv[i + 1];
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::atoi(argv[i + 1]);
  }
  // With --keep, the file is written at that path and left there at the end; otherwise it is a
  // temporary file named after the process id.
  const std::string path = !keep.empty()
                               ? keep
                               : (std::filesystem::temp_directory_path() /
                                  ("vox_bench_day_" + std::to_string(::getpid()) + ".raw"))
                                     .string();
  const auto gen_start = Clock::now();
  WriteDay(path);
  const double size_mb = std::filesystem::file_size(path) / 1e6;
  std::printf("file: %s, %.1f MB, %u epochs (written in %.2f s)\n", path.c_str(), size_mb, kEpochs,
              Seconds(Clock::now() - gen_start));

  // Each measure keeps its minimum CPU time. Plain read and scan alternate within a round, so the
  // file cache affects both alike.
  double best_plain = 1e9, best_scan = 1e9;
  uint64_t sum = 0;
  uint32_t epochs = 0;
  for (int r = 0; r < rounds; ++r) {
    best_plain = std::min(best_plain, PlainRead(path, sum));
    best_scan = std::min(best_scan, Scan(path, epochs));
  }
  std::printf("%-12s %10s %14s\n", "", "MB/s", "epochs/s");
  // The plain read counts no epochs, so its rate uses kEpochs; the scan's rate uses the count it
  // returned.
  std::printf("%-12s %10.0f %14.0f\n", "plain read", size_mb / best_plain, kEpochs / best_plain);
  std::printf("%-12s %10.0f %14.0f\n", "scan", size_mb / best_scan, epochs / best_scan);
  std::printf("scan / plain read: %.2f (checksum %llx, %u epochs scanned)\n",
              best_plain / best_scan, static_cast<unsigned long long>(sum), epochs);
  const double scan_mbs = size_mb / best_scan, plain_mbs = size_mb / best_plain;
  // The plain read's time over the scan's, so 1 means the scan keeps up with the plain read. A
  // plain read of 0.05 s against a scan of 0.2 s gives 0.25, the lowest passing value.
  const double scan_ratio = best_plain / best_scan;
  voxbench::Row("scan, 1-day 1 Hz file", voxbench::Format("%.0f MB/s", scan_mbs),
                voxbench::Format("plain read %.0f MB/s", plain_mbs),
                voxbench::Format("%.2f", scan_ratio), ">= 1000 MB/s, ratio >= 0.25",
                scan_mbs >= 1000 && scan_ratio >= 0.25 ? "ok" : "MISS");

  // The epoch stream, rounds interleaved with the plain read again.
  DayStream day(path);
  if (!day.usable()) {
    voxbench::Row("epoch stream, same file", "-", "-", "-", ">= 10 M records/s", "n/a");
  } else {
    // seconds starts at 1e9, so the first round always replaces best, and the fastest round's
    // counts are kept together with its time.
    StreamRun best{1e9, 0, 0};
    double plain = 1e9;
    for (int r = 0; r < rounds; ++r) {
      plain = std::min(plain, PlainRead(path, sum));
      const StreamRun run = day.Read();
      if (run.seconds < best.seconds) best = run;
    }
    const double records = best.satellites / best.seconds;
    std::printf(
        "epoch stream: %llu epochs, %llu satellite records in %.3f s: %.1f M records/s, "
        "%.0f MB/s (plain read %.0f MB/s)\n",
        static_cast<unsigned long long>(best.epochs),
        static_cast<unsigned long long>(best.satellites), best.seconds, records / 1e6,
        size_mb / best.seconds, size_mb / plain);
    voxbench::Row("epoch stream, same file",
                  voxbench::Format("%.1f M sat records/s", records / 1e6),
                  voxbench::Format("plain read %.0f MB/s", size_mb / plain),
                  voxbench::Format("%.2f", plain / best.seconds), ">= 10 M records/s",
                  records >= 10e6 ? "ok" : "MISS");
  }
  // The file is removed only when it was not kept with --keep.
  if (keep.empty()) std::filesystem::remove(path);
  // Only the scan's epoch count sets the exit code; a MISS row does not change it.
  return epochs == kEpochs ? 0 : 1;
}
