/*
 * Checks the transition catalogue and TTransition. Selected rows of TransitionTable are compared
 * against their kind, style, substyle and option mask, and every row's triple must be unique so
 * that FindTransitionRow is exact. The derived default numbers are checked, along with
 * LoadFromStream. That method clamps stored numbers and reads the extended fields only when the
 * given features include kTransitionExtendedFeature.
 */
#include <gtest/gtest.h>

#include "show/show_stream.h"
#include "show/transition.h"
#include "support/show_writer.h"

namespace vistrola {
namespace {

using enum TTransitionType;

TEST(TransitionTable, RowsMatchTheCatalogue) {
  struct Case {
    int row;
    TTransitionType kind;
    int style, subStyle;
    uint16_t mask;
  };
  // First and last row of every run, and the single rows.
  const Case cases[] = {
      {0, ttBlend, 0, 0, 0x0001},         {1, ttBlock, 0, 0, 0x021B},
      {2, ttBlock, 1, 0, 0x021B},         {3, ttBlock, 2, 0, 0x021B},
      {11, ttBlock, 2, 8, 0x021B},        {12, ttBlock, 3, 0, 0x021B},
      {21, ttBlock, 4, 4, 0x021B},        {22, ttCircle, 1, 0, 0x0407},
      {33, ttCircle, 2, 8, 0x0407},       {42, ttCircle, 3, 8, 0x0407},
      {43, ttDiagonal, 0, 0, 0x0407},     {48, ttDiagonal, 1, 4, 0x0407},
      {49, ttDiagonal, 2, 0, 0x0007},     {53, ttDiagonal, 2, 4, 0x0007},
      {54, ttDrip, 0, 0, 0x0021},         {55, ttFlickerFree, 0, 0, 0x0000},
      {56, ttFuse, 0, 0, 0x0003},         {69, ttFuse, 13, 0, 0x0003},
      {70, ttPush, 0, 0, 0x0021},         {71, ttRadial, 1, 0, 0x0407},
      {106, ttRadial, 4, 8, 0x0407},      {107, ttRadial, 5, 0, 0x0407},
      {123, ttRadial, 5, 16, 0x0407},     {132, ttRadial, 6, 8, 0x0407},
      {149, ttRadial, 7, 16, 0x0407},     {150, ttSlide, 0, 0, 0x20E1},
      {151, ttWipe, 0, 0, 0x0161},        {152, ttInterlaced, 0, 0, 0x0407},
      {153, ttInterlaced, 1, 1, 0x0407},  {162, ttInterlaced, 1, 10, 0x0407},
      {163, ttInterlaced, 2, 1, 0x0407},  {164, ttRoll, 0, 0, 0x1921},
      {165, ttWaterfall, 0, 0, 0x0021},   {166, ttPan, 0, 0, 0x0023},
      {167, ttPan, 1, 0, 0x0023},         {168, ttFloat, 0, 0, 0x0023},
      {169, ttFloat, 1, 0, 0x0023},       {170, ttZoom, 0, 0, 0x4000},
  };
  for (const Case &c : cases) {
    const TransitionRow &r = TransitionTable[size_t(c.row)];
    EXPECT_EQ(r.Kind, c.kind) << "row " << c.row;
    EXPECT_EQ(r.Style, c.style) << "row " << c.row;
    EXPECT_EQ(r.SubStyle, c.subStyle) << "row " << c.row;
    EXPECT_EQ(r.OptionMask, c.mask) << "row " << c.row;
  }
  // Rows never repeat a (kind, style, substyle) triple, so lookups are exact.
  for (int i = 0; i < kTransitionCount; ++i) {
    const TransitionRow &r = TransitionTable[size_t(i)];
    EXPECT_EQ(FindTransitionRow(r.Kind, r.Style, r.SubStyle), i);
  }
}

TEST(TransitionTable, DerivedNumbers) {
  // 55 is the ttFlickerFree row and 150 the ttSlide row in the table above.
  EXPECT_EQ(DefaultTransitionNumber(), 55);
  EXPECT_EQ(TTransition::TtSlideIndex(), 150);
  std::vector<uint8_t> random = DefaultRandomTransitions();
  // The default random set lists rows 0 to 169 in order, leaving out row 170 (ttZoom).
  ASSERT_EQ(random.size(), 170u);
  for (size_t i = 0; i < random.size(); ++i) EXPECT_EQ(random[i], i);
}

TEST(Transition, DefaultsTypeAndCopy) {
  TTransition t;
  EXPECT_EQ(t.TransitionNumber, 55);
  EXPECT_EQ(t.TransitionType(), ttFlickerFree);
  EXPECT_EQ(t.Milliseconds, 3000);
  EXPECT_TRUE(t.Pass2DistributedTime && t.Pass2UseSolidColor && t.ThreeD);
  EXPECT_EQ(t.BlockHeight, 100);
  t.TransitionNumber = 255;
  // 255 lies outside the table yet reports ttBlend, the kind of row 0.
  EXPECT_EQ(t.TransitionType(), ttBlend);

  TTransition src;
  src.TransitionNumber = 166;
  src.BandWidth = 17;
  src.SlideOut = 1;
  // The copy keeps the number, so its type is still looked up as ttPan (row 166), along with band
  // width and slide-out.
  const TTransition dst = src;
  EXPECT_EQ(dst.TransitionType(), ttPan);
  EXPECT_EQ(dst.BandWidth, 17);
  EXPECT_EQ(dst.SlideOut, 1);
}

TEST(Transition, LoadClampsNumbersAndHonoursTheVersion) {
  struct Case {
    uint8_t stored, read;
  };
  // Stored numbers from 171 to 254 read back as 170, the last row, while 255 passes through
  // unchanged.
  const Case cases[] = {{0, 0}, {170, 170}, {171, 170}, {200, 170}, {254, 170}, {255, 255}};
  for (const Case &c : cases) {
    test::TransitionDesc d;
    d.number = c.stored;
    d.dual = 1, d.smoothing = 3, d.unroll = 1, d.threeD = 0, d.slideOut = 1;
    // The data is always written with every feature. Reading with a feature set that lacks
    // kTransitionExtendedFeature stops after 26 bytes, leaves the extended fields at their
    // defaults (ThreeD stays 1) and leaves the rest unread.
    for (uint32_t features : {0xFFFu, 0xFC0u}) {
      test::ByteWriter w;
      test::WriteTransition(w, d, 0xFFF);
      ShowStream in({w.bytes.data(), w.bytes.size()});
      TTransition t;
      t.LoadFromStream(in, features);
      EXPECT_EQ(t.TransitionNumber, c.read) << int(c.stored);
      if (features & kTransitionExtendedFeature) {
        EXPECT_TRUE(in.AtEnd());
        EXPECT_EQ(t.Smoothing, 3);
        EXPECT_EQ(t.ThreeD, 0);
      } else {
        EXPECT_EQ(in.position(), 26u);
        EXPECT_EQ(t.Dual, 0);
        EXPECT_EQ(t.Smoothing, 0);
        EXPECT_EQ(t.Unroll, 0);
        EXPECT_EQ(t.ThreeD, 1);
        EXPECT_EQ(t.SlideOut, 0);
      }
    }
  }
}

}  // namespace
}  // namespace vistrola
