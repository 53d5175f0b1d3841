#!/usr/bin/env bash
# The layers include downwards only: platform/ includes nothing of common/ or
# manager/, common/ nothing of manager/. Prints every include that breaks it.
set -u
root="$1"
status=0
if grep -rn --include='*.h' --include='*.cpp' -E '#include "(common|manager)/' "$root/platform"; then status=1; fi
if grep -rn --include='*.h' --include='*.cpp' -E '#include "manager/' "$root/common"; then status=1; fi
exit $status
