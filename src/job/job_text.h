// Preparation of a job text before it is parsed: carriage returns removed and run variables
// "$(NAME)" substituted.
//
// A VarList belongs to one run request; it is filled before the job thread starts and only
// read afterwards, so it needs no lock.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "job/job_warnings.h"

namespace vox {

// A run variable.
struct Var {
  std::string name;
  std::string value;
};

// The run's variables; the one added last is found first.
class VarList {
 public:
  // Defines a variable from "NAME=VALUE": the name is the text before the first '=', the value
  // everything after it; a text without '=' is a name with an empty value.
  void Add(std::string_view definition);
  void Add(std::string name, std::string value);
  // The most recently added variable of that exact name, or null.
  const Var* Find(std::string_view name) const;
  bool empty() const { return vars_.empty(); }
  size_t size() const { return vars_.size(); }

 private:
  std::deque<Var> vars_;  // front: most recent
};

// Removes every carriage-return byte, leaving line feeds as the only line ends.
void RemoveCarriageReturns(std::string& text);

// Replaces every "$(NAME)" by the variable's value (or by nothing for an unknown name, which
// is appended to unset, when given, with its line); inserted values are not scanned again. An
// unterminated "$(" fails and leaves text as it was.
Status SubstituteVariables(std::string& text, const VarList& vars,
                           std::vector<JobWarning>* unset = nullptr);

// The whole job file as bytes, without the UTF-8 byte-order mark an editor may have put at
// its start (no job means it as part of the first section's name). Fails, with the system's
// reason, when it cannot be opened or read (text is then empty), and when it is empty.
Status ReadJobFile(const std::string& path, std::string& text);

}  // namespace vox
