# The program's input as DSS's BSseq data: one table per sample (those of
# its sites with reads), samples g1_1 .. g1_K1 then g2_1 .. g2_K2. Sourced
# by dss_dmrs.R and dss_multifactor.R, which call load_dss() first.
load_dss <- function() {
  if (!requireNamespace("DSS", quietly = TRUE))
    stop("DSS is not installed; for the benchmark only: apt-get install r-bioc-dss")
  suppressPackageStartupMessages(library(DSS))
}

read_bsseq_input <- function(path) {
  d <- read.table(path, colClasses = "character",
                  col.names = c("chr", "pos", "m1", "u1", "m2", "u2"))
  split_counts <- function(v) do.call(rbind, lapply(strsplit(v, ",", fixed = TRUE), as.numeric))
  m1 <- split_counts(d$m1); u1 <- split_counts(d$u1)
  m2 <- split_counts(d$m2); u2 <- split_counts(d$u2)
  m <- cbind(m1, m2); n <- m + cbind(u1, u2)
  k1 <- ncol(m1); k2 <- ncol(m2)
  names <- c(paste0("g1_", seq_len(k1)), paste0("g2_", seq_len(k2)))
  pos <- as.numeric(d$pos)
  tables <- lapply(seq_len(k1 + k2), function(j) {
    keep <- n[, j] > 0
    data.frame(chr = d$chr[keep], pos = pos[keep], N = n[keep, j], X = m[keep, j])
  })
  list(bs = makeBSseqData(tables, names), names = names, k1 = k1, k2 = k2)
}

