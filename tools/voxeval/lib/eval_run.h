// What the evaluation needs to run a data set: the programs it runs (voxraw converts the
// RINEX files, voxrun runs the job), a scratch folder per run, and the shell steps between.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vox::eval {

// The programs a data set is run through, and the folder of the shared data.
struct Setup {
  std::string data_dir;  // the shared folder holding data/gnss and data/gnss-eval
  std::string voxraw;
  std::string voxrun;
};

// A fresh folder under the system's temporary folder, removed with everything in it.
class Scratch {
 public:
  Scratch();
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  std::string Path() const { return path_.string(); }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// The text quoted for a POSIX shell.
std::string Quote(const std::string& s);
// Runs a shell command; true when it exited with 0.
bool Shell(const std::string& command);
// The file as voxraw reads it: a gzipped file is unpacked into the scratch folder (an empty
// text when that failed), any other is returned as it is.
std::string Plain(const std::string& path, const Scratch& scratch);

std::string ReadText(const std::string& path);
void WriteText(const std::string& path, const std::string& text);

// voxraw from-rinex of the observation file and the navigation files into raw (a file of the
// scratch folder), with voxraw's options; an empty text when it worked, else what voxraw said.
std::string ConvertRinex(const Setup& setup, const std::string& obs,
                         const std::vector<std::string>& navs, const std::string& raw,
                         const Scratch& scratch, const std::vector<std::string>& options = {});
// voxrun on the job text written as job.ini in the scratch folder (its paths are relative to
// it); an empty text when the job ran, else what voxrun said.
std::string RunJob(const Setup& setup, const std::string& job, const Scratch& scratch);

}  // namespace vox::eval
