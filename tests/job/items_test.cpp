/*
 * Checks the job item types on their own: a file item's id and name, occupations that accept each
 * reference once and enter themselves in the file or point they name, and parameter-block copies.
 */
#include "job/items.h"

#include <gtest/gtest.h>

namespace vox {
namespace {

TEST(Items, ReferencesAreSetOnceAndListedWithTheirTarget) {
  TChainItem file(3, "C:\\data\\base.raw", false, true);
  // The id is the file tag or-ed with the index 3, and only the part after the last backslash is
  // kept as the name.
  EXPECT_EQ(file.id, VOX_TAG_FILE | 3u);
  EXPECT_EQ(file.file_name, "base.raw");
  TPointItem point(2);
  TAntennItem first(1), second(2);
  TOccupItem occupation(1);

  EXPECT_TRUE(occupation.SetAntenna(&first));
  // A second antenna is refused and the first stays; a null receiver is refused too.
  EXPECT_FALSE(occupation.SetAntenna(&second));
  EXPECT_EQ(occupation.antenna, &first);
  EXPECT_FALSE(occupation.SetReceiver(nullptr));

  EXPECT_TRUE(occupation.SetFile(&file));
  EXPECT_FALSE(occupation.SetFile(&file));
  ASSERT_EQ(file.occupations.Count(), 1u);
  EXPECT_EQ(file.occupations.head()->occupation, &occupation);
  EXPECT_TRUE(occupation.SetPoint(&point));
  EXPECT_EQ(point.occupations.Count(), 1u);
}

TEST(Items, ParamBlockCopiesWhatItsHeaderSays) {
  auto block = ParamBlock::Create(12);
  EXPECT_EQ(block->data()[0] | block->data()[1] << 8, 0);
  EXPECT_EQ(block->allocated(), 12);
  block->data()[11] = 0x7F;
  auto copy = block->Copy();
  EXPECT_EQ(copy->allocated(), 12);
  EXPECT_EQ(copy->data()[11], 0x7F);
  EXPECT_NE(copy->data(), block->data());

  // An engine that enlarges the header must not make the copy read past the block.
  block->data()[2] = 0xFF;
  block->data()[3] = 0x01;
  auto enlarged = block->Copy();
  // The copy takes its size from bytes 2 and 3, low byte first, so 0xFF and 0x01 give 0x1FF = 511,
  // yet it copies only the 12 bytes the source holds and leaves byte 12 zero.
  EXPECT_EQ(enlarged->allocated(), 0x1FF);
  EXPECT_EQ(enlarged->data()[11], 0x7F);
  EXPECT_EQ(enlarged->data()[12], 0);
}

}  // namespace
}  // namespace vox
