/*
 * Tests the reader of sectioned key=value job text and its free parsing helpers. A JobSection
 * holds the whole text, FindSection picks one section, and the Get accessors then read only inside
 * it. They give the caller's default when the section or the key is missing. Further cases cover
 * integers, doubles that must ignore the process locale, time pairs, comma lists, and variable
 * substitution done on the raw text.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <string>

#include "job/job_section.h"
#include "job/job_text.h"

namespace vox {
namespace {

TEST(JobSection, HeadersOnlyCountAtTheStartOfALine) {
  // The "[POINT:1]" after "Name=a " is not at a line start, so FindSection passes over it and
  // finds the real header on the next line.
  JobSection r("[JOB]\nName=first\n[FILE:1]\nName=a [POINT:1]\n[POINT:1]\nName=p\n");
  ASSERT_TRUE(r.FindSection("JOB"));
  // start() is the offset just past "[JOB]\n", which is five characters.
  EXPECT_EQ(r.start(), 5);
  EXPECT_EQ(r.GetString("Name"), "first");
  ASSERT_TRUE(r.FindSection("POINT:1"));
  EXPECT_EQ(r.GetString("Name"), "p");
  // The last section runs to the end of the text, which end() reports as -1.
  EXPECT_EQ(r.end(), -1);
  EXPECT_FALSE(r.FindSection("POINT:2"));
  // After a failed search, the earlier "Name=p" of POINT:1 is no longer read: empty string, and
  // the given default for integers.
  EXPECT_EQ(r.GetString("Name"), "");
  EXPECT_EQ(r.GetInt("Name", 7), 7);
}

TEST(JobSection, KeysAreExactAndTheFirstLineWins) {
  JobSection r(
      "[JOB]\nName =blank\nName=one\nName=two\n;Type=5\nTypeX=9\n[NEXT]\nType=3\nOther=1\n");
  ASSERT_TRUE(r.FindSection("JOB"));
  // "Name =blank" has a blank before '=', so its key is "Name " and does not match. Of the two
  // exact lines, the first wins.
  EXPECT_EQ(r.GetString("Name"), "one");
  EXPECT_EQ(r.GetInt("Type", -1), -1);  // commented, and the next section's key is not ours
  EXPECT_EQ(r.GetString("Other"), "");
  EXPECT_EQ(r.GetString("name"), "");  // no case folding
}

TEST(JobSection, SemicolonCutsAndTrimsExceptOnAnUnterminatedLastLine) {
  JobSection r("[JOB]\nResultPath=r.bin ; remark\nPath2= r.bin   \nLast=x.bin ; kept");
  ASSERT_TRUE(r.FindSection("JOB"));
  // The value is cut at ';' and the blank before it is trimmed.
  EXPECT_EQ(r.GetString("ResultPath"), "r.bin");
  // Without a ';', leading and trailing blanks stay.
  EXPECT_EQ(r.GetString("Path2"), " r.bin   ");
  // The last line has no line feed, so its remark and blanks stay in the value.
  EXPECT_EQ(r.GetString("Last"), "x.bin ; kept");
}

TEST(JobSection, IntegerDigitAndBlankTolerantRules) {
  JobSection r("[JOB]\nA= 3\nB=\nC=-12abc\nD=+5\nE=-\nF=4294967297\nG=x\n");
  ASSERT_TRUE(r.FindSection("JOB"));
  // A leading blank is no digit, an empty value or none gives the default, F wraps in 32 bits.
  const std::pair<const char*, int> cases[] = {{"A", 0}, {"B", 9}, {"C", -12}, {"D", 0},
                                               {"E", 0}, {"F", 1}, {"G", 0},   {"Missing", 9}};
  // F is 2^32 + 1, so keeping the low 32 bits gives 1. D gives 0 because this rule takes no plus
  // sign.
  for (const auto& [key, value] : cases)
    EXPECT_EQ(r.GetInt(key, 9), value) << key;
  // The blank-tolerant rule skips leading blanks and takes a plus sign.
  for (const auto& [text, value] : {std::pair{" \t-12x", -12}, {"+7", 7}, {"   ", 0}, {"", 0}})
    EXPECT_EQ(ParseIntBlankTolerant(text), value) << text;
}

// Restores the process locale (C and C++) when a test changed it.
class LocaleGuard {
 public:
  // The C locale name is copied into a string because a later setlocale call may overwrite the
  // buffer it returns.
  LocaleGuard() : cpp_(std::locale()), c_(std::setlocale(LC_ALL, nullptr)) {}
  // The C locale is restored last, so a named C++ global locale that also sets the C locale cannot
  // leave it changed.
  ~LocaleGuard() {
    std::locale::global(cpp_);
    std::setlocale(LC_ALL, c_.c_str());
  }

 private:
  std::locale cpp_;
  std::string c_;
};

struct CommaDecimal : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
};

TEST(JobSection, DoublesIgnoreTheProcessLocale) {
  LocaleGuard guard;
  const bool named = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr ||
                     std::setlocale(LC_ALL, "de_DE") != nullptr ||
                     std::setlocale(LC_ALL, "fr_FR.UTF-8") != nullptr;
  // If no comma-decimal locale is installed, a facet with ',' as decimal point is put into the C++
  // global locale only.
  if (!named) std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));

  // PosY stops at the comma, which gives 1. PosZ skips its blanks and ignores the trailing 'm'.
  // PosRms has no number and gives 0, not the default.
  JobSection r("[POINT:1]\nPosX=1.5e3\nPosY=1,5\nPosZ=  -2.5e1m\nPosRms=abc\nTiny=1e-39\n");
  ASSERT_TRUE(r.FindSection("POINT:1"));
  const std::pair<const char*, double> cases[] = {
      {"PosX", 1500.0}, {"PosY", 1.0}, {"PosZ", -25.0}, {"PosRms", 0.0}, {"Missing", 7.0}};
  for (const auto& [key, value] : cases)
    EXPECT_EQ(r.GetDouble(key, 7), value) << key;
  EXPECT_EQ(r.GetFloat("Tiny", 5), 0.0f);  // below the smallest normal float
  EXPECT_EQ(r.GetFloat("PosX", 0), 1500.0f);
}

TEST(JobSection, DoubleLimits) {
  size_t consumed = 0;
  // Parsing stops at the comma, so four characters, "1.25", are consumed.
  EXPECT_EQ(ParseDouble("1.25,2", &consumed), 1.25);
  EXPECT_EQ(consumed, 4u);
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // Only the first 63 bytes count.
  const std::pair<std::string, double> cases[] = {{"1e400", kInf},
                                                  {"-1e99999", -kInf},
                                                  {"1e-99999", 0.0},
                                                  {"--1", 0.0},
                                                  {"-0x1.8p1", -3.0},
                                                  {"0x", 0.0},
                                                  {std::string(62, '0') + "12", 1.0}};
  // The last case is 62 zeros, then "12". The 63-byte cut keeps the '1' and drops the '2', which
  // gives 1.0.
  for (const auto& [text, value] : cases)
    EXPECT_EQ(ParseDouble(text), value) << text;
}

TEST(JobSection, TimeSyntax) {
  TimeMs t{1, 2};
  // 10 * 86400 + 5000 ms / 1000 gives 864005 s and 0 ms.
  EXPECT_TRUE(ParseTimeMs("10:5000", t) && t == (TimeMs{864005, 0}));
  // Blanks around the number and the colon are skipped, and 5250 ms splits into 5 s and 250 ms.
  EXPECT_TRUE(ParseTimeMs(" 10 : 5250", t) && t == (TimeMs{864005, 250}));
  EXPECT_FALSE(ParseTimeMs("10", t));
  // The failed parse left t as the last success set it.
  EXPECT_TRUE(t == (TimeMs{864005, 250}));
}

TEST(JobSection, CommaLists) {
  const auto items = SplitCommaList("1, 2,,3");
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(ParseIntDigits(items[1]), 0);  // a blank after a comma makes the item 0
  EXPECT_EQ(items[2], "");
  // An empty text still yields one empty item.
  EXPECT_EQ(SplitCommaList("").size(), 1u);
}

// Line ends of CR LF: PipelineTest.FileJobsWithCrLfAndLfLineEndsRunAlike and the text run
// of RunApiTest.TextRunNeverReports5AndTakesCrLfText.

TEST(JobText, SubstitutionUsesTheNewestVariableAndFailsOnAnUnterminatedReference) {
  VarList vars;
  vars.Add("DIR=/old");
  // The value is split at the first '=' only, so "/data=1" is kept whole. As the newer DIR, it is
  // the one that gets used.
  vars.Add("DIR=/data=1");
  vars.Add("LOOP=$(DIR)");
  vars.Add("EMPTY");
  std::string text = "Name=$(DIR)\\base.raw\nA=$(NONE)\\b.raw\nB=$(LOOP)$(EMPTY)!";
  std::vector<JobWarning> unset;
  ASSERT_TRUE(SubstituteVariables(text, vars, &unset));
  // LOOP's "$(DIR)" is put in as it stands, with no second pass. EMPTY, given without '=', becomes
  // nothing and gives no warning.
  EXPECT_EQ(text, "Name=/data=1\\base.raw\nA=\\b.raw\nB=$(DIR)!");
  ASSERT_EQ(unset.size(), 1u);
  EXPECT_EQ(JobWarningMessage("j.job", unset[0]),
            "j.job line 2: $(NONE) names no variable of the run; replaced by nothing");
  // An unterminated reference fails and leaves the text alone; "$" without "(" is no reference.
  text = "A=$(DIR)\nB=$(DIR\n";
  EXPECT_FALSE(SubstituteVariables(text, vars));
  EXPECT_EQ(text, "A=$(DIR)\nB=$(DIR\n");
  std::string plain = "A=$DIR)";
  EXPECT_TRUE(SubstituteVariables(plain, vars));
  EXPECT_EQ(plain, "A=$DIR)");
}

}  // namespace
}  // namespace vox
