# Generator arguments shared by every compiled entry point.
#
# generator_args(seed = NULL, rng = c("mersenne", "lecuyer"), stream = 1L,
#                chains = 1L)
#
# Turns the user's generator choice into the three values that every .C entry
# point of the package takes as its last three arguments, and returns them as
#
#   list(uselecuyer = <integer: 1L for "lecuyer", 0L for "mersenne">,
#        seedarray  = <integer vector of length 6>,
#        lecuyerstream = <integer >= 1>)
#
# so a caller can write
#
#   g <- generator_args(seed, rng, stream)
#   .C(C_someFromR, ..., uselecuyer = g$uselecuyer, seedarray = g$seedarray,
#      lecuyerstream = g$lecuyerstream)
#
# Arguments
#   seed    NULL, one whole number, or six whole numbers, each in 0 ... 2^32 - 1
#           (unsigned 32-bit values). One number is recycled to all six
#           entries. The Mersenne twister uses the first entry only. For
#           "lecuyer" (MRG32k3a) the first three entries must be below
#           4294967087, the last three below 4294944443, and neither triple may
#           be all zero.
#           The value 2^31 = 2147483648 is refused: its wrapped form is the
#           one int that R reserves for NA.
#           NULL draws the seeds from R's own random number generator (a valid
#           seed for the chosen generator), so set.seed() makes every call
#           reproducible.
#   rng     "mersenne" (Mersenne twister) or "lecuyer" (multiple streams).
#   stream  the stream of the "lecuyer" generator, a whole number >= 1
#           (checked for both generators, used by "lecuyer" only), or the
#           `chains` consecutive streams stream, ..., stream + chains - 1
#           (as a fit's settings$stream keeps them).
#   chains  the number of streams the caller will use, stream to
#           stream + chains - 1 (a fit runs chain c on stream + c - 1); the
#           last of them must still be an R integer.
#
# The compiled code reads each seed entry as an unsigned 32-bit value, while R
# integers are signed, so values of 2^31 and more are passed wrapped to
# negative integers (x - 2^32). unsigned_seeds() undoes the wrapping for
# display and for storing the seeds of a fit.
#
# Errors are signalled with stop() and a message naming the argument; the
# calling function's name is taken from `call` (default: the caller).

lecuyer_m1 <- 4294967087
lecuyer_m2 <- 4294944443

generator_args <- function(seed = NULL, rng = c("mersenne", "lecuyer"),
                           stream = 1L, chains = 1L, call = sys.call(-1L)) {
  if (!is.character(rng) || length(rng) < 1L || anyNA(rng))
    stop_arg("'rng' must be \"mersenne\" or \"lecuyer\"", call)
  if (length(rng) > 1L) rng <- rng[1L]
  if (!rng %in% c("mersenne", "lecuyer"))
    stop_arg(sprintf("'rng' must be \"mersenne\" or \"lecuyer\", not \"%s\"", rng), call)
  lecuyer <- rng == "lecuyer"
  stream <- check_stream(stream, chains, call)
  seeds <- if (is.null(seed)) draw_seeds(lecuyer) else check_seed(seed, lecuyer, call)
  list(uselecuyer = if (lecuyer) 1L else 0L,
       seedarray = wrap_seeds(seeds),
       lecuyerstream = stream)
}

# The six seeds as unsigned values (doubles), undoing the wrapping to int.
unsigned_seeds <- function(seedarray) {
  s <- as.double(seedarray)
  s[s < 0] <- s[s < 0] + 2^32
  s
}

# The package's one way to raise an error: the message in the user's terms,
# with the user's call where it is known (NULL shows none).
stop_arg <- function(message, call = NULL) {
  stop(simpleError(message, call))
}

is_whole <- function(x) is.numeric(x) && all(is.finite(x)) && all(x == round(x))

check_stream <- function(stream, chains, call) {
  if (!is.numeric(stream) || length(stream) < 1L || !is_whole(stream) ||
      any(stream < 1) || any(stream > .Machine$integer.max))
    stop_arg("'stream' must be one whole number >= 1", call)
  # the streams of every chain, as a fit's settings keep them
  if (length(stream) > 1L) {
    if (length(stream) != chains || any(diff(stream) != 1))
      stop_arg(paste0("'stream' must be one whole number >= 1, or the consecutive streams of ",
                      "the chains as fit$settings$stream holds them: ",
                      if (length(stream) != chains)
                        sprintf("%.0f numbers for chains = %.0f, not %d",
                                as.double(chains), as.double(chains), length(stream))
                      else "stream, stream + 1, ..."), call)
    stream <- stream[1L]
  }
  top <- .Machine$integer.max
  if (as.double(stream) + chains - 1 > top)
    stop_arg(sprintf(paste0("'stream' + 'chains' - 1 must be at most %d, the largest ",
                            "stream number: with %.0f chains 'stream' can be at most %.0f"),
                     top, as.double(chains), top - as.double(chains) + 1),
             call)
  as.integer(stream)
}

check_seed <- function(seed, lecuyer, call) {
  if (!is.numeric(seed) || !length(seed) %in% c(1L, 6L))
    stop_arg("'seed' must be one or six whole numbers", call)
  if (!is_whole(seed))
    stop_arg("'seed' must hold whole, finite numbers", call)
  if (any(seed < 0 | seed >= 2^32))
    stop_arg("'seed' entries must lie in 0 ... 4294967295", call)
  if (any(seed == 2^31))
    stop_arg("'seed' entries cannot be 2147483648, which R integers cannot carry", call)
  seed <- rep_len(as.double(seed), 6L)
  if (lecuyer) {
    if (any(seed[1:3] >= lecuyer_m1))
      stop_arg("'seed' entries 1 to 3 must be below 4294967087 for rng = \"lecuyer\"", call)
    if (any(seed[4:6] >= lecuyer_m2))
      stop_arg("'seed' entries 4 to 6 must be below 4294944443 for rng = \"lecuyer\"", call)
    if (all(seed[1:3] == 0))
      stop_arg("'seed' entries 1 to 3 must not all be 0 for rng = \"lecuyer\"", call)
    if (all(seed[4:6] == 0))
      stop_arg("'seed' entries 4 to 6 must not all be 0 for rng = \"lecuyer\"", call)
  }
  seed
}

# Uniform whole numbers in 0 ... m - 1 (m <= 2^32) from R's generator: two
# 16-bit halves make an exact 32-bit value; values >= m, and 2^31 (whose
# wrapped int is NA), are drawn again.
draw_uint32 <- function(n, m = 2^32) {
  out <- numeric(n)
  todo <- seq_len(n)
  while (length(todo)) {
    v <- floor(stats::runif(length(todo)) * 65536) * 65536 +
      floor(stats::runif(length(todo)) * 65536)
    ok <- v < m & v != 2^31
    out[todo[ok]] <- v[ok]
    todo <- todo[!ok]
  }
  out
}

draw_seeds <- function(lecuyer) {
  if (!lecuyer) return(c(draw_uint32(1L), rep(0, 5L)))
  repeat {
    s <- c(draw_uint32(3L, lecuyer_m1), draw_uint32(3L, lecuyer_m2))
    if (any(s[1:3] != 0) && any(s[4:6] != 0)) return(s)
  }
}

wrap_seeds <- function(seed) {
  seed <- as.double(seed)
  seed[seed >= 2^31] <- seed[seed >= 2^31] - 2^32
  as.integer(seed)
}
