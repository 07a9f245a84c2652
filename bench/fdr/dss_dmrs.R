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
here <- dirname(normalizePath(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1])))
source(file.path(here, "dss_input.R"))
load_dss()
input <- read_bsseq_input(args[1])
bs <- input$bs; names <- input$names; k1 <- input$k1; k2 <- input$k2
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
