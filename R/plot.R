#' Plots of a morvak fit
#'
#' For each selected parameter a row of panels: its trace (one colour per
#' chain, with a legend), a density estimate of its posterior per chain, and
#' the autocorrelation of each chain; then a picture of the posterior mean
#' correlation matrix (not when \code{pars} chooses the parameters, unless
#' \code{which} includes \code{"correlation"}).
#'
#' Pages hold \code{per.page} parameters each. With \code{file} every page is
#' written to its own PNG file. On the screen the pages follow one another
#' (\code{ask} waits for a key between them), and a pdf device keeps every
#' page. A bitmap file device (png, jpeg, bmp, tiff) keeps only its last page
#' unless its file name numbers the pages (as \code{png()}'s default
#' \code{"Rplot\%03d.png"} does): there everything is laid out on one page
#' when the device is tall enough, and otherwise a message says how to keep
#' every page.
#'
#' @param x a \code{"morvak"} fit.
#' @param which any of \code{"trace"}, \code{"density"},
#'   \code{"autocorrelation"} and \code{"correlation"}. With
#'   \code{"correlation"} alone the picture goes into the current plot
#'   region, so it can be part of a layout.
#' @param pars names or positions of the parameters to show; default all.
#' @param per.page parameters per page.
#' @param ask ask before a new page (as \code{\link[graphics]{par}("ask")}).
#' @param file \code{NULL}, or a file name for PNG files, one per page: a
#'   \code{\link{sprintf}} pattern with the page number (such as
#'   \code{"fit-\%02d.png"}); without one, \code{"-\%02d"} is inserted before
#'   the extension.
#' @param width,height,res size (pixels) and resolution of the PNG files.
#' @param lag.max the largest lag of the autocorrelations; default about a
#'   tenth of the chain, at most 50.
#' @param ... not used; an error when given.
#' @return \code{x}, invisibly; with \code{file}, the names of the files
#'   written, invisibly.
#' @seealso \code{\link{summary.morvak}} for R-hat and effective sample sizes,
#'   \link{morvak-draws} for the draws in the forms \pkg{bayesplot} plots,
#'   \code{\link{morvak}}.
#' @examples
#' set.seed(4)
#' n <- 150
#' d <- data.frame(x = rnorm(n))
#' d$y1 <- as.numeric(d$x + rnorm(n) > 0)
#' d$y2 <- as.numeric(0.5 * d$x + rnorm(n) > 0)
#' d$y3 <- as.numeric(-0.5 * d$x + rnorm(n) > 0)
#' fit <- morvak(cbind(y1, y2, y3) ~ x, data = d, burnin = 100, mcmc = 500,
#'               chains = 2, verbose = FALSE)
#' plot(fit, pars = c("y1:x", "R(y1,y2)"))
#' plot(fit, which = "correlation")
#' pages <- plot(fit, file = file.path(tempdir(), "fit-%02d.png"))
#' @export
plot.morvak <- function(x, which = c("trace", "density", "autocorrelation", "correlation"),
                        pars = NULL, per.page = 4L, ask = NULL, file = NULL,
                        width = 1200, height = 1000, res = 120, lag.max = NULL, ...) {
  check_fit(x)
  check_dots_empty(...)
  # parameters chosen with 'pars' are shown without the correlation picture
  # unless 'which' asks for it
  if (!is.null(pars) && missing(which)) which <- c("trace", "density", "autocorrelation")
  which <- check_choices(which, c("trace", "density", "autocorrelation", "correlation"), "which",
                         NULL)
  chains <- chain_matrices(x)
  names_all <- colnames(chains[[1L]])
  pars <- if (is.null(pars)) names_all else parameter_names(pars, "pars", names_all, x$ncoef,
                                                             fit_ncut(x))
  panels <- intersect(c("trace", "density", "autocorrelation"), which)
  if (length(panels) && nrow(chains[[1L]]) < 2L)
    stop_arg(sprintf("traces, densities and autocorrelations need at least 2 retained draws per chain; this fit has %d (run more iterations)",
                     nrow(chains[[1L]])))
  per.page <- check_count(per.page, "per.page", 1L, NULL)
  if (!is.null(lag.max)) lag.max <- check_count(lag.max, "lag.max", 1L, NULL)
  groups <- if (length(panels)) split(pars, ceiling(seq_along(pars) / per.page)) else list()
  pages <- c(lapply(groups, function(g) list(kind = "parameters", pars = g)),
             if ("correlation" %in% which) list(list(kind = "correlation")))
  if (!is.null(file)) return(invisible(plot_pages_to_files(x, pages, panels, chains, file,
                                                           width, height, res, lag.max)))
  if (length(pages) > 1L && on_single_page_device()) {
    rows <- floor(graphics::par("din")[2L] / 1.3)
    if (length(pars) + 2L * ("correlation" %in% which) <= rows) {
      pages <- list(list(kind = "parameters", pars = pars,
                         correlation = "correlation" %in% which))
    } else {
      message(sprintf(paste0("plot() draws %d pages; a bitmap device keeps only the last unless its file name ",
                             "numbers the pages, as in png(\"fit-%%02d.png\"); plot(fit, file = \"fit.png\") ",
                             "writes one PNG per page"), length(pages)))
    }
  }
  if (length(panels) || length(pages) > 1L) {
    if (is.null(ask)) ask <- grDevices::dev.interactive() && length(pages) > 1L
    old <- graphics::par(ask = ask)
    on.exit(graphics::par(old), add = TRUE)
  }
  for (page in pages) draw_page(x, page, panels, chains, lag.max)
  invisible(x)
}

