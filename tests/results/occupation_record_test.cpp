/*
 * Checks that BuildOccupationRecord packs an occupation's identifiers, epoch times and count,
 * antenna offsets and names into a byte record at fixed offsets, and that an occupation without
 * linked items still gives a record, with zero identifiers and empty names.
 */
#include "results/occupation_record.h"

#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "result_test_util.h"

namespace vox {
namespace {

using test::At;

TEST(OccupationRecord, FixedPartAndCutNames) {
  TPointItem point(4);
  point.name = "BASE";
  TAntennItem antenna(2);
  antenna.name = std::string(70, 'A');
  antenna.l2_up = 0.125;
  TChainItem file(5, "/data/rover.raw", false, false);
  file.receiver_text = "RX 1.0";
  TOccupItem o(3);
  ASSERT_TRUE(o.SetPoint(&point));
  ASSERT_TRUE(o.SetAntenna(&antenna));
  ASSERT_TRUE(o.SetFile(&file));
  // The times land as milliseconds of their day: 10 s and 500 ms give 10500, and 20 s gives 20000.
  o.first_epoch = TimeMs{86400 * 2 + 10, 500}, o.last_epoch = TimeMs{86400 * 2 + 20, 0};
  o.epoch_count = 11, o.l1_up = 1.5;
  o.nav.x = 99;  // not set: must not show

  const auto p = BuildOccupationRecord(o);
  // After the 104-byte fixed part come three names, each a length byte and then its text: "BASE"
  // is 4, "RX 1.0" is 6, and the 70-character antenna name is cut to 60.
  ASSERT_EQ(p.size(), 104u + 1 + 4 + 1 + 6 + 1 + 60);
  // (offset, value) of the identifiers, times and count, then of the offsets and names.
  for (const auto& [at, value] :
       {std::pair{0, 3u}, {4, 4u}, {8, 2u}, {12, 10500u}, {16, 2u}, {20, 20000u}, {28, 11u}})
    EXPECT_EQ(At<uint32_t>(p, at), value) << at;
  EXPECT_EQ(
      std::tuple(At<float>(p, 40), At<float>(p, 52), At<double>(p, 56), p[104], p[109], p[116]),
      std::tuple(1.5f, 0.125f, 0.0, 4, 6, 60));

  o.nav_set = true;
  EXPECT_EQ(At<double>(BuildOccupationRecord(o), 56), 99.0);
}

TEST(OccupationRecord, MissingItemsGiveZerosAndEmptyNames) {
  TOccupItem o(1);
  const auto p = BuildOccupationRecord(o);
  // With no point, antenna or file, only three zero length bytes follow the fixed part, so 104 + 3
  // = 107.
  ASSERT_EQ(p.size(), 107u);
  EXPECT_EQ(std::tuple(At<uint32_t>(p, 4), At<uint32_t>(p, 8), p[104] + p[105] + p[106]),
            std::tuple(0u, 0u, 0));
}

}  // namespace
}  // namespace vox
