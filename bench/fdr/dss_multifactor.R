# DSS beside the program on a design with pairs, a batch or covariates:
# DMLfit.multiFactor with the design's formula, DMLtest.multiFactor on the
# group's coefficient, callDMR at its defaults (p.threshold 1e-5, minlen 50,
# minCG 3).
#
#   Rscript bench/fdr/dss_multifactor.R INPUT.txt DESIGN.tsv DMRS.tsv [--smoothing]
#
# INPUT.txt: the program's six-field input, read as dss_dmrs.R reads it.
# DESIGN.tsv: tab-separated with a header, one row per sample in the
# input's column order; columns group and sample, an optional pair, every
# other column a covariate (but file, which zelvar-merge's names file holds). The formula is ~ group + pair + covariates in
# the file's column order: group, pair and any column with a value that
# does not read as a number are factors, the others numeric. group's
# reference level is the input's second group, so that the tested
# coefficient is group 1 minus group 2, as in dss_dmrs.R's two-group test.
# Smoothing is DMLfit.multiFactor's default, off; --smoothing turns on its
# moving average (span 500), as dss_dmrs.R smooths DMLtest.
#
# DMRS.tsv holds the columns dss_dmrs.R writes (chr, start, end, length,
# nCG, meanMethy1, meanMethy2, diff.Methy, areaStat), a header alone when
# nothing is called. callDMR gives no group means on a general design, so
# meanMethy1 and meanMethy2 are the fitted levels of each group, averaged
# over the samples' other terms and over the DMR's sites (arcsine scale
# back to fractions), and diff.Methy their difference: its sign is that of
# the group's coefficient.
# DSS is for the benchmark only: apt-get install r-bioc-dss
args <- commandArgs(trailingOnly = TRUE)
smoothing <- "--smoothing" %in% args
args <- args[args != "--smoothing"]
if (length(args) != 3)
  stop("usage: Rscript dss_multifactor.R INPUT.txt DESIGN.tsv DMRS.tsv [--smoothing]")
here <- dirname(normalizePath(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1])))
source(file.path(here, "dss_input.R"))
load_dss()
input <- read_bsseq_input(args[1])
bs <- input$bs; names <- input$names; k1 <- input$k1; k2 <- input$k2

# the design, its rows checked against the input's groups
design <- read.delim(args[2], colClasses = "character", check.names = FALSE)
if (!all(c("group", "sample") %in% names(design)))
  stop(args[2], ": needs the columns group and sample")
if (nrow(design) != k1 + k2)
  stop(args[2], ": ", nrow(design), " rows for the input's ", k1 + k2, " samples")
levels_in_order <- unique(design$group)
if (length(levels_in_order) != 2 ||
    any(design$group != rep(levels_in_order, c(k1, k2))))
  stop(args[2], ": the groups must be two, group 1's ", k1, " rows first, then group 2's ", k2)
terms <- setdiff(names(design), c("group", "sample", "file"))
terms <- c(intersect("pair", terms), setdiff(terms, "pair"))
frame <- data.frame(group = factor(design$group, levels = rev(levels_in_order)))
for (t in terms) {
  v <- design[[t]]
  if (any(v == "" | is.na(v))) stop(args[2], ": column ", t, " has a missing value")
  numeric <- t != "pair" && !any(is.na(suppressWarnings(as.numeric(v))))
  frame[[t]] <- if (numeric) as.numeric(v) else factor(v, levels = unique(v))
}
formula <- as.formula(paste("~", paste(c("group", sprintf("`%s`", terms)), collapse = " + ")))
coef <- paste0("group", levels_in_order[1])
message("formula ", deparse(formula), ", coefficient ", coef,
        ", smoothing ", if (smoothing) "on (span 500)" else "off")

fit <- DMLfit.multiFactor(bs, design = frame, formula = formula, smoothing = smoothing)
test <- DMLtest.multiFactor(fit, coef = coef)
dmrs <- callDMR(test)

# fitted level of each group at every site, averaged over the samples
group_levels <- function(fit, coef) {
  beta <- fit$fit$beta
  level <- function(g) {
    x <- fit$X
    x[, coef] <- g
    eta <- pmin(pmax(beta %*% t(x), -pi / 2), pi / 2)
    rowMeans((sin(eta) + 1) / 2)
  }
  list(g1 = level(1), g2 = level(0))
}

cols <- c("chr", "start", "end", "length", "nCG", "meanMethy1", "meanMethy2",
          "diff.Methy", "areaStat")
if (is.null(dmrs) || nrow(dmrs) == 0) {
  writeLines(paste(cols, collapse = "\t"), args[3])
} else {
  lv <- group_levels(fit, coef)
  site_chr <- as.character(GenomicRanges::seqnames(fit$gr))
  site_pos <- GenomicRanges::start(fit$gr)
  region_mean <- function(v) mapply(function(c, s, e)
    mean(v[site_chr == c & site_pos >= s & site_pos <= e]),
    as.character(dmrs$chr), dmrs$start, dmrs$end)
  dmrs$meanMethy1 <- region_mean(lv$g1)
  dmrs$meanMethy2 <- region_mean(lv$g2)
  dmrs$diff.Methy <- dmrs$meanMethy1 - dmrs$meanMethy2
  write.table(dmrs[, cols], args[3], sep = "\t", quote = FALSE, row.names = FALSE)
}
