/*
 * Checks the Hermite resampler against a slow double-precision version and checks that its outputs
 * agree across builds and thread counts. ReferenceResample builds one weight table per axis with
 * Weights and sums every source pixel for every output pixel. The parameterised suite runs each
 * SIMD level the processor supports, and up to two steps of difference from the reference is
 * allowed. The remaining tests cover flat pictures, the unchanged-size case, and zero or null
 * inputs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "media/resample.h"

namespace vistrola {

// Lets gtest print a SimdLevel by its name in failure messages instead of as raw bytes.
void PrintTo(SimdLevel level, std::ostream *os) { *os << SimdLevelName(level); }

namespace {

// The obvious form: every output pixel is the normalised sum over the source
// of the product of the two one-dimensional Hermite weights, in doubles.
std::vector<double> Weights(int srcN, int dstN, int i) {
  const double scale = double(dstN) / srcN;
  // When shrinking, the filter is widened by the reduction factor so every source pixel
  // contributes; when enlarging it keeps its natural width.
  const double stretch = scale < 1 ? 1 / scale : 1;
  // Output pixel centre mapped into source coordinates; for 4 -> 2, output 0 centres at 1.0, so
  // source pixel 0 sits at (0.5 - 1) / 2 = -0.25.
  const double centre = (i + 0.5) / scale;
  std::vector<double> w(static_cast<size_t>(srcN));
  double sum = 0;
  for (int j = 0; j < srcN; ++j) sum += w[size_t(j)] = HermiteWeight((j + 0.5 - centre) / stretch);
  // Normalising makes the weights sum to one, so a flat picture stays flat.
  for (double &v : w) v /= sum;
  return w;
}

Bitmap ReferenceResample(const Bitmap &src, int W, int H) {
  Bitmap out(W, H, kBitmapFormat);
  std::vector<std::vector<double>> wx(static_cast<size_t>(W)), wy(static_cast<size_t>(H));
  for (int x = 0; x < W; ++x) wx[size_t(x)] = Weights(src.width(), W, x);
  for (int y = 0; y < H; ++y) wy[size_t(y)] = Weights(src.height(), H, y);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      double c[3] = {0, 0, 0};
      for (int j = 0; j < src.height(); ++j) {
        const double a = wy[size_t(y)][size_t(j)];
        // Zero weights are skipped only to save time; they add nothing to the sum.
        if (a == 0) continue;
        for (int i = 0; i < src.width(); ++i) {
          const double b = a * wx[size_t(x)][size_t(i)];
          if (b == 0) continue;
          const QRgb p = src.pixel(i, j);
          c[0] += b * qRed(p), c[1] += b * qGreen(p), c[2] += b * qBlue(p);
        }
      }
      // Rounds to the nearest integer and clamps to 0..255 before packing.
      auto q = [](double v) { return int(std::clamp(std::lround(v), 0l, 255l)); };
      out.setPixel(x, y, qRgb(q(c[0]), q(c[1]), q(c[2])));
    }
  return out;
}

Bitmap Random(int w, int h, std::mt19937 &rng) {
  Bitmap b(w, h, kBitmapFormat);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.setPixel(x, y, 0xff000000u | (rng() & 0xffffffu));
  return b;
}

// Largest difference in any colour channel over the whole picture; alpha is ignored, and both
// pictures must be the same size.
int MaxDifference(const Bitmap &a, const Bitmap &b) {
  int worst = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                        std::abs(qBlue(p) - qBlue(q))});
    }
  return worst;
}

TEST(Resample, FilterShape) {
  EXPECT_DOUBLE_EQ(HermiteWeight(0), 1);
  EXPECT_DOUBLE_EQ(HermiteWeight(0.5), 0.5);
  EXPECT_DOUBLE_EQ(HermiteWeight(-0.5), 0.5);
  EXPECT_DOUBLE_EQ(HermiteWeight(1), 0);
  EXPECT_DOUBLE_EQ(HermiteWeight(3), 0);
}

// Every build of the row loops (baseline and AVX2) the processor runs; a
// build it cannot run is skipped, and says so.
class ResampleBuild : public ::testing::TestWithParam<SimdLevel> {
 protected:
  void SetUp() override {
    // Skipped rather than failed, so a processor without AVX2 still passes.
    if (!SimdLevelAvailable(GetParam())) GTEST_SKIP() << "the processor has no " << SimdLevelName(GetParam());
  }
};

// Fixed-point weights and the rounded intermediate row may differ from the
// exact sum by a step or two, never more. Rows as wide as several vectors
// with a tail, as well as tiny ones.
TEST_P(ResampleBuild, MatchesTheObviousFormOnRandomPictures) {
  // A fixed seed makes any failing size pair repeat on every run.
  std::mt19937 rng(20261212);
  for (int round = 0; round < 24; ++round) {
    // Sources of 1 to 40 and targets of 1 to 50 pixels mix shrinking, enlarging and single-pixel
    // axes.
    const int sw = 1 + int(rng() % 40), sh = 1 + int(rng() % 40);
    const int dw = 1 + int(rng() % 50), dh = 1 + int(rng() % 50);
    const Bitmap src = Random(sw, sh, rng);
    const Bitmap fast = ResampleHermite(src, dw, dh, 1, GetParam());
    ASSERT_EQ(fast.size(), QSize(dw, dh));
    EXPECT_LE(MaxDifference(fast, ReferenceResample(src, dw, dh)), 2)
        << sw << "x" << sh << " -> " << dw << "x" << dh;
  }
}

// The builds do the same integer arithmetic, so they agree exactly.
TEST_P(ResampleBuild, AgreesExactlyWithTheBaselineBuild) {
  std::mt19937 rng(77);
  const Bitmap src = Random(173, 91, rng);
  // Each target mixes growth on one axis with shrinking on the other; 173 keeps the width
  // unchanged while the height shrinks.
  for (QSize to : {QSize(61, 200), QSize(300, 45), QSize(173, 30)})
    EXPECT_EQ(ResampleHermite(src, to.width(), to.height(), 1, GetParam()),
              ResampleHermite(src, to.width(), to.height(), 1, SimdLevel::kBaseline));
}

INSTANTIATE_TEST_SUITE_P(Builds, ResampleBuild, ::testing::Values(SimdLevel::kBaseline, SimdLevel::kAvx2),
                         [](const auto &info) { return std::string(SimdLevelName(info.param)); });

TEST(Resample, ThreadsChangeNothing) {
  std::mt19937 rng(5);
  const Bitmap src = Random(301, 257, rng);
  for (QSize to : {QSize(97, 211), QSize(640, 480), QSize(301, 100)}) {
    const Bitmap one = ResampleHermite(src, to.width(), to.height(), 1);
    // Thread counts of 3 and 0 must give the same picture bit for bit as 1.
    EXPECT_EQ(ResampleHermite(src, to.width(), to.height(), 3), one);
    EXPECT_EQ(ResampleHermite(src, to.width(), to.height(), 0), one);
  }
}

TEST(Resample, FlatPicturesStayFlatAndTheBoxSizeIsNotCopied) {
  Bitmap flat(64, 48, kBitmapFormat);
  flat.fill(0xff3c78b4u);
  for (QSize to : {QSize(7, 5), QSize(200, 150), QSize(64, 13)}) {
    const Bitmap r = ResampleHermite(flat, to.width(), to.height());
    for (int y = 0; y < r.height(); ++y)
      for (int x = 0; x < r.width(); ++x) ASSERT_EQ(r.pixel(x, y), 0xff3c78b4u);
  }
  const Bitmap same = ResampleHermite(flat, 64, 48);
  // The same size gives back the picture sharing the source's pixel buffer, not a copy.
  EXPECT_EQ(same.constBits(), flat.constBits());
  // A zero target size or a null source yields a null picture.
  EXPECT_TRUE(ResampleHermite(flat, 0, 10).isNull());
  EXPECT_TRUE(ResampleHermite(Bitmap(), 10, 10).isNull());
}

}  // namespace
}  // namespace vistrola
