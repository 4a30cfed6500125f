// Normal distribution functions: known answers against R's pnorm, qnorm,
// dnorm, dlnorm, plnorm and mvtnorm::dmvnorm (tables written by
// tools/distribution_reference.R), the branch boundaries and output flags of
// pnorm_both, the non-convergence switch, every error path, and the absence
// of allocation on the success paths that the samplers call.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "library/distributions.h"
#include "library/exceptions.h"
#include "library/matrix.h"
#include "support/allocation_counter.h"
#include "support/expect_error.h"
#include "support/ulps.h"

namespace {

using namespace ZEVUVU;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kEps52 = 2.220446049250313e-16;  // 2^-52

const char* const kPnormBoth =
    "void ZEVUVU::pnorm_both(double, double*, double*, int, bool)";
const char* const kPnorm2 =
    "double ZEVUVU::pnorm2(const double&, const bool&, const bool&)";
const char* const kPnorm =
    "double ZEVUVU::pnorm(const double&, const double&, const double&)";
const char* const kQnorm1 = "double ZEVUVU::qnorm1(const double&)";
const char* const kDnorm =
    "double ZEVUVU::dnorm(const double&, const double&, const double&)";
const char* const kLndnorm =
    "double ZEVUVU::lndnorm(const double&, const double&, const double&)";
const char* const kDlnorm =
    "double ZEVUVU::dlnorm(const double&, const double&, const double&)";
const char* const kPlnorm =
    "double ZEVUVU::plnorm(const double&, const double&, const double&)";
const char* const kLndmvn =
    "double ZEVUVU::lndmvn(const ZEVUVU::Matrix<double>&, const "
    "ZEVUVU::Matrix<double>&, const ZEVUVU::Matrix<double>&)";

using morvak_test::ulps;

// Restores the process-wide non-convergence switch after a test.
struct NonconvergenceRaises {
  NonconvergenceRaises() { throw_on_nonconv(true); }
  ~NonconvergenceRaises() { throw_on_nonconv(false); }
};

struct PnormRow {
  double x, lower, upper, log_lower, log_upper;
};
const PnormRow kPnormTable[] = {
#include "reference/pnorm.inc"
};

struct PnormLogRow {
  double x, log_lower, log_upper;
};
const PnormLogRow kPnormLogTails[] = {
#include "reference/pnorm_log_tails.inc"
};

struct PnormGeneralRow {
  double x, mean, sd, p;
};
const PnormGeneralRow kPnormGeneral[] = {
#include "reference/pnorm_general.inc"
};

struct QnormRow {
  double p, z;
};
const QnormRow kQnormTable[] = {
#include "reference/qnorm.inc"
};

struct DnormRow {
  double x, mean, sd, density, log_density;
};
const DnormRow kDnormTable[] = {
#include "reference/dnorm.inc"
};

struct LognormalRow {
  double x, meanlog, sdlog, density, cdf;
};
const LognormalRow kLognormalTable[] = {
#include "reference/lognormal.inc"
};

struct LndmvnRow {
  int k;
  std::vector<double> x, mu, sigma;
  double value;
};
const LndmvnRow kLndmvnTable[] = {
#include "reference/lndmvn.inc"
};

// --- pnorm_both and pnorm2 against R ---------------------------------------

// Cody's algorithm is R's too: every mode agrees to within 2 ulps (in practice
// exactly), from the centre through both branch boundaries
// (|x| = 0.67448975 and sqrt(32) and the doubles just above them) to
// |x| = 37.5.
TEST(PnormBoth, EveryTailAndLogModeMatchesR) {
  for (const PnormRow& r : kPnormTable) {
    SCOPED_TRACE(testing::Message() << "x = " << r.x);
    for (bool in_log : {false, true}) {
      const double want_lower = in_log ? r.log_lower : r.lower;
      const double want_upper = in_log ? r.log_upper : r.upper;
      double lo = kNaN, up = kNaN;
      pnorm_both(r.x, &lo, &up, 2, in_log);
      EXPECT_LE(ulps(lo, want_lower), 2) << "both tails, lower, log " << in_log;
      EXPECT_LE(ulps(up, want_upper), 2) << "both tails, upper, log " << in_log;
      EXPECT_LE(ulps(pnorm2(r.x, true, in_log), want_lower), 2) << "log " << in_log;
      EXPECT_LE(ulps(pnorm2(r.x, false, in_log), want_upper), 2) << "log " << in_log;
    }
  }
}

// With logarithms every |x| > sqrt(32) takes the asymptotic region, however
// far out: the log probabilities stay finite where the probabilities
// underflow.
TEST(PnormBoth, LogTailsFarOutMatchR) {
  for (const PnormLogRow& r : kPnormLogTails) {
    SCOPED_TRACE(testing::Message() << "x = " << r.x);
    EXPECT_LE(ulps(pnorm2(r.x, true, true), r.log_lower), 2);
    EXPECT_LE(ulps(pnorm2(r.x, false, true), r.log_upper), 2);
  }
  EXPECT_NEAR(pnorm2(-40, true, true), -804.6084420137538, 1e-12);
}

TEST(Pnorm, GeneralMeanAndDeviationMatchR) {
  for (const PnormGeneralRow& r : kPnormGeneral) {
    SCOPED_TRACE(testing::Message() << r.x << ", " << r.mean << ", " << r.sd);
    EXPECT_LE(ulps(pnorm(r.x, r.mean, r.sd), r.p), 2);
  }
}

TEST(Pnorm, KnownValuesAndSymmetry) {
  EXPECT_EQ(pnorm2(0, true, false), 0.5);
  EXPECT_EQ(pnorm2(0, false, false), 0.5);
  EXPECT_NEAR(pnorm(1.96, 0, 1), 0.97500210485178, 5e-15);
  // The tail exchange makes the two routes to the same probability identical.
  for (double x : {0.3, 1.96, 4.0, 6.5, 20.0}) {
    EXPECT_EQ(pnorm2(-x, false, false), pnorm2(x, true, false)) << x;
    EXPECT_EQ(pnorm2(-x, true, true), pnorm2(x, false, true)) << x;
  }
  // Below 2^-53 the central polynomial is skipped: temp = x A[3] / B[3].
  double lo = 0, up = 0;
  pnorm_both(-1e-300, &lo, &up, 2, true);
  EXPECT_EQ(lo, std::log(0.5));
  EXPECT_EQ(up, std::log(0.5));
}

// --- Which outputs each region writes --------------------------------------

// The central region writes only the outputs the tail flag selects; the tail
// regions write both without logarithms, and with them skip the complement
// that no flag asks for. The flags of each case are what a caller reading
// the other output would rely on.
TEST(PnormBoth, WritesOnlyTheOutputsItsRegionAndFlagsSelect) {
  constexpr double kUntouched = -12345.0;
  struct Case {
    double x;
    int tail;
    bool in_log;
    bool lower_written, upper_written;
  };
  const Case cases[] = {
      // central region, |x| <= 0.67448975 (the boundary itself included)
      {0.3, 0, false, true, false},
      {0.3, 1, false, false, true},
      {0.3, 2, false, true, true},
      {-0.3, 0, true, true, false},
      {-0.3, 1, true, false, true},
      {0.67448975, 0, false, true, false},
      {-0.67448975, 1, true, false, true},
      // just above the quartile: the intermediate region writes both
      {std::nextafter(0.67448975, 1.0), 0, false, true, true},
      {-2.0, 0, false, true, true},
      {2.0, 1, false, true, true},
      {-7.0, 0, false, true, true},
      // with logarithms the complement is computed only when asked for
      {-2.0, 0, true, true, false},
      {-2.0, 1, true, true, true},
      {2.0, 0, true, true, true},
      {-7.0, 0, true, true, false},
      {-50.0, 0, true, true, false},
      // beyond the ranges: both limiting values
      {-40.0, 0, false, true, true},
      {9.0, 0, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "x = " << c.x << ", tail " << c.tail
                                    << ", log " << c.in_log);
    double lo = kUntouched, up = kUntouched;
    pnorm_both(c.x, &lo, &up, c.tail, c.in_log);
    EXPECT_EQ(lo != kUntouched, c.lower_written);
    EXPECT_EQ(up != kUntouched, c.upper_written);
  }
  // A positive x in the tails with only the upper tail asked for and
  // logarithms: the far tail lands in upper_out and lower_out keeps the same
  // value.
  double lo = kUntouched, up = kUntouched;
  pnorm_both(2.0, &lo, &up, 1, true);
  EXPECT_LE(ulps(up, std::log(0.022750131948179212)), 4);
  EXPECT_EQ(lo, up);
}

// --- Beyond the approximation ranges ---------------------------------------

TEST(PnormBoth, LimitingValuesBeyondTheRangesWithoutError) {
  EXPECT_EQ(pnorm2(-40, true, false), 0.0);
  EXPECT_EQ(pnorm2(40, true, false), 1.0);
  EXPECT_EQ(pnorm2(-40, false, false), 1.0);
  EXPECT_EQ(pnorm2(40, false, false), 0.0);
  // Both tails at once: inside the upper range the lower tail is computed.
  double lo = -1, up = -1;
  pnorm_both(9.0, &lo, &up, 2, false);
  EXPECT_EQ(lo, 1.0);
  EXPECT_LE(ulps(up, 1.1285884059538408e-19), 2);
}

TEST(PnormBoth, NonconvergenceSwitchRaisesWithTheArgumentInSixDigits) {
  NonconvergenceRaises raising;
  EXPECT_ZEVUVU_ERROR(zevuvu_convergence_error, pnorm2(-40, true, false),
                      "distributions", kPnormBoth, "x (-40did not converge");
  EXPECT_ZEVUVU_ERROR(zevuvu_convergence_error, pnorm2(40, true, false),
                      "distributions", kPnormBoth, "x (40did not converge");
  EXPECT_ZEVUVU_ERROR(zevuvu_convergence_error, pnorm(-40.123456789, 0, 1),
                      "distributions", kPnormBoth,
                      "x (-40.1235did not converge");
  EXPECT_ZEVUVU_ERROR(zevuvu_convergence_error, pnorm2(8.2924, true, false),
                      "distributions", kPnormBoth,
                      "x (8.2924did not converge");
  // The limiting values are written before the raise.
  double lo = -1, up = -1;
  EXPECT_THROW(pnorm_both(-40, &lo, &up, 0, false), zevuvu_convergence_error);
  EXPECT_EQ(lo, 0.0);
  EXPECT_EQ(up, 1.0);
  // Inside the ranges, and always with logarithms, nothing is raised.
  EXPECT_NO_THROW(pnorm2(-37.5, true, false));
  EXPECT_NO_THROW(pnorm2(9, false, false));
  EXPECT_NEAR(pnorm2(-40, true, true), -804.6084420137538, 1e-12);
}

// The ranges are open intervals and differ by tail: the lower tail is
// computed on (-37.5193, 8.2924), the upper tail on (-8.2929, 37.5193). The
// switch shows which side of each end a point falls on.
TEST(PnormBoth, ApproximationRangesEndWhereTheTailsSay) {
  NonconvergenceRaises raising;
  struct Case {
    double x;
    int tail;
    bool raises;
  };
  const Case cases[] = {
      {8.2923, 0, false},  {8.2924, 0, true},   {-37.5192, 0, false},
      {-37.5193, 0, true}, {-8.2928, 1, false}, {-8.2929, 1, true},
      {37.5192, 1, false}, {37.5193, 1, true},  {-8.2926, 1, false},
      {8.2926, 0, true},   {9.0, 2, false},     {-9.0, 2, false},
      {-37.6, 2, true},    {37.6, 2, true},
  };
  for (const Case& c : cases) {
    double lo = 0, up = 0;
    if (c.raises) {
      EXPECT_THROW(pnorm_both(c.x, &lo, &up, c.tail, false),
                   zevuvu_convergence_error)
          << c.x << ", tail " << c.tail;
    } else {
      EXPECT_NO_THROW(pnorm_both(c.x, &lo, &up, c.tail, false))
          << c.x << ", tail " << c.tail;
    }
  }
}

TEST(PnormBoth, NonconvergenceSwitchCanBeTurnedOffAgain) {
  { NonconvergenceRaises raising; }
  EXPECT_EQ(pnorm2(-40, true, false), 0.0);
}

// --- Argument errors -------------------------------------------------------

TEST(Pnorm, RejectsNonFiniteQuantilesAndNonPositiveDeviations) {
  const char* const quantile = "Quantile x is inifinte (+/-Inf) or NaN";
  for (double x : {kInf, -kInf, kNaN}) {
    for (bool lower : {true, false}) {
      for (bool in_log : {true, false}) {
        EXPECT_ZEVUVU_ERROR(zevuvu_invalid_arg, pnorm2(x, lower, in_log),
                            "distributions", kPnorm2, quantile);
      }
    }
    // Through pnorm the error of pnorm2 passes unchanged.
    EXPECT_ZEVUVU_ERROR(zevuvu_invalid_arg, pnorm(x, 0, 1), "distributions",
                        kPnorm2, quantile);
  }
  // A finite x whose standardised value overflows, and a NaN deviation,
  // reach pnorm2 as non-finite quantiles.
  EXPECT_ZEVUVU_ERROR(zevuvu_invalid_arg, pnorm(1, 0, 1e-320), "distributions",
                      kPnorm2, quantile);
  EXPECT_ZEVUVU_ERROR(zevuvu_invalid_arg, pnorm(1, 0, kNaN), "distributions",
                      kPnorm2, quantile);
  for (double sd : {0.0, -1.0, -kInf}) {
    EXPECT_ZEVUVU_ERROR(zevuvu_invalid_arg, pnorm(1, 0, sd), "distributions",
                        kPnorm, "negative standard deviation");
  }
}

// --- qnorm1 ----------------------------------------------------------------

// AS 70 is a rational approximation, not R's algorithm (AS 241). Odeh and
// Evans give its absolute error as below 1.5e-8 over 1e-20 < p < 1; the
// table spans 1e-19 to 1 - 1e-16.
TEST(Qnorm1, WithinTheAS70AccuracyOfRsQuantile) {
  for (const QnormRow& r : kQnormTable) {
    EXPECT_NEAR(qnorm1(r.p), r.z, 1.5e-8) << "p = " << r.p;
  }
}

TEST(Qnorm1, CentreSymmetryAndTheLowestProbability) {
  EXPECT_EQ(qnorm1(0.5), 0.0);
  EXPECT_NEAR(qnorm1(0.975), 1.95996, 5e-6);
  // 1 - 0.975 is 0.025 only to rounding; the quantiles agree to that.
  EXPECT_NEAR(qnorm1(0.025), -qnorm1(0.975), 1e-15);
  EXPECT_EQ(qnorm1(0.25), -qnorm1(0.75));  // 1 - 0.75 is exact
  EXPECT_NO_THROW(qnorm1(1e-19));
  EXPECT_NEAR(qnorm1(1e-19), -9.0132711531266754, 1.5e-8);
  EXPECT_TRUE(std::isnan(qnorm1(kNaN)));
}

TEST(Qnorm1, RejectsProbabilitiesOutsideTheAccuracyLimit) {
  // 1 - 1e-19 rounds to 1.
  for (double p : {0.0, 1.0, 1e-20, 9.99e-20, 1 - 1e-19, -0.5, 1.5, -kInf, kInf}) {
    EXPECT_ZEVUVU_ERROR(zevuvu_range_error, qnorm1(p), "distributions", kQnorm1,
                        "p outside accuracy limit");
  }
}

// --- Densities -------------------------------------------------------------

// dnorm evaluates exp(-z^2/2) directly. R splits the exponent beyond |z| = 5,
// so there the rounding of z^2 shows: the relative difference is bounded by
// (4 + z^2) 2^-52; below |z| = 5 both agree to 2 ulps. lndnorm is R's
// formula and agrees to 2 ulps everywhere.
TEST(Dnorm, DensityAndLogDensityMatchR) {
  for (const DnormRow& r : kDnormTable) {
    SCOPED_TRACE(testing::Message() << r.x << ", " << r.mean << ", " << r.sd);
    const double z = (r.x - r.mean) / r.sd;
    const double d = dnorm(r.x, r.mean, r.sd);
    if (std::fabs(z) < 5) {
      EXPECT_LE(ulps(d, r.density), 2);
    } else {
      EXPECT_NEAR(d, r.density, (4 + z * z) * kEps52 * r.density);
    }
    EXPECT_LE(ulps(lndnorm(r.x, r.mean, r.sd), r.log_density), 2);
  }
}

TEST(Dnorm, DegenerateArgumentsAndErrors) {
  EXPECT_EQ(dnorm(kInf, 0, 1), 0.0);
  EXPECT_TRUE(std::isnan(dnorm(kNaN, 0, 1)));
  EXPECT_TRUE(std::isnan(dnorm(1, 0, kNaN)));
  for (double sd : {0.0, -2.0}) {
    EXPECT_ZEVUVU_ERROR(zevuvu_invalid_arg, dnorm(1, 0, sd), "distributions",
                        kDnorm, "negative standard deviation");
  }
  // lndnorm accepts a zero deviation: a point mass at the mean.
  EXPECT_EQ(lndnorm(3, 3, 0), kInf);
  EXPECT_EQ(lndnorm(2, 3, 0), -kInf);
  EXPECT_ZEVUVU_ERROR(zevuvu_invalid_arg, lndnorm(1, 0, -1e-300),
                      "distributions", kLndnorm, "negative standard deviation");
}

TEST(Lognormal, DensityAndDistributionFunctionMatchR) {
  for (const LognormalRow& r : kLognormalTable) {
    SCOPED_TRACE(testing::Message() << r.x << ", " << r.meanlog << ", " << r.sdlog);
    EXPECT_LE(ulps(dlnorm(r.x, r.meanlog, r.sdlog), r.density), 2);
    EXPECT_LE(ulps(plnorm(r.x, r.meanlog, r.sdlog), r.cdf), 2);
  }
}

TEST(Lognormal, OutsideTheSupportAndErrors) {
  EXPECT_EQ(dlnorm(0, 1.5, 0.3), 0.0);
  EXPECT_TRUE(std::isnan(dlnorm(-1, 0, 1)));  // log of a negative x
  for (double x : {-1.0, 0.0, -kInf, kNaN}) EXPECT_EQ(plnorm(x, 0, 1), 0.0) << x;
  for (double s : {0.0, -1.0}) {
    EXPECT_ZEVUVU_ERROR(zevuvu_invalid_arg, dlnorm(1, 0, s), "distributions",
                        kDlnorm, "logsd <= 0");
    EXPECT_ZEVUVU_ERROR(zevuvu_invalid_arg, plnorm(1, 0, s), "distributions",
                        kPlnorm, "logsd <= 0");
  }
  // The deviation is tested before the support.
  EXPECT_ZEVUVU_ERROR(zevuvu_invalid_arg, plnorm(-1, 0, 0), "distributions",
                      kPlnorm, "logsd <= 0");
  // An infinite x reaches pnorm2 as an infinite quantile.
  EXPECT_ZEVUVU_ERROR(zevuvu_invalid_arg, plnorm(kInf, 0, 1), "distributions",
                      kPnorm2, "Quantile x is inifinte (+/-Inf) or NaN");
}

// --- Multivariate normal log density ----------------------------------------

Matrix<double> column(const std::vector<double>& v) {
  return Matrix<double>(static_cast<int>(v.size()), 1, v.data(), PLAIN, -1, -1,
                        -1, -1);
}

// Determinant by elimination and the Cholesky inverse, against mvtnorm's
// Cholesky-based evaluation: a different route, equal to 1e-13 relative.
TEST(Lndmvn, MatchesMvtnorm) {
  for (const LndmvnRow& r : kLndmvnTable) {
    const Matrix<double> sigma(r.k, r.k, r.sigma.data(), PLAIN, -1, -1, -1, -1);
    EXPECT_NEAR(lndmvn(column(r.x), column(r.mu), sigma), r.value,
                1e-13 * std::fabs(r.value))
        << "k = " << r.k;
  }
}

TEST(Lndmvn, ShapeChecksInOrder) {
  const Matrix<double> x2 = column({1, 2});
  const Matrix<double> x3 = column({1, 2, 3});
  const Matrix<double> row(1, 2, true, 1.0);
  const Matrix<double> square2(2, 2, true, 0.0);
  const Matrix<double> square3(3, 3, true, 0.0);
  const Matrix<double> wide(2, 3, true, 0.0);
  // x is tested before everything else, even when all three are wrong.
  EXPECT_ZEVUVU_ERROR(zevuvu_dimension_error, lndmvn(row, row, wide),
                      "distributions", kLndmvn, "x not column vector");
  EXPECT_ZEVUVU_ERROR(zevuvu_dimension_error, lndmvn(x2, row, wide),
                      "distributions", kLndmvn, "mu not column vector");
  EXPECT_ZEVUVU_ERROR(zevuvu_dimension_error, lndmvn(x2, x2, wide),
                      "distributions", kLndmvn, "Sigma not square");
  EXPECT_ZEVUVU_ERROR(zevuvu_invalid_arg, lndmvn(x2, x2, square3),
                      "distributions", kLndmvn,
                      "mu, x have different number of rows than Sigma");
  EXPECT_ZEVUVU_ERROR(zevuvu_invalid_arg, lndmvn(x3, x2, square2),
                      "distributions", kLndmvn,
                      "mu, x have different number of rows than Sigma");
}

TEST(Lndmvn, CovarianceNotPositiveDefiniteFailsInTheInverse) {
  const double values[] = {1, 2, 2, 1};
  const Matrix<double> sigma(2, 2, values, PLAIN, -1, -1, -1, -1);
  EXPECT_ZEVUVU_ERROR(
      zevuvu_type_error, lndmvn(column({0, 0}), column({0, 0}), sigma), "ide",
      "ZEVUVU::Matrix<T> ZEVUVU::invpd(const ZEVUVU::Matrix<T>&) [with T = double]",
      "Matrix not positive definite");
}

// --- Matrix-valued forms ----------------------------------------------------

TEST(NormalMatrixForms, FillEveryElementWithTheScalarValue) {
  struct Form {
    const char* name;
    Matrix<double> (*matrix)(const int&, const int&, const double&,
                             const double&, const double&);
    double (*scalar)(const double&, const double&, const double&);
    double x, a, b;
  };
  const Form forms[] = {{"pnorm", pnorm, pnorm, 0.0, 0.0, 1.0},
                        {"dnorm", dnorm, dnorm, 0.7, 0.2, 1.5},
                        {"dlnorm", dlnorm, dlnorm, 2.0, 0.1, 0.8},
                        {"plnorm", plnorm, plnorm, 2.0, 0.1, 0.8}};
  for (const Form& f : forms) {
    SCOPED_TRACE(f.name);
    const Matrix<double> m = f.matrix(2, 3, f.x, f.a, f.b);
    ASSERT_EQ(m.rows(), 2);
    ASSERT_EQ(m.cols(), 3);
    for (int i = 0; i < m.size(); ++i) EXPECT_EQ(m[i], f.scalar(f.x, f.a, f.b));
  }
  EXPECT_EQ(pnorm(2, 3, 0, 0, 1)[5], 0.5);
  const Matrix<double> one = dnorm(1, 1, 0, 0, 1);
  EXPECT_EQ(one.size(), 1);
}

TEST(NormalMatrixForms, RejectEmptyShapesAndPassScalarErrors) {
  const char* const size = "Tried to create matrix of size <= 0";
  const std::string sig =
      "(const int&, const int&, const double&, const double&, const double&)";
  const std::string mat = "ZEVUVU::Matrix<double> ZEVUVU::";
  // 65536 * 65536 wraps to 0 in int.
  const int shapes[][2] = {{0, 3}, {3, 0}, {-1, 2}, {65536, 65536}};
  for (const auto& s : shapes) {
    SCOPED_TRACE(testing::Message() << s[0] << " x " << s[1]);
    EXPECT_ZEVUVU_ERROR(zevuvu_invalid_arg, pnorm(s[0], s[1], 0, 0, 1),
                        "distributions", mat + "pnorm" + sig, size);
    EXPECT_ZEVUVU_ERROR(zevuvu_invalid_arg, dnorm(s[0], s[1], 0, 0, 1),
                        "distributions", mat + "dnorm" + sig, size);
    EXPECT_ZEVUVU_ERROR(zevuvu_invalid_arg, dlnorm(s[0], s[1], 1, 0, 1),
                        "distributions", mat + "dlnorm" + sig, size);
    EXPECT_ZEVUVU_ERROR(zevuvu_invalid_arg, plnorm(s[0], s[1], 1, 0, 1),
                        "distributions", mat + "plnorm" + sig, size);
  }
  // The size is tested before the parameters; the scalar error comes from
  // the scalar function.
  EXPECT_ZEVUVU_ERROR(zevuvu_invalid_arg, pnorm(0, 1, 0, 0, -1), "distributions",
                      mat + "pnorm" + sig, size);
  EXPECT_ZEVUVU_ERROR(zevuvu_invalid_arg, pnorm(2, 2, 0, 0, -1), "distributions",
                      kPnorm, "negative standard deviation");
  EXPECT_ZEVUVU_ERROR(zevuvu_invalid_arg, dnorm(2, 2, 0, 0, 0), "distributions",
                      kDnorm, "negative standard deviation");
  EXPECT_ZEVUVU_ERROR(zevuvu_invalid_arg, dlnorm(2, 2, 1, 0, 0), "distributions",
                      kDlnorm, "logsd <= 0");
  EXPECT_ZEVUVU_ERROR(zevuvu_invalid_arg, plnorm(2, 2, 1, 0, 0), "distributions",
                      kPlnorm, "logsd <= 0");
}

// --- No allocation on the success paths ------------------------------------

using morvak_test::allocations_during;

volatile double g_sink;

TEST(NormalPerformance, ScalarFunctionsDoNotAllocate) {
  const long n = allocations_during([] {
    double acc = 0;
    for (int i = -400; i <= 400; ++i) {
      const double x = i * 0.1;  // every region of pnorm_both
      for (int tail = 0; tail < 3; ++tail) {
        for (bool in_log : {false, true}) {
          double lo = 0, up = 0;
          pnorm_both(x, &lo, &up, tail, in_log);
          acc += lo + up;
        }
      }
      acc += pnorm2(x, true, false) + pnorm2(x, false, true) + pnorm(x, 1, 2);
      acc += dnorm(x, 0, 1) + lndnorm(x, 0, 1) + dlnorm(std::fabs(x), 0, 1) +
             plnorm(x, 0, 1);
      acc += qnorm1((i + 401) / 802.0);
    }
    g_sink = acc;
  });
  EXPECT_EQ(n, 0);
  // The counter does see the allocations of a failure path.
  const long failing = allocations_during([] {
    try {
      g_sink = pnorm(0, 0, -1);
    } catch (const zevuvu_exception&) {
    }
  });
  EXPECT_GT(failing, 0);
}

}  // namespace
