"""The pages: a trace made into static HTML, worded in English and Japanese.

inputs reads and checks what the pages are made from (the program list,
the lessons' descriptions and topics, the sources, the traces, the pairs);
markup holds what every page's HTML shares (escaping, the templates of
tour/assets/, the source highlighted, both languages). Over them, as
siblings, site writes the index and one page per program (rows from
timeline, lanes from lanes, memory from memory_view, the program's comments
from comments, folded output from folding) and compare the comparison
pages; explain holds all wording (wording checks it), glossary the terms.
command, run as `python3 tour/pages ...`, reads the inputs and writes both.
"""
