"""The pages' command: every input read and checked, then the index, the program pages and the
comparisons made, and only then written.

    python3 tour/pages --root <source root> --programs <suite_programs.txt>
             --traces <dir of <name>.trace.json> --out <dir> [--pairs <pairs.txt>]
"""

import argparse
import sys

from pages import compare, site
from pages.inputs import TourError, read_glossary, read_pairs, read_programs


def make_pages(programs, pairs=()):
    """{file name: HTML} of the index, of every program's page and of each pair's comparison."""
    glossary = read_glossary()
    names = [program.name for program in programs]
    comparisons = compare.Writer(list(pairs), programs, glossary)
    made = {"index.html": site.index_page(programs, comparisons.index_section())}
    for k, program in enumerate(programs):
        neighbours = (names[k - 1] if k else None, names[k + 1] if k + 1 < len(names) else None)
        made[f"{program.name}.html"] = site.program_page(program, neighbours, glossary,
                                                         comparisons.links(program.name))
    made.update(comparisons.pages())
    return made


def build(root, programs_file, traces_dir, out_dir, pairs_file=None):
    """Reads every input, makes every page, and only then writes; returns the number of programs."""
    programs = read_programs(root, programs_file, traces_dir)
    pairs = read_pairs(pairs_file, {program.name for program in programs}) if pairs_file else []
    site.write_site(out_dir, make_pages(programs, pairs))
    return len(programs)


def main(argv=None):
    """The command line: build the pages, say how many, or say what is wrong in one line."""
    parser = argparse.ArgumentParser(description="Write the tour's static pages.")
    parser.add_argument("--root", required=True, help="the suite's source folder")
    parser.add_argument("--programs", required=True, help="suite_programs.txt of the build")
    parser.add_argument("--traces", required=True, help="folder of <name>.trace.json")
    parser.add_argument("--out", required=True, help="folder to write the pages to")
    parser.add_argument("--pairs", help="the pairs of programs to compare (tour/pairs.txt)")
    args = parser.parse_args(argv)
    try:
        count = build(args.root, args.programs, args.traces, args.out, args.pairs)
    except TourError as err:
        print(f"pages: {err}", file=sys.stderr)
        return 1
    print(f"pages: wrote {count} program pages and index.html to {args.out}")
    return 0
