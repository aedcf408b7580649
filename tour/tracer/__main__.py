"""python3 tour/tracer --name <name> --exe <program> --source <file.cpp> --out <name.trace.json>"""

import os
import sys

# The package's modules are imported from tour/, as tracer.<module>.
sys.path[0] = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

from tracer.command import main  # noqa: E402

sys.exit(main())
