#include "results/result_file.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "result_test_util.h"
#include "results/plot_description.h"
#include "results/record_builder.h"
#include "support/faulty_files.h"

namespace vox {
namespace {

using test::At;
using test::ReadBytes;
using test::SplitRecords;
using test::TempPath;

// The number of records a merge copied, whether or not the merge was whole.
size_t Copied(TResultFile& writer, const std::string& thread_path) {
  size_t copied = 0;
  static_cast<void>(writer.Append(thread_path, &copied));
  return copied;
}

// The records of a file written by `write` between Open and Close.
template <typename Write>
std::vector<test::RawRecord> WrittenRecords(const char* name, Write write) {
  const std::string path = TempPath(name);
  TResultFile writer(path);
  EXPECT_TRUE(writer.Open());
  write(writer);
  EXPECT_TRUE(writer.Close());
  return SplitRecords(ReadBytes(path));
}

// An empty file is a header and the end record; before it is opened and after it is closed,
// writes and closes fail.
TEST(ResultFileFraming, EmptyFileIsHeaderAndEndRecordAndWritesOutsideOpenAndCloseFail) {
  const std::string path = TempPath("empty.res");
  TResultFile writer(path);
  EXPECT_FALSE(writer.WriteMessage("x", VOX_MSG_INFO));
  ASSERT_TRUE(writer.Open());
  EXPECT_TRUE(writer.Close());
  const auto bytes = ReadBytes(path);
  const std::vector<uint8_t> expected = {1, 15, 0, '$', 'Y', 'R', 'B', 0x52, 0x10, 0,
                                         0, 0,  0, 15,  0,   0,   5,   0,    5,    0};
  EXPECT_EQ(bytes, expected);
  EXPECT_FALSE(writer.WriteMessage("x", VOX_MSG_INFO));
  EXPECT_FALSE(writer.Close());
}

// Long texts are cut, a null one is empty, and the flags give types and depths.
TEST(ResultFileFraming, MessagesAreCutNullIsEmptyAndFlagsGiveTypesAndDepths) {
  const auto records = WrittenRecords("msg.res", [](TResultFile& writer) {
    EXPECT_TRUE(writer.WriteMessage(std::string(300, 'x').c_str(), 1));
    EXPECT_TRUE(writer.WriteMessage(nullptr, VOX_MSG_ERROR));
    writer.WriteMessage("open", 0x10);
    writer.WriteMessage("close", 0x20);
    writer.WriteMessage("both", 0x30 | 0x400 | 9);
  });
  ASSERT_EQ(records.size(), 7u);
  EXPECT_EQ(records[1].kind, kKindMessage);
  EXPECT_EQ(At<uint32_t>(records[1].payload, 0), 3u);
  ASSERT_EQ(records[1].payload.size(), 8u + 1 + 255);
  EXPECT_EQ(records[1].payload[8], 255);
  EXPECT_EQ(records[2].payload.size(), 9u);  // L = 14
  EXPECT_EQ(At<uint32_t>(records[2].payload, 0), 5u);
  EXPECT_EQ(records[2].payload[8], 0);
  // (type and flags, depth) of each message.
  const std::pair<uint32_t, uint32_t> expected[] = {
      {0x20, 1}, {0x40, 0}, {6 + 0x20 + 0x40 + 0x80, 0}};
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(
        std::pair(At<uint32_t>(records[3 + i].payload, 0), At<uint32_t>(records[3 + i].payload, 4)),
        expected[i])
        << i;
}

TEST(ResultFileFraming, RecordOver16377BytesIsRefused) {
  const auto records = WrittenRecords("big.res", [](TResultFile& writer) {
    const std::vector<uint8_t> payload(16378, 0xAB);
    EXPECT_FALSE(writer.WriteRecord(30, payload.data(), payload.size()));
    EXPECT_TRUE(writer.WriteRecord(30, payload.data(), 16377));
  });
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[1].payload.size(), 16377u);
}

TEST(ResultFileFraming, PlotDescriptionsAreEncoded) {
  const auto records = WrittenRecords("plot.res", [](TResultFile& writer) {
    PlotLineDescEx ex{};
    ex.stream_id = 1, ex.flags = 0x101, ex.sat_a = 5, ex.sat_b = 12, ex.index = 7;
    std::strcpy(ex.name, "G05-G12 L1");
    EXPECT_TRUE(writer.WriteRecord(kKindPlotLineV101, &ex, sizeof ex));
    PlotLineDescIm im{};
    im.index = 9, im.value = 3;
    std::memset(im.name, 'n', kPlotNameMax);  // no terminator inside the 80 bytes
    EXPECT_TRUE(writer.WriteRecord(kKindPlotLineV100, &im, sizeof im));
    EXPECT_FALSE(writer.WriteRecord(kKindPlotLineV101, &ex, 5));  // shorter than its fixed part
  });
  // The kind 53 line's fields: ProbeResultsJobTest; here the name that fills its 80 bytes.
  ASSERT_EQ(records.size(), 4u);
  const auto& p4 = records[2].payload;
  ASSERT_EQ(p4.size(), 4u + 80);
  EXPECT_EQ(std::tuple(At<uint16_t>(p4, 0), p4[2], p4[3]), std::tuple(9, 3, 80));
}

// One writer at a time per path; the file takes its name, in place of the previous one, only
// when it is closed; a writer that goes unclosed, or a killed run's leftovers, change nothing.
TEST(ResultFilePlace, OneWriterPerPathAndTheFileTakesItsNameWhenClosed) {
  const std::string path = TempPath("r.res");
  const auto exists = [](const std::string& p) { return std::filesystem::exists(p); };
  test::WriteFile(path + ".tmp", "left by a killed run");
  test::WriteFile(path + ".lock", "");
  test::WriteFile(path, "previous");
  {
    TResultFile first(path), second(path), unclosed(path);
    ASSERT_TRUE(first.Open());
    EXPECT_EQ(second.Open().message(), "in use by another run");
    first.WriteMessage("new", VOX_MSG_INFO);
    EXPECT_EQ(test::ReadFile(path), "previous");
    ASSERT_TRUE(first.Close());
    EXPECT_EQ(SplitRecords(ReadBytes(path)).size(), 3u);
    EXPECT_FALSE(exists(path + ".tmp") || exists(path + ".lock"));
    ASSERT_TRUE(unclosed.Open());
    EXPECT_TRUE(exists(path + ".tmp") && exists(path + ".lock"));
  }
  EXPECT_EQ(SplitRecords(ReadBytes(path)).size(), 3u);
  EXPECT_FALSE(exists(path + ".tmp") || exists(path + ".lock"));
}

class ResultFileAppend : public testing::Test {
 protected:
  // A thread file with header, two records and the end record.
  std::string MakeThreadFile() {
    const std::string path = TempPath("thread.tmp");
    TResultFile thread(path);
    EXPECT_TRUE(thread.Open());
    thread.WriteMessage("from thread", VOX_MSG_INFO);
    const uint8_t sol[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    thread.WriteRecord(kKindSolutionStart, sol, sizeof sol);
    EXPECT_TRUE(thread.Close());
    return path;
  }
};

// A thread file cut at every byte: AThreadFileThatIsCutShortGivesOnlyItsWholeRecords (faults).
TEST_F(ResultFileAppend, StopsAtACorruptRecord) {
  const std::string thread = MakeThreadFile();
  auto bytes = ReadBytes(thread);
  const size_t solution_at = 15 + 3 + 8 + 1 + 11 + 2;  // header, message
  ASSERT_EQ(bytes[solution_at], kKindSolutionStart);
  const std::string path = TempPath("main.res");
  TResultFile writer(path);
  ASSERT_TRUE(writer.Open());

  // A length of zero must not make the walk spin or run backwards; nor one far past the end.
  for (const uint8_t high : {0x00, 0x7F}) {
    auto bad = bytes;
    bad[solution_at + 1] = high != 0 ? 0xFF : 0;
    bad[solution_at + 2] = high;
    test::WriteBytes(thread, bad);
    EXPECT_EQ(Copied(writer, thread), 1u) << int{high};
  }

  EXPECT_FALSE(writer.Append(TempPath("missing.tmp")));
  ASSERT_TRUE(writer.Close());
  EXPECT_EQ(SplitRecords(ReadBytes(path)).size(), 4u);
}

// A record framed by hand: kind, length, payload, length.
std::vector<uint8_t> Frame(uint8_t kind, const std::vector<uint8_t>& payload) {
  const auto length = static_cast<uint16_t>(payload.size() + 5);
  std::vector<uint8_t> out{kind, static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)};
  out.insert(out.end(), payload.begin(), payload.end());
  out.push_back(static_cast<uint8_t>(length));
  out.push_back(static_cast<uint8_t>(length >> 8));
  return out;
}

void Add(std::vector<uint8_t>& to, const std::vector<uint8_t>& bytes) {
  to.insert(to.end(), bytes.begin(), bytes.end());
}

// The merge copies runs of records in single writes, and thread files are written through a
// large buffer; the bytes must be those of copying record by record, for merges of many
// buffers' worth, a header met inside a run, and a thread file cut inside a run.
TEST_F(ResultFileAppend, LargeMergesGiveTheRecordByRecordBytes) {
  const std::vector<uint8_t> header =
      Frame(kKindHeader, {'$', 'Y', 'R', 'B', 0x52, 0x10, 0, 0, 0, 0});
  const std::string thread_path = TempPath("big.tmp");
  // A thread file left over from earlier, longer than what follows: replaced, not overlaid.
  test::WriteBytes(thread_path, std::vector<uint8_t>(5000, 0xEE));
  TResultFile thread(thread_path);
  ASSERT_TRUE(thread.OpenThreadFile());
  std::vector<uint8_t> records;  // what the merge must copy
  std::vector<size_t> ends;      // where each record ends in `records`
  const size_t sizes[] = {0, 1, 100, kMaxRecordPayload, 4000, 2, 16000, 57};
  for (size_t i = 0; records.size() < 3'000'000; ++i) {
    std::vector<uint8_t> payload(sizes[i % std::size(sizes)]);
    for (size_t j = 0; j < payload.size(); ++j)
      payload[j] = static_cast<uint8_t>(i * 7 + j);
    ASSERT_TRUE(thread.WriteRecord(kKindVector, payload.data(), payload.size()));
    Add(records, Frame(kKindVector, payload));
    ends.push_back(records.size());
  }
  ASSERT_TRUE(thread.Close());
  std::vector<uint8_t> thread_bytes = header;
  Add(thread_bytes, records);
  Add(thread_bytes, Frame(kKindEnd, {}));
  ASSERT_EQ(ReadBytes(thread_path), thread_bytes);

  // A second thread file with a header in the middle of its records: left out like the first.
  const std::string odd_path = TempPath("odd.tmp");
  const std::vector<uint8_t> first = Frame(kKindMessage, std::vector<uint8_t>(300, 1));
  const std::vector<uint8_t> second = Frame(kKindFan, std::vector<uint8_t>(9000, 2));
  std::vector<uint8_t> odd = header;
  Add(odd, first);
  Add(odd, header);
  Add(odd, second);
  Add(odd, Frame(kKindEnd, {}));
  Add(odd, first);  // after the end record: not copied
  test::WriteBytes(odd_path, odd);

  const std::string path = TempPath("merged.res");
  TResultFile writer(path);
  ASSERT_TRUE(writer.Open());
  ASSERT_TRUE(writer.WriteMessage("job", VOX_MSG_INFO));
  EXPECT_EQ(Copied(writer, thread_path), ends.size());
  EXPECT_EQ(Copied(writer, odd_path), 2u);
  // Cut inside the run, in the largest record that follows the cut_after'th: in its head,
  // in its middle, just before its last byte.
  const size_t cut_after = ends.size() / 2 / std::size(sizes) * std::size(sizes) + 2;
  for (const size_t into : {size_t{1}, size_t{3000}, sizes[3] + 4}) {
    auto cut = std::vector<uint8_t>(thread_bytes.begin(),
                                    thread_bytes.begin() + header.size() + ends[cut_after] + into);
    test::WriteBytes(thread_path, cut);
    EXPECT_EQ(Copied(writer, thread_path), cut_after + 1);
  }
  ASSERT_TRUE(writer.Close());

  std::vector<uint8_t> expected = header;
  RecordBuilder message;
  message.U32(3).U32(0).CountedString("job");
  Add(expected, Frame(kKindMessage, {message.data(), message.data() + message.size()}));
  Add(expected, records);
  Add(expected, first);
  Add(expected, second);
  for (int i = 0; i < 3; ++i)
    expected.insert(expected.end(), records.begin(), records.begin() + ends[cut_after]);
  Add(expected, Frame(kKindEnd, {}));
  EXPECT_EQ(ReadBytes(path), expected);
}

}  // namespace
}  // namespace vox
