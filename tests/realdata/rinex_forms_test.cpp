// voxraw from-rinex on files as stations publish them: every observation file of the
// evaluation data converts as it is (gzip, compact RINEX 1.0 and 3.0, RINEX 4.00; those of
// data/gnss are the data-path tests'); each stored form of a file (plain, gzip, Unix
// compress, bzip2, compact, compact and gzip) gives the same raw file to the byte; and the
// conversion warns where its output will not serve.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>

#include "base/sat.h"
#include "raw/scan.h"
#include "realdata.h"

namespace vox::test {
namespace {

namespace fs = std::filesystem;

// The file's content, read through any compression libarchive knows, written to `to` under
// the given compression filter (ARCHIVE_FILTER_*), with libarchive's own writer: an
// independent source of the compressed forms the shared data does not hold.
void Recompress(const std::string& from, const std::string& to, int filter) {
  archive* in = archive_read_new();
  archive_read_support_filter_all(in);
  archive_read_support_format_raw(in);
  archive_entry* entry = nullptr;
  ASSERT_EQ(archive_read_open_filename(in, from.c_str(), 1 << 16), ARCHIVE_OK);
  ASSERT_EQ(archive_read_next_header(in, &entry), ARCHIVE_OK);
  std::string text;
  char buffer[1 << 16];
  for (la_ssize_t n; (n = archive_read_data(in, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<size_t>(n));
  archive_read_free(in);

  archive* out = archive_write_new();
  archive_write_add_filter(out, filter);
  archive_write_set_format_raw(out);
  ASSERT_EQ(archive_write_open_filename(out, to.c_str()), ARCHIVE_OK);
  archive_entry* e = archive_entry_new();
  archive_entry_set_filetype(e, AE_IFREG);
  archive_entry_set_size(e, static_cast<la_int64_t>(text.size()));
  ASSERT_EQ(archive_write_header(out, e), ARCHIVE_OK);
  ASSERT_EQ(archive_write_data(out, text.data(), text.size()),
            static_cast<la_ssize_t>(text.size()));
  archive_entry_free(e);
  ASSERT_EQ(archive_write_close(out), ARCHIVE_OK);
  archive_write_free(out);
}

// Converts obs (with navs) into the scratch folder; the raw file's bytes, or the run's error.
std::string RawBytes(const std::string& obs, const std::vector<std::string>& navs,
                     const ScratchDir& scratch, const std::string& name) {
  std::vector<std::string> args = {"from-rinex", obs};
  args.insert(args.end(), navs.begin(), navs.end());
  args.insert(args.end(), {"-o", scratch.File(name)});
  const ToolRun r = RunVoxraw(args, scratch.path().string());
  return r.exit_code == 0 ? ReadFile(scratch.File(name)) : "failed: " + r.err;
}

// Observation file names: short RINEX 2 names (.YYo, compact .YYd), long names of RINEX 3 and
// later (_MO, .crx), and the shared data's own .obs; any of them compressed.
bool LooksLikeObservations(const std::string& name) {
  static const std::regex kNames(
      R"((.{8}\.\d\d[od]|.*_MO(\.rnx|\.crx)?|.*\.crx|.*\.obs)(\.gz|\.Z|\.bz2)?)");
  return std::regex_match(name, kNames);
}

TEST(RinexForms, EveryObservationFileOfTheSharedDataConverts) {
  REQUIRE_EVAL_DATA();
  // Epoch counts from the files' own text, where known: a conversion that stops early or
  // drops epochs shows here.
  const std::map<std::string, uint32_t> epochs = {
      {"base.obs.gz", 301},
      {"rover.obs.gz", 301},
      {"delf0010.21o.gz", 105},
      {"delf0010.21d", 105},
      {"delf0010.21d.gz", 105},
      {"zegv0010.21o.gz", 19},
      {"aopr0010.17o.gz", 3},
      {"aopr0010.17d", 3},
      {"KMS300DNK_R_20221591000_01H_30S_MO.crx", 19},  // the stored file stops at 10:09
      {"TLSE00FRA_R_20220010000_01H_30S_MO.rnx.gz", 120},
      {"ESBC00DNK_R_20201770200_02H_30S_MO.rnx.gz", 240}};
  size_t converted = 0;
  for (const auto& entry : fs::recursive_directory_iterator(EvalDir())) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file() || !LooksLikeObservations(name)) continue;
    SCOPED_TRACE(name);
    Converted c(entry.path().string(), {});
    ASSERT_EQ(c.run.exit_code, 0) << c.run.err;
    EXPECT_EQ(c.status, kScanComplete);
    const auto known = epochs.find(name);
    if (known != epochs.end())
      EXPECT_EQ(c.file->epoch_count, known->second);
    else
      EXPECT_GT(c.file->epoch_count, 0u);
    ++converted;
  }
  EXPECT_GE(converted, epochs.size());
}

TEST(RinexForms, EveryFormOfAFileGivesTheSameRawFile) {
  REQUIRE_EVAL_DATA();
  ScratchDir scratch;
  const std::string h = EvalDir() + "/hatanaka/";
  const std::string delf = EvalDir() + "/delf_zegv/delf0010.21o.gz";
  const std::string kms = h + "KMS300DNK_R_20221591000_01H_30S_MO.crx";
  Recompress(delf, scratch.File("delf.Z"), ARCHIVE_FILTER_COMPRESS);
  Recompress(delf, scratch.File("delf.bz2"), ARCHIVE_FILTER_BZIP2);
  Recompress(h + "delf0010.21d", scratch.File("delf.21d.Z"), ARCHIVE_FILTER_COMPRESS);
  Recompress(kms, scratch.File("kms.crx.gz"), ARCHIVE_FILTER_GZIP);
  Recompress(delf, scratch.File("delf_plain"), ARCHIVE_FILTER_NONE);
  const std::vector<std::vector<std::string>> forms = {
      {delf, scratch.File("delf_plain"), scratch.File("delf.Z"), scratch.File("delf.bz2"),
       h + "delf0010.21d", h + "delf0010.21d.gz", scratch.File("delf.21d.Z")},
      {h + "aopr0010.17o.gz", h + "aopr0010.17d"},
      {kms, scratch.File("kms.crx.gz")}};
  for (const std::vector<std::string>& group : forms) {
    const std::string first = RawBytes(group[0], {}, scratch, "first.raw");
    ASSERT_GT(first.size(), 1000u) << first;
    for (size_t i = 1; i < group.size(); ++i)
      EXPECT_TRUE(RawBytes(group[i], {}, scratch, "other.raw") == first) << group[i];
  }
}

// A compact file is decoded by its own rules: a damaged one stops with the compact file's
// line, as a damaged compressed stream stops with the file's name; nothing is written.
TEST(RinexForms, DamagedCompactOrCompressedFilesFailWithTheirPlace) {
  REQUIRE_EVAL_DATA();
  ScratchDir scratch;
  std::vector<std::string> lines = FileLines(EvalDir() + "/hatanaka/aopr0010.17d");
  ASSERT_EQ(lines[23].substr(0, 2), "3&");  // the first satellite of the first epoch
  lines[23].erase(0, 2);                    // a difference without its arc
  std::string text;
  for (const std::string& l : lines)
    text += l + "\n";
  const std::string compact = WriteFile(scratch.File("bad.17d"), text);
  const std::string gz = ReadFile(EvalDir() + "/hatanaka/delf0010.21d.gz");
  const std::string cut = WriteFile(scratch.File("cut.21d.gz"), gz.substr(0, gz.size() / 2));
  for (const auto& [file, where] : {std::pair{compact, "bad.17d:24: "}, {cut, "cut.21d.gz"}}) {
    const ToolRun r =
        RunVoxraw({"from-rinex", file, "-o", scratch.File("out.raw")}, scratch.path().string());
    EXPECT_EQ(r.exit_code, 1) << file;
    EXPECT_NE(r.err.find(where), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(scratch.File("out.raw")));
  }
}

// The shared compact files carry no receiver clock offsets and no events: a short file
// written here has both (an offset that grows, one that stops, an event with a comment).
TEST(RinexForms, CompactFileWithClockOffsetsAndAnEventConverts) {
  ScratchDir scratch;
  const std::string text =
      "3.0                 COMPACT RINEX FORMAT                    CRINEX VERS   / TYPE\n"
      "RNX2CRX ver.4.1.0                       01-Jan-22 00:00     CRINEX PROG / DATE\n"
      "     3.04           OBSERVATION DATA    M                   RINEX VERSION / TYPE\n"
      "G    2 C1C L1C                                              SYS / # / OBS TYPES\n"
      "                                                            END OF HEADER\n"
      "> 2022 01 01 00 00 00.0000000  0  2      G01G02\n3&-123456789\n"
      "3&20000000000 3&100000000000  5 7\n3&21000000000 3&110000000000\n"
      "                   3\n1000\n1000 -2000\n-5000 7000 &&&4\n"
      "> 2022 01 01 00 00 45.0000000  4  1\n"
      "                                                            COMMENT\n"
      "> 2022 01 01 00 01 00.0000000  0  1      G02\n\n11 -22\n";
  Converted c(WriteFile(scratch.File("short.crx"), text), {});
  ASSERT_EQ(c.run.exit_code, 0) << c.run.err;
  EXPECT_EQ(c.file->epoch_count, 3u);
}

// The RINEX 4.00 navigation file beside the compact KMS3 file: the legacy messages are
// stored (GPS and QZSS LNAV, Galileo I/NAV, GLONASS FDMA, BDS D1/D2, SBAS), Galileo F/NAV is
// left out and counted.
TEST(RinexForms, Rinex4NavigationRecordsOfTheLegacyMessagesAreStored) {
  REQUIRE_EVAL_DATA();
  const std::string h = EvalDir() + "/hatanaka/";
  Converted c(h + "KMS300DNK_R_20221591000_01H_30S_MO.crx",
              {h + "KMS300DNK_R_20221591000_01H_MN.rnx.gz"});
  ASSERT_EQ(c.run.exit_code, 0) << c.run.err;
  // 304 legacy records, less BDS C38 and later and SBAS beyond S40, which have no place.
  EXPECT_NE(c.run.out.find("228 ephemerides"), std::string::npos) << c.run.out;
  EXPECT_NE(c.run.out.find("navigation messages without a place, left out: E FNAV 53\n"),
            std::string::npos)
      << c.run.out;
  // The first record, read past its "> EPH" line: toe, toc and sqrt(A) as the text states.
  const TNavEphemItem* g02 = c.ephemerides.head(SatIndexOf(MakeSatId(SatSystem::kGps, 2)));
  ASSERT_NE(g02, nullptr);
  EXPECT_EQ(g02->data.gps.g1, 295200u);
  EXPECT_EQ(g02->data.gps.g2, 295200u);
  EXPECT_EQ(g02->data.gps.g9, 5.153679471970E+03);
}

// Warnings go to the error output, the conversion still succeeds; a clean pair warns of
// nothing. Notes of what was left out go with the counts.
TEST(RinexForms, WarningsAppearWhereTheConversionWillNotServe) {
  REQUIRE_EVAL_DATA();
  const std::string g = GnssDir() + "/", e = EvalDir() + "/";
  struct Case {
    std::string obs;
    std::vector<std::string> navs;
    bool on_error_output;
    std::string expected;  // empty: the error output is empty
  } cases[] = {
      {g + "07590920.05o", {g + "07590920.05n"}, true, ""},
      {g + "07590920.05o", {}, true, "warning: no navigation file"},
      {g + "07590920.05o",
       {g + "07590920.05n", g + "brdc1820.10n"},
       true,
       "warning: " + g +
           "brdc1820.10n: covers none of the observations (its ephemerides "
           "2010-07-01 00:00 to 2010-07-01 23:59, the observations 2005-04-02 00:00 to "
           "2005-04-02 00:59)"},
      {e + "delf_zegv/delf0010.21o.gz",
       {e + "delf_zegv/cbw10010.21n.gz"},
       true,
       "warning: no ephemeris within two hours of the observations for 21 of the 24 observed "
       "satellites: G10 G11"},
      {e + "mosaic_1m/base.obs.gz", {e + "mosaic_1m/base.nav.gz"}, false, " X1 14643"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.obs + " " + (c.navs.empty() ? "" : c.navs.back()));
    Converted run(c.obs, c.navs);
    ASSERT_EQ(run.run.exit_code, 0) << run.run.err;
    const std::string& text = c.on_error_output ? run.run.err : run.run.out;
    if (c.expected.empty())
      EXPECT_EQ(text, "");
    else
      EXPECT_NE(text.find(c.expected), std::string::npos) << text;
  }
}

TEST(RinexForms, OutputThatIsAnInputIsRefused) {
  REQUIRE_GNSS_DATA();
  ScratchDir scratch;
  const std::string nav = WriteFile(scratch.File("nav.05n"), ReadFile(GnssDir() + "/07590920.05n"));
  fs::create_hard_link(nav, scratch.File("link.05n"));
  for (const std::string& out : {nav, scratch.File("link.05n"), scratch.File("./nav.05n")}) {
    const ToolRun r = RunVoxraw({"from-rinex", GnssDir() + "/07590920.05o", nav, "-o", out},
                                scratch.path().string());
    EXPECT_EQ(r.exit_code, 1) << out;
    EXPECT_NE(r.err.find("is the input " + nav), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(nav), ReadFile(GnssDir() + "/07590920.05n"));
  }
}

}  // namespace
}  // namespace vox::test
