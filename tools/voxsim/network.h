// A simulated control network: N marks, some of them known, observed in S sessions by a few
// receivers that move from session to session so that some baselines are observed in more
// than one session. Written as one raw file per receiver and session, a multi-site job file
// (its duplicate vectors are fused by vox) and the truth.
#pragma once

#include <string>
#include <vector>

#include "survey.h"

namespace voxsim {

struct NetworkOptions {
  SurveyOptions survey;  // start, duration (of each session), interval, seed, folder, ...
  int marks = 6;
  int sessions = 3;
  int receivers = 4;
  int known = 2;            // the first marks have known coordinates in the job
  double gap = 1800;        // s between the end of a session and the start of the next
  int blunder_session = 0;  // 1-based: in this session one antenna height in the job is wrong
  double blunder = 0.05;    // m added to that height
};

struct NetworkOccupation {
  int session = 0;        // 0-based
  int receiver = 0;       // 0-based
  int mark = 0;           // 0-based
  double height = 0;      // true antenna height above the mark (m)
  double job_height = 0;  // as the job says (differs by the blunder)
  std::string file;
};

struct Network {
  NetworkOptions options;
  std::vector<Station> marks;
  std::vector<NetworkOccupation> occupations;
  double SessionStart(int session) const;
  // The marks each session occupies, receiver by receiver.
  std::vector<int> MarksOf(int session) const;
};

Network MakeNetwork(const NetworkOptions& options);

// Writes the raw files, network.job and truth.txt into the folder; empty on success, else
// what failed.
std::string WriteNetwork(const Network& network);

}  // namespace voxsim
