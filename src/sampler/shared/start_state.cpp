/*
 * Fills a fit_state in stages: data blocks, then zero start and priors, then weights and latent
 * values. Each stage reads the sizes n, p and k from the state, so these must be set first. The
 * latent values take their signs from Y, so the data blocks must be in place before them.
 */
#include "sampler/shared/start_state.h"

#include <cstddef>
#include <utility>

#include "library/la.h"
#include "sampler/shared/model_constants.h"
#include "sampler/shared/response_coding.h"

namespace mvk {

using ZEVUVU::Matrix;

void add_subject_blocks(fit_state& state, const double* Y, const double* X,
                        int X_rows) {
  const int n = state.n, p = state.p, k = state.k;
  state.Y.reserve(state.Y.size() + n);
  state.X.reserve(state.X.size() + n);
  for (int i = 0; i < n; ++i) {
    Matrix<double> Yi(p, 1, false, 0.0);
    Matrix<double> Xi(p, k, false, 0.0);
    for (int j = 0; j < p; ++j) {
      // With p = 2, response 0 of subject 1 is row 2; if X_rows is 6, its covariate 1 sits at 6 +
      // 2 = 8. The casts make these products in std::size_t rather than int.
      const std::size_t row = static_cast<std::size_t>(i) * p + j;
      Yi[j] = Y[row];
      for (int l = 0; l < k; ++l)
        Xi(j, l) = X[static_cast<std::size_t>(l) * X_rows + row];
    }
    state.Y.push_back(std::move(Yi));
    state.X.push_back(std::move(Xi));
  }
}

void set_zero_start_and_priors(fit_state& state, double beta_precision,
                               double correlation_precision) {
  const int p = state.p, k = state.k;
  const int ncorr = p * (p - 1) / 2;
  state.beta = Matrix<double>(k, 1, true, 0.0);
  state.R = ZEVUVU::eye<double>(p);
  state.b0 = Matrix<double>(k, 1, true, 0.0);
  state.B0 = beta_precision * ZEVUVU::eye<double>(k);
  state.r0 = Matrix<double>(p, p, true, 0.0);
  state.R0 = correlation_precision * ZEVUVU::eye<double>(ncorr);
}

void set_start_values(fit_state& state, bool tlink, ZEVUVU::rng& gen) {
  const int n = state.n, p = state.p;
  state.lambda = ZEVUVU::ones<double>(n, 1);
  if (!tlink) state.lambda = latent_scale * state.lambda;
  state.Z.clear();
  state.Z.reserve(n);
  for (int i = 0; i < n; ++i) {
    Matrix<double> Zi(p, 1, true, 0.0);
    // A missing response uses a draw too, so rnorm is called n * p times whatever the data.
    for (int j = 0; j < p; ++j)
      Zi[j] = signed_by_response(state.Y[i][j], gen.rnorm(0.0, 1.0));
    state.Z.push_back(std::move(Zi));
  }
}

}  // namespace mvk
