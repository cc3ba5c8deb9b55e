// Common base of the enumerators over one definition's instances.
#pragma once
#include "core/HwEnumerator.h"

class CHwBaseItemEnumerator : public CHwEnumerator {};
