/*
 * Prepares a job text for parsing. VarList holds the run's variables, newest shadowing older ones.
 * RemoveCarriageReturns and SubstituteVariables rewrite the text in place, and ReadJobFile loads
 * the file's bytes. WalkReferences is the one scanner of "$(" references, so the sizing pass and
 * the filling pass of a substitution see the same parts in the same order.
 */
#include "job/job_text.h"

#include <algorithm>
#include <iterator>

#include "base/buf_file.h"

namespace vox {

namespace {

constexpr char kUtf8ByteOrderMark[] = "\xEF\xBB\xBF";

}  // namespace

void VarList::Add(std::string_view definition) {
  const size_t equals = definition.find('=');
  if (equals == std::string_view::npos) {
    Add(std::string(definition), std::string());
  } else {
    // "A=B=C" defines A with the value "B=C".
    Add(std::string(definition.substr(0, equals)), std::string(definition.substr(equals + 1)));
  }
}

void VarList::Add(std::string name, std::string value) {
  // Duplicates are kept; putting the newest in front lets Find's front-to-back walk return it
  // first.
  vars_.push_front(Var{std::move(name), std::move(value)});
}

const Var* VarList::Find(std::string_view name) const {
  for (const Var& var : vars_)
    if (var.name == name) return &var;
  return nullptr;
}

void RemoveCarriageReturns(std::string& text) {
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
}

namespace {

// Walks the references of text; calls literal(part) for text kept as it is and
// reference(name) for each "$(name)". False on an unterminated reference.
template <typename Literal, typename Reference>
bool WalkReferences(std::string_view text, Literal literal, Reference reference) {
  size_t pos = 0;
  for (;;) {
    const size_t open = text.find("$(", pos);
    if (open == std::string_view::npos) {
      // The tail may be empty: "x$(A)" yields literal "x", reference "A", then literal "".
      literal(text.substr(pos));
      return true;
    }
    const size_t close = text.find(')', open + 2);
    // Parts already passed to the callbacks stay passed, which is why the first pass only counts.
    if (close == std::string_view::npos) return false;
    literal(text.substr(pos, open - pos));
    reference(text.substr(open + 2, close - open - 2));
    pos = close + 1;
  }
}

}  // namespace

Status SubstituteVariables(std::string& text, const VarList& vars, std::vector<JobWarning>* unset) {
  if (text.find("$(") == std::string::npos) return Status::Ok();

  auto value_of = [&vars](std::string_view name) -> std::string_view {
    const Var* var = vars.Find(name);
    return var == nullptr ? std::string_view() : std::string_view(var->value);
  };
  const std::string_view original(text);
  // First pass sizes the result (and finds an unterminated reference before anything
  // changes); the second fills it.
  size_t length = 0;
  if (!WalkReferences(
          text, [&](std::string_view part) { length += part.size(); },
          [&](std::string_view name) { length += value_of(name).size(); }))
    return Status::Failure("cannot substitute variables: a \"$(\" is never closed");

  std::string result;
  result.reserve(length);
  WalkReferences(
      text, [&](std::string_view part) { result.append(part); },
      [&](std::string_view name) {
        // Only a name with no definition is reported; a variable defined with an empty value is
        // found and silently inserts nothing.
        if (unset != nullptr && vars.Find(name) == nullptr) {
          // name views the original text, two bytes after the "$(".
          const size_t offset = static_cast<size_t>(name.data() - original.data()) - 2;
          AddJobWarning(*unset, LineAt(original, offset),
                        "$(" + std::string(name) +
                            ") names no variable of the run; replaced by "
                            "nothing");
        }
        result.append(value_of(name));
      });
  text = std::move(result);
  return Status::Ok();
}

Status ReadJobFile(const std::string& path, std::string& text) {
  text.clear();
  TBufFile file;
  if (!file.OpenRead(path)) return Status::SystemFailure("cannot open");
  text.reserve(file.file_size());
  char chunk[16384];
  // The loop ends on the first read of zero bytes, so only the status flag below tells a read
  // failure from the end of the file.
  while (const uint32_t n = file.Read(chunk, sizeof chunk))
    text.append(chunk, n);
  if (file.status() & kFileIoFailed) {
    // Half a job file is worse than none.
    text.clear();
    return Status::SystemFailure("cannot read");
  }
  // std::size counts the literal's terminating null, hence the - 1.
  if (text.starts_with(kUtf8ByteOrderMark)) text.erase(0, std::size(kUtf8ByteOrderMark) - 1);
  // A file holding nothing but the mark also fails as empty.
  return text.empty() ? Status::Failure("empty") : Status::Ok();
}

}  // namespace vox
