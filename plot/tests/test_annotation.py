"""The annotation track's reader: BED and GTF, in 1-based inclusive bases."""

from helpers import ScratchCase
from zelvar_plot.annotation import Feature, read_annotation
from zelvar_plot.tables import TableError

BED = """\
track name=islands
# CpG islands and genes
chr1\t99\t150\tCpG:12
chr1\t140\t400\tGENE1\t0\t-\t150\t390\t0\t2\t20,60,\t0,200,
chr1\t400\t500\tafter
chr2\t100\t200\telsewhere
"""

GTF = """\
#!genome-build test
chr1\tsrc\tgene\t120\t300\t.\t+\t.\tgene_id "G1"; gene_name "ABC";
chr1\tsrc\texon\t120\t140\t.\t+\t.\tgene_id "G1"; transcript_id "T1"; gene_name "ABC";
chr1\tsrc\texon\t250\t300\t.\t+\t.\tgene_id "G1"; transcript_id "T1"; gene_name "ABC";
chr1\tsrc\texon\t250\t300\t.\t+\t.\tgene_id "G1"; transcript_id "T2"; gene_name "ABC";
chr1\tsrc\tCpG_island\t90\t110\t.\t.\t.\tName=island1
chr1\tsrc\tgene\t350\t360\t.\t-\t.\tgene_id "G2";
"""


class Annotation(ScratchCase):
    def test_bed_to_bases_with_blocks(self):
        # Window [100, 400): the feature from base 401 on lies beyond it.
        (features,) = read_annotation(self.write("a.bed", BED), [("chr1", 100, 400)])
        self.assertEqual(features, [
            Feature("chr1", 100, 150, "CpG:12", ".", ()),
            Feature("chr1", 141, 400, "GENE1", "-", ((141, 160), (341, 400))),
        ])

    def test_gtf_lines_of_a_gene_make_one_feature(self):
        path = self.write("a.gtf", GTF)
        near, far = read_annotation(path, [("chr1", 100, 200), ("chr1", 355, 356)])
        self.assertEqual(near, [Feature("chr1", 90, 110, "island1", ".", ()),
                                Feature("chr1", 120, 300, "ABC", "+", ((120, 140), (250, 300)))])
        self.assertEqual(far, [Feature("chr1", 350, 360, "G2", "-", ())])

    def test_bad_lines_name_file_and_line(self):
        cases = [
            ("chr1\t5\n", "a.txt:1: expected at least 3 tab-separated fields (BED) or 9 (GTF), found 2"),
            ("chr1\t50\t20\tx\n", "a.txt:1: end 20 is not after start 50"),
            ("chr1\t5\tten\n", "a.txt:1: end is not an unsigned integer: 'ten'"),
            ("chr1\t0\t90\tx\t0\t+\t0\t90\t0\t2\t10,\t0,\n", "a.txt:1: blockCount 2 does not match"),
            (GTF + "chr1\tsrc\texon\t300\t200\t.\t+\t.\tgene_id \"G1\";\n", "a.txt:8: end 200 before start 300"),
            (GTF + "chr1\tsrc\texon\t300\n", "a.txt:8: expected 9 tab-separated fields (GTF), found 4"),
        ]
        for text, message in cases:
            with self.subTest(text=text):
                with self.assertRaises(TableError) as e:
                    read_annotation(self.write("a.txt", text), [("chr1", 1, 1000)])
                self.assertIn(message, str(e.exception))