# Bitmap file devices keep one page per file.
on_single_page_device <- function() {
  names(grDevices::dev.cur()) %in% c("png", "jpeg", "bmp", "tiff", "cairo_png", "cairo_jpeg",
                                     "cairo_tiff", "svg")
}

plot_pages_to_files <- function(x, pages, panels, chains, file, width, height, res, lag.max) {
  if (!is.character(file) || length(file) != 1L || is.na(file))
    stop_arg("'file' must be one file name")
  width <- check_count(width, "width", 1L, NULL)
  height <- check_count(height, "height", 1L, NULL)
  res <- check_count(res, "res", 1L, NULL)
  pattern <- if (grepl("%[0-9]*d", file)) file else sub("(\\.[^.]*)?$", "-%02d\\1", file)
  files <- sprintf(pattern, seq_along(pages))
  for (p in seq_along(pages)) {
    grDevices::png(files[p], width = width, height = height, res = res)
    tryCatch(draw_page(x, pages[[p]], panels, chains, lag.max),
             finally = grDevices::dev.off())
  }
  files
}

draw_page <- function(x, page, panels, chains, lag.max) {
  if (page$kind == "correlation") {
    plot_correlation(x)
    return(invisible())
  }
  rows <- length(page$pars)
  columns <- length(panels)
  cells <- matrix(seq_len(rows * columns), rows, columns, byrow = TRUE)
  heights <- rep(1, rows)
  if (isTRUE(page$correlation)) {
    cells <- rbind(cells, rows * columns + 1L)
    heights <- c(heights, 2)
  }
  graphics::layout(cells, heights = heights)
  old <- graphics::par(mar = c(3.2, 3.2, 2, 0.8), mgp = c(2, 0.6, 0))
  on.exit({
    graphics::par(old)
    graphics::layout(1)
  }, add = TRUE)
  cols <- chain_colours(length(chains))
  iterations <- as.vector(stats::time(if (coda::is.mcmc.list(x$draws)) x$draws[[1L]] else x$draws))
  for (name in page$pars) {
    values <- lapply(chains, function(ch) ch[, name])
    if ("trace" %in% panels) plot_trace(iterations, values, name, cols)
    if ("density" %in% panels) plot_densities(values, name, cols)
    if ("autocorrelation" %in% panels) plot_autocorrelation(values, name, cols, lag.max)
  }
  if (isTRUE(page$correlation)) plot_correlation(x)
}

