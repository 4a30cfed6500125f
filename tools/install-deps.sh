#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks for building and testing morvak.
# Usage: tools/install-deps.sh [test|demo|bench|check|site]
# Each tool and R package is installed only when it is missing.
set -euo pipefail

purpose=${1:-test}
apt_updated=no
as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

apt_install() {
  if [ "$apt_updated" = no ]; then
    as_root apt-get update -qq
    apt_updated=yes
  fi
  DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq "$@" >/dev/null
}

need_command() {  # need_command COMMAND DEBIAN_PACKAGE
  command -v "$1" >/dev/null 2>&1 || apt_install "$2"
}

need_deb() {  # need_deb DEBIAN_PACKAGE
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed" ||
    apt_install "$1"
}

need_r_package() {  # need_r_package NAME: Debian's build first, then CRAN
  local name=$1 deb
  Rscript -e "quit(status = !requireNamespace('$name', quietly = TRUE))" >/dev/null 2>&1 && return 0
  deb="r-cran-$(echo "$name" | tr '[:upper:]' '[:lower:]')"
  apt_install "$deb" 2>/dev/null || true
  Rscript -e "quit(status = !requireNamespace('$name', quietly = TRUE))" >/dev/null 2>&1 && return 0
  as_root Rscript -e "install.packages('$name')"
}

need_command Rscript r-base-dev
# the Imports of the package, for every purpose
for pkg in coda cli MASS loo posterior rstantools bayesplot ggplot2; do need_r_package "$pkg"; done

case "$purpose" in
  test)
    need_command cmake cmake
    need_command g++ g++
    need_command clang++ clang
    need_deb libgtest-dev
    for pkg in testthat mvtnorm truncnorm BiasedUrn bayesplot future future.batchtools; do
      need_r_package "$pkg"
    done
    ;;
  demo) need_r_package posterior ;;
  bench)
    need_command cmake cmake
    need_deb libbenchmark-dev
    need_deb libgtest-dev
    for pkg in bayesm bench mvtnorm truncnorm BiasedUrn posterior future MCMCglmm ordinal polycor; do
      need_r_package "$pkg"
    done
    ;;
  check)
    # what R CMD check --as-cran needs beyond the tests: LaTeX for the PDF
    # manual (with the Inconsolata font of R's Rd style) and texi2dvi
    need_command cmake cmake
    need_command g++ g++
    need_deb libgtest-dev
    for pkg in testthat mvtnorm truncnorm BiasedUrn bayesplot bayesm future future.batchtools knitr rmarkdown; do
      need_r_package "$pkg"
    done
    need_command pandoc pandoc
    need_command pdflatex texlive-latex-base
    need_command checkbashisms devscripts  # R CMD check reads configure with it
    need_command qpdf qpdf                 # --as-cran checks the PDFs' sizes with it
    need_command tidy tidy                 # and the HTML manual
    for deb in texlive-latex-recommended texlive-fonts-recommended texlive-fonts-extra texinfo; do
      need_deb "$deb"
    done
    ;;
  site)
    # the pkgdown site and its check in a headless browser
    need_command pandoc pandoc
    for pkg in knitr rmarkdown pkgdown bayesplot xml2 jsonlite; do need_r_package "$pkg"; done
    need_command chromium chromium
    ;;
  *) echo "unknown purpose: $purpose" >&2; exit 2 ;;
esac
