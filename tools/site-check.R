# Looks at the pkgdown site as a reader would, and fails when it is broken.
#
# Usage: Rscript tools/site-check.R <site> <outdir>   (make site-check)
#
# 1. Every HTML page of the site is read, and each of its internal links
#    (a href, img src, script src, link href) must lead to a file of the site,
#    and a link to #anchor of a page to an element with that id.
# 2. Every image a page shows must be a file in an image format (PNG, JPEG,
#    GIF or SVG by its first bytes), or a data URI of one.
# 3. The home page, the reference index, one help page and each article are
#    opened in headless Chromium: each must render (the browser's DOM holds
#    the page's title heading and its main text) and is saved as a screenshot
#    under <outdir> (the first 16000 pixels of it), to be looked at.
args <- commandArgs(trailingOnly = TRUE)
site <- normalizePath(if (length(args) >= 1L) args[1L] else "build/site", mustWork = TRUE)
outdir <- if (length(args) >= 2L) args[2L] else "build/site-check"
dir.create(outdir, showWarnings = FALSE, recursive = TRUE)
outdir <- normalizePath(outdir)
chromium <- Sys.getenv("CHROMIUM", "/usr/bin/chromium")

problems <- character()
problem <- function(page, text) {
  problems <<- c(problems, sprintf("%s: %s", page, text))
}

# ---- links and images -------------------------------------------------------

is_external <- function(url) grepl("^([a-zA-Z][a-zA-Z0-9+.-]*:|//)", url)

# The file a relative URL of `page` names (a folder means its index.html).
target_file <- function(page, url) {
  path <- sub("[?#].*$", "", url)
  if (!nzchar(path)) return(page)
  path <- utils::URLdecode(path)
  file <- if (startsWith(path, "/")) file.path(site, path) else file.path(dirname(page), path)
  if (grepl("/$", path) || dir.exists(file)) file <- file.path(file, "index.html")
  normalizePath(file, mustWork = FALSE)
}

image_kind <- function(bytes) {
  starts <- function(magic) length(bytes) >= length(magic) && all(bytes[seq_along(magic)] == magic)
  if (starts(as.raw(c(0x89, 0x50, 0x4e, 0x47)))) return("png")
  if (starts(as.raw(c(0xff, 0xd8, 0xff)))) return("jpeg")
  if (starts(charToRaw("GIF8"))) return("gif")
  text <- rawToChar(bytes[seq_len(min(length(bytes), 512L))])
  if (grepl("<svg", text, fixed = TRUE)) return("svg")
  NA_character_
}

check_image <- function(page, label, src) {
  if (startsWith(src, "data:")) {
    if (!grepl("^data:image/[a-z+]+;base64,", src)) return(problem(label, "an image data URI that is not base64"))
    bytes <- jsonlite::base64_dec(sub("^data:image/[a-z+]+;base64,", "", src))
    if (is.na(image_kind(bytes))) problem(label, "an image data URI that holds no image")
    return()
  }
  if (!nzchar(src)) return(problem(label, "an image without a source"))
  if (is_external(src)) return(problem(label, sprintf("an image from outside the site: %s", src)))
  file <- target_file(page, src)
  if (!file.exists(file) || dir.exists(file)) return(problem(label, sprintf("missing image %s", src)))
  if (is.na(image_kind(readBin(file, "raw", 512L))))
    problem(label, sprintf("%s is not an image", src))
}

ids_cache <- new.env()
page_ids <- function(file) {
  if (is.null(ids_cache[[file]])) {
    doc <- xml2::read_html(file)
    ids_cache[[file]] <- c(xml2::xml_attr(xml2::xml_find_all(doc, "//*[@id]"), "id"),
                           xml2::xml_attr(xml2::xml_find_all(doc, "//a[@name]"), "name"))
  }
  ids_cache[[file]]
}