chain_colours <- function(n) grDevices::hcl.colors(max(2L, n), "Dark 3")[seq_len(n)]

plot_trace <- function(iterations, values, name, cols) {
  graphics::matplot(iterations, do.call(cbind, values), type = "l", lty = 1, col = cols,
                    xlab = "Iteration", ylab = "", main = paste("Trace of", name))
  graphics::legend("topright", legend = paste("chain", seq_along(values)), col = cols, lty = 1,
                   bty = "n", cex = 0.7, ncol = min(4L, length(values)))
}

plot_densities <- function(values, name, cols) {
  densities <- lapply(values, function(v) {
    if (stats::sd(v) > 0) stats::density(v) else list(x = rep(v[1L], 2L), y = c(0, 1))
  })
  graphics::plot(range(unlist(lapply(densities, `[[`, "x"))),
                 range(0, unlist(lapply(densities, `[[`, "y"))), type = "n",
                 main = paste("Density of", name), xlab = name, ylab = "")
  for (c in seq_along(densities)) graphics::lines(densities[[c]]$x, densities[[c]]$y, col = cols[c])
}

plot_autocorrelation <- function(values, name, cols, lag.max) {
  n <- length(values[[1L]])
  if (is.null(lag.max)) lag.max <- max(1L, min(50L, n %/% 10L))
  lag.max <- min(lag.max, n - 1L)
  acfs <- lapply(values, function(v) {
    if (stats::sd(v) > 0) drop(stats::acf(v, lag.max = lag.max, plot = FALSE)$acf)
    else c(1, rep(NA_real_, lag.max))
  })
  graphics::matplot(0:lag.max, do.call(cbind, acfs), type = "l", lty = 1, col = cols,
                    ylim = c(-0.2, 1), xlab = "Lag", ylab = "",
                    main = paste("Autocorrelation of", name))
  graphics::abline(h = 0, col = "grey60")
}

# The current margins (in lines), widened on the left and below so that the
# longest of the labels, written beside the axes as plot_correlation()
# writes them, fits in with a line to spare.
label_margins <- function(labels) {
  lines <- max(graphics::strwidth(labels, units = "inches")) / graphics::par("csi") +
    graphics::par("mgp")[2L] + 1
  pmax(graphics::par("mar"), c(lines, lines, 0, 0))
}

# Image of the posterior mean correlation matrix, cells labelled with their
# values, response 1 at the top left; the unit diagonal is left white so the
# colours show the correlations only.
plot_correlation <- function(x, main = "Posterior mean correlations") {
  p <- x$nresp
  r <- colMeans(correlation_draws(x))
  R <- correlation_matrix(r, p)
  resp <- x$responses
  shown <- R
  diag(shown) <- NA
  pal <- grDevices::hcl.colors(101L, "Blue-Red 3")
  old <- graphics::par(mar = label_margins(resp))
  on.exit(graphics::par(old), add = TRUE)
  graphics::image(seq_len(p), seq_len(p), t(shown)[, p:1, drop = FALSE], zlim = c(-1, 1),
                  col = pal, axes = FALSE, xlab = "", ylab = "", main = main)
  graphics::axis(1L, at = seq_len(p), labels = resp, tick = FALSE, las = 2)
  graphics::axis(2L, at = seq_len(p), labels = rev(resp), tick = FALSE, las = 1)
  graphics::box()
  ij <- expand.grid(row = seq_len(p), col = seq_len(p))
  ij <- ij[ij$row != ij$col, ]
  graphics::text(ij$col, p + 1L - ij$row, sprintf("%.2f", R[cbind(ij$row, ij$col)]),
                 cex = if (p > 6L) 0.6 else 0.9)
  invisible(R)
}
