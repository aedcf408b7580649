"""python3 tour/pages --root <source root> --programs <suite_programs.txt> --traces <dir> --out <dir> [--pairs <file>]"""

import os
import sys

# The package's modules are imported from tour/, as pages.<module>.
sys.path[0] = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

from pages.command import main  # noqa: E402

sys.exit(main())
