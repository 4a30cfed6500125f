// Constants of the multivariate probit / t-link model.
//
// The t-link makes each latent vector a scale mixture of normals with
// nu = 7.3 degrees of freedom and latent scale sigma2 = 2.3885344, so that
// every latent component has variance sigma2 * nu / (nu - 2) = pi^2 / 3, the
// variance of the standard logistic distribution. In the probit model every
// mixing weight is held at sigma2, which makes the scale lambda / sigma2 one.
#ifndef MORVAK_SAMPLER_SHARED_MODEL_CONSTANTS_H
#define MORVAK_SAMPLER_SHARED_MODEL_CONSTANTS_H

namespace mvk {

constexpr double tlink_nu = 7.3;
constexpr double latent_scale = 2.3885344;               // sigma2
constexpr double inverse_latent_scale = 0.4186667774179848;  // 1 / sigma2
constexpr double sqrt_two = 1.4142135623730951;
// Steps of the slice sampler the truncated draws fall back on.
constexpr int latent_slice_steps = 10;

}  // namespace mvk

#endif  // MORVAK_SAMPLER_SHARED_MODEL_CONSTANTS_H
