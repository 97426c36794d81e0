/*
 * Builds the 171-row transition table at compile time from runs of rows that share a kind and
 * option mask, and offers linear lookups over it. Each run contributes count rows in order,
 * stepping either the style or the substyle. Row numbers are positions in this order, so
 * inserting, removing or resizing a run renumbers every later transition.
 */
#include "show/transition_table.h"

namespace vistrola {

namespace {
using enum TTransitionType;

// Runs of consecutive rows; within a run either the style or the substyle
// counts up from row to row.
struct Run {
  TTransitionType kind;
  int count;
  int style;
  int subStyle;
  // True when the run's rows count up the style, false when they count up the substyle.
  bool stepsStyle;
  // Option bits shared by every row of the run; 0x4000 is kOptNeverRandom, which in this table
  // only the zoom run carries.
  uint16_t mask;
};

constexpr Run kRuns[] = {
    {ttBlend, 1, 0, 0, false, 0x0001},       {ttBlock, 1, 0, 0, false, 0x021B},
    {ttBlock, 1, 1, 0, false, 0x021B},       {ttBlock, 9, 2, 0, false, 0x021B},
    {ttBlock, 5, 3, 0, false, 0x021B},       {ttBlock, 5, 4, 0, false, 0x021B},
    {ttCircle, 3, 1, 0, false, 0x0407},      {ttCircle, 9, 2, 0, false, 0x0407},
    {ttCircle, 9, 3, 0, false, 0x0407},      {ttDiagonal, 1, 0, 0, false, 0x0407},
    {ttDiagonal, 5, 1, 0, false, 0x0407},    {ttDiagonal, 5, 2, 0, false, 0x0007},
    {ttDrip, 1, 0, 0, false, 0x0021},        {ttFlickerFree, 1, 0, 0, false, 0x0000},
    {ttFuse, 14, 0, 0, true, 0x0003},        {ttPush, 1, 0, 0, false, 0x0021},
    {ttRadial, 9, 1, 0, false, 0x0407},      {ttRadial, 9, 2, 0, false, 0x0407},
    {ttRadial, 9, 3, 0, false, 0x0407},      {ttRadial, 9, 4, 0, false, 0x0407},
    {ttRadial, 17, 5, 0, false, 0x0407},     {ttRadial, 9, 6, 0, false, 0x0407},
    {ttRadial, 17, 7, 0, false, 0x0407},     {ttSlide, 1, 0, 0, false, 0x20E1},
    {ttWipe, 1, 0, 0, false, 0x0161},        {ttInterlaced, 1, 0, 0, false, 0x0407},
    {ttInterlaced, 10, 1, 1, false, 0x0407}, {ttInterlaced, 1, 2, 1, false, 0x0407},
    {ttRoll, 1, 0, 0, false, 0x1921},        {ttWaterfall, 1, 0, 0, false, 0x0021},
    {ttPan, 2, 0, 0, true, 0x0023},          {ttFloat, 2, 0, 0, true, 0x0023},
    {ttZoom, 1, 0, 0, false, 0x4000},
};

// The fuse run {ttFuse, 14, 0, 0, true} yields styles 0 to 13 with substyle 0, and {ttInterlaced,
// 10, 1, 1, false} yields style 1 with substyles 1 to 10. Because the result initialises a
// constinit object, reaching the size-check throw is not a constant expression, so a miscounted
// run fails the build, not the program.
constexpr std::array<TransitionRow, kTransitionCount> BuildTable() {
  std::array<TransitionRow, kTransitionCount> t{};
  int i = 0;
  for (const Run &r : kRuns) {
    for (int k = 0; k < r.count; ++k, ++i) {
      t[i] = {r.kind, uint8_t(r.stepsStyle ? r.style + k : r.style),
              uint8_t(r.stepsStyle ? r.subStyle : r.subStyle + k), r.mask};
    }
  }
  // A miscounted run would leave the table short or overrun it.
  if (i != kTransitionCount) throw "transition table size";
  return t;
}
}  // namespace

constinit const std::array<TransitionRow, kTransitionCount> TransitionTable = BuildTable();

// Linear scan in row order; an absent kind gives kTransitionCount, which is not a valid index.
int FirstRowOfKind(TTransitionType kind) {
  for (int i = 0; i < kTransitionCount; ++i)
    if (TransitionTable[i].Kind == kind) return i;
  return kTransitionCount;
}

int FindTransitionRow(TTransitionType kind, int style, int subStyle) {
  for (int i = 0; i < kTransitionCount; ++i) {
    const TransitionRow &r = TransitionTable[i];
    if (r.Kind == kind && r.Style == style && r.SubStyle == subStyle) return i;
  }
  return -1;
}

// Skips rows carrying kOptNeverRandom, which with this table is only the zoom row 170.
std::vector<uint8_t> DefaultRandomTransitions() {
  std::vector<uint8_t> out;
  for (int i = 0; i < kTransitionCount; ++i)
    if (!(TransitionTable[i].OptionMask & kOptNeverRandom)) out.push_back(uint8_t(i));
  return out;
}

}  // namespace vistrola
