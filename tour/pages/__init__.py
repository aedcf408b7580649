"""The pages: a trace made into static HTML, worded in English and Japanese.

site writes the index and one page per program from the traces (rows from
timeline, lanes from lanes, memory from memory_view, the program's comments
from comments, folded output from folding); compare writes the comparison
pages; explain holds all wording (wording checks it), glossary the terms.
The markup is in tour/assets/. The command is `python3 tour/pages ...`.
"""
