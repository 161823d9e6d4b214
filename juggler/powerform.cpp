// The power form "a^b" of a typed starting value.

#include "trevalux.h"

// Not applied yet: n stays the base as parsed, and the text after "^" is
// ignored.
void ApplyPowerForm() {}
