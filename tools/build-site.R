# Builds the pkgdown site of the installed package into the folder given
# (default build/site), from the README, the articles, the help pages and
# NEWS.md of the source tree. Run from the package root with the installed
# package on the library path: R_LIBS=build/rlib Rscript tools/build-site.R
args <- commandArgs(trailingOnly = TRUE)
destination <- normalizePath(if (length(args)) args[1L] else "build/site", mustWork = FALSE)
# Built offline: pkgdown would otherwise ask CRAN and Bioconductor whether
# they carry the package, for a link on the home page.
options(pkgdown.internet = FALSE)
pkgdown::build_site(".", override = list(destination = destination), devel = FALSE,
                    install = FALSE, new_process = FALSE, preview = FALSE)

# pkgdown 2.0.7 puts an image without a source (an empty logo) into the
# title of every page of a package that has no logo; leave it out.
for (page in list.files(destination, pattern = "\\.html$", recursive = TRUE, full.names = TRUE)) {
  html <- readLines(page, warn = FALSE, encoding = "UTF-8")
  empty <- grepl('<img src="" class="logo" alt="" *>', html)
  if (any(empty)) {
    html <- sub('<img src="" class="logo" alt="" *>', "", html)
    writeLines(html, page, useBytes = TRUE)
  }
}
