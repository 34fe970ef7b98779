// Linked with Varnock's objects: every model of the run uses the baseline x86-64 build of the
// linear kernels, whatever the CPU supports.
#include "RelationshipHMM.h"

static const bool selected = (defaultPassMode().kernel = LinearKernel::baseline, true);
