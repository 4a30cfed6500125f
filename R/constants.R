# Constants of the t-link model, the R side of sampler/shared/model_constants.h.
# Each latent vector is a scale mixture of normals with tlink_df degrees of
# freedom and scale latent_scale * R, so every latent margin has the variance
# latent_scale * tlink_df / (tlink_df - 2) = pi^2 / 3 of the standard
# logistic distribution.
tlink_df <- 7.3
latent_scale <- 2.3885344
