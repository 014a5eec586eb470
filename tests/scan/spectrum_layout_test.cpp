#include "scan/spectrum_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

#include "scan/portable_end_wavelength.h"

namespace specrange {
namespace {

constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr std::int32_t int32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t int32Max = std::numeric_limits<std::int32_t>::max();

std::uint32_t bits(float value) { return std::bit_cast<std::uint32_t>(value); }

std::string describe(float startWavelength, std::int32_t pointCount, float increment) {
  char text[128];
  std::snprintf(text, sizeof text, "SWL=%a M=%d INC=%a", static_cast<double>(startWavelength),
                pointCount, static_cast<double>(increment));
  return text;
}

struct Case {
  float startWavelength;
  std::int32_t pointCount;
  float increment;
  float endWavelength;
};

// Each case holds both evaluations to the expected bits (so -0 and +0 differ).
TEST(EndWavelength, HandCases) {
  const Case cases[] = {
      {4000.0f, 5, 2.5f, 4010.0f},
      {400.0f, 601, 0.5f, 700.0f},
      {123.25f, 1, 7.5f, 123.25f},
      {123.25f, 0, 7.5f, 115.75f},
      {400.0f, 601, -0.5f, 100.0f},
      // Signs of zero: (-1) x 0 is -0 and 0 + -0 is +0; only -0 + -0 stays -0.
      {0.0f, 0, 0.0f, 0.0f},
      {-0.0f, 1, 0.0f, 0.0f},
      {-0.0f, 1, -0.0f, -0.0f},
      {-0.0f, 0, 0.0f, -0.0f},
      {0x1p-149f, 2, -0x1p-149f, 0.0f},
      // Subnormals are exact, and step up into the normal range.
      {0.0f, 4, 0x1p-149f, 0x3p-149f},
      {0x1.fffffcp-127f, 2, 0x1p-149f, 0x1p-126f},
      // Rounding to single, ties to even.
      {16777216.0f, 2, 1.0f, 16777216.0f},
      {16777216.0f, 4, 1.0f, 16777220.0f},
      // 1 + 2^-24 + 2^-66 rounds to 1 + 2^-24 at 64 bits, a tie that goes to even at 24 bits;
      // a single rounding of the exact sum would give 1 + 2^-23.
      {1.0f, 268419074, 0x4001p-66f, 1.0f},
      {-1.0f, 268419074, -0x4001p-66f, -1.0f},
      // M - 1 must not wrap at 32 bits: 2^31 - (2^31 + 1) x 1.
      {2147483648.0f, int32Min, 1.0f, -1.0f},
      {0.0f, int32Max, 1.0f, 2147483648.0f},
      // A 55-bit product that a double would round: 2^32 - 256 - (2^32 - 254 - 2^-23).
      {4294967040.0f, int32Min, 0x1.fffffep0f, -0x1.fffffep0f},
      // A term far below the other only decides the rounding.
      {1e30f, int32Min, 0x1p-149f, 1e30f},
      {1.0f, 2, 0x1p-149f, 1.0f},
      // Beyond the single range: an infinity; the tie at the top goes up to 2^128.
      {FLT_MAX, 2, FLT_MAX, infinity},
      {FLT_MAX, 2, 0x1p103f, infinity},
      {FLT_MAX, 2, 0x1.fffffep102f, FLT_MAX},
      {-FLT_MAX, 2, -0x1p103f, -infinity},
      {0.0f, int32Min, FLT_MAX, -infinity},
      {-FLT_MAX, int32Max, 0x1p-100f, -FLT_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(describe(c.startWavelength, c.pointCount, c.increment));
    EXPECT_EQ(bits(endWavelength(c.startWavelength, c.pointCount, c.increment)),
              bits(c.endWavelength));
    EXPECT_EQ(bits(portableEndWavelength(c.startWavelength, c.pointCount, c.increment)),
              bits(c.endWavelength));
  }
}

// Values a file can hold after "1.5e39" or "nan.": both evaluations follow the IEEE rules.
TEST(EndWavelength, InfinitiesAndNotANumber) {
  const Case cases[] = {
      {infinity, 5, 1.0f, infinity},        {-infinity, 5, 1.0f, -infinity},
      {infinity, 10, -FLT_MAX, infinity},  // the exact product is finite: no inf - inf
      {1.0f, 3, infinity, infinity},        {1.0f, 0, infinity, -infinity},
      {1.0f, 1, infinity, notANumber},  // 0 x inf
      {infinity, 2, -infinity, notANumber}, {notANumber, 2, 1.0f, notANumber},
      {1.0f, 2, notANumber, notANumber},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(describe(c.startWavelength, c.pointCount, c.increment));
    for (const float result :
         {endWavelength(c.startWavelength, c.pointCount, c.increment),
          portableEndWavelength(c.startWavelength, c.pointCount, c.increment)}) {
      if (std::isnan(c.endWavelength)) {
        EXPECT_TRUE(std::isnan(result)) << result;
      } else {
        EXPECT_EQ(bits(result), bits(c.endWavelength)) << result;
      }
    }
  }
}

// Random inputs shaped to reach the hard corners: far-apart and close exponents, subnormals,
// extreme counts, near-total cancellation, negative increments.
class RandomCases {
 public:
  explicit RandomCases(std::uint64_t seed) : engine_(seed) {}

  Case next() {
    Case c{};
    c.pointCount = pointCount();
    switch (draw(0, 3)) {
      case 0:  // any finite values
        c.increment = anyFinite();
        c.startWavelength = anyFinite();
        break;
      case 1:  // SWL within 70 bits of the product, where the two roundings interact
        c.increment = withExponent(draw(1, 254));
        c.startWavelength = nearProduct(c.pointCount, c.increment, draw(-70, 70));
        break;
      case 2:  // subnormal or nearly so
        c.increment = withExponent(draw(0, 3));
        c.startWavelength = withExponent(draw(0, 30));
        break;
      default:  // SWL cancels most of the product
        c.increment = withExponent(draw(1, 254));
        c.startWavelength = -static_cast<float>(
            static_cast<long double>(std::int64_t{c.pointCount} - 1) * c.increment);
        c.startWavelength =
            std::bit_cast<float>(bits(c.startWavelength) + static_cast<std::uint32_t>(draw(-3, 3)));
        if (!std::isfinite(c.startWavelength)) c.startWavelength = 0.0f;
        break;
    }
    return c;
  }

 private:
  int draw(int low, int high) { return std::uniform_int_distribution<int>(low, high)(engine_); }

  std::int32_t pointCount() {
    switch (draw(0, 3)) {
      case 0: return draw(-3, 3);
      case 1: return draw(0, 1) == 0 ? int32Min + draw(0, 3) : int32Max - draw(0, 3);
      case 2: return draw(0, 1 << draw(0, 30));
      default: return std::uniform_int_distribution<std::int32_t>(int32Min, int32Max)(engine_);
    }
  }

  float anyFinite() {
    float value;
    do {
      value = std::bit_cast<float>(static_cast<std::uint32_t>(engine_()));
    } while (!std::isfinite(value));
    return value;
  }

  // A random sign and fraction with the given biased exponent (0: subnormal).
  float withExponent(int biasedExponent) {
    const auto fraction = static_cast<std::uint32_t>(engine_()) & 0x807FFFFFu;
    return std::bit_cast<float>(fraction | (static_cast<std::uint32_t>(biasedExponent) << 23));
  }

  float nearProduct(std::int32_t count, float increment, int offset) {
    const long double product = static_cast<long double>(std::int64_t{count} - 1) * increment;
    int exponent = 0;
    std::frexp(product, &exponent);
    if (product == 0) exponent = std::ilogb(increment) + 1;
    const int biased = std::clamp(exponent + offset + 126, 0, 254);
    return withExponent(biased);
  }

  std::mt19937_64 engine_;
};

TEST(EndWavelength, PortablePathAgreesOnRandomCases) {
  RandomCases random(20240611);
  int mismatches = 0;
  std::string first;
  constexpr int caseCount = 1000000;
  for (int i = 0; i < caseCount; ++i) {
    const Case c = random.next();
    const float expected = endWavelength(c.startWavelength, c.pointCount, c.increment);
    const float portable = portableEndWavelength(c.startWavelength, c.pointCount, c.increment);
    if (bits(portable) != bits(expected)) {
      if (mismatches++ == 0) {
        char values[96];
        std::snprintf(values, sizeof values, ": %a instead of %a", static_cast<double>(portable),
                      static_cast<double>(expected));
        first = describe(c.startWavelength, c.pointCount, c.increment) + values;
      }
    }
  }
  EXPECT_EQ(mismatches, 0) << "first: " << first;
}

}  // namespace
}  // namespace specrange
