#include "sampler/gibbs/latent_sums.h"

namespace mvk {

namespace {

// Entry (a, b) of S' with the means fixed, for the factors fa and fb of
// responses a and b.
inline double shifted(double S_ab, double M_ab, double M_ba, double G_ab, double fa,
                      double fb) {
  const double ga = fa - 1.0, gb = fb - 1.0;
  return fa * S_ab * fb + fa * M_ab * gb + ga * M_ba * fb + ga * G_ab * gb;
}

}  // namespace

void latent_sums::scale(const double* factor) const {
  for (int a = 0; a < p; ++a)
    for (int b = 0; b < p; ++b) S[a * p + b] *= factor[a] * factor[b];
}

void latent_sums::scale_response(int j, double a) const {
  for (int l = 0; l < p; ++l) {
    const double f = l == j ? a * a : a;
    S[l * p + j] *= f;
    if (l != j) S[j * p + l] *= f;
  }
}

void latent_sums::shift(const double* factor) const {
  // Every entry of S' reads M as it was; M' after.
  for (int a = 0; a < p; ++a)
    for (int b = 0; b < p; ++b)
      S[a * p + b] = shifted(S[a * p + b], M[a * p + b], M[b * p + a], G[a * p + b],
                             factor[a], factor[b]);
  for (int a = 0; a < p; ++a)
    for (int b = 0; b < p; ++b)
      M[a * p + b] = factor[a] * M[a * p + b] + (factor[a] - 1.0) * G[a * p + b];
}

void latent_sums::shift_response(int j, double a) const {
  for (int l = 0; l < p; ++l) {
    const double fl = l == j ? a : 1.0;
    S[l * p + j] = shifted(S[l * p + j], M[l * p + j], M[j * p + l], G[l * p + j], fl, a);
    if (l != j) S[j * p + l] = S[l * p + j];
  }
  for (int b = 0; b < p; ++b) M[j * p + b] = a * M[j * p + b] + (a - 1.0) * G[j * p + b];
}

}  // namespace mvk
