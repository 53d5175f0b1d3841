#!/usr/bin/env bash
# The layers include downwards only: platform/ includes nothing of common/ or
# manager/ or config/, common/ nothing of manager/ or config/, and the two
# programs nothing of each other. Prints every include that breaks it.
set -u
root="$1"
status=0
if grep -rn --include='*.h' --include='*.cpp' -E '#include "(common|manager|config)/' "$root/platform"; then status=1; fi
if grep -rn --include='*.h' --include='*.cpp' -E '#include "(manager|config)/' "$root/common"; then status=1; fi
if grep -rn --include='*.h' --include='*.cpp' -E '#include "config/' "$root/manager"; then status=1; fi
if [ -d "$root/config" ] && grep -rn --include='*.h' --include='*.cpp' -E '#include "manager/' "$root/config"; then status=1; fi
exit $status
