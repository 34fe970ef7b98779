// Linked with Varnock's objects: every model of the run takes the log-space step at every locus.
#include "RelationshipHMM.h"

static const bool selected = (defaultPassMode().engine = FactorialEngine::logSpace, true);
