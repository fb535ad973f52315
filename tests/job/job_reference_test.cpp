// The job-file reference (docs/job-file.md) names every key the reader looks up, under the
// heading of its section: a key added to the reader without a word in the reference fails.
#include <gtest/gtest.h>

#include <string>

#include "job/job_keys.h"
#include "support/scratch.h"

namespace {

// The part of the reference under "## [SECTION]" (a numbered one as "## [FILE:n]"), up to
// the next heading of that level; empty when there is no such heading.
std::string SectionPart(const std::string& reference, std::string section) {
  if (section.ends_with(':')) section += "n";
  const size_t heading = reference.find("\n## [" + section + "]");
  if (heading == std::string::npos) return {};
  return reference.substr(heading, reference.find("\n## ", heading + 1) - heading);
}

TEST(JobReferenceTest, EveryKeyTheReaderKnowsIsDocumentedUnderItsSection) {
  const std::string reference = vox::test::ReadFile(VOX_SOURCE_DIR "/docs/job-file.md");
  ASSERT_FALSE(reference.empty());
  const std::vector<vox::SectionKey> keys = vox::KnownJobKeys();
  ASSERT_GT(keys.size(), 50u);
  for (const vox::SectionKey& known : keys) {
    const std::string part = SectionPart(reference, known.section);
    EXPECT_NE(part.find("`" + known.key + "`"), std::string::npos)
        << known.key << " of [" << known.section << "] is not in docs/job-file.md";
  }
}

}  // namespace