check_links <- function(page) {
  doc <- xml2::read_html(page)
  label <- substring(page, nchar(site) + 2L)
  for (img in xml2::xml_attr(xml2::xml_find_all(doc, "//img[@src]"), "src")) check_image(page, label, img)
  refs <- c(xml2::xml_attr(xml2::xml_find_all(doc, "//a[@href]"), "href"),
            xml2::xml_attr(xml2::xml_find_all(doc, "//link[@href]"), "href"),
            xml2::xml_attr(xml2::xml_find_all(doc, "//script[@src]"), "src"))
  for (url in unique(refs)) {
    if (!nzchar(url) || is_external(url) || identical(url, "#")) next
    file <- target_file(page, url)
    if (!file.exists(file)) {
      problem(label, sprintf("broken link %s", url))
      next
    }
    anchor <- if (grepl("#", url, fixed = TRUE)) sub("^[^#]*#", "", url) else ""
    if (nzchar(anchor) && grepl("\\.html$", file) &&
        !utils::URLdecode(anchor) %in% page_ids(file))
      problem(label, sprintf("link %s: no element with id '%s'", url, anchor))
  }
}

pages <- list.files(site, pattern = "\\.html$", recursive = TRUE, full.names = TRUE)
if (!length(pages)) stop("no HTML pages under ", site, call. = FALSE)
for (page in pages) check_links(page)

# ---- the pages in a browser -------------------------------------------------

profile <- tempfile("chromium-profile-")
dir.create(profile)
flags <- c("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
           "--disable-background-networking", "--disable-component-update", "--disable-sync",
           paste0("--user-data-dir=", profile), "--hide-scrollbars",
           "--virtual-time-budget=5000", "--window-size=1280,16000")
if (identical(unname(Sys.info()[["effective_user"]]), "root") ||
    identical(system2("id", "-u", stdout = TRUE), "0"))
  flags <- c(flags, "--no-sandbox")

browse <- function(url, ...) {
  suppressWarnings(system2(chromium, c(flags, ..., shQuote(url)), stdout = TRUE, stderr = FALSE,
                           timeout = 90))
}

# The title heading and some text of a page as the browser built its DOM.
check_rendering <- function(file) {
  label <- substring(file, nchar(site) + 2L)
  url <- paste0("file://", file)
  dom <- browse(url, "--dump-dom")
  status <- attr(dom, "status")
  if (!is.null(status) && status != 0L) return(problem(label, sprintf("Chromium failed (status %d)", status)))
  doc <- tryCatch(xml2::read_html(paste(dom, collapse = "\n")), error = function(e) NULL)
  if (is.null(doc)) return(problem(label, "Chromium returned no page"))
  heading <- xml2::xml_text(xml2::xml_find_first(doc, "//main//h1"))
  if (is.na(heading) || !nzchar(trimws(heading))) problem(label, "no title heading rendered")
  text <- xml2::xml_text(xml2::xml_find_first(doc, "//main"))
  if (is.na(text) || nchar(gsub("\\s+", " ", text)) < 200L) problem(label, "almost no text rendered")
  shot <- file.path(outdir, paste0(gsub("[/.]", "-", sub("\\.html$", "", label)), ".png"))
  unlink(shot)
  browse(url, paste0("--screenshot=", shot))
  if (!file.exists(shot)) return(problem(label, "no screenshot"))
  # a page that drew nothing compresses to a few kilobytes
  if (file.size(shot) < 20000) problem(label, sprintf("the screenshot %s looks blank", basename(shot)))
  cat(sprintf("%-40s %s\n", label, trimws(heading)))
}

if (!file.exists(chromium)) stop("Chromium not found at ", chromium, call. = FALSE)
articles <- list.files(file.path(site, "articles"), pattern = "\\.html$", full.names = TRUE)
articles <- articles[basename(articles) != "index.html"]
shown <- c(file.path(site, c("index.html", "reference/index.html", "reference/morvak.html")),
           articles)
for (page in shown) {
  if (!file.exists(page)) problem(substring(page, nchar(site) + 2L), "missing page")
  else check_rendering(page)
}
unlink(profile, recursive = TRUE)

cat(sprintf("%d pages checked for links and images, %d opened in Chromium; screenshots in %s\n",
            length(pages), length(shown), outdir))
if (length(problems)) {
  cat("Problems:\n", paste0("  ", problems, "\n"), sep = "")
  quit(status = 1)
}
cat("The site is fine.\n")
