// Mathematical and floating-point constants of the ZEVUVU library, each the
// double nearest to the value it names (17 significant digits read back to
// that double exactly). Constants that belong to one algorithm (series
// coefficients, range limits) stay beside it, with their reason.
#ifndef ZEVUVU_CONSTANTS_H
#define ZEVUVU_CONSTANTS_H

namespace ZEVUVU {

inline constexpr double kPi = 3.141592653589793;
inline constexpr double kTwoPi = 6.283185307179586;
inline constexpr double kSqrt2 = 1.4142135623730951;
inline constexpr double kOneOverSqrt2Pi = 0.3989422804014327;  // 1 / sqrt(2 pi)
inline constexpr double kLnSqrt2Pi = 0.9189385332046728;       // ln sqrt(2 pi)
inline constexpr double kLnSqrtPiOver2 = 0.22579135264472744;  // ln sqrt(pi / 2)

// DBL_EPSILON = 2^-52, the spacing of the doubles just above 1, and half of
// it, 2^-53, the largest relative rounding error of one operation.
inline constexpr double kDoubleEpsilon = 2.220446049250313e-16;
inline constexpr double kHalfEpsilon = 1.1102230246251565e-16;

// ln DBL_MIN: exp of anything smaller is subnormal or zero.
inline constexpr double kLnDoubleMin = -708.3964185322641;

}  // namespace ZEVUVU

#endif  // ZEVUVU_CONSTANTS_H
