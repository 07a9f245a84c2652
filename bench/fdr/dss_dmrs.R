# DSS beside the program: DMLtest with smoothing and callDMR at its defaults
# (p.threshold 1e-5, delta 0, minlen 50, minCG 3) on a six-field input.
#
#   Rscript bench/fdr/dss_dmrs.R INPUT.txt DMRS.tsv
#
# Each sample's counts become one table of chr, pos, N (reads), X
# (methylated reads); samples with no reads at a site are left out of that
# sample's table. DMRS.tsv holds callDMR's columns (chr, start, end,
# length, nCG, meanMethy1, meanMethy2, diff.Methy, areaStat; start and end
# the first and last CpG), a header alone when it calls nothing.
# DSS is for the benchmark only: apt-get install r-bioc-dss
args <- commandArgs(trailingOnly = TRUE)
if (length(args) != 2) stop("usage: Rscript dss_dmrs.R INPUT.txt DMRS.tsv")
if (!requireNamespace("DSS", quietly = TRUE))
  stop("DSS is not installed; for the benchmark only: apt-get install r-bioc-dss")
suppressPackageStartupMessages(library(DSS))

d <- read.table(args[1], colClasses = "character",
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
bs <- makeBSseqData(tables, names)
dml <- DMLtest(bs, group1 = names[1:k1], group2 = names[(k1 + 1):(k1 + k2)],
               smoothing = TRUE)
dmrs <- callDMR(dml)
cols <- c("chr", "start", "end", "length", "nCG", "meanMethy1", "meanMethy2",
          "diff.Methy", "areaStat")
if (is.null(dmrs) || nrow(dmrs) == 0) {
  writeLines(paste(cols, collapse = "\t"), args[2])
} else {
  write.table(dmrs[, cols], args[2], sep = "\t", quote = FALSE, row.names = FALSE)
}
