"""python3 tour/pages --root <source root> --programs <suite_programs.txt> --traces <dir> --out <dir>"""

import os
import sys

# The package's modules are imported from tour/, as pages.<module>.
sys.path[0] = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

from pages.site import main  # noqa: E402

sys.exit(main())
